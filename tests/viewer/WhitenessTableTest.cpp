// SPDX-License-Identifier: GPL-3.0-or-later
// One whiteness rule: the same pages and thresholds sent through Delete Blank
// Pages, the deletion after a scan and the separator search (white sheets) give
// the same answers, whatever the page's compression.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QFile>
#include <optional>

#include "ViewerFixture.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageVisits.h"
#include "profiling/SeparatorSearch.h"
#include "scanning/ScanRun.h"
#include "startup/Globals.h"
#include "viewer/CleanupCommands.h"

using namespace pagora;
using namespace pagora::test;

namespace {

constexpr int kWidth = 500, kHeight = 200;  // 100,000 pixels: one pixel is 0.001 %

// A bitonal page whose first `black` pixels, row by row, are black.
PageImage pageWithBlack(int black) {
    PIX* pix = pixCreate(kWidth, kHeight, 1);
    if (black / kWidth > 0)
        pixRasterop(pix, 0, 0, kWidth, black / kWidth, PIX_SET, nullptr, 0, 0);
    if (black % kWidth > 0)
        pixRasterop(pix, 0, black / kWidth, black % kWidth, 1, PIX_SET, nullptr, 0, 0);
    return PageImage(PixPtr(pix), 300, 300);
}

PageImage whiteGreyPage() {
    PIX* pix = pixCreate(kWidth, kHeight, 8);
    pixSetAllArbitrary(pix, 255);
    return PageImage(PixPtr(pix), 300, 300);
}

enum Coding { G4 = 3, Lzw = 6, None = 0, Grey = -1 };

struct Case {
    const char* threshold;  // PctWhiteBP and PctWhite as stored
    int black;              // black pixels of the page under test
    Coding coding;
    bool white;  // blank, and a white separator sheet
};

class WhitenessTable : public ViewerFixture {
  protected:
    CleanupCommands cleanup{*host};

    // The page under test, then a page that is 95 % black (neither blank nor a white sheet).
    void writeCase(const QString& file, const Case& c) {
        QFile::remove(file);
        const PageImage page = c.coding == Grey ? whiteGreyPage() : pageWithBlack(c.black);
        ASSERT_TRUE(ImagingControl::appendPage(file, page, c.coding == Grey ? 0 : int(c.coding)).ok());
        const PageImage dark = pageWithBlack(95000);
        ASSERT_TRUE(ImagingControl::appendPage(file, dark, PageCodec::compressionFor(dark)).ok());
    }
};

TEST_F(WhitenessTable, DeleteBlankPagesTheDeletionAfterAScanAndTheSeparatorSearchAgree) {
    const Case cases[] = {
        // 99.992 % white against 99.995 %: was deleted after a scan (threshold cut to 9999), kept by the viewer.
        {"9999.5", 8, G4, false},  {"9999.5", 5, G4, true},     {"9999.5", 6, Lzw, false},
        {"9999.5", 5, None, true}, {"9999.50", 5, Lzw, true},   {"9999", 10, G4, true},
        {"9999", 11, None, false}, {"9999", 10, Lzw, true},     {"9990", 100, G4, true},
        {"9990", 101, G4, false},  {"10000", 0, G4, true},      {"10000", 1, Lzw, false},
        {"1000", 90000, G4, true}, {"1000", 90001, Lzw, false}, {"1000", 90001, G4, false},
        {"9999", 0, Grey, false},  // grey and colour pages are never blank nor separators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", " << c.black << " black, coding "
                                        << int(c.coding));
        g().options.set(QStringLiteral("PctWhiteBP"), QString::fromLatin1(c.threshold));
        g().options.set(QStringLiteral("PctWhite"), QString::fromLatin1(c.threshold));
        g().options.set(QStringLiteral("UseBlackSeparator"), QStringLiteral("0"));

        // The viewer's Delete Blank Pages.
        const QString file = path(QStringLiteral("case.tif"));
        writeCase(file, c);
        ASSERT_TRUE(host->open(file));
        cleanup.deleteBlankPages(BlankPagesMode::AfterScan);
        EXPECT_EQ(ImagingControl::pageCount(host->workingFile()), c.white ? 1 : 2) << "Delete Blank Pages";

        // The deletion after a scan, with page 1 just scanned.
        const QString scanned = path(QStringLiteral("scanned.tif"));
        writeCase(scanned, c);
        QString error;
        EXPECT_EQ(deleteBlankPagesAfterScan(scanned, blankPageThreshold(), {1}, std::nullopt, &error), c.white ? 1 : 0)
            << "after a scan: " << error.toStdString();

        // The separator search with white sheets at the same threshold.
        writeCase(scanned, c);
        auto source = PageSource::open(scanned, &error);
        ASSERT_TRUE(source);
        const SeparatorSearch::Outcome found = SeparatorSearch::run(*source, SeparatorRule::fromSettings(g().options));
        ASSERT_TRUE(found.ok);
        EXPECT_EQ(found.separators, c.white ? QList<int>{1} : QList<int>{}) << "separator search";
    }
}

}  // namespace
