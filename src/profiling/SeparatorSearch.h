// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <cstdint>

#include "imaging/PageWhiteness.h"

namespace pagora {

class GeneralSettings;
class PageImage;
class PageSource;
class TaskProgress;
struct RawPage;

// When a page is a separator sheet: its share of white pixels against the
// threshold PctWhite (1000 = 10.00 %). Black sheets (UseBlackSeparator "1") are at
// most the threshold, white sheets at least. Compared in whole numbers, so a page
// exactly on the threshold is decided the same way on every machine.
//
// A job type may use patch-code sheets instead (PatchSeparator "1", "2", "3", "4", "6"
// or "T"): then the sheets that carry that patch code are the separators, whatever
// their whiteness.
struct SeparatorRule {
    WhiteThreshold threshold = WhiteThreshold::hundredths(1000);
    bool blackSheet = true;
    QString patchType;  // empty: separators by whiteness

    bool byPatch() const { return !patchType.isEmpty(); }

    bool isSeparator(int64_t white, int64_t total) const;
    // Largest white count (black sheets) or black count (white sheets) a separator can
    // have on a page of `total` pixels; -1 when no page of that size can be one.
    int64_t whiteLimit(int64_t total) const;
    int64_t blackLimit(int64_t total) const;

    // PctWhite, UseBlackSeparator and PatchSeparator of the option values.
    static SeparatorRule fromSettings(const GeneralSettings& options);
    // The patch type a setting names ("t" is "T"); empty for none or any other text.
    static QString patchTypeOf(const QString& setting);
};

// What the separator test found on one page.
struct PageTest {
    bool measured = false;  // false: the page could not be read (never a separator)
    bool bitonal = false;   // grey and colour pages are never separators
    bool separator = false;
    bool exact = false;  // white holds the full count (not stopped early)
    int64_t white = 0;
    int64_t total = 0;
    QString error;
};

// The separator search over a multi-page TIFF. Pages are measured by
// PageWhiteness (Group 4 pages from their coded runs) and only until the answer
// is certain. Pages are tested on several threads at once.
class SeparatorSearch {
  public:
    // Tests one page. exact: count every pixel even when the answer is known early.
    static PageTest testPage(const RawPage& page, const SeparatorRule& rule, bool exact = false);
    // Whether a page carries the patch code of the rule.
    static bool carriesPatch(const PageImage& page, const SeparatorRule& rule);

    struct Outcome {
        bool ok = false;  // false: the file could not be read at all
        int pageCount = 0;
        QList<int> separators;  // ascending
        QList<int> unreadable;  // pages that could not be measured
        QString error;
    };
    // Tests every page of a file; progress counts pages tested. threads 0: what the machine has.
    // A cancelled search has ok false.
    static Outcome run(const PageSource& source,
                       const SeparatorRule& rule,
                       TaskProgress* progress = nullptr,
                       int threads = 0);
};

}  // namespace pagora
