// SPDX-License-Identifier: GPL-3.0-or-later
// Reading pages for display, scaling bitonal pages to grey, and the decode-ahead cache.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <random>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include "support/SampleTiff.h"
#include "viewer/PageImageCache.h"
#include "viewer/PageRaster.h"
#include "viewer/PriorityPool.h"
#include "viewer/TiffPageReader.h"

using namespace pagora;

namespace {

// One fixture file for the whole test binary: the six-page mixed batch.
class Mixed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        path = dir->filePath("mixed.tif");
        QString error;
        ASSERT_TRUE(test::writeSampleTiff(path, test::mixedSixPages(), &error)) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static QString path;
};
QTemporaryDir* Mixed::dir = nullptr;
QString Mixed::path;

}  // namespace

TEST_F(Mixed, IndexAndFactsOfEveryPage) {
    QString error;
    const auto index = TiffPageIndex::build(path, &error);
    ASSERT_EQ(index->count(), 6) << error.toStdString();
    const PageFacts landscape = TiffPageReader::facts(*index, 3);
    EXPECT_EQ(landscape.width, 1169);
    EXPECT_EQ(landscape.height, 827);
    EXPECT_TRUE(landscape.bitonal());
    const PageFacts fax = TiffPageReader::facts(*index, 5);
    EXPECT_DOUBLE_EQ(fax.xres, 204);
    EXPECT_DOUBLE_EQ(fax.yres, 98);
    EXPECT_TRUE(fax.unequalResolutions());
    // The thumbnail width is about 48 % of the page's; the view doubles (204/98) its height.
    EXPECT_EQ(fax.correctedWidth(), 830);
    EXPECT_NEAR(fax.displaySize().height() / fax.height, 204.0 / 98.0, 1e-9);
    EXPECT_EQ(fax.displaySize().width(), 1728);
}

TEST_F(Mixed, DecodesBitonalPagesAsMonoWithWhiteFirst) {
    const auto index = TiffPageIndex::build(path);
    const DecodedPage page = TiffPageReader::decode(*index, 1);
    ASSERT_TRUE(page.ok()) << page.error.toStdString();
    EXPECT_EQ(page.image.format(), QImage::Format_Mono);
    EXPECT_EQ(page.image.size(), QSize(827, 1169));
    // The decoded pixels are those that were written.
    const QImage written = test::samplePageImage(test::mixedSixPages()[0]);
    EXPECT_EQ(raster::countBlack(page.image), raster::countBlack(written));
    EXPECT_GT(raster::countBlack(page.image), 1000);
}

TEST(PageReader, GreyAndColourPages) {
    QTemporaryDir dir;
    const QString path = dir.filePath("colour.tif");
    test::SamplePage grey;
    grey.width = 300, grey.height = 400, grey.bitsPerPixel = 8;
    test::SamplePage colour = grey;
    colour.bitsPerPixel = 24;
    ASSERT_TRUE(test::writeSampleTiff(path, {grey, colour}));
    const auto index = TiffPageIndex::build(path);
    const DecodedPage g = TiffPageReader::decode(*index, 1);
    ASSERT_TRUE(g.ok()) << g.error.toStdString();
    EXPECT_EQ(g.image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.image.pixelColor(0, 0), QColor(Qt::white));
    const DecodedPage c = TiffPageReader::decode(*index, 2);
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(c.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(c.facts.bitsPerPixel, 24);
    EXPECT_EQ(c.image.pixelColor(5, 5), QColor(210, 230, 250));  // the tinted band at the top
}

TEST(PageReader, DamagedFilesGiveErrorsNotCrashes) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.tif");
    ASSERT_TRUE(test::writeSampleTiff(good, test::mixedSixPages().mid(0, 2)));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    auto write = [&](const QString& name, const QByteArray& data) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return dir.filePath(name);
    };
    // Not a TIFF, empty, missing.
    QString error;
    EXPECT_EQ(TiffPageIndex::build(write("text.tif", "hello, this is no image"), &error)->count(), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TiffPageIndex::build(write("empty.tif", {}), &error)->count(), 0);
    EXPECT_EQ(TiffPageIndex::build(dir.filePath("missing.tif"), &error)->count(), 0);
    // Truncated in the middle of the page data: the pages are found, decoding the cut one fails cleanly.
    const QString cut = write("cut.tif", bytes.left(bytes.size() / 3));
    const auto cutIndex = TiffPageIndex::build(cut, &error);
    for (int p = 1; p <= cutIndex->count(); ++p) {
        const DecodedPage d = TiffPageReader::decode(*cutIndex, p);
        if (!d.ok()) {
            EXPECT_FALSE(d.error.isEmpty());
        }
    }
    // A directory chain that points back to itself ends instead of looping.
    QByteArray loop = bytes;
    const quint32 first = qFromLittleEndian<quint32>(loop.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(loop.constData() + first);
    const quint32 nextAt = first + 2 + entries * 12;
    qToLittleEndian<quint32>(first, loop.data() + nextAt);
    const auto loopIndex = TiffPageIndex::build(write("loop.tif", loop), &error);
    EXPECT_EQ(loopIndex->count(), 1);
    EXPECT_FALSE(loopIndex->warning().isEmpty());
    // Garbage in the page data.
    QByteArray noise = bytes;
    for (qsizetype i = 400; i < noise.size() - 400; i += 7)
        noise[i] = char(noise[i] ^ 0x5a);
    const auto noiseIndex = TiffPageIndex::build(write("noise.tif", noise));
    for (int p = 1; p <= noiseIndex->count(); ++p)
        (void)TiffPageReader::decode(*noiseIndex, p);  // must return, whatever it finds
}

TEST(Raster, ScaleToGreyAveragesEverySourcePixel) {
    // Left half black, right half white: a 2:1 reduction keeps the edge crisp and the halves pure.
    QImage mono(8, 4, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            mono.setPixel(x, y, 1);
    QImage g = raster::scaleToGrey(mono, QSize(4, 2));
    ASSERT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(g.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(g.pixel(3, 1)), 255);
    // One black pixel in four becomes three-quarters white.
    QImage dot(2, 2, QImage::Format_Mono);
    dot.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    dot.fill(0);
    dot.setPixel(0, 0, 1);
    EXPECT_EQ(qGray(raster::scaleToGrey(dot, QSize(1, 1)).pixel(0, 0)), 191);
    // Min-is-black pages (colour table the other way round) come out the same.
    QImage inverted = dot;
    inverted.invertPixels();
    inverted.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    EXPECT_EQ(qGray(raster::scaleToGrey(inverted, QSize(1, 1)).pixel(0, 0)), 191);
    // Without grey, a pixel is either black or white.
    const QImage nearest = raster::sampleNearest(mono, QSize(4, 2));
    EXPECT_EQ(qGray(nearest.pixel(1, 0)), 0);
    // A fax page grows in height: the output is taller than the page.
    EXPECT_EQ(raster::scaleToGrey(mono, QSize(4, 8)).size(), QSize(4, 8));
    // Five rows into two: the output rows average three and two source rows, each by its own count.
    QImage rows(3, 5, QImage::Format_Mono);
    rows.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    rows.fill(1);
    QImage g52 = raster::scaleToGrey(rows, QSize(1, 2));
    EXPECT_EQ(qGray(g52.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(g52.pixel(0, 1)), 0);
    rows.fill(0);
    for (int x = 0; x < 3; ++x)
        rows.setPixel(x, 4, 1);  // the last row alone: half of the second output row
    g52 = raster::scaleToGrey(rows, QSize(1, 2));
    EXPECT_EQ(qGray(g52.pixel(0, 0)), 255);
    EXPECT_NEAR(qGray(g52.pixel(0, 1)), 128, 1);
}

TEST(Raster, ScaleToGreyMatchesTheExactAverage) {
    // Random pages of awkward widths (a last byte and a last word cut short), either colour table,
    // reduced a little (the page view) and a lot (thumbnails): every output pixel is the average of
    // its source pixels, to within rounding.
    std::mt19937 rng(7);
    struct Case {
        int w, h, ow, oh;
    };
    for (const Case c : {Case{203, 77, 80, 31}, Case{64, 64, 64, 64}, Case{517, 300, 20, 12}, Case{1000, 1403, 37, 53},
                         Case{129, 260, 129, 13}}) {
        for (bool onesBlack : {true, false}) {
            QImage mono(c.w, c.h, QImage::Format_Mono);
            mono.setColorTable(onesBlack ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                         : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
            for (int y = 0; y < c.h; ++y) {
                uchar* line = mono.scanLine(y);
                const bool paper = y % 9 == 3;  // some rows all paper
                for (int i = 0; i < mono.bytesPerLine(); ++i)
                    line[i] = paper ? (onesBlack ? 0x00 : 0xff) : uchar(rng() & rng());  // mostly light
            }
            const QImage g = raster::scaleToGrey(mono, QSize(c.ow, c.oh));
            ASSERT_EQ(g.size(), QSize(c.ow, c.oh));
            std::vector<int> dark(size_t(c.ow * c.oh)), all(size_t(c.ow * c.oh));
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const size_t box = size_t((y * c.oh / c.h) * c.ow + x * c.ow / c.w);
                    ++all[box];
                    dark[box] += qGray(mono.pixel(x, y)) == 0;
                }
            int worst = 0;
            for (int oy = 0; oy < c.oh; ++oy)
                for (int ox = 0; ox < c.ow; ++ox) {
                    const size_t box = size_t(oy * c.ow + ox);
                    const int expected = int(std::lround(255.0 - 255.0 * dark[box] / all[box]));
                    worst = std::max(worst, std::abs(qGray(g.pixel(ox, oy)) - expected));
                }
            EXPECT_LE(worst, 1) << c.w << "x" << c.h << " to " << c.ow << "x" << c.oh << " ones black " << onesBlack;
        }
    }
}

TEST(Raster, CountsAndCutOuts) {
    const QImage band = test::bandPage(100, 50, 5);
    EXPECT_EQ(raster::countBlack(band), 500);
    QImage odd = test::bandPage(13, 3, 3);  // widths that end inside a byte
    EXPECT_EQ(raster::countBlack(odd), 39);
    const QImage cut = raster::cutOut(band, QRect(10, 3, 20, 4));
    EXPECT_EQ(cut.size(), QSize(20, 4));
    EXPECT_EQ(qGray(cut.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(cut.pixel(0, 3)), 255);
}

TEST_F(Mixed, CacheDecodesOffTheCallingThreadAndRendersAhead) {
    PageImageCache cache;
    cache.setIndex(TiffPageIndex::build(path));
    QSignalSpy rendered(&cache, &PageImageCache::renderReady);
    QSignalSpy thumbs(&cache, &PageImageCache::thumbnailReady);
    PageImageCache::ViewParams params;
    params.viewport = QSize(400, 300);
    cache.requestRender(2, params, PageImageCache::Viewed);
    cache.requestThumbnail(5, QSize(57, 81), PageImageCache::Thumbnail);
    ASSERT_TRUE(cache.waitForIdle());
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(thumbs.count(), 1);
    const auto page2 = cache.decoded(2);
    ASSERT_TRUE(page2);
    const QSize size = PageImageCache::renderSize(page2->facts, PageImageCache::factorFor(page2->facts, params));
    const QImage view = cache.rendered(2, size, true);
    ASSERT_FALSE(view.isNull());
    EXPECT_LE(view.height(), 300);
    // The fax page's thumbnail keeps its paper proportions (portrait).
    const QImage faxThumb = cache.thumbnail(5, QSize(57, 81));
    ASSERT_FALSE(faxThumb.isNull());
    EXPECT_LT(faxThumb.width(), faxThumb.height());
    // A new file forgets the old pages.
    cache.setIndex(TiffPageIndex::build(path));
    EXPECT_FALSE(cache.decoded(2));
}

TEST(PriorityPool, RunsTheMostUrgentWaitingJobFirstAndClearDropsTheRest) {
    PriorityPool pool;
    pool.setMaxThreadCount(1);
    std::mutex m;
    std::vector<int> order;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    pool.start([open] { open.wait(); }, 0);  // holds the only thread
    for (int p : {10, 100, 50, 100, 20})
        pool.start(
            [&, p] {
                std::lock_guard<std::mutex> lock(m);
                order.push_back(p);
            },
            p);
    gate.set_value();
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_EQ(order, (std::vector<int>{100, 100, 50, 20, 10}));

    // A job that wakes the idle thread is not put behind a less urgent one started just after it.
    std::promise<void> ran;
    pool.start([&] { ran.set_value(); }, 0);
    ran.get_future().wait();
    QThread::msleep(50);  // the thread is back waiting for work
    order.clear();
    for (int p : {100, 50})
        pool.start(
            [&, p] {
                std::lock_guard<std::mutex> lock(m);
                order.push_back(p);
            },
            p);
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_EQ(order, (std::vector<int>{100, 50}));

    std::promise<void> gate2;
    std::shared_future<void> open2 = gate2.get_future().share();
    order.clear();
    pool.start([open2] { open2.wait(); }, 0);
    pool.start([&] { order.push_back(1); }, 1);
    pool.clear();  // the waiting job goes; the one under way finishes
    gate2.set_value();
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_TRUE(order.empty());
}

TEST(PriorityPool, IdleThreadsEndAndLaterJobsStillRunAndTheEndWaitsForTheJobUnderWay) {
    PriorityPool pool;
    pool.setMaxThreadCount(2);
    pool.setExpiryTimeout(5);
    std::atomic<int> ran{0};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i)
            pool.start([&] { ++ran; }, i);
        ASSERT_TRUE(pool.waitForDone(10000));
        QThread::msleep(40);  // long past the expiry: the threads have ended
    }
    EXPECT_EQ(ran.load(), 12);

    std::atomic<bool> finished{false};
    std::promise<void> started;
    {
        PriorityPool last;
        last.start(
            [&] {
                started.set_value();
                QThread::msleep(50);
                finished = true;
            },
            0);
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
}
