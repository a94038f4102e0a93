// SPDX-License-Identifier: GPL-3.0-or-later
#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "imaging/ImagingControl.h"
#include "profiling/BarcodeReader.h"
#include "profiling/GuardedBarcodeReader.h"
#include "profiling/ProfilingFixtures.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

constexpr uint32_t kItf = 2, kCode128 = 2048;

// A page with a Code 128 symbol at its top; below it text, or nothing on a label.
PageImage code128Page(const std::string& text, bool label = false) {
    PixPtr pix = label ? PixPtr(pixCreate(700, 300, 1)) : textPage(900, 1200, 7);
    pixRasterop(pix.get(), 0, 0, 900, 200, PIX_CLR, nullptr, 0, 0);
    const ZXing::BitMatrix bars =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(10).encode(text, 500, 100);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            if (bars.get(x, y))
                pixSetPixel(pix.get(), 100 + x, 50 + y, 1);
    return PageImage(std::move(pix), 200, 200);
}

// A dithered Interleaved 2 of 5 page on which the library's search of several symbols on
// down-scaled pages aborts.
PageImage ditheredItfPage() {
    PageImage page;
    QString error;
    EXPECT_TRUE(ImagingControl::loadPage(testDataPath(QStringLiteral("barcodes/itf-dithered.tif")), 1, &page, &error))
        << error.toStdString();
    return page;
}

QString testProgram(const char* name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

}  // namespace

// The helper that asks the library for every symbol on down-scaled pages dies on the
// dithered page (and on a Code 128 among text); this process goes on, the page is
// unreadable with the reason, and a new helper reads the pages after it.
TEST(GuardedBarcodeReader, APageThatAbortsTheLibraryLeavesTheProgramAndTheNextPagesReading) {
    auto reader = createGuardedBarcodeReader(testProgram("barcode-abort-helper"));
    const PageImage dithered = ditheredItfPage();
    ASSERT_FALSE(dithered.isNull());
    struct Step {
        const PageImage page;
        const char* value;  // nullptr: the page is unreadable
    };
    const Step steps[] = {
        {code128Page("DOC-1", true), "DOC-1"}, {dithered, nullptr},
        {code128Page("DOC-2", true), "DOC-2"}, {dithered, nullptr},
        {code128Page("DOC-3"), nullptr},       {code128Page("DOC-4", true), "DOC-4"},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++n);
        std::vector<BarcodeSymbol> symbols;
        QString error;
        const bool ok = reader->read(step.page, QRect(), kItf | kCode128, &symbols, &error);
        if (!step.value) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(symbols.empty());
            EXPECT_TRUE(error.contains(QStringLiteral("stopped on the page (signal 6"))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(ok) << error.toStdString();
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(symbols[0].text, QLatin1String(step.value));
    }
}

// The program's reader runs the library in its helper; the symbols come back with their
// place on the page, and a page that aborts the library's full search leaves it reading.
TEST(GuardedBarcodeReader, TheProgramsReaderReadsThroughItsHelper) {
    auto reader = createBarcodeReader();
    std::vector<BarcodeSymbol> symbols;
    QString error;
    reader->read(ditheredItfPage(), QRect(), kItf, &symbols, &error);
    const PageImage page = code128Page("TOP-42");
    ASSERT_TRUE(reader->read(page, QRect(0, 0, 900, 400), kCode128, &symbols, &error)) << error.toStdString();
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].text, QStringLiteral("TOP-42"));
    EXPECT_EQ(symbols[0].symbology, QStringLiteral("CODE 128"));
    EXPECT_EQ(symbols[0].length, 6);
    EXPECT_TRUE(QRect(100, 50, 500, 100).contains(symbols[0].bounds.center())) << "where the symbol lies comes back";
    ASSERT_TRUE(reader->read(page, QRect(0, 800, 900, 400), kCode128, &symbols, &error));
    EXPECT_TRUE(symbols.empty()) << "nothing below the code's region";
}

// Helpers that do not answer: each page is unreadable with a reason, nothing waits forever.
TEST(GuardedBarcodeReader, HelpersThatDoNotAnswerGiveAReason) {
    struct Case {
        const char* program;
        const char* reason;
    };
    const Case cases[] = {
        {"/usr/bin/tail", "took longer than 1 s"},  // reads the page and never answers
        {"/bin/true", "stopped on the page (exit code 0)"},
        {"/nonexistent/pagora-barcode-reader", "could not be started"},
    };
    const PageImage page = code128Page("X");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        auto reader = createGuardedBarcodeReader(QString::fromLatin1(c.program), 1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<BarcodeSymbol> symbols;
            QString error;
            EXPECT_FALSE(reader->read(page, QRect(), kCode128, &symbols, &error));
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
}
