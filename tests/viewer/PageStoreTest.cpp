// SPDX-License-Identifier: GPL-3.0-or-later
// The page store: opening into the working file, writing the displayed page back,
// operations on all pages with Undo All, page marks after a scan, failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/Paths.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffFixtures.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "viewer/PageStore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class PageStoreTest : public ::testing::Test {
  protected:
    TestHome home;
    ScopedFakeUi ui;

    void SetUp() override {
        g().gcCacheFolder = home.path("Cache");
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
    }
    void TearDown() override { setIoFaultHook(nullptr); }

    QString input(const QString& name) const { return home.path(name); }
    QString fivePages(const QString& name = QStringLiteral("batch.tif")) {
        EXPECT_TRUE(writeTiff(input(name), bitonalPages(5)));
        return input(name);
    }
};

PageImage pageOf(const QString& file, int page) {
    PageImage image;
    QString error;
    EXPECT_TRUE(ImagingControl::loadPage(file, page, &image, &error)) << error.toStdString();
    return image;
}

struct FileStamp {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};
FileStamp stamp(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_mtim};
}

// A view that records what the store asked of it.
struct RecordingView : PageStoreView {
    QStringList calls;
    void clearPages() override { calls << "clear"; }
    void pagesReloaded(int start) override { calls << QStringLiteral("reloaded %1").arg(start); }
    void selectFirstDocument() override { calls << "first document"; }
    void setMenuState(const QString& state) override { calls << "menu " + state; }
    void markViewedPageLookedAt() override { calls << "looked at"; }
    void viewedPageWritten(int page) override { calls << QStringLiteral("written %1").arg(page); }
    void allPagesOperationFinished(int page) override { calls << QStringLiteral("all pages done %1").arg(page); }
};

// --- opening ----------------------------------------------------------------------

TEST_F(PageStoreTest, OpeningCopiesTheFileAndKeepsTheFirstOriginalName) {
    PageStore store;
    RecordingView view;
    store.addView(&view);
    const QString batch = fivePages();
    ASSERT_TRUE(store.gxLoadImageFile(batch, {}, 2));
    EXPECT_EQ(store.mcFileName(), store.workFile());
    EXPECT_EQ(readAll(store.workFile()), readAll(batch));
    EXPECT_EQ(store.pageCount(), 5);
    EXPECT_EQ(store.mnViewedPage(), 2);
    EXPECT_TRUE(store.viewedImage().samePixels(expectedImage(bitonalPages(5)[1])));
    EXPECT_EQ(store.mcOriginalFileName(), batch);
    EXPECT_TRUE(view.calls.contains("menu NODOCS_OPEN"));
    EXPECT_TRUE(view.calls.contains("first document"));  // stand-alone mode
    EXPECT_EQ(store.namePanelText(), "File: batch.tif");
    EXPECT_EQ(store.countPanelText(), "Pages: 5");

    const QString other = fivePages("other.tif");
    ASSERT_TRUE(store.gxLoadImageFile(other, "B1"));
    EXPECT_EQ(store.mcOriginalFileName(), batch);  // until the viewer is cleared
    EXPECT_EQ(store.namePanelText(), "Batch: B1");
    store.gxClearForm(true);
    EXPECT_TRUE(store.mcOriginalFileName().isEmpty());
    EXPECT_EQ(view.calls.last(), "menu NODOCS_INITIAL");
}

// Several windows may follow the store: each is told, the first one counts the pages
// of a file being loaded, and one that left is told nothing more.
TEST_F(PageStoreTest, EveryViewIsToldAndTheFirstCountsThePages) {
    struct CountingView : RecordingView {
        int counts = 0;
        int countPages(const QString& file) override {
            ++counts;
            return PageStoreView::countPages(file);
        }
    };
    PageStore store;
    CountingView first;
    CountingView second;
    store.addView(&first);
    store.addView(&second);
    store.addView(&first);  // added once only
    ASSERT_TRUE(store.gxLoadImageFile(fivePages(), {}, 2));
    EXPECT_EQ(store.pageCount(), 5);
    EXPECT_EQ(first.counts, 1);
    EXPECT_EQ(second.counts, 0);
    EXPECT_EQ(first.calls, second.calls);
    EXPECT_EQ(first.calls.count("reloaded 2"), 1);

    store.removeView(&first);
    first.calls.clear();
    second.calls.clear();
    store.gxClearForm(true);
    EXPECT_TRUE(first.calls.isEmpty());
    EXPECT_EQ(second.calls.last(), "menu NODOCS_INITIAL");
    ASSERT_TRUE(store.gxLoadImageFile(fivePages("other.tif"), {}, 1));
    EXPECT_EQ(second.counts, 1) << "the remaining view counts now";
}

TEST_F(PageStoreTest, ThePageOnViewIsReadWhenFirstUsedAndNeverStandsInForAnother) {
    PageStore store;
    const QString batch = fivePages();
    ASSERT_TRUE(store.gxLoadImageFile(batch, {}, 3));
    EXPECT_FALSE(store.viewedImageLoaded());  // opening does not decode it
    const FileStamp before = stamp(store.workFile());
    EXPECT_TRUE(store.lxSaveChanges());  // nothing read, nothing to write back
    EXPECT_EQ(stamp(store.workFile()), before);
    EXPECT_TRUE(store.viewedImage().samePixels(expectedImage(bitonalPages(5)[2])));
    EXPECT_TRUE(store.viewedImageLoaded());

    // The page on view moved on before its image was read: no image rather than the old page's.
    ASSERT_TRUE(store.gxLoadImageFile(store.workFile(), {}, 2));
    store.setViewedPage(4);
    EXPECT_TRUE(store.viewedImage().isNull());
}

TEST_F(PageStoreTest, OpeningTheWorkingFileItselfDoesNotCopyIt) {
    PageStore store;
    ASSERT_TRUE(writeTiff(store.workFile(), bitonalPages(3)));
    const FileStamp before = stamp(store.workFile());
    ASSERT_TRUE(store.gxLoadImageFile(store.workFile(), "B7"));
    EXPECT_EQ(stamp(store.workFile()), before);
    EXPECT_EQ(store.pageCount(), 3);
    EXPECT_EQ(store.mcBatchName(), "B7");
}

TEST_F(PageStoreTest, BigEndianFileBecomesALittleEndianWorkingFile) {
    PageStore store;
    ASSERT_TRUE(writeTiff(input("be.tif"), bitonalPages(3), true));
    ASSERT_TRUE(store.gxLoadImageFile(input("be.tif")));
    EXPECT_TRUE(readAll(store.workFile()).startsWith("II*"));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3"}));
    EXPECT_EQ(storedBytes(store.workFile(), 2), storedBytes(input("be.tif"), 2));
}

TEST_F(PageStoreTest, SecuredFileOpensAndIsWrittenBackByteForByte) {
    const QString plain = fivePages();
    const QByteArray secured = SecuredTif::prefix() + readAll(plain);
    writeAll(input("doc.tif"), secured);
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(input("doc.tif")));
    EXPECT_TRUE(store.mbSecured());
    EXPECT_EQ(readAll(store.workFile()), readAll(plain));
    ASSERT_TRUE(store.exportTo(input("out.tif"), true).ok());
    EXPECT_EQ(readAll(input("out.tif")), secured);
    ASSERT_TRUE(store.exportTo(input("plain-out.tif")).ok());
    EXPECT_EQ(readAll(input("plain-out.tif")), readAll(plain));

    // A plain file clears the flag again.
    ASSERT_TRUE(store.gxLoadImageFile(plain));
    EXPECT_FALSE(store.mbSecured());
}

TEST_F(PageStoreTest, UnreadableFilesAreReportedAndTheWorkingFileStays) {
    PageStore store;
    const QString batch = fivePages();
    ASSERT_TRUE(store.gxLoadImageFile(batch));
    const QByteArray work = readAll(store.workFile());
    store.gxClearForm(false);
    // A marker that begins after byte 40 is no secured file: the file is opened as it is, and is no TIFF.
    writeAll(input("late.tif"), QByteArray(41, ' ') + SecuredTif::prefix() + readAll(batch));
    writeAll(input("text.tif"), "just some text");
    for (const QString& name :
         {QStringLiteral("late.tif"), QStringLiteral("text.tif"), QStringLiteral("missing.tif")}) {
        ui->clear();
        EXPECT_FALSE(store.gxLoadImageFile(input(name))) << name.toStdString();
        EXPECT_TRUE(ui->saw("Unable to open")) << name.toStdString();
        EXPECT_EQ(readAll(store.workFile()), work);
        EXPECT_TRUE(store.mcOriginalFileName().isEmpty());
    }
}

// --- writing the displayed page back -----------------------------------------------------

TEST_F(PageStoreTest, WriteBackReplacesExactlyTheViewedPage) {
    PageStore store;
    RecordingView view;
    store.addView(&view);
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    std::vector<QByteArray> before;
    for (int i = 1; i <= 5; ++i)
        before.push_back(storedBytes(store.workFile(), i));
    ASSERT_TRUE(store.showPage(3));
    PageImage page = store.viewedImage();
    ASSERT_TRUE(page.negate());
    store.setViewedImage(page);
    EXPECT_TRUE(store.mbChanged());
    EXPECT_TRUE(store.mbModified());
    ASSERT_TRUE(store.lxSaveChanges());
    EXPECT_FALSE(store.mbChanged());
    EXPECT_EQ(view.calls.last(), "written 3");
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3", "note 4", "note 5"}));
    EXPECT_TRUE(pageOf(store.workFile(), 3).samePixels(page));
    for (int i : {1, 2, 4, 5})
        EXPECT_EQ(storedBytes(store.workFile(), i), before[size_t(i - 1)]) << i;

    // Leaving the page writes it back first.
    page = store.viewedImage();
    page.rotate(180);
    store.setViewedImage(page);
    ASSERT_TRUE(store.showPage(5));
    EXPECT_TRUE(pageOf(store.workFile(), 3).samePixels(page));
    EXPECT_EQ(store.mnViewedPage(), 5);
}

TEST_F(PageStoreTest, WriteBackNeverEmptiesAOnePageFile) {
    PageStore store;
    ASSERT_TRUE(writeTiff(input("one.tif"), bitonalPages(1)));
    ASSERT_TRUE(store.gxLoadImageFile(input("one.tif")));
    PageImage page = store.viewedImage();
    page.negate();
    store.setViewedImage(page);
    // A full disk while the new page is written: the old page is still there.
    setIoFaultHook([](IoStep step, const QString&, uint64_t) { return step == IoStep::Write ? ENOSPC : 0; });
    EXPECT_FALSE(store.lxSaveChanges());
    EXPECT_TRUE(store.mbChanged());
    EXPECT_TRUE(ui->saw("keeps the page as it was"));
    EXPECT_EQ(pageNames(store.workFile()), QStringList{"note 1"});
    EXPECT_FALSE(store.showPage(1));  // the edit is not dropped by leaving the page
    EXPECT_TRUE(store.viewedImage().samePixels(page));
    setIoFaultHook(nullptr);
    ASSERT_TRUE(store.lxSaveChanges());
    EXPECT_EQ(store.pageCount(), 1);
    EXPECT_TRUE(pageOf(store.workFile(), 1).samePixels(page));
}

// Closing the viewer forgets how the batch list opened it and every page mark; the batch
// name and the working file stay for the batch window.
TEST_F(PageStoreTest, ClosingForgetsModesAndMarksButKeepsTheBatch) {
    PageStore store;
    const QString batch = fivePages();
    ASSERT_TRUE(store.gxLoadImageFile(batch, "B7"));
    store.setQaMode(true);
    store.setProfileMode(true);
    store.setViewingOnly(true);
    store.markModified();
    store.replaceMarks({1, 2}, {3, 5}, 3);
    store.markPageQAd(1);
    store.forgetDocument();
    EXPECT_FALSE(store.mbQA());
    EXPECT_FALSE(store.mbProfile());
    EXPECT_FALSE(store.mbViewing());
    EXPECT_FALSE(store.mbModified());
    EXPECT_TRUE(store.mcOriginalFileName().isEmpty());
    EXPECT_EQ(store.mnImageCount(), 0);
    EXPECT_TRUE(store.moSelectedPages().isEmpty());
    EXPECT_TRUE(store.moSeparatorPages().isEmpty());
    EXPECT_TRUE(store.moPageQAd().isEmpty());
    EXPECT_EQ(store.mcBatchName(), "B7");
    EXPECT_EQ(store.pageCount(), 5);
}

TEST_F(PageStoreTest, FaxPageGoesBackAtItsOriginalPixelSize) {
    FixturePage fax;
    fax.compression = COMPRESSION_CCITTFAX3;
    fax.fillOrder = FILLORDER_LSB2MSB;
    fax.xres = 204;
    fax.yres = 98;
    fax.width = 204;
    fax.height = 98;
    ASSERT_TRUE(writeTiff(input("fax.tif"), {fax}));
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(input("fax.tif")));
    ASSERT_TRUE(store.recordPageGeometry(1, 204, 98, 204, 98));
    EXPECT_EQ(store.displayGeometry().correctedWidth(1), 98);
    // The view shows the page at corrected geometry and edits it there.
    PageImage shown = store.viewedImage();
    ASSERT_TRUE(shown.resize(store.displayGeometry().correctedWidth(1), 98));
    shown.negate();
    store.setViewedImage(shown);
    ASSERT_TRUE(store.lxSaveChanges());
    PageInfo info;
    QString error;
    ASSERT_TRUE(ImagingControl::pageInfo(store.workFile(), 1, &info, &error));
    EXPECT_EQ(info.width, 204u);
    EXPECT_EQ(info.height, 98u);
    EXPECT_DOUBLE_EQ(info.xResolution, 204);
    EXPECT_DOUBLE_EQ(info.yResolution, 98);
    EXPECT_EQ(store.viewedImage().width(), 98);  // the page on screen stays as shown
}

TEST_F(PageStoreTest, RepeatedWriteBacksDoNotGrowTheFileWithoutEnd) {
    std::vector<FixturePage> pages = bitonalPages(4, 1600, 1200);
    ASSERT_TRUE(writeTiff(input("big.tif"), pages));
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(input("big.tif")));
    const qint64 start = QFileInfo(store.workFile()).size();
    for (int i = 0; i < 30; ++i) {
        PageImage page = store.viewedImage();
        page.negate();
        store.setViewedImage(page);
        ASSERT_TRUE(store.lxSaveChanges());
    }
    EXPECT_LT(QFileInfo(store.workFile()).size(), start + qint64(2 << 20));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3", "note 4"}));
    EXPECT_TRUE(pageOf(store.workFile(), 1).samePixels(expectedImage(pages[0])));  // negated 30 times
}

// --- operations on all pages and Undo All -----------------------------------------------

TEST_F(PageStoreTest, AllPagesOperationWritesBackSnapshotsAndReturnsToThePage) {
    PageStore store;
    RecordingView view;
    store.addView(&view);
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    ASSERT_TRUE(store.showPage(4));
    PageImage edited = store.viewedImage();
    edited.rotate(180);
    store.setViewedImage(edited);  // pending: written back before the snapshot
    const int r = store.runOnAllPages(QStringLiteral("Inverting Document(s) ... Please Wait"),
                                      [](PageImage& p) { return p.negate(); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(store.mnViewedPage(), 4);
    EXPECT_EQ(view.calls.last(), "all pages done 4");
    EXPECT_TRUE(store.mbUndoAllEnabled());
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3", "note 4", "note 5"}));
    EXPECT_TRUE(pageOf(store.undoFile(), 4).samePixels(edited));
    PageImage expected = edited;
    expected.negate();
    EXPECT_TRUE(pageOf(store.workFile(), 4).samePixels(expected));
    EXPECT_TRUE(store.viewedImage().samePixels(expected));
}

TEST_F(PageStoreTest, UndoAllReturnsToTheStateBeforeTheLatestSnapshotOnly) {
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    const QByteArray original = readAll(store.workFile());
    ASSERT_EQ(store.runOnAllPages("Inverting", [](PageImage& p) { return p.negate(); }), 1);
    const QByteArray afterFirst = readAll(store.workFile());
    ASSERT_EQ(store.runOnAllPages("Rotating", [](PageImage& p) { return p.rotate(90); }), 1);
    ASSERT_TRUE(store.undoAll());
    EXPECT_EQ(readAll(store.workFile()), afterFirst);
    EXPECT_NE(readAll(store.workFile()), original);
    EXPECT_FALSE(store.mbUndoAllEnabled());
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3", "note 4", "note 5"}));
}

TEST_F(PageStoreTest, FailedAllPagesOperationIsReportedAndChangesNothing) {
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    const QByteArray before = readAll(store.workFile());
    setIoFaultHook([](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Rename && path.endsWith("Pagoratmp.tif") ? EIO : 0;
    });
    EXPECT_EQ(store.runOnAllPages("Inverting", [](PageImage& p) { return p.negate(); }), 0);
    setIoFaultHook(nullptr);
    EXPECT_TRUE(ui->saw("The pages are as they were"));
    EXPECT_EQ(readAll(store.workFile()), before);
    EXPECT_EQ(QDir(g().gcCacheFolder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Pagoratmp.tif", "Pagoratmp.tif~"}));

    // Without a snapshot the operation does not start.
    setIoFaultHook([](IoStep step, const QString&, uint64_t) { return step == IoStep::Create ? ENOSPC : 0; });
    EXPECT_EQ(store.runOnAllPages("Inverting", [](PageImage& p) { return p.negate(); }), 0);
    setIoFaultHook(nullptr);
    EXPECT_TRUE(ui->saw("Unable to keep a copy for Undo All"));
    EXPECT_EQ(readAll(store.workFile()), before);
}

TEST_F(PageStoreTest, OpeningAnotherFileReplacesTheWorkingCopyOrLeavesItWhole) {
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    const QByteArray first = readAll(store.workFile());
    ASSERT_TRUE(writeTiff(input("three.tif"), bitonalPages(3)));
    const auto cacheFiles = [] { return QDir(g().gcCacheFolder).entryList(QDir::Files | QDir::Hidden); };

    // The new copy cannot be put in place: the old working file is back where it was.
    setIoFaultHook([](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Rename && path.endsWith("Pagoratmp.tif") ? EIO : 0;
    });
    EXPECT_FALSE(store.gxLoadImageFile(input("three.tif")));
    setIoFaultHook(nullptr);
    EXPECT_EQ(readAll(store.workFile()), first);
    EXPECT_EQ(cacheFiles(), QStringList{"Pagoratmp.tif"});

    ASSERT_TRUE(store.gxLoadImageFile(input("three.tif")));
    EXPECT_EQ(readAll(store.workFile()), readAll(input("three.tif")));
    EXPECT_EQ(ImagingControl::pageCount(store.workFile()), 3);
    EXPECT_EQ(cacheFiles(), QStringList{"Pagoratmp.tif"});
}

TEST_F(PageStoreTest, BatchOfEditsIsOneRewriteAndEmptyPlanLeavesOnlyTheSnapshot) {
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    PagePlan plan = PagePlan::keepAll(5);
    plan.removeAll({2, 5});
    ASSERT_TRUE(store.applyPlan(plan, QStringLiteral("Deleting")).ok());
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 3", "note 4"}));
    EXPECT_EQ(ImagingControl::pageCount(store.undoFile()), 5);

    ASSERT_TRUE(store.applyPlan(PagePlan()).ok());
    EXPECT_FALSE(QFileInfo::exists(store.workFile()));
    ASSERT_TRUE(store.undoAll());
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 3", "note 4"}));
}

TEST_F(PageStoreTest, ExportNeverCarriesReplacedPages) {
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(fivePages()));
    ASSERT_TRUE(store.showPage(2));
    PageImage page = store.viewedImage();
    page.negate();
    page.setAnnotations("redacted");
    store.setViewedImage(page);
    ASSERT_TRUE(store.lxSaveChanges());
    ASSERT_TRUE(readAll(store.workFile()).contains("note 2"));  // still inside, unreachable
    ASSERT_TRUE(store.exportTo(input("saved.tif")).ok());
    EXPECT_FALSE(readAll(input("saved.tif")).contains("note 2"));
    EXPECT_EQ(pageNames(input("saved.tif")), (QStringList{"note 1", "redacted", "note 3", "note 4", "note 5"}));
}

// --- page marks -------------------------------------------------------------------------

TEST_F(PageStoreTest, PageMarksFollowAnInsertOrReplaceScan) {
    struct Case {
        const char* name;
        bool qa, skipSearch;
        QString action;
        int oldCount, insertStart, newCount;
        QList<int> qad, separators, selected;  // before
        QList<int> qadAfter, separatorsAfter, selectedAfter;
    };
    const std::vector<Case> cases = {
        {"QA insert 2 before 4", true, false, "INSERT", 10, 4, 12, {1, 4, 8}, {}, {}, {1, 6, 10}, {}, {}},
        {"QA replace 2 at 4", true, false, "REPLACE", 10, 4, 10, {1, 4, 8}, {}, {}, {1, 4, 8}, {}, {}},
        {"QA append leaves the marks", true, false, "APPEND", 10, 11, 13, {1, 4}, {}, {}, {1, 4}, {}, {}},
        {"profiling insert 2 before 3",
         false,
         true,
         "INSERT",
         10,
         3,
         12,
         {},
         {2, 5, 9},
         {1},
         {},
         {2, 7, 11},
         {1, 5, 9}},
        {"profiling delete 1 at 3", false, true, "INSERT", 10, 3, 9, {}, {2, 5, 9}, {1, 5}, {}, {2, 4, 8}, {1}},
        {"profiling append keeps the marks", false, true, "APPEND", 10, 11, 12, {}, {2, 5}, {1}, {}, {2, 5}, {1}},
    };
    ASSERT_TRUE(writeTiff(input("pages.tif"), bitonalPages(13, 40, 20)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageStore store;
        PagePlan plan;
        for (int i = 1; i <= c.newCount; ++i)
            plan.append(PlannedPage::existing(i, input("pages.tif")));
        const PageResult written = ImagingControl::writePlan(plan, {}, store.workFile());
        ASSERT_TRUE(written.ok()) << written.error.toStdString();
        store.setQaMode(c.qa);
        store.setSkipSeparatorSearch(c.skipSearch);
        store.recordScanAction(c.action);
        store.recordScanStart(c.oldCount, c.insertStart);
        for (int p : c.qad)
            store.markPageQAd(p);
        store.replaceMarks(c.selected, c.separators, c.separators.isEmpty() ? 0 : c.separators.first());
        store.gxLoadImage(store.workFile(), c.insertStart);
        EXPECT_EQ(store.moPageQAd().items(), c.qadAfter);
        EXPECT_EQ(store.moSeparatorPages().items(), c.separatorsAfter);
        EXPECT_EQ(store.moSelectedPages().items(), c.selectedAfter);
        EXPECT_EQ(store.mnSeparatorPage(), c.separatorsAfter.isEmpty() ? 0 : c.separatorsAfter.first());
        if (c.qa) {
            EXPECT_TRUE(store.mcAction().isEmpty());
        }
    }
}

TEST_F(PageStoreTest, ReloadKeepsOrDropsMarksByTheBatchScanningRules) {
    ASSERT_TRUE(writeTiff(input("pages.tif"), bitonalPages(6, 40, 20)));
    PageStore store;
    ASSERT_TRUE(store.gxLoadImageFile(input("pages.tif")));
    auto mark = [&store] {
        store.replaceMarks({1, 2, 3}, {4}, 4);
        store.markPageQAd(2);
    };
    mark();
    g().gbKeepPageMarks = true;
    store.gxLoadImage(store.workFile(), 1);
    EXPECT_EQ(store.moSelectedPages().count(), 3);
    EXPECT_EQ(store.moSeparatorPages().count(), 1);
    EXPECT_TRUE(store.moPageQAd().isEmpty());  // outside QA
    g().gbKeepPageMarks = false;
    store.gxLoadImage(store.workFile(), 1);
    EXPECT_TRUE(store.moSelectedPages().isEmpty());
    mark();
    g().gbKeepPageMarks = true;
    g().options.setFlag(QStringLiteral("UseBatchScanning"), false);
    store.gxLoadImage(store.workFile(), 1);
    EXPECT_TRUE(store.moSelectedPages().isEmpty());
    EXPECT_TRUE(store.moSeparatorPages().isEmpty());
}

TEST(PageCollectionTest, KeepsOrderIgnoresRepeatsAndShifts) {
    PageCollection c;
    for (int p : {5, 2, 5, 9})
        c.add(p);
    EXPECT_EQ(c.items(), (QList<int>{5, 2, 9}));
    EXPECT_EQ(c.first(), 5);
    c.shiftFrom(5, -4);  // 5 -> 1, 9 -> 5; 2 stays
    EXPECT_EQ(c.items(), (QList<int>{1, 2, 5}));
    c.shiftFrom(2, -2);  // 2 -> 0 leaves
    EXPECT_EQ(c.items(), (QList<int>{1, 3}));
    EXPECT_EQ(PageCollection::key(12), "12");
}

// --- scratch files --------------------------------------------------------------------------

TEST_F(PageStoreTest, TemporaryFilesBelongToOneProcess) {
    // A process that has ended.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const qint64 deadPid = child;
    const QString cache = g().gcCacheFolder;
    const QString dead = QStringLiteral("%1/.Pagoratmp.tif.pagora-%2-0.tmp").arg(cache).arg(deadPid);
    const QString mine =
        QStringLiteral("%1/.Pagoratmp.tif.pagora-%2-0.tmp").arg(cache).arg(QCoreApplication::applicationPid());
    writeAll(dead, "x");
    writeAll(mine, "x");
    PageStore store;
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(mine));
}

}  // namespace
