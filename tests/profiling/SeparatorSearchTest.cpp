// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QTemporaryDir>

#include "imaging/G4RunCounter.h"
#include "imaging/PageCodec.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffReader.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/SeparatorSearch.h"
#include "viewer/TiffFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

RawPage rawPageOf(const QString& path, int page) {
    QString error;
    auto reader = TiffReader::open(path, &error);
    EXPECT_TRUE(reader) << error.toStdString();
    RawPage raw;
    EXPECT_TRUE(reader && reader->rawPage(page - 1, &raw, &error)) << error.toStdString();
    return raw;
}

int64_t decodedWhite(const RawPage& raw) {
    PageImage image;
    QString error;
    EXPECT_TRUE(PageCodec::decode(raw, &image, &error)) << error.toStdString();
    return image.countPixels(qRgb(255, 255, 255));
}

// Every run length from 0 to beyond the longest make-up code, in both colours:
// row r holds alternating runs of r white and r black pixels.
PixPtr runLadder(int width, int rows) {
    PixPtr pix(pixCreate(width, rows, 1));
    for (int r = 0; r < rows; ++r) {
        const int len = r + 1;
        bool black = (r % 3) == 1;
        for (int x = 0; x < width; x += len) {
            if (black)
                pixRasterop(pix.get(), x, r, std::min(len, width - x), 1, PIX_SET, nullptr, 0, 0);
            black = !black;
        }
    }
    return pix;
}

}  // namespace

// The run counter must agree with libtiff's full decode on every kind of G4 data
// the program meets: all run lengths of both colours, text, blank and black
// pages, both photometrics, reversed bit order, several strips.
TEST(G4RunCounter, CountsLikeTheFullDecode) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.tif"));
    std::vector<PixPtr> owned;
    owned.push_back(runLadder(5300, 2700));
    owned.push_back(textPage(2480, 700, 7));
    owned.push_back(textPage(1001, 333, 3));
    owned.push_back(PixPtr(pixCreate(2481, 50, 1)));  // blank
    owned.push_back(blackPage(777, 40));
    owned.push_back(pageWithWhite(100, 100, 1000));
    std::vector<Pix*> pages;
    for (auto& p : owned)
        pages.push_back(p.get());
    ASSERT_TRUE(writePages(plain, pages));

    const QString varied = dir.filePath(QStringLiteral("varied.tif"));
    std::vector<FixturePage> fixtures(4);
    fixtures[0].photometric = 1;  // min-is-black: coded white runs are black pixels
    fixtures[1].fillOrder = 2;
    fixtures[2].rowsPerStrip = 7;  // several strips, each coded on its own
    fixtures[3].width = 4099;
    fixtures[3].height = 90;
    fixtures[3].photometric = 1;
    fixtures[3].fillOrder = 2;
    fixtures[3].rowsPerStrip = 16;
    for (size_t i = 0; i < fixtures.size(); ++i)
        fixtures[i].seed = int(i) + 3;
    ASSERT_TRUE(writeTiff(varied, fixtures));

    const SeparatorRule rule;
    for (const QString& file : {plain, varied}) {
        const int n = pagesIn(file);
        for (int p = 1; p <= n; ++p) {
            SCOPED_TRACE(QStringLiteral("%1 page %2").arg(file).arg(p).toStdString());
            const RawPage raw = rawPageOf(file, p);
            const PageTest test = SeparatorSearch::testPage(raw, rule, true);
            ASSERT_TRUE(test.measured) << test.error.toStdString();
            EXPECT_TRUE(test.exact);
            EXPECT_EQ(test.white, decodedWhite(raw));
        }
    }
    // The plain pages went through the run counter itself, not the fallback decode.
    for (int p = 1; p <= int(pages.size()); ++p) {
        const RawPage raw = rawPageOf(plain, p);
        QByteArray strip;
        ASSERT_TRUE(raw.readChunk(0, &strip));
        const auto r = G4RunCounter::count(reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size()),
                                           raw.info.width, raw.info.height);
        ASSERT_TRUE(r.ok) << "page " << p << ": " << r.error.toStdString();
        EXPECT_EQ(r.zeros, decodedWhite(raw)) << "page " << p;
    }
}

TEST(G4RunCounter, RefusesDamagedData) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.tif"));
    PixPtr page = textPage(600, 200, 2);
    ASSERT_TRUE(writePages(path, {page.get()}));
    const RawPage raw = rawPageOf(path, 1);
    QByteArray strip;
    ASSERT_TRUE(raw.readChunk(0, &strip));
    const auto cut =
        G4RunCounter::count(reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size() / 2), 600, 200);
    EXPECT_FALSE(cut.ok);
    QByteArray garbage(strip.size(), char(0));
    const auto zeros =
        G4RunCounter::count(reinterpret_cast<const uint8_t*>(garbage.constData()), size_t(garbage.size()), 600, 200);
    EXPECT_FALSE(zeros.ok);
}

// The thresholds compare whole numbers: exactly on the threshold is a separator,
// one pixel more (black sheets) or less (white sheets) is not. Stopping the count
// early never changes the answer.
TEST(SeparatorRule, ThresholdBoundaries) {
    struct Case {
        int64_t white;
        int64_t pct;
        bool blackSheet;
        bool separator;
    };
    const Case cases[] = {
        {1000, 1000, true, true},  {1001, 1000, true, false},  {0, 1000, true, true},
        {9950, 9950, false, true}, {9949, 9950, false, false}, {10000, 9950, false, true},
        {0, 0, true, true},        {1, 0, true, false},        {10000, 10000, false, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "white " << c.white << " pct " << c.pct << " black " << c.blackSheet);
        const SeparatorRule rule{WhiteThreshold::hundredths(c.pct), c.blackSheet};
        EXPECT_EQ(rule.isSeparator(c.white, 10000), c.separator);
        for (const bool minIsBlack : {false, true}) {
            const QString path = dir.filePath(QStringLiteral("p%1-%2-%3.tif").arg(c.white).arg(c.pct).arg(minIsBlack));
            PixPtr page = pageWithWhite(100, 100, c.white);
            ASSERT_TRUE(writePages(path, {page.get()}, 200, 200, minIsBlack));
            const RawPage raw = rawPageOf(path, 1);
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, false).separator, c.separator) << minIsBlack;
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, true).separator, c.separator) << minIsBlack;
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, true).white, c.white) << minIsBlack;
        }
    }
}

TEST(SeparatorSearch, GreyAndColourPagesAreNeverSeparators) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.tif"));
    PixPtr grey = blackGreyPage(80, 60), colour = blackColourPage(80, 60), black = blackPage(80, 60),
           text = textPage(80, 60, 1);
    ASSERT_TRUE(writePages(path, {grey.get(), colour.get(), black.get(), text.get()}));
    const auto outcome = SeparatorSearch::run(*PageSource::open(path, nullptr), SeparatorRule{}, nullptr, 2);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.pageCount, 4);
    EXPECT_EQ(outcome.separators, QList<int>({3}));
    EXPECT_TRUE(outcome.unreadable.isEmpty());
}
