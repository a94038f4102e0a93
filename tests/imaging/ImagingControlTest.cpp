// SPDX-License-Identifier: GPL-3.0-or-later
// The imaging control over real files: reading every kind of page, copying
// pages as stored, in-place and rewriting edits, failures while writing.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageVisits.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffFixtures.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class ImagingTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    void TearDown() override { setIoFaultHook(nullptr); }

    // A 5-page G4 file whose pages carry the annotations "note 1" ... "note 5".
    QString fivePages(const QString& name = QStringLiteral("five.tif")) {
        const QString p = path(name);
        EXPECT_TRUE(writeTiff(p, bitonalPages(5)));
        return p;
    }
};

PageImage namedImage(const QString& name, int seed = 40) {
    FixturePage p;
    p.seed = seed;
    PageImage image = expectedImage(p);
    image.setAnnotations(name.toUtf8());
    return image;
}

PageImage load(const QString& file, int page) {
    PageImage image;
    QString error;
    EXPECT_TRUE(ImagingControl::loadPage(file, page, &image, &error)) << error.toStdString();
    return image;
}

// --- reading -----------------------------------------------------------------

struct ReadCase {
    const char* name;
    FixturePage page;
    bool bigEndian;
    int bitsPerPixel;
    bool lossy;
};

FixturePage with(std::function<void(FixturePage&)> change) {
    FixturePage p;
    p.seed = 3;
    change(p);
    return p;
}

class ReadEveryKind : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadEveryKind, LoadsThePixelsSizeAndResolutions) {
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("page.tif");
    FixturePage p = c.page;
    p.annotations = "kept";
    ASSERT_TRUE(writeTiff(file, {p, p}, c.bigEndian));
    ASSERT_EQ(ImagingControl::pageCount(file), 2);
    PageImage image;
    QString error;
    ASSERT_TRUE(ImagingControl::loadPage(file, 2, &image, &error)) << error.toStdString();
    EXPECT_EQ(image.width(), p.width);
    EXPECT_EQ(image.height(), p.height);
    EXPECT_EQ(image.bitsPerPixel(), c.bitsPerPixel);
    EXPECT_FLOAT_EQ(image.xResolution(), p.xres);
    EXPECT_FLOAT_EQ(image.yResolution(), p.yres);
    EXPECT_EQ(image.annotations(), QByteArray("kept"));
    const PageImage expected = expectedImage(p);
    if (!c.lossy) {
        EXPECT_TRUE(image.samePixels(expected));
    } else {
        l_float32 diff = 0;
        PIX* d = pixAbsDifference(image.pix(), expected.pix());
        PIX* g = d ? pixConvertRGBToLuminance(d) : nullptr;
        pixGetAverageMasked(g, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &diff);
        pixDestroy(&g);
        pixDestroy(&d);
        EXPECT_LT(diff, 8.0f);
    }
    // The QImage view has the same size and the page's resolutions.
    const QImage q = image.toQImage();
    EXPECT_EQ(q.size(), QSize(p.width, p.height));
    EXPECT_NEAR(q.dotsPerMeterY() * 0.0254, p.yres, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Pages,
    ReadEveryKind,
    ::testing::Values(ReadCase{"g4", with([](FixturePage&) {}), false, 1, false},
                      ReadCase{"g4_min_is_black", with([](FixturePage& p) { p.photometric = 1; }), false, 1, false},
                      ReadCase{"g3_fax_204x98_lsb_first", with([](FixturePage& p) {
                                   p.compression = COMPRESSION_CCITTFAX3;
                                   p.fillOrder = FILLORDER_LSB2MSB;
                                   p.xres = 204;
                                   p.yres = 98;
                               }),
                               false, 1, false},
                      ReadCase{"packbits_strips", with([](FixturePage& p) {
                                   p.compression = COMPRESSION_PACKBITS;
                                   p.rowsPerStrip = 7;
                               }),
                               false, 1, false},
                      ReadCase{"lzw_bitonal", with([](FixturePage& p) { p.compression = COMPRESSION_LZW; }), false, 1,
                               false},
                      ReadCase{"g4_tiles", with([](FixturePage& p) { p.tiled = true; }), false, 1, false},
                      ReadCase{"uncompressed_min_is_black_tiles", with([](FixturePage& p) {
                                   p.compression = COMPRESSION_NONE;
                                   p.photometric = 1;
                                   p.tiled = true;
                               }),
                               false, 1, false},
                      ReadCase{"palette_black_white", with([](FixturePage& p) {
                                   p.palette = true;
                                   p.compression = COMPRESSION_PACKBITS;
                               }),
                               false, 1, false},
                      ReadCase{"grey_lzw", with([](FixturePage& p) {
                                   p.bits = 8;
                                   p.photometric = 1;
                                   p.compression = COMPRESSION_LZW;
                                   p.rowsPerStrip = 9;
                               }),
                               false, 8, false},
                      ReadCase{"grey_min_is_white_deflate", with([](FixturePage& p) {
                                   p.bits = 8;
                                   p.compression = COMPRESSION_ADOBE_DEFLATE;
                               }),
                               false, 8, false},
                      ReadCase{"grey_tiles", with([](FixturePage& p) {
                                   p.bits = 8;
                                   p.photometric = 1;
                                   p.compression = COMPRESSION_NONE;
                                   p.tiled = true;
                               }),
                               false, 8, false},
                      ReadCase{"grey_16_bit", with([](FixturePage& p) {
                                   p.bits = 16;
                                   p.photometric = 1;
                                   p.compression = COMPRESSION_LZW;
                               }),
                               false, 8, false},
                      ReadCase{"rgb_lzw", with([](FixturePage& p) {
                                   p.bits = 24;
                                   p.compression = COMPRESSION_LZW;
                               }),
                               false, 24, false},
                      ReadCase{"rgb_deflate_tiles", with([](FixturePage& p) {
                                   p.bits = 24;
                                   p.compression = COMPRESSION_ADOBE_DEFLATE;
                                   p.tiled = true;
                               }),
                               false, 24, false},
                      ReadCase{"rgb_jpeg", with([](FixturePage& p) {
                                   p.bits = 24;
                                   p.compression = COMPRESSION_JPEG;
                                   p.rowsPerStrip = 16;
                               }),
                               false, 24, true},
                      ReadCase{"palette_colour", with([](FixturePage& p) {
                                   p.bits = 8;
                                   p.palette = true;
                                   p.compression = COMPRESSION_LZW;
                               }),
                               false, 24, false},
                      ReadCase{"big_endian_g4", with([](FixturePage&) {}), true, 1, false},
                      ReadCase{"big_endian_rgb_lzw", with([](FixturePage& p) {
                                   p.bits = 24;
                                   p.compression = COMPRESSION_LZW;
                               }),
                               true, 24, false},
                      ReadCase{"big_endian_grey_16_bit", with([](FixturePage& p) {
                                   p.bits = 16;
                                   p.photometric = 0;
                                   p.compression = COMPRESSION_NONE;
                               }),
                               true, 8, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(ImagingTest, CopyKeepsCompressedDataAndFieldsOfEveryKind) {
    // A file mixing the kinds a user brings, copied page by page as stored.
    std::vector<FixturePage> pages;
    for (const ReadCase& c : {ReadCase{"", with([](FixturePage& p) {
                                           p.compression = COMPRESSION_CCITTFAX3;
                                           p.fillOrder = FILLORDER_LSB2MSB;
                                           p.xres = 204;
                                           p.yres = 98;
                                       }),
                                       false, 1, false},
                              ReadCase{"", with([](FixturePage& p) { p.tiled = true; }), false, 1, false},
                              ReadCase{"", with([](FixturePage& p) {
                                           p.bits = 24;
                                           p.compression = COMPRESSION_JPEG;
                                           p.rowsPerStrip = 16;
                                       }),
                                       false, 24, false},
                              ReadCase{"", with([](FixturePage& p) {
                                           p.bits = 8;
                                           p.palette = true;
                                           p.compression = COMPRESSION_LZW;
                                       }),
                                       false, 24, false}}) {
        FixturePage p = c.page;
        p.annotations = QByteArray("page ") + QByteArray::number(int(pages.size()) + 1);
        pages.push_back(p);
    }
    const QString source = path("mixed.tif");
    const QString copy = path("copy.tif");
    ASSERT_TRUE(writeTiff(source, pages));
    ASSERT_TRUE(ImagingControl::writePlan(PagePlan::keepAll(4), source, copy).ok());
    ASSERT_EQ(ImagingControl::pageCount(copy), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(storedBytes(copy, i), storedBytes(source, i)) << "page " << i;
        PageInfo a, b;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(source, i, &a, &error));
        ASSERT_TRUE(ImagingControl::pageInfo(copy, i, &b, &error));
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.compression, a.compression);
        EXPECT_EQ(b.photometric, a.photometric);
        EXPECT_EQ(b.fillOrder, a.fillOrder);
        EXPECT_EQ(b.tiled, a.tiled);
        EXPECT_DOUBLE_EQ(b.xResolution, a.xResolution);
        EXPECT_DOUBLE_EQ(b.yResolution, a.yResolution);
        EXPECT_TRUE(load(copy, i).samePixels(load(source, i)));
    }
    EXPECT_EQ(pageNames(copy), (QStringList{"page 1", "page 2", "page 3", "page 4"}));
}

TEST_F(ImagingTest, BigEndianFilesAreWrittenLittleEndianWithTheSamePixels) {
    // 16-bit pages keep their depth and every sample, whatever their compression.
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        std::vector<FixturePage> pages = bitonalPages(2);
        pages[1].bits = 16;
        pages[1].photometric = 1;
        pages[1].compression = compression;
        pages[1].rowsPerStrip = 16;
        const QString source = path("be.tif");
        ASSERT_TRUE(writeTiff(source, pages, true));
        const QString copy = path("le.tif");
        ASSERT_TRUE(ImagingControl::compact(source, copy).ok());
        EXPECT_TRUE(readAll(copy).startsWith("II*"));
        EXPECT_EQ(storedBytes(copy, 1), storedBytes(source, 1));  // G4 bytes pass through
        for (int i = 1; i <= 2; ++i)
            EXPECT_TRUE(load(copy, i).samePixels(load(source, i)));
        EXPECT_EQ(pageNames(copy), (QStringList{"note 1", "note 2"}));
        EXPECT_EQ(bitsPerSample(copy, 2), 16);
        const std::vector<uint16_t> samples = samples16(source, 2);
        ASSERT_EQ(samples.size(), size_t(pages[1].width * pages[1].height));
        EXPECT_EQ(samples16(copy, 2), samples);
        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(copy, 2, &info, &error));
        EXPECT_EQ(info.compression, compression);
        EXPECT_DOUBLE_EQ(info.xResolution, 300);
    }
}

TEST_F(ImagingTest, AnUnreadablePageIsCopiedAsStoredAndNamed) {
    for (const PageDamage how : {PageDamage::StripPastEnd, PageDamage::ScrambledData}) {
        SCOPED_TRACE(int(how));
        const QString file = fivePages();
        ASSERT_TRUE(damagePage(file, 3, how));
        const QByteArray stored = storedBytes(file, 3);
        PageImage ignored;
        QString error;
        ASSERT_FALSE(ImagingControl::loadPage(file, 3, &ignored, &error));

        // A rewrite of the file copies pages as stored without decoding them; only a page it could
        // not copy that way (its strip cut off) is one it would have had to decode.
        const QString copy = path("copy.tif");
        PagePlan plan = PagePlan::keepAll(5);
        plan.remove(1);
        const PageResult planned = ImagingControl::writePlan(plan, file, copy);
        ASSERT_TRUE(planned.ok()) << planned.error.toStdString();
        EXPECT_EQ(planned.unreadablePages, how == PageDamage::StripPastEnd ? std::vector<int>{2} : std::vector<int>{});
        EXPECT_EQ(storedBytes(copy, 2), stored);

        const PageResult turned = ImagingControl::transformPages(file, [](PageImage& page) { return page.rotate(90); });
        ASSERT_TRUE(turned.ok()) << turned.error.toStdString();
        EXPECT_EQ(turned.unreadablePages, std::vector<int>{3});
        EXPECT_EQ(storedBytes(file, 3), stored);
        EXPECT_EQ(pageNames(file), (QStringList{"note 1", "note 2", "note 3", "note 4", "note 5"}));
        EXPECT_EQ(load(file, 4).width(), 61);
    }
    EXPECT_EQ(ImagingControl::keptAsStoredNote({7, 3}),
              QStringLiteral("Pages 3 and 7 could not be read; they were kept exactly as they are stored."));
}

// --- changing files in place ---------------------------------------------------

TEST_F(ImagingTest, InPlaceEditsKeepOrderAndTheBytesOfEveryOtherPage) {
    struct Case {
        const char* name;
        std::function<PageResult(const QString&)> edit;
        QStringList pages;
    };
    const QString three = path("three.tif");
    std::vector<FixturePage> insertPages = bitonalPages(3);
    for (FixturePage& p : insertPages)
        p.annotations = "new " + QByteArray::number(p.seed);
    ASSERT_TRUE(writeTiff(three, insertPages));
    const std::vector<Case> cases = {
        {"append",
         [](const QString& f) { return ImagingControl::appendPage(f, namedImage("X"), 3); },
         {"note 1", "note 2", "note 3", "note 4", "note 5", "X"}},
        {"insert image before 3",
         [](const QString& f) { return ImagingControl::insertImage(f, 3, namedImage("X"), 3); },
         {"note 1", "note 2", "X", "note 3", "note 4", "note 5"}},
        {"insert past the end appends",
         [](const QString& f) { return ImagingControl::insertImage(f, 99, namedImage("X"), 3); },
         {"note 1", "note 2", "note 3", "note 4", "note 5", "X"}},
        {"replace 1",
         [](const QString& f) { return ImagingControl::replacePage(f, 1, namedImage("X"), 3); },
         {"X", "note 2", "note 3", "note 4", "note 5"}},
        {"replace 5",
         [](const QString& f) { return ImagingControl::replacePage(f, 5, namedImage("X"), 3); },
         {"note 1", "note 2", "note 3", "note 4", "X"}},
        {"delete 1",
         [](const QString& f) { return ImagingControl::deletePage(f, 1); },
         {"note 2", "note 3", "note 4", "note 5"}},
        {"delete 3",
         [](const QString& f) { return ImagingControl::deletePage(f, 3); },
         {"note 1", "note 2", "note 4", "note 5"}},
        {"insert a 3-page file before 2",
         [&three](const QString& f) { return ImagingControl::insertPages(three, f, 2); },
         {"note 1", "new 1", "new 2", "new 3", "note 2", "note 3", "note 4", "note 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = fivePages();
        std::map<QString, QByteArray> before;
        for (int i = 1; i <= 5; ++i)
            before["note " + QString::number(i)] = storedBytes(file, i);
        const PageResult r = c.edit(file);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(pageNames(file), c.pages);
        for (int i = 1; i <= c.pages.size(); ++i) {
            auto it = before.find(c.pages[i - 1]);
            if (it != before.end()) {
                EXPECT_EQ(storedBytes(file, i), it->second) << c.pages[i - 1].toStdString();
            }
        }
        // Every page still decodes, and an edited file compacts to the same pages.
        for (int i = 1; i <= c.pages.size(); ++i)
            EXPECT_FALSE(load(file, i).isNull());
        ASSERT_TRUE(ImagingControl::compact(file, file).ok());
        EXPECT_EQ(ImagingControl::unusedBytes(file), 0u);
        EXPECT_EQ(pageNames(file), c.pages);
    }
}

// Opening a file again reuses the page index of its last walk; whatever changes the file,
// the index read back is the one a fresh walk of its bytes gives.
TEST_F(ImagingTest, KeptPageIndexFollowsEveryChangeOfTheFile) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        QStringList pages;
    };
    auto relinkOut = [](const QString& f, int first, int count) {
        const auto outcome = TiffInPlaceEditor::relink(f, first, count, {});
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    };
    const QString other = path("other.tif");
    std::vector<FixturePage> otherPages = bitonalPages(3);
    for (FixturePage& p : otherPages)
        p.annotations = "other " + QByteArray::number(p.seed);
    ASSERT_TRUE(writeTiff(other, otherPages));
    const std::vector<Case> cases = {
        {"delete 2 then 3 then 1",
         [](const QString& f) {
             ASSERT_TRUE(ImagingControl::deletePage(f, 2).ok());
             ASSERT_TRUE(ImagingControl::deletePage(f, 3).ok());
             ASSERT_TRUE(ImagingControl::deletePage(f, 1).ok());
         },
         {"note 3", "note 5"}},
        {"unlink the first two", [&](const QString& f) { relinkOut(f, 0, 2); }, {"note 3", "note 4", "note 5"}},
        {"unlink the last", [&](const QString& f) { relinkOut(f, 4, 1); }, {"note 1", "note 2", "note 3", "note 4"}},
        {"insert before 2 after a delete",
         [](const QString& f) {
             ASSERT_TRUE(ImagingControl::deletePage(f, 4).ok());
             ASSERT_TRUE(ImagingControl::insertImage(f, 2, namedImage("X"), 3).ok());
         },
         {"note 1", "X", "note 2", "note 3", "note 5"}},
        {"replaced by another file under its name",
         [&](const QString& f) {
             QFile::remove(f);
             ASSERT_TRUE(QFile::copy(other, f));
         },
         {"other 1", "other 2", "other 3"}},
        {"relinked in place by another program",
         [](const QString& f) {
             auto reader = TiffReader::open(f, nullptr);
             const uint64_t next = reader->nextFieldOffset(0);
             const uint32_t third = uint32_t(reader->directoryOffset(2));
             reader.reset();
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(qint64(next));
             file.write(reinterpret_cast<const char*>(&third), 4);
         },
         {"note 1", "note 3", "note 4", "note 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = fivePages();
        ASSERT_EQ(ImagingControl::pageCount(file), 5);  // walked and kept
        c.change(file);
        EXPECT_EQ(pageNames(file), c.pages);
        auto kept = TiffReader::open(file, nullptr);
        auto fresh = TiffReader::open(std::make_shared<MemorySource>(readAll(file)), nullptr);
        ASSERT_TRUE(kept && fresh);
        ASSERT_EQ(kept->pageCount(), fresh->pageCount());
        for (int i = 0; i < fresh->pageCount(); ++i)
            EXPECT_EQ(kept->directoryOffset(i), fresh->directoryOffset(i)) << i;
        EXPECT_FALSE(kept->damaged());
    }
}

TEST_F(ImagingTest, OnePageFileIsReplacedWithoutEverBeingEmptyAndDeletedToNoPage) {
    const QString file = path("one.tif");
    ASSERT_TRUE(writeTiff(file, bitonalPages(1)));
    // The replacement is one link switched after the new page is on disk: a failure
    // at any step before leaves the old page, never an empty file.
    for (IoStep failing : {IoStep::Write, IoStep::Sync}) {
        setIoFaultHook([failing](IoStep step, const QString&, uint64_t) { return step == failing ? EIO : 0; });
        EXPECT_FALSE(ImagingControl::replacePage(file, 1, namedImage("X"), 3).ok());
        setIoFaultHook(nullptr);
        EXPECT_EQ(pageNames(file), QStringList{"note 1"});
    }
    ASSERT_TRUE(ImagingControl::replacePage(file, 1, namedImage("X"), 3).ok());
    EXPECT_EQ(pageNames(file), QStringList{"X"});
    EXPECT_TRUE(load(file, 1).samePixels(namedImage("X")));
    ASSERT_TRUE(ImagingControl::deletePage(file, 1).ok());
    EXPECT_EQ(ImagingControl::pageCount(file), 0);
    EXPECT_FALSE(ImagingControl::deletePage(file, 1).ok());
}

TEST_F(ImagingTest, AppendCreatesTheFileAndKeepsTheCompressionRule) {
    const QString file = path("new.tif");
    FixturePage grey;
    grey.bits = 8;
    grey.photometric = 1;
    struct Step {
        PageImage image;
        int code;
        uint16_t compression;
    };
    const std::vector<Step> steps = {{namedImage("a"), 3, tiff::CcittG4},
                                     {namedImage("b"), 6, tiff::Lzw},
                                     {namedImage("c"), 0, tiff::NoCompression},
                                     {expectedImage(grey), 3, tiff::Lzw},  // Group 4 is for bitonal pages only
                                     {expectedImage(grey), 0, tiff::NoCompression}};
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(ImagingControl::appendPage(file, steps[i].image, steps[i].code).ok());
        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(file, int(i) + 1, &info, &error));
        EXPECT_EQ(info.compression, steps[i].compression) << i;
        EXPECT_TRUE(load(file, int(i) + 1).samePixels(steps[i].image)) << i;
    }
}

// --- rewriting -------------------------------------------------------------------

TEST_F(ImagingTest, OnePlanCarriesManyEditsInOnePass) {
    const QString file = fivePages();
    const QString three = path("three.tif");
    std::vector<FixturePage> extra = bitonalPages(3);
    for (FixturePage& p : extra)
        p.annotations = "new " + QByteArray::number(p.seed);
    ASSERT_TRUE(writeTiff(three, extra));
    const QByteArray page5 = storedBytes(file, 5);

    PagePlan plan = PagePlan::keepAll(5);
    plan.removeAll({4, 2});                                   // 1 3 5
    plan.insertFile(2, three, 3);                             // 1 n1 n2 n3 3 5
    plan.replace(1, PlannedPage::newImage(namedImage("X")));  // X n1 n2 n3 3 5
    ASSERT_TRUE(plan.move(5, 2, 2));                          // X 3 5 n1 n2 n3
    ASSERT_TRUE(ImagingControl::rewrite(file, plan).ok());
    EXPECT_EQ(pageNames(file), (QStringList{"X", "note 3", "note 5", "new 1", "new 2", "new 3"}));
    EXPECT_EQ(storedBytes(file, 3), page5);
    EXPECT_EQ(ImagingControl::unusedBytes(file), 0u);

    // A plan naming a page that does not exist changes nothing.
    const QByteArray before = readAll(file);
    PagePlan bad = PagePlan::keepAll(6);
    bad.append(PlannedPage::existing(9));
    EXPECT_FALSE(ImagingControl::rewrite(file, bad).ok());
    EXPECT_FALSE(ImagingControl::rewrite(file, PagePlan()).ok());
    EXPECT_EQ(readAll(file), before);
}

TEST(PagePlanMove, FollowsTheMoveDialogsRules) {
    struct Case {
        int start, count, target;
        std::vector<int> result;  // empty: refused
    };
    const std::vector<Case> cases = {
        {4, 2, 2, {1, 4, 5, 2, 3}},
        {1, 1, 3, {2, 3, 1, 4, 5}},
        {2, 1, 6, {1, 3, 4, 5, 2}},
        {4, 2, 6, {1, 2, 3, 4, 5}},
        {3, 3, 1, {3, 4, 5, 1, 2}},
        {2, 2, 2, {}},
        {5, 2, 1, {}},  // runs past the last page
        {2, 3, 3, {}},  // target inside the run
    };
    for (const Case& c : cases) {
        PagePlan plan = PagePlan::keepAll(5);
        const bool ok = plan.move(c.start, c.count, c.target);
        EXPECT_EQ(ok, !c.result.empty()) << c.start << " " << c.count << " " << c.target;
        if (!ok)
            continue;
        std::vector<int> pages;
        for (const PlannedPage& p : plan.pages())
            pages.push_back(p.page);
        EXPECT_EQ(pages, c.result) << c.start << " " << c.count << " " << c.target;
    }
}

TEST_F(ImagingTest, CompactLeavesATightFileByteForByteAndDropsUnusedPages) {
    const QString file = fivePages();
    const QByteArray original = readAll(file);
    ASSERT_TRUE(ImagingControl::compact(file, path("copy.tif")).ok());
    EXPECT_EQ(readAll(path("copy.tif")), original);

    ASSERT_TRUE(ImagingControl::replacePage(file, 2, namedImage("X"), 3).ok());
    ASSERT_TRUE(ImagingControl::deletePage(file, 4).ok());
    EXPECT_GT(ImagingControl::unusedBytes(file), 0u);
    const qint64 grown = QFileInfo(file).size();
    ASSERT_TRUE(ImagingControl::compact(file, path("compact.tif")).ok());
    EXPECT_EQ(ImagingControl::unusedBytes(path("compact.tif")), 0u);
    EXPECT_LT(QFileInfo(path("compact.tif")).size(), grown);
    EXPECT_EQ(pageNames(path("compact.tif")), (QStringList{"note 1", "X", "note 3", "note 5"}));
    // The pages taken out are gone from the copy, not just unlinked.
    EXPECT_FALSE(readAll(path("compact.tif")).contains("note 2"));
    EXPECT_FALSE(readAll(path("compact.tif")).contains("note 4"));
}

TEST_F(ImagingTest, SecuredFilesRoundTripByteForByte) {
    const QString plain = fivePages();
    const QString secured = path("secured.tif");
    ASSERT_TRUE(ImagingControl::writeSecured(plain, secured).ok());
    const QByteArray bytes = readAll(secured);
    EXPECT_EQ(bytes.left(58), SecuredTif::prefix());
    EXPECT_EQ(bytes.mid(58), readAll(plain));
    EXPECT_EQ(SecuredTif::prefix().size(), 58);
    // Read where it lies, and written back out plain and secured again unchanged.
    EXPECT_EQ(pageNames(secured), pageNames(plain));
    ASSERT_TRUE(ImagingControl::compact(secured, path("back.tif")).ok());
    EXPECT_EQ(readAll(path("back.tif")), readAll(plain));
    ASSERT_TRUE(ImagingControl::writeSecured(secured, path("again.tif")).ok());
    EXPECT_EQ(readAll(path("again.tif")), bytes);

    // Recognised only with the whole marker, the form feed and a TIFF signature at 58.
    const QByteArray tiffData = readAll(plain);
    EXPECT_TRUE(SecuredTif::isSecured(SecuredTif::prefix() + tiffData.left(8)));
    EXPECT_FALSE(SecuredTif::isSecured(SecuredTif::marker() + ' ' + tiffData.left(8)));
    EXPECT_FALSE(SecuredTif::isSecured(SecuredTif::prefix() + "XX*\0    "));
    EXPECT_FALSE(SecuredTif::isSecured("xx" + SecuredTif::prefix() + tiffData.left(8)));
}

// --- operations on all pages -------------------------------------------------------

TEST_F(ImagingTest, TransformNegatesEveryPageAndCopiesUnchangedPagesAsStored) {
    const QString file = fivePages();
    const QByteArray page2 = storedBytes(file, 2);
    TaskProgress progress(QStringLiteral("Inverting"), 5);
    // Pages 2 and 4 stay as they are (the operation reports no change).
    std::atomic<int> calls{0};
    const PageResult r = ImagingControl::transformPages(
        file,
        [&calls](PageImage& page) {
            ++calls;
            if (page.annotations() == "note 2" || page.annotations() == "note 4")
                return false;
            return page.negate();
        },
        &progress, 2);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(calls.load(), 5);
    EXPECT_EQ(progress.value(), 5);
    EXPECT_EQ(pageNames(file), (QStringList{"note 1", "note 2", "note 3", "note 4", "note 5"}));
    EXPECT_EQ(storedBytes(file, 2), page2);
    const std::vector<FixturePage> fixtures = bitonalPages(5);
    for (int i = 1; i <= 5; ++i) {
        PageImage expected = expectedImage(fixtures[size_t(i - 1)]);
        if (i % 2 == 1)
            expected.negate();
        EXPECT_TRUE(load(file, i).samePixels(expected)) << i;
    }
}

TEST_F(ImagingTest, TransformGivesTheSameFileOnOneThreadOrMany) {
    const QString a = fivePages("a.tif");
    const QString b = fivePages("b.tif");
    auto turn = [](PageImage& p) { return p.rotate(90); };
    ASSERT_TRUE(ImagingControl::transformPages(a, turn, nullptr, 1).ok());
    ASSERT_TRUE(ImagingControl::transformPages(b, turn, nullptr, 3).ok());
    EXPECT_EQ(readAll(a), readAll(b));
}

TEST_F(ImagingTest, VisitSeesEveryPageOnceAndStopsWhenAsked) {
    const QString file = fivePages();
    std::mutex mutex;
    std::map<int, qint64> white;
    TaskProgress progress;
    ASSERT_TRUE(ImagingControl::visitPages(
                    file,
                    [&](int page, const PageImage& image) {
                        std::lock_guard<std::mutex> lock(mutex);
                        white[page] += image.countPixels(qRgb(255, 255, 255));
                        return true;
                    },
                    &progress, 3)
                    .ok());
    EXPECT_EQ(progress.value(), 5);
    ASSERT_EQ(white.size(), 5u);
    const std::vector<FixturePage> fixtures = bitonalPages(5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(white[i], expectedImage(fixtures[size_t(i - 1)]).countPixels(qRgb(255, 255, 255)));
    std::atomic<int> seen{0};
    EXPECT_TRUE(ImagingControl::visitPages(
                    file, [&](int, const PageImage&) { return ++seen < 2; }, nullptr, 1)
                    .cancelled());
    EXPECT_EQ(seen.load(), 2);
}

// Every visit and every operation on all pages follows one policy: unreadable pages
// are handed over with their reason, progress only moves forward, a cancel stops
// before the next page, a subset of pages is visited in order, and a rewrite refuses
// a file whose chain is damaged.
TEST_F(ImagingTest, PageVisitsFollowOnePolicy) {
    const QString file = fivePages();
    QByteArray bytes = readAll(file);
    {
        // Page 3's strip table claiming two thousand million strips: its directory cannot be read.
        auto reader = TiffReader::open(file, nullptr);
        const uint64_t ifd = reader->directoryOffset(2);
        uint16_t entries = 0;
        std::memcpy(&entries, bytes.constData() + ifd, 2);
        bool found = false;
        for (int e = 0; e < entries; ++e) {
            const char* entry = bytes.constData() + ifd + 2 + 12 * e;
            uint16_t tag = 0;
            std::memcpy(&tag, entry, 2);
            if (tag == 273) {
                const uint32_t huge = 0x7fffffff;
                std::memcpy(bytes.data() + ifd + 2 + 12 * e + 4, &huge, 4);
                found = true;
            }
        }
        ASSERT_TRUE(found);
    }
    const QString bad = path("bad-page.tif");
    writeAll(bad, bytes);
    QString error;
    auto source = PageSource::open(bad, &error);
    ASSERT_TRUE(source) << error.toStdString();
    ASSERT_EQ(source->pageCount(), 5);

    std::mutex mutex;
    std::map<int, bool> readable;
    std::vector<int> seenProgress;
    TaskProgress progress;
    const PageResult all = PageVisits::visit(
        *source,
        [&](const VisitedPage& page) {
            std::lock_guard<std::mutex> lock(mutex);
            readable[page.page] = page.readable;
            EXPECT_EQ(page.readable, page.error.isEmpty()) << page.page;
            seenProgress.push_back(progress.value());
            return true;
        },
        &progress, 3);
    EXPECT_TRUE(all.ok());
    EXPECT_EQ(readable, (std::map<int, bool>{{1, true}, {2, true}, {3, false}, {4, true}, {5, true}}));
    EXPECT_EQ(progress.value(), 5);
    EXPECT_TRUE(std::is_sorted(seenProgress.begin(), seenProgress.end()));

    // Some pages only, in the order given, on one thread.
    std::vector<int> order;
    EXPECT_TRUE(PageVisits::visit(*source,
                                  [&](const VisitedPage& page) {
                                      order.push_back(page.page);
                                      return true;
                                  },
                                  nullptr, 1, {2, 4, 5})
                    .ok());
    EXPECT_EQ(order, (std::vector<int>{2, 4, 5}));

    // Cancelled before the first page: nothing is visited.
    TaskProgress cancelled;
    cancelled.cancel();
    std::atomic<int> visited{0};
    EXPECT_TRUE(PageVisits::visit(
                    *source, [&](const VisitedPage&) { return ++visited > 0; }, &cancelled)
                    .cancelled());
    EXPECT_EQ(visited.load(), 0);

    // An operation on all pages stops at the page it cannot read and leaves the file as it was.
    source.reset();
    const PageResult turned = ImagingControl::transformPages(bad, [](PageImage& p) { return p.negate(); });
    EXPECT_FALSE(turned.ok());
    EXPECT_TRUE(turned.error.startsWith(QStringLiteral("Page 3: "))) << turned.error.toStdString();
    EXPECT_EQ(readAll(bad), bytes);

    // A chain that loops after page 2 is refused: the rewrite would drop pages 3 to 5.
    QByteArray loop = readAll(file);
    {
        auto reader = TiffReader::open(file, nullptr);
        const uint32_t first = uint32_t(reader->directoryOffset(0));
        std::memcpy(loop.data() + reader->nextFieldOffset(1), &first, 4);
    }
    const QString looped = path("loop.tif");
    writeAll(looped, loop);
    const PageResult refused = ImagingControl::transformPages(looped, [](PageImage& p) { return p.negate(); });
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains(QStringLiteral("damaged after page 2"))) << refused.error.toStdString();
    EXPECT_EQ(readAll(looped), loop);
}

TEST_F(ImagingTest, CancelledOrFailedTransformLeavesTheFileAndNoScratch) {
    const QString file = fivePages();
    const QByteArray before = readAll(file);
    TaskProgress progress;
    progress.cancel();
    EXPECT_EQ(ImagingControl::transformPages(
                  file, [](PageImage& p) { return p.negate(); }, &progress)
                  .code,
              PageResult::Cancelled);
    // A full disk halfway through the new file.
    setIoFaultHook([](IoStep step, const QString& p, uint64_t reach) {
        return step == IoStep::Write && p.contains(".pagora-") && reach > 800 ? ENOSPC : 0;
    });
    const PageResult r = ImagingControl::transformPages(file, [](PageImage& p) { return p.negate(); });
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(SafeFile::systemError(ENOSPC))) << r.error.toStdString();
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"five.tif"});
}

// --- failures while writing ------------------------------------------------------

TEST_F(ImagingTest, FailedWritesLeaveTheFileAsItWasAndSayWhy) {
    struct Case {
        const char* name;
        IoStep step;
        int err;
        std::function<PageResult(const QString&)> edit;
    };
    const std::vector<Case> cases = {
        {"append on a full disk", IoStep::Write, ENOSPC,
         [](const QString& f) { return ImagingControl::appendPage(f, namedImage("X"), 3); }},
        {"replace, flush fails", IoStep::Sync, EIO,
         [](const QString& f) { return ImagingControl::replacePage(f, 2, namedImage("X"), 3); }},
        {"delete, link write fails", IoStep::Write, EIO,
         [](const QString& f) { return ImagingControl::deletePage(f, 2); }},
        {"rewrite on a full disk", IoStep::Write, ENOSPC,
         [](const QString& f) {
             PagePlan plan = PagePlan::keepAll(5);
             plan.remove(3);
             return ImagingControl::rewrite(f, plan);
         }},
        {"rewrite, rename refused", IoStep::Rename, EACCES,
         [](const QString& f) { return ImagingControl::rewrite(f, PagePlan::keepAll(4)); }},
        {"read-only file system", IoStep::Create, EROFS,
         [](const QString& f) { return ImagingControl::compact(f, f + ".out"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = fivePages();
        const QByteArray before = readAll(file);
        setIoFaultHook([&c](IoStep step, const QString&, uint64_t) { return step == c.step ? c.err : 0; });
        const PageResult r = c.edit(file);
        setIoFaultHook(nullptr);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(SafeFile::systemError(c.err))) << r.error.toStdString();
        EXPECT_EQ(readAll(file), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"five.tif"});
    }
}

TEST_F(ImagingTest, FileSizeLimitOfTheSystemIsAFullDisk) {
    // The kernel refuses writes beyond RLIMIT_FSIZE with EFBIG, as a full disk refuses
    // them with ENOSPC: a real failure, not one the engine makes up.
    const QString file = fivePages();
    const QByteArray before = readAll(file);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = rlim_t(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const PageResult append = ImagingControl::appendPage(file, namedImage("X"), 3);
    PagePlan plan = PagePlan::keepAll(5);
    plan.append(PlannedPage::newImage(namedImage("Y")));
    const PageResult rewrite = ImagingControl::rewrite(file, plan);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(append.ok());
    EXPECT_FALSE(rewrite.ok());
    EXPECT_TRUE(append.error.contains(SafeFile::systemError(EFBIG))) << append.error.toStdString();
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"five.tif"});
}

TEST_F(ImagingTest, ReadOnlyFolderRefusesARewrite) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders (the fault hook covers this case)";
    const QString file = fivePages();
    const QByteArray before = readAll(file);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const PageResult r = ImagingControl::rewrite(file, PagePlan::keepAll(4));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(readAll(file), before);
}

// --- damaged files -------------------------------------------------------------------

TEST_F(ImagingTest, DamagedFilesGiveErrorsNotCrashes) {
    const QString good = fivePages();
    const QByteArray bytes = readAll(good);
    std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"not a tiff", QByteArray("hello world, not a tiff at all")},
        {"header only", bytes.left(8)},
        {"cut in the middle", bytes.left(bytes.size() / 2)},
        {"cut before the end", bytes.left(bytes.size() - 3)},
    };
    QByteArray loop = bytes;  // the first directory's next field pointing at itself
    {
        auto reader = TiffReader::open(good, nullptr);
        const uint64_t next = reader->nextFieldOffset(0);
        const uint32_t first = uint32_t(reader->directoryOffset(0));
        std::memcpy(loop.data() + next, &first, 4);
    }
    cases.push_back({"loop", loop});
    QByteArray strips = bytes;  // every byte of the data scrambled
    for (int i = 8; i < 200 && i < strips.size(); ++i)
        strips[i] = char(strips[i] ^ 0x5a);
    cases.push_back({"scrambled data", strips});
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const QString file = path("bad.tif");
        writeAll(file, data);
        const int n = ImagingControl::pageCount(file);
        EXPECT_LE(n, 5);
        for (int i = 1; i <= std::max(n, 1); ++i) {
            PageImage image;
            QString error;
            if (!ImagingControl::loadPage(file, i, &image, &error)) {
                EXPECT_FALSE(error.isEmpty());
            }
        }
        // A damaged chain is not edited in place: what lies past the damage is not cut off.
        auto reader = TiffReader::open(file, nullptr);
        if (reader && reader->damaged()) {
            EXPECT_FALSE(ImagingControl::appendPage(file, namedImage("X"), 3).ok());
            EXPECT_EQ(readAll(file), data);
        }
    }
    // The loop is cut at the page that repeats.
    writeAll(path("loop.tif"), loop);
    EXPECT_EQ(ImagingControl::pageCount(path("loop.tif")), 1);

    // Page 4's directory pointing back at page 2: reading an early page reads the chain only as
    // far as it, and the rest of the walk, picked up later, finds the same pages and damage.
    QByteArray late = bytes;
    {
        auto reader = TiffReader::open(good, nullptr);
        const uint32_t second = uint32_t(reader->directoryOffset(1));
        std::memcpy(late.data() + reader->nextFieldOffset(3), &second, 4);
    }
    writeAll(path("late.tif"), late);
    auto reader = TiffReader::open(path("late.tif"), nullptr);
    ASSERT_TRUE(reader);
    RawPage first;
    EXPECT_TRUE(reader->rawPage(0, &first, nullptr));
    EXPECT_TRUE(reader->hasPage(3));
    EXPECT_FALSE(reader->hasPage(4));
    EXPECT_TRUE(reader->damaged());
    EXPECT_EQ(reader->pageCount(), 4);
    EXPECT_EQ(TiffReader::open(path("late.tif"), nullptr)->pageCount(), 4);
    PageImage image;
    EXPECT_TRUE(ImagingControl::loadPage(path("late.tif"), 4, &image, nullptr));
    EXPECT_FALSE(ImagingControl::loadPage(path("late.tif"), 5, &image, nullptr));
}

TEST_F(ImagingTest, G4StripForAPdfWriter) {
    FixturePage fax;
    fax.compression = COMPRESSION_CCITTFAX4;
    fax.fillOrder = FILLORDER_LSB2MSB;
    fax.xres = 204;
    fax.yres = 98;
    FixturePage g3 = fax;
    g3.compression = COMPRESSION_CCITTFAX3;
    ASSERT_TRUE(writeTiff(path("fax.tif"), {FixturePage(), fax, g3}));
    G4Strip strip;
    QString error;
    ASSERT_TRUE(ImagingControl::g4Strip(path("fax.tif"), 1, &strip, &error));
    EXPECT_FALSE(strip.reencoded);
    EXPECT_EQ(strip.data, storedBytes(path("fax.tif"), 1));
    ASSERT_TRUE(ImagingControl::g4Strip(path("fax.tif"), 2, &strip, &error));
    QByteArray reversed = storedBytes(path("fax.tif"), 2);
    TIFFReverseBits(reinterpret_cast<uint8_t*>(reversed.data()), reversed.size());
    EXPECT_FALSE(strip.reencoded);
    EXPECT_EQ(strip.data, reversed);
    EXPECT_EQ(strip.xResolution, 204);
    EXPECT_EQ(strip.yResolution, 98);
    ASSERT_TRUE(ImagingControl::g4Strip(path("fax.tif"), 3, &strip, &error));
    EXPECT_TRUE(strip.reencoded);
    EXPECT_EQ(strip.width, uint32_t(fax.width));
}

}  // namespace
