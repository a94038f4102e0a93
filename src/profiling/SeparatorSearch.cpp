// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/SeparatorSearch.h"

#include <algorithm>
#include <vector>

#include "common/Log.h"
#include "common/TaskProgress.h"
#include "imaging/G4RunCounter.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"
#include "profiling/BarcodeReader.h"
#include "settings/GeneralSettings.h"

namespace pagora {

bool SeparatorRule::isSeparator(int64_t white, int64_t total) const {
    return blackSheet ? threshold.notExceededBy(white, total) : threshold.reachedBy(white, total);
}

int64_t SeparatorRule::whiteLimit(int64_t total) const {
    return threshold.maxWhite(total);
}

int64_t SeparatorRule::blackLimit(int64_t total) const {
    return threshold.maxBlack(total);
}

SeparatorRule SeparatorRule::fromSettings(const GeneralSettings& options) {
    SeparatorRule rule;
    rule.threshold = WhiteThreshold::parseOr(options.text(QStringLiteral("PctWhite")), 1000);
    rule.blackSheet = options.flag(QStringLiteral("UseBlackSeparator"));
    rule.patchType = patchTypeOf(options.text(QStringLiteral("PatchSeparator")));
    return rule;
}

QString SeparatorRule::patchTypeOf(const QString& setting) {
    const QString type = setting.trimmed().toUpper();
    static const QStringList kTypes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("T")};
    return kTypes.contains(type) ? type : QString();
}

bool SeparatorSearch::carriesPatch(const PageImage& page, const SeparatorRule& rule) {
    static const std::unique_ptr<BarcodeReader> reader = createRowBarcodeReader();
    std::vector<BarcodeSymbol> symbols;
    QString error;
    if (!reader->read(page, QRect(), barcode_code::kPatchCode, &symbols, &error))
        return false;
    return std::any_of(symbols.begin(), symbols.end(),
                       [&](const BarcodeSymbol& s) { return s.text == rule.patchType; });
}

PageTest SeparatorSearch::testPage(const RawPage& page, const SeparatorRule& rule, bool exact) {
    PageTest test;
    const int64_t total = int64_t(page.info.width) * int64_t(page.info.height);
    int64_t maxWhite = -1, maxBlack = -1;
    if (!exact) {
        // Counting stops once the page has more white than a black sheet or more black
        // than a white sheet may have: the answer is then certain.
        if (rule.blackSheet)
            maxWhite = rule.whiteLimit(total);
        else
            maxBlack = rule.blackLimit(total);
        if (total > 0 && maxWhite < 0 && maxBlack < 0) {
            test.measured = true;  // no page of this size can be a separator
            test.bitonal = page.info.isBitonal();
            test.total = total;
            return test;
        }
    }
    const WhiteCount c = PageWhiteness::count(page, maxWhite, maxBlack);
    switch (c.kind) {
        case WhiteCount::Kind::Unreadable:
            test.error = c.error;
            return test;
        case WhiteCount::Kind::NotBitonal:
            test.measured = true;  // grey or colour: never a separator
            return test;
        case WhiteCount::Kind::Counted:
            break;
    }
    test.measured = true;
    test.bitonal = true;
    test.total = c.total;
    test.white = c.white;
    test.exact = c.exact;
    test.separator = c.exact && rule.isSeparator(c.white, c.total);
    return test;
}

SeparatorSearch::Outcome SeparatorSearch::run(const PageSource& source,
                                              const SeparatorRule& rule,
                                              TaskProgress* progress,
                                              int threads) {
    Outcome outcome;
    const int n = source.pageCount();
    outcome.pageCount = n;
    std::vector<uint8_t> state(size_t(n), 0);  // 0 not a separator, 1 separator, 2 unreadable
    const PageResult visited = PageVisits::visit(
        source,
        [&](const VisitedPage& page) {
            QString error = page.error;
            uint8_t found = 2;
            if (page.readable && rule.byPatch()) {
                PageImage image;
                if (page.decode(&image, &error))
                    found = carriesPatch(image, rule) ? 1 : 0;
            } else if (page.readable) {
                const PageTest test = testPage(page.raw, rule);
                error = test.error;
                if (test.measured)
                    found = test.separator ? 1 : 0;
            }
            if (found == 2)
                logLine(LogKind::Warning,
                        QStringLiteral("separator search: page %1 of %2: %3").arg(page.page).arg(source.path(), error));
            state[size_t(page.page - 1)] = found;
            return true;
        },
        progress, threads);
    if (!visited.ok()) {
        outcome.error = QStringLiteral("The separator search was cancelled.");
        return outcome;
    }
    outcome.ok = true;
    for (int i = 0; i < n; ++i) {
        if (state[size_t(i)] == 1)
            outcome.separators.append(i + 1);
        else if (state[size_t(i)] == 2)
            outcome.unreadable.append(i + 1);
    }
    return outcome;
}

}  // namespace pagora
