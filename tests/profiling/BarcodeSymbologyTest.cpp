// SPDX-License-Identifier: GPL-3.0-or-later
// Every symbology of the barcode type table read from whole pages as the barcode search
// reads them (deskewed, despeckled, in the region of BarcodeLocation), and the decoders
// Pagora brings for what the library does not read.
//
// Pages come from Debian's zint where it draws the type. Invert 2 of 5, BCD Matrix and
// patch codes, which nothing here draws, are drawn from the bar tables written out
// below as wide/narrow strings, apart from the decoders' own tables.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "profiling/BarLines.h"
#include "profiling/BarcodeReader.h"
#include "profiling/BarcodeSearch.h"
#include "profiling/Code32.h"
#include "profiling/PatchCodeDecoder.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/TwoOfFiveDecoder.h"
#include "support/FakeUserInterface.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The published tables, as printed: 2 of 5 digits (N narrow, W wide), BCD digits (bars
// 8, 4, 2, 1) and patch codes (four bars from the leading edge).
const char* const kTwoOfFiveDigits[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                          "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};
const char* const kBcdDigits[10] = {"NNNN", "NNNW", "NNWN", "NNWW", "NWNN", "NWNW", "NWWN", "NWWW", "WNNN", "WNNW"};
const struct {
    const char* type;
    const char* bars;
} kPatches[] = {{"1", "WWNN"}, {"2", "WNNW"}, {"3", "WNWN"}, {"4", "NWWN"}, {"6", "NNWW"}, {"T", "NWNW"}};

// Page of 6 x 8 inches at a resolution, white.
PixPtr blankPage(int dpi) {
    return PixPtr(pixCreate(6 * dpi, 8 * dpi, 1));
}

// Draws elements (bar, space, bar, ... as N/W) as upright bars from (x, y); returns the x after them.
int drawElements(Pix* page, const std::string& elements, int x, int y, int narrow, int wide, int height) {
    for (size_t i = 0; i < elements.size(); ++i) {
        const int w = elements[i] == 'W' ? wide : narrow;
        if (i % 2 == 0)
            pixRasterop(page, x, y, w, height, PIX_SET, nullptr, 0, 0);
        x += w;
    }
    return x;
}

// Invert 2 of 5: the Industry 2 of 5 carriers (start WWN, digits, stop WNW) in the spaces,
// narrow bars between them and a bar at each end.
std::string invertElements(const std::string& digits) {
    std::string carriers = "WWN";
    for (char d : digits)
        carriers += kTwoOfFiveDigits[d - '0'];
    carriers += "WNW";
    std::string elements = "N";
    for (char c : carriers)
        elements += std::string(1, c) + "N";
    return elements;
}

// BCD Matrix: the Industry frame with BCD bars, narrow spaces.
std::string bcdElements(const std::string& digits) {
    std::string bars = "WWN";
    for (char d : digits)
        bars += kBcdDigits[d - '0'];
    bars += "WNW";
    std::string elements;
    for (size_t i = 0; i < bars.size(); ++i)
        elements += i + 1 < bars.size() ? std::string(1, bars[i]) + "N" : std::string(1, bars[i]);
    return elements;
}

// Turns the page a little (as a sheet fed askew) and sprinkles single black pixels.
PixPtr skewAndSpeckle(PixPtr page, double degrees, int seed) {
    setMsgSeverity(L_SEVERITY_WARNING);
    PixPtr turned(pixRotate(page.get(), float(degrees * M_PI / 180.0), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    uint32_t state = uint32_t(seed) * 2654435761u + 7u;
    const int w = int(pixGetWidth(turned.get())), h = int(pixGetHeight(turned.get()));
    for (int i = 0; i < w * h / 4000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int x = int((state >> 8) % uint32_t(w));
        state = state * 1664525u + 1013904223u;
        const int y = int((state >> 8) % uint32_t(h));
        bool alone = true;
        for (int dy = -1; dy <= 1 && alone; ++dy)
            for (int dx = -1; dx <= 1 && alone; ++dx) {
                l_uint32 v = 0;
                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h)
                    pixGetPixel(turned.get(), x + dx, y + dy, &v);
                alone = v == 0;
            }
        if (alone)
            pixSetPixel(turned.get(), x, y, 1);
    }
    return turned;
}

QString zintPath() {
    return QStandardPaths::findExecutable(QStringLiteral("zint"));
}

// Draws a symbol with zint (no text), X dimension scale * 2 pixels, and pastes it at (x, y).
bool pasteZint(Pix* page, int type, const QString& data, double scale, int x, int y, const QString& folder) {
    const QString png = folder + QStringLiteral("/zint-%1.png").arg(type);
    QProcess zint;
    zint.start(zintPath(),
               {QStringLiteral("-b"), QString::number(type), QStringLiteral("-d"), data,
                QStringLiteral("--scale=%1").arg(scale), QStringLiteral("--notext"), QStringLiteral("-o"), png});
    if (!zint.waitForFinished(20000) || zint.exitCode() != 0)
        return false;
    const QImage symbol = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    if (symbol.isNull())
        return false;
    for (int sy = 0; sy < symbol.height(); ++sy)
        for (int sx = 0; sx < symbol.width(); ++sx)
            if (qGray(symbol.pixel(sx, sy)) < 128)
                pixSetPixel(page, x + sx, y + sy, 1);
    return true;
}

class SymbologyPages : public ::testing::Test {
  protected:
    BarcodeSearch::Found search(Pix* page, int dpi, const QString& type, const QString& location = "A") {
        const QString batch = dir.filePath(QStringLiteral("batch.tif"));
        EXPECT_TRUE(writePages(batch, {page}, dpi, dpi));
        marks = PageMarks{};
        BarcodeSearchSettings settings;
        settings.type = type;
        settings.location = location;
        return BarcodeSearch::findBarcodedDocument(batch, marks, reader.get(), settings, ui.fake);
    }

    QTemporaryDir dir;
    std::unique_ptr<BarcodeReader> reader = createBarcodeReader();
    PageMarks marks;
    ScopedFakeUi ui;
};

}  // namespace

// Each BarcodeType on a page at 300 and 200 dpi, turned 2.5 degrees and speckled: the value
// and the symbology name the page properties show.
TEST_F(SymbologyPages, EveryTypeReadsWithItsName) {
    if (zintPath().isEmpty())
        GTEST_SKIP() << "zint is not installed (scripts/install-deps installs it)";
    struct Case {
        const char* type;  // BarcodeType setting
        int zint;          // zint's symbology number
        const char* data;
        const char* value;
        const char* name;
    };
    const Case cases[] = {
        {"CODE 39", 8, "PAGORA-39", "PAGORA-39", "CODE 39"},
        {"CODE 32", 129, "12345678", "123456788", "CODE 32"},
        {"CODE 128", 20, "Doc 128", "Doc 128", "CODE 128"},
        {"UCC128/EAN128", 16, "[01]09501101530003", "0109501101530003", "UCC128/EAN128"},
        {"CODE 93", 25, "CODE93", "CODE93", "CODE 93"},
        {"CODABAR 2", 18, "A12345B", "12345", "CODABAR 2"},
        {"INTLEAVED 2 OF 5", 3, "12345678", "12345678", "INTLEAVED 2 OF 5"},
        {"EAN 13", 13, "501234567890", "5012345678900", "EAN 13"},
        {"EAN 8", 13, "1234567", "12345670", "EAN 8"},
        {"UPCA", 34, "01234567890", "012345678905", "UPCA"},
        {"UPCE", 37, "0123456", "01234565", "UPCE"},
        {"ADD 2", 13, "501234567890+12", "12", "ADD 2"},
        {"ADD 5", 34, "01234567890+54321", "54321", "ADD 5"},
        {"PDF417", 55, "PAGORA PDF417", "PAGORA PDF417", "PDF417"},
        {"INDUSTRY 2 OF 5", 7, "4711", "4711", "INDUSTRY 2 OF 5"},
        {"IATA 2 OF 5", 4, "0815", "0815", "IATA 2 OF 5"},
        {"DATALOGIC 2 OF 5", 6, "271828", "271828", "DATALOGIC 2 OF 5"},
        {"MATRIX 2 OF 5", 2, "314159", "314159", "MATRIX 2 OF 5"},
        // Looking for any kind finds the same.
        {"UNKNOWN", 3, "12345678", "12345678", "INTLEAVED 2 OF 5"},
        {"UNKNOWN", 7, "4711", "4711", "INDUSTRY 2 OF 5"},
        {"UNKNOWN", 20, "Doc 128", "Doc 128", "CODE 128"},
    };
    for (const int dpi : {300, 200}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 dpi").arg(QLatin1String(c.type)).arg(dpi).toStdString());
            PixPtr page = blankPage(dpi);
            // X dimension about 0.015 in.
            ASSERT_TRUE(pasteZint(page.get(), c.zint, QString::fromLatin1(c.data), dpi == 300 ? 2.0 : 1.5, dpi / 2,
                                  dpi / 2, dir.path()));
            page = skewAndSpeckle(std::move(page), 2.5, dpi);
            const auto found = search(page.get(), dpi, QString::fromLatin1(c.type));
            EXPECT_TRUE(found.found);
            EXPECT_EQ(found.value, QString::fromLatin1(c.value));
            EXPECT_EQ(found.type, QString::fromLatin1(c.name));
        }
    }
}

// The types nobody here draws, drawn from their bar tables: upright, upside down, at both resolutions.
TEST_F(SymbologyPages, HandDrawnTypesRead) {
    struct Case {
        const char* type;
        std::string elements;
        const char* value;
    };
    const Case cases[] = {
        {"INVERT 2 OF 5", invertElements("90210"), "90210"},
        {"BCD MATRIX", bcdElements("1236"), "1236"},  // 6 checks 1, 2, 3 (3 x 3 + 2 + 3 x 1 = 14)
        {"BCD MATRIX", bcdElements("9782"), "9782"},  // 3 x 8 + 7 + 3 x 9 = 58
    };
    for (const int dpi : {300, 200})
        for (const bool upsideDown : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1 %2 at %3 dpi")
                                 .arg(QLatin1String(c.type), QLatin1String(upsideDown ? "upside down" : "upright"))
                                 .arg(dpi)
                                 .toStdString());
                PixPtr page = blankPage(dpi);
                const int narrow = dpi / 100;  // 0.01 in
                drawElements(page.get(), c.elements, dpi / 2, dpi, narrow, 3 * narrow, dpi / 2);
                if (upsideDown)
                    page.reset(pixRotate180(nullptr, page.get()));
                page = skewAndSpeckle(std::move(page), -2.0, dpi);
                const auto found = search(page.get(), dpi, QString::fromLatin1(c.type));
                EXPECT_TRUE(found.found);
                EXPECT_EQ(found.value, QString::fromLatin1(c.value));
                EXPECT_EQ(found.type, QString::fromLatin1(c.type));
            }
}

// A BCD Matrix whose check digit is wrong, and an Invert 2 of 5 with a digit of three
// wide spaces, read as no symbol.
TEST_F(SymbologyPages, BrokenHandDrawnSymbolsAreNotRead) {
    const int dpi = 300, narrow = 3;
    std::string badDigit = invertElements("12");
    badDigit[1 + 2 * 4] = 'W';  // the first digit (WNNNW) gets a third wide space: WWNNW
    const struct {
        const char* type;
        std::string elements;
    } cases[] = {{"BCD MATRIX", bcdElements("1237")}, {"INVERT 2 OF 5", badDigit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PixPtr page = blankPage(dpi);
        drawElements(page.get(), c.elements, dpi / 2, dpi, narrow, 3 * narrow, dpi / 2);
        const auto found = search(page.get(), dpi, QString::fromLatin1(c.type));
        EXPECT_FALSE(found.found);
    }
}

// Patch sheets of each type, as fed, upside down and turned a quarter either way, at 300 and 200 dpi.
TEST_F(SymbologyPages, PatchSheetsReadTheirTypeInEveryOrientation) {
    for (const int dpi : {300, 200})
        for (const auto& patch : kPatches)
            for (const int quarterTurns : {0, 2, 1, 3}) {
                SCOPED_TRACE(QStringLiteral("patch %1 at %2 dpi, %3 quarter turns")
                                 .arg(QLatin1String(patch.type))
                                 .arg(dpi)
                                 .arg(quarterTurns)
                                 .toStdString());
                PixPtr page = patchSheet(patch.bars, dpi);
                if (quarterTurns != 0)
                    page.reset(pixRotateOrth(page.get(), quarterTurns));
                page = skewAndSpeckle(std::move(page), 1.5, quarterTurns + dpi);
                const auto found = search(page.get(), dpi, QStringLiteral("PATCH CODE"));
                EXPECT_TRUE(found.found);
                EXPECT_EQ(found.value, QString::fromLatin1(patch.type));
                EXPECT_EQ(found.type, QStringLiteral("PATCH CODE"));
            }
}

// Pages that must not read: text looked at for every kind, patch bars of a few lines
// only, patch bars of the wrong size, a Code 39 that is no Code 32 when Code 32 is asked for.
TEST_F(SymbologyPages, LookalikesAreNotRead) {
    const int dpi = 200;
    std::vector<std::pair<const char*, PixPtr>> pages;
    pages.emplace_back("UNKNOWN", textPage(6 * dpi, 8 * dpi, 7));
    {
        PixPtr short_ = blankPage(dpi);
        int y = dpi / 2;
        for (char c : std::string("WWNN")) {
            const int h = c == 'W' ? 40 : 16;
            pixRasterop(short_.get(), dpi, y, dpi / 5, h, PIX_SET, nullptr, 0, 0);  // 0.2 in long only
            y += h + 16;
        }
        pages.emplace_back("PATCH CODE", std::move(short_));
    }
    {
        PixPtr tiny = blankPage(dpi);
        int y = dpi / 2;
        for (char c : std::string("WWNN")) {
            const int h = c == 'W' ? 10 : 4;  // a quarter of the printed size
            pixRasterop(tiny.get(), dpi, y, 2 * dpi, h, PIX_SET, nullptr, 0, 0);
            y += h + 4;
        }
        pages.emplace_back("PATCH CODE", std::move(tiny));
    }
    if (!zintPath().isEmpty()) {
        PixPtr code39 = blankPage(dpi);
        ASSERT_TRUE(pasteZint(code39.get(), 8, QStringLiteral("3PRM8P"), 1.5, dpi / 2, dpi / 2, dir.path()));
        pages.emplace_back("CODE 32", std::move(code39));
    }
    for (auto& [type, page] : pages) {
        SCOPED_TRACE(type);
        const auto found = search(page.get(), dpi, QString::fromLatin1(type));
        EXPECT_FALSE(found.found);
        EXPECT_TRUE(found.value.isEmpty());
    }
}

// Two codes on a page: the top-most gives the value, and of two side by side the left one,
// though the library may find them in any order; the same every run.
TEST_F(SymbologyPages, TheFirstSymbolIsTopMostThenLeftMost) {
    if (zintPath().isEmpty())
        GTEST_SKIP() << "zint is not installed (scripts/install-deps installs it)";
    const int dpi = 200;
    struct Placed {
        int zint;
        const char* data;
        int x, y;  // in hundredths of an inch
    };
    const struct {
        const char* what;
        const char* type;
        std::vector<Placed> symbols;
        const char* value;
    } cases[] = {
        {"lower one further left", "CODE 128", {{20, "LOWER", 50, 500}, {20, "UPPER", 300, 100}}, "UPPER"},
        {"one row, the right one a little higher",
         "CODE 128",
         {{20, "RIGHT", 320, 100}, {20, "LEFT", 30, 110}},
         "LEFT"},
        {"library code under a 2 of 5", "UNKNOWN", {{20, "LIBRARY", 50, 400}, {7, "2468", 50, 150}}, "2468"},
        {"2 of 5 under a library code", "UNKNOWN", {{7, "2468", 50, 400}, {8, "TOP", 300, 150}}, "TOP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PixPtr page = blankPage(dpi);
        for (const Placed& p : c.symbols)
            ASSERT_TRUE(pasteZint(page.get(), p.zint, QString::fromLatin1(p.data), 1.5, p.x * dpi / 100,
                                  p.y * dpi / 100, dir.path()));
        for (int run = 0; run < 3; ++run) {
            const auto found = search(page.get(), dpi, QString::fromLatin1(c.type));
            EXPECT_EQ(found.value, QString::fromLatin1(c.value));
        }
    }
}

TEST(BarcodeOrder, RowsByTopWithinTheToleranceThenLeft) {
    auto symbol = [](const char* text, int x, int y) {
        BarcodeSymbol s;
        s.text = QString::fromLatin1(text);
        s.bounds = QRect(x, y, 100, 40);
        return s;
    };
    std::vector<BarcodeSymbol> symbols = {symbol("c", 10, 300), symbol("b", 400, 100), symbol("a", 20, 130),
                                          symbol("d", 500, 290)};
    orderSymbols(symbols, 50);
    QStringList order;
    for (const auto& s : symbols)
        order << s.text;
    EXPECT_EQ(order, QStringList({"a", "b", "c", "d"}));
}

TEST(Code32, NumbersFromTheirCode39Form) {
    struct Case {
        const char* code39;
        const char* digits;  // empty: not a Code 32
    };
    for (const Case& c : {Case{"3PRM8N", "123456788"},                      // 1+3+5+7 + (4+8+1+2+1+6) = 38: check 8
                          Case{"000000", "000000000"}, Case{"3PRM8P", ""},  // 123456789: check fails
                          Case{"3PRM8", ""}, Case{"3PRA8N", ""},            // too short; A is no base-32 digit
                          Case{"ZZZZZZ", ""}}) {                            // more than 9 digits
        SCOPED_TRACE(c.code39);
        const auto digits = Code32::fromCode39(QString::fromLatin1(c.code39));
        if (*c.digits)
            EXPECT_EQ(digits.value_or(QString()), QString::fromLatin1(c.digits));
        else
            EXPECT_FALSE(digits.has_value());
    }
}

// The decoders on bare run lists: two symbols on one line, and a quiet zone too narrow.
TEST(TwoOfFiveLines, SymbolsNeedQuietZonesAndAreReadOneAfterAnother) {
    auto runsOf = [](const std::string& elements, int quiet) {
        std::vector<int> runs = {quiet};
        for (char c : elements)
            runs.push_back(c == 'W' ? 9 : 3);
        runs.push_back(quiet);
        return runs;
    };
    std::string industry = "WNWNN";  // start bars WWN, narrow spaces
    for (char d : std::string("42"))
        for (const char* b = kTwoOfFiveDigits[d - '0']; *b; ++b)
            industry += std::string("N") + *b;
    industry += "NWNNNW";
    std::vector<int> two = runsOf(industry, 60);
    const std::vector<int> second = runsOf(industry, 60);
    two.back() += second.front();
    two.insert(two.end(), second.begin() + 1, second.end());
    const auto reads = TwoOfFiveDecoder::read(TwoOfFiveDecoder::Kind::Industry, two);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].text, QStringLiteral("42"));
    EXPECT_EQ(reads[1].text, QStringLiteral("42"));
    EXPECT_TRUE(TwoOfFiveDecoder::read(TwoOfFiveDecoder::Kind::Industry, runsOf(industry, 12)).empty());
    EXPECT_TRUE(TwoOfFiveDecoder::read(TwoOfFiveDecoder::Kind::Iata, runsOf(industry, 60)).empty());
}
