// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pagora {

struct RawPage;

// A white-share threshold in hundredths of a percent ("9999" is 99.99 %), kept
// exactly: the page tests compare whole numbers, so 99.99 % of white pixels on a
// 10,000-pixel page meets 9999 and 99.98 % does not, whatever floats would say.
// The one form of the blank-page threshold (PctWhiteBP) and the separator
// threshold (PctWhite), wherever they are read.
class WhiteThreshold {
  public:
    // From the stored text: digits with up to two decimals ("9999", "9999.5");
    // further decimals are below what a page can show and are dropped.
    static std::optional<WhiteThreshold> parse(const QString& text);
    // The stored text, or `fallback` hundredths when it is not a threshold.
    static WhiteThreshold parseOr(const QString& text, qint64 fallback);
    static WhiteThreshold hundredths(qint64 value) { return WhiteThreshold(value * 100); }
    // The blank-page threshold from the stored PctWhiteBP: 99.99 % when it is not a threshold.
    static WhiteThreshold blankPage(const QString& pctWhiteBP) { return parseOr(pctWhiteBP, 9999); }

    // white / total is at least the threshold.
    bool reachedBy(qint64 white, qint64 total) const;
    // white / total is at most the threshold.
    bool notExceededBy(qint64 white, qint64 total) const;
    // The most black pixels a page of `total` pixels may have and still reach it (-1: none).
    qint64 maxBlack(qint64 total) const;
    // The most white pixels a page of `total` pixels may have and not exceed it (-1: none).
    qint64 maxWhite(qint64 total) const;

    qint64 partsPerMillion() const { return m_value; }
    // As the user reads it: "99.99 %".
    QString percentText() const;

    bool operator==(const WhiteThreshold&) const = default;

  private:
    explicit WhiteThreshold(qint64 value) : m_value(value) {}
    qint64 m_value;  // the threshold x 100: 9999 -> 999900 (parts per million)
};

// How white a stored page is.
struct WhiteCount {
    enum class Kind {
        Counted,     // a bitonal page: white and black hold its pixels (all of them when exact)
        NotBitonal,  // grey or colour: never blank, never a separator
        Unreadable   // error says why
    };
    Kind kind = Kind::Unreadable;
    qint64 white = 0;
    qint64 black = 0;
    qint64 total = 0;
    bool exact = false;  // false: a limit was passed and the count stopped there
    QString error;
};

// The one answer to "how white is this page", for blank pages and separator sheets
// alike. A bitonal Group 4 page is counted from its coded runs without expanding a
// row; any other bitonal page in strips from its decoded rows; what neither can
// read (tiles, a palette page, G4 data the run counter refuses) is decoded whole.
// The count stops once it has more than maxWhite white or maxBlack black pixels
// (negative: no limit): the answer of a test with that limit is then certain.
class PageWhiteness {
  public:
    static WhiteCount count(const RawPage& page, qint64 maxWhite = -1, qint64 maxBlack = -1);

    // A blank page: bitonal, of some size, with a white share at the threshold or above.
    // Grey, colour and unreadable pages are never blank.
    static bool isBlank(const RawPage& page, const WhiteThreshold& threshold);
};

}  // namespace pagora
