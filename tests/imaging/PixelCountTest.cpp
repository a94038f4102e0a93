// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel counters behind every whiteness answer: the threshold's whole-number
// comparison, the bitonal row counter and the Group 4 run counter, each checked
// against a full decode.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QTemporaryDir>

#include "imaging/BitonalCounter.h"
#include "imaging/G4Encoder.h"
#include "imaging/G4RunCounter.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageWhiteness.h"
#include "imaging/TiffFixtures.h"
#include "imaging/TiffReader.h"
#include "profiling/ProfilingFixtures.h"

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

TEST(WhiteThresholdTest, ComparesWholeNumbers) {
    struct Case {
        const char* text;
        qint64 white, total;
        bool reached;
    } cases[] = {
        {"9999", 9999, 10000, true},    {"9999", 9998, 10000, false},    {"9999", 99990, 100000, true},
        {"9999", 99989, 100000, false}, {"9999.5", 99995, 100000, true}, {"9999.5", 99994, 100000, false},
        {"1000", 1000, 10000, true},    {"1000", 999, 10000, false},     {"10000", 9999, 10000, false},
        {"10000", 10000, 10000, true},  {" 9999 ", 9999, 10000, true},   {"0", 0, 10, true},
        {"+9999", 9999, 10000, true},   {".5", 1, 20000, true},
    };
    for (const Case& c : cases) {
        const auto t = WhiteThreshold::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(t->reachedBy(c.white, c.total), c.reached) << c.text << " " << c.white << "/" << c.total;
    }
    for (const char* bad : {"", "abc", "99.9.9", "-5", "1e4", ".", "+"})
        EXPECT_FALSE(WhiteThreshold::parse(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_FALSE(WhiteThreshold::parse(QStringLiteral("9999")).value().reachedBy(0, 0));
}

TEST(BitonalCounterTest, CountsWhatAFullDecodeCountsAndStopsAtTheLimit) {
    QTemporaryDir dir;
    std::vector<FixturePage> kinds(6);
    kinds[1].photometric = 1;  // min-is-black
    kinds[2].compression = COMPRESSION_CCITTFAX3;
    kinds[2].fillOrder = FILLORDER_LSB2MSB;
    kinds[3].compression = COMPRESSION_PACKBITS;
    kinds[3].rowsPerStrip = 7;
    kinds[4].compression = COMPRESSION_NONE;
    kinds[4].width = 101;   // a row ending inside a byte
    kinds[5].tiled = true;  // not counted here: decoded the usual way
    for (size_t i = 0; i < kinds.size(); ++i)
        kinds[i].seed = int(i) + 2;
    const QString file = dir.filePath("kinds.tif");
    ASSERT_TRUE(writeTiff(file, kinds));
    for (int p = 1; p <= int(kinds.size()); ++p) {
        RawPage raw;
        QString error;
        ASSERT_TRUE(ImagingControl::rawPage(file, p, &raw, &error));
        const qint64 expected = expectedImage(kinds[size_t(p - 1)]).countPixels(qRgb(0, 0, 0));
        qint64 black = 0;
        const auto outcome = BitonalCounter::countBlack(raw, 1 << 30, &black);
        if (p == 6) {
            EXPECT_EQ(outcome, BitonalCounter::Outcome::Unsupported);
            continue;
        }
        ASSERT_EQ(outcome, BitonalCounter::Outcome::Counted) << "page " << p;
        EXPECT_EQ(black, expected) << "page " << p;
        EXPECT_EQ(BitonalCounter::countBlack(raw, expected - 1, &black), BitonalCounter::Outcome::OverLimit);
        EXPECT_EQ(BitonalCounter::countBlack(raw, expected, &black), BitonalCounter::Outcome::Counted);
    }
}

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

    for (const QString& file : {plain, varied}) {
        const int n = pagesIn(file);
        for (int p = 1; p <= n; ++p) {
            SCOPED_TRACE(QStringLiteral("%1 page %2").arg(file).arg(p).toStdString());
            const RawPage raw = rawPageOf(file, p);
            const WhiteCount count = PageWhiteness::count(raw);
            ASSERT_EQ(count.kind, WhiteCount::Kind::Counted) << count.error.toStdString();
            EXPECT_TRUE(count.exact);
            EXPECT_EQ(count.white, decodedWhite(raw));
        }
    }
    // The plain pages went through the run counter itself, not the fallback decode, and
    // the rows it hands on, changing element by changing element, are the page's pixels.
    for (int p = 1; p <= int(pages.size()); ++p) {
        const RawPage raw = rawPageOf(plain, p);
        QByteArray strip;
        ASSERT_TRUE(raw.readChunk(0, &strip));
        const int width = int(raw.info.width);
        PixPtr rebuilt(pixCreate(width, int(raw.info.height), 1));
        const auto r = G4RunCounter::count(
            reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size()), raw.info.width, raw.info.height,
            -1, -1, [&](uint32_t row, const int* changes, int count) {
                for (int k = 0; k < count; k += 2) {
                    const int end = k + 1 < count ? changes[k + 1] : width;
                    pixRasterop(rebuilt.get(), changes[k], int(row), end - changes[k], 1, PIX_SET, nullptr, 0, 0);
                }
            });
        ASSERT_TRUE(r.ok) << "page " << p << ": " << r.error.toStdString();
        EXPECT_EQ(r.zeros, decodedWhite(raw)) << "page " << p;
        PageImage decoded;
        QString error;
        ASSERT_TRUE(PageCodec::decode(raw, &decoded, &error)) << error.toStdString();
        EXPECT_TRUE(PageImage(std::move(rebuilt), 0, 0).samePixels(decoded)) << "page " << p;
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

// The encoder's codes are libtiff's, bit for bit, on every kind of page: all run lengths of
// both colours (runs longer than the longest make-up code among them), text, blank and black
// pages, widths that are not whole words.
TEST(G4Encoder, CodesAsLibtiffDoes) {
    std::vector<PixPtr> pages;
    pages.push_back(runLadder(5300, 2700));
    pages.push_back(textPage(2480, 700, 7));
    pages.push_back(textPage(1001, 333, 3));
    pages.push_back(PixPtr(pixCreate(2481, 50, 1)));  // blank
    pages.push_back(blackPage(777, 40));
    pages.push_back(pageWithWhite(100, 100, 1000));
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        Pix* pix = pages[i].get();
        RawPage coded;
        QString error;
        ASSERT_TRUE(PageCodec::encode(PageImage(PixPtr(pixClone(pix)), 200, 200), kCompressBitonal, &coded, &error))
            << error.toStdString();
        QByteArray expected;
        ASSERT_TRUE(coded.readChunk(0, &expected));

        G4Encoder encoder(pixGetWidth(pix));
        for (uint32_t y = 0; y < uint32_t(pixGetHeight(pix)); ++y)
            encoder.addRow(pixGetData(pix) + size_t(y) * pixGetWpl(pix));
        encoder.finish();
        EXPECT_EQ(encoder.data(), expected);
        EXPECT_EQ((encoder.bits() + 7) / 8, uint64_t(expected.size()));
    }
}
