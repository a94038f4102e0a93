// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer with batch management's commands attached: the work queue loaded into
// the viewer and finished by the scan run's delete, and the batch-mode paths (Mark
// as QA'd, the emptied batch, closing, minimising) against scripted batch links.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <memory>

#include "batches/BatchViewerCommands.h"
#include "batches/BatchWindowsFollower.h"
#include "common/Paths.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "profiling/ProfilingCommands.h"
#include "scanning/ScanningViewerCommands.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/SampleTiff.h"
#include "support/TestHome.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerLinks.h"
#include "viewer/ViewerSaving.h"
#include "viewer/frmMain.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Returns the whole file's bytes, or an empty array when the file cannot be opened, so a missing
// file and an empty file compare the same way in the assertions below.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Implements BatchRecordLink by appending each call, with its arguments, as one string to calls,
// so a test can compare which record operations ran and in what order. recordWorks sets the result
// of the save, markQAd and delete calls, which lets a test drive the failure paths; releaseBatch
// always reports success.
struct FakeRecord final : BatchRecordLink {
    QStringList calls;
    bool recordWorks = true;
    bool updateAfterSave(const QString& id, const QString& pages, const QString&, const QString&) override {
        calls << QStringLiteral("save %1 %2").arg(id, pages);
        return recordWorks;
    }
    bool releaseBatch(const QString& name) override {
        calls << QStringLiteral("release %1").arg(name);
        return true;
    }
    bool markQAd(const QString& name, int pages) override {
        // Formats as "markQAd <name> <pages>", for example "markQAd B0017 6" after the six-page
        // batch is marked.
        calls << QStringLiteral("markQAd %1 %2").arg(name).arg(pages);
        return recordWorks;
    }
    bool deleteRecord(const QString& name, const QString& remark) override {
        // The remark is quoted so that a blank remark can still be seen: a single space gives
        // "delete B0005 ' '".
        calls << QStringLiteral("delete %1 '%2'").arg(name, remark);
        return recordWorks;
    }
};

// Records each BatchListLink call as a string. setEnabled and setMinimised pass their bool through
// QString::arg, so true prints as "1" and false as "0", as in "setEnabled 1".
struct FakeList final : BatchListLink {
    QStringList calls;
    void updateCurrentRow() override { calls << "updateCurrentRow"; }
    void setEnabled(bool on) override { calls << QStringLiteral("setEnabled %1").arg(on); }
    void show() override { calls << "show"; }
    void refresh() override { calls << "refresh"; }
    void setMinimised(bool on) override { calls << QStringLiteral("minimised %1").arg(on); }
};

// A batch window that always reports itself open and visible, holding batch B0009. Only the calls
// that change it (view-after-acquire availability, show, minimise) are recorded; the other
// overrides return fixed values or do nothing.
struct FakeWindow final : BatchWindowLink {
    QStringList calls;
    bool isOpen() const override { return true; }
    bool isVisible() const override { return true; }
    // This is the same name the closing test loads into the viewer, B0009.
    QString batchName() const override { return QStringLiteral("B0009"); }
    int save() override { return 1; }
    bool viewAfterAcquire() const override { return false; }
    void setViewAfterAcquireAvailable(bool on) override { calls << QStringLiteral("viewAfterAcquire %1").arg(on); }
    QString sourcePanel() const override { return {}; }
    void setCountPanel(const QString&) override {}
    void enableSaveAndView() override {}
    void show() override { calls << "show"; }
    void setMinimised(bool on) override { calls << QStringLiteral("minimised %1").arg(on); }
};

class BatchViewer : public ::testing::Test {
  protected:
    // Points every program folder at the per-test home, so each test starts from empty folders, in
    // stand-alone mode with batch scanning switched on. The work queue's settle time is set to
    // zero so no test waits on it.
    void SetUp() override {
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home.home();
        G.gcCacheFolder = home.path(QStringLiteral("Cache"));
        G.gcDeletedFolder = home.path(QStringLiteral("Deleted"));
        G.gcOutputFolder = home.path(QStringLiteral("Output"));
        G.gcInputFolder = home.path(QStringLiteral("Input"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        // The queue's work folder is created with the others because tests write items straight
        // into it and the queue moves items into it.
        for (const QString& f : {G.gcCacheFolder, G.gcOutputFolder, G.gcInputFolder, WorkQueue::workFolder()})
            QDir().mkpath(f);
        G.options.setFlag(QStringLiteral("UseBatchScanning"), true);
        store = std::make_unique<PageStore>();
        commands.workQueue().setSettleTime(0);
    }
    // The process-wide viewer links are cleared first, so no link still points at this fixture's
    // record, list or window once they are destroyed. The core is then destroyed before the page
    // store it was built on.
    void TearDown() override {
        viewerLinks() = ViewerLinks{};
        core.reset();
        store.reset();
    }
    // Leaves stand-alone mode for batch mode. The batch tests call this before they open the
    // viewer.
    void batchMode() {
        g().gbStandAlone = false;
        g().gbBatchMode = true;
    }
    // A viewer with the batch commands (and profiling's, as the workstation has them) attached.
    void openViewer() {
        core = std::make_unique<ViewerCore>(*store, commands);
        core->setViewport(QSize(400, 300));
        core->load();
        // The batch commands attach to a core that is already loaded. Profiling is then given both
        // the core and the commands, and the commands are given profiling, so each side holds the
        // other.
        commands.attach(*core);
        profiling.attach(core.get(), &commands);
        commands.attachProfiling(profiling);
    }
    // The viewer opened by the batch list on a batch of six pages.
    void openBatch(const QString& name, bool qa) {
        const QString file = home.path(QStringLiteral("batch.tif"));
        ASSERT_TRUE(writeSampleTiff(file, mixedSixPages()));
        // QA and profiling are set as opposites here: qa=true gives a QA viewer with profiling
        // off, and qa=false gives the reverse.
        store->setQaMode(qa);
        store->setProfileMode(!qa);
        openViewer();
        ASSERT_TRUE(core->gxLoadImageFile(file, name, 1));
    }
    // Writes the first `pages` pages of the six-page sample into folder/name and returns the path.
    // It uses EXPECT because gtest's ASSERT macros can only be used in functions that return void.
    QString item(const QString& folder, const QString& name, int pages) {
        const QString file = QDir(folder).filePath(name);
        EXPECT_TRUE(writeSampleTiff(file, mixedSixPages().mid(0, pages)));
        return file;
    }

    // home is declared first, so its folder outlives every member that works in it. core is
    // declared after the commands and store it refers to, so it is destroyed before them.
    TestHome home;
    ScopedFakeUi fake;
    BatchViewerCommands commands;
    ProfilingCommands profiling;
    std::unique_ptr<PageStore> store;
    std::unique_ptr<ViewerCore> core;
    FakeRecord record;
    FakeList list;
    FakeWindow window;
};

}  // namespace

TEST_F(BatchViewer, OpenQueueLoadsAnItemAndDeletingItsLastPageTakesTheNext) {
    // Polling must be on for Open Queue to be offered in stand-alone mode, as the settings test
    // below shows.
    g().options.setFlag(QStringLiteral("EnableInputQueuePolling"), true);
    item(g().gcInputFolder, QStringLiteral("first.tif"), 2);
    // Unlike openViewer, this builds the full main window and attaches the commands to its core,
    // so that a ViewerScanHost can be made on the window later.
    frmMain viewer(nullptr, store.get(), &commands);
    commands.attach(viewer.core());
    ViewerCore& c = viewer.core();
    c.setViewport(QSize(400, 300));
    c.load();
    ASSERT_TRUE(c.controls().visible(Ctl::OpenQueue) && c.controls().enabled(Ctl::OpenQueue));

    // Loads first.tif with its two pages and records it as the open queue item. The item is moved
    // from the input folder to the work folder, and the viewer works on a separate copy, so the
    // item's bytes stay as they were until it is saved over.
    c.trigger(Ctl::OpenQueue);
    ASSERT_EQ(c.pageCount(), 2);
    EXPECT_EQ(g().gcQueueItem, "first.tif");
    EXPECT_TRUE(g().gbQueueOpen && g().gbQueueItemActive);
    const QString workItem = QDir(WorkQueue::workFolder()).filePath(QStringLiteral("first.tif"));
    const QByteArray itemBytes = readAll(workItem);
    EXPECT_FALSE(itemBytes.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(g().gcInputFolder).filePath(QStringLiteral("first.tif"))));
    EXPECT_NE(store->workFile(), workItem) << "the viewer works on its own copy";
    // A freshly loaded item counts as unchanged, so Undo All stays off.
    EXPECT_FALSE(c.controls().enabled(Ctl::BtnUndoAll));
    EXPECT_FALSE(store->mbChanged());
    EXPECT_EQ(commands.saving()->firstFolder(false), WorkQueue::workFolder()) << "Save offers the WorkFlow folder";

    // Open Queue while a page is shown loads nothing.
    item(g().gcInputFolder, QStringLiteral("second.tif"), 3);
    // A three-page second.tif now waits in the input folder. Because first.tif is still shown,
    // this trigger must not load it, and the work item must keep its bytes.
    c.trigger(Ctl::OpenQueue);
    EXPECT_EQ(c.pageCount(), 2);
    EXPECT_EQ(readAll(workItem), itemBytes) << "the item changes only when it is saved over";

    // The scan run deleted every page: the item is finished and the next one comes at once.
    QFile::remove(store->workFile());
    ScanOutcome deleted;
    deleted.kind = ScanOutcome::Finished;
    deleted.action = QStringLiteral("DELETE");
    deleted.pageCount = 0;
    ViewerScanHost(viewer).scanFinished(deleted);
    EXPECT_FALSE(QFile::exists(workItem));
    EXPECT_EQ(g().gcQueueItem, "second.tif");
    EXPECT_EQ(c.pageCount(), 3);

    // After the last item: the warning, and the viewer stays empty.
    QFile::remove(store->workFile());
    // The same notice with no item left shows the queue's no-more-work text, leaves the viewer
    // with zero pages, closes the queue and leaves the work folder empty.
    ViewerScanHost(viewer).scanFinished(deleted);
    EXPECT_EQ(fake->last(), WorkQueue::noMoreWorkText());
    EXPECT_EQ(c.pageCount(), 0);
    EXPECT_FALSE(g().gbQueueOpen);
    EXPECT_TRUE(WorkQueue::itemsIn(WorkQueue::workFolder()).isEmpty());

    // A delete outside the queue leaves the WorkFlow folder alone.
    const QString kept = item(WorkQueue::workFolder(), QStringLiteral("kept.tif"), 1);
    // With the queue closed, a delete notice must leave a file sitting in the WorkFlow folder in
    // place.
    ViewerScanHost(viewer).scanFinished(deleted);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(BatchViewer, SavingTheSettingsShowsOrHidesOpenQueueAtOnce) {
    struct Case {
        bool standAlone;
        bool polling;
        bool offered;
    };
    // There are three cases. Only stand-alone with polling offers Open Queue; without polling, or
    // in batch mode, it is neither visible nor enabled.
    for (const Case& k : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        g().gbStandAlone = k.standAlone;
        g().gbBatchMode = !k.standAlone;
        // Polling starts at the opposite of each case's target, so that settingsSaved, not the
        // viewer's load, is what brings Open Queue and the core's copy of queuePolling to the
        // expected state.
        g().options.setFlag(QStringLiteral("EnableInputQueuePolling"), !k.polling);
        openViewer();
        g().options.setFlag(QStringLiteral("EnableInputQueuePolling"), k.polling);
        commands.settingsSaved();
        EXPECT_EQ(core->controls().visible(Ctl::OpenQueue), k.offered) << k.standAlone << k.polling;
        EXPECT_EQ(core->controls().enabled(Ctl::OpenQueue), k.offered) << k.standAlone << k.polling;
        EXPECT_EQ(core->settings().queuePolling, k.polling);
    }
}

TEST_F(BatchViewer, MarkAsQAdWritesTheFileThenTheRecordAndAFailureKeepsTheBatchOpen) {
    enum class Fault { None, BatchFile, Record };
    // BatchFile makes the output file impossible to replace, Record makes markQAd return false,
    // and None is the path where both succeed.
    for (Fault fault : {Fault::BatchFile, Fault::Record, Fault::None}) {
        SCOPED_TRACE(int(fault));
        batchMode();
        record.calls.clear();
        list.calls.clear();
        record.recordWorks = fault != Fault::Record;
        viewerLinks().batchRecord = &record;
        viewerLinks().batchList = &list;
        const QString batchFile = joinPath(g().gcOutputFolder, QStringLiteral("B0017.tif"));
        // Both the file and a folder left by an earlier BatchFile round are removed, so each round
        // starts from its own setup; rmdir only removes a folder that is empty.
        QFile::remove(batchFile);
        QDir().rmdir(batchFile);
        if (fault == Fault::BatchFile)
            QDir().mkpath(batchFile);  // a folder in the batch file's place: it cannot be replaced
        else
            QFile(batchFile).open(QIODevice::WriteOnly);  // the batch file as it was before QA (empty)
        openBatch(QStringLiteral("B0017"), true);
        // Every one of the six pages is shown once before Mark QA is checked as enabled.
        for (int p = 1; p <= 6; ++p)
            core->lxGotoPage(p, false);
        ASSERT_TRUE(core->controls().enabled(Ctl::MarkQA));
        fake->clear();
        // Counts hideRequested emissions: the success round expects one, and each failure round
        // expects none.
        QSignalSpy hidden(core.get(), &ViewerCore::hideRequested);
        core->trigger(Ctl::MarkQA);

        if (fault == Fault::None) {
            EXPECT_TRUE(fake->messages.isEmpty()) << qPrintable(fake->texts().join('\n'));
            // On success the record gets the six pages, the list updates its current row and is
            // enabled again, the output file holds six pages, and the viewer asks to be hidden,
            // leaves QA mode and its work copy is gone.
            EXPECT_EQ(record.calls, QStringList{"markQAd B0017 6"});
            EXPECT_EQ(list.calls, (QStringList{"updateCurrentRow", "setEnabled 1"}));
            EXPECT_EQ(ImagingControl::pageCount(batchFile), 6);
            EXPECT_EQ(hidden.count(), 1);
            EXPECT_FALSE(store->mbQA());
            EXPECT_FALSE(QFile::exists(store->workFile()));
            continue;
        }
        // Said, and nothing lost: the batch stays open in QA with its pages.
        ASSERT_EQ(fake->messages.size(), 1);
        EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(fake->last().contains("B0017")) << qPrintable(fake->last());
        EXPECT_EQ(hidden.count(), 0);
        EXPECT_TRUE(store->mbQA());
        EXPECT_EQ(ImagingControl::pageCount(store->workFile()), 6);
        EXPECT_TRUE(list.calls.isEmpty());
        // The file is written before the record. When the file fails, markQAd is never called;
        // when only the record fails, the six pages are already in the output file.
        if (fault == Fault::BatchFile) {
            EXPECT_TRUE(record.calls.isEmpty()) << "the record is not touched when the file failed";
            EXPECT_TRUE(QFileInfo(batchFile).isDir());
        } else {
            EXPECT_EQ(ImagingControl::pageCount(batchFile), 6) << "the pages were saved";
        }
        // The core is dropped before the next round builds a new one, and the folder put in place
        // by the BatchFile round is removed.
        core.reset();
        QDir().rmdir(batchFile);
    }
}

TEST_F(BatchViewer, AnEmptiedBatchLosesItsRecordAndFileAndTheViewerClosesWithoutARelease) {
    // Whether the record delete fails or works, batchEmptied asks the viewer to close at once,
    // deletes the record with a blank remark and refreshes the list; confirmClose then returns
    // true in both rounds.
    for (bool recordWorks : {false, true}) {
        SCOPED_TRACE(recordWorks);
        batchMode();
        record.calls.clear();
        list.calls.clear();
        record.recordWorks = recordWorks;
        viewerLinks().batchRecord = &record;
        viewerLinks().batchList = &list;
        const QString batchFile = item(g().gcOutputFolder, QStringLiteral("B0005.tif"), 2);
        // The two-page file's bytes are kept so the copy in the deleted folder, or the file left
        // in place, can be compared with them.
        const QByteArray pages = readAll(batchFile);
        openBatch(QStringLiteral("B0005"), false);
        fake->clear();
        QSignalSpy closing(core.get(), &ViewerCore::closeRequested);
        core->services().batchEmptied();
        EXPECT_EQ(closing.count(), 1);
        EXPECT_EQ(record.calls.value(0), "delete B0005 ' '");
        EXPECT_EQ(list.calls, QStringList{"refresh"});
        const QString deleted = QDir(g().gcDeletedFolder).filePath(QStringLiteral("B0005.tif"));
        // The calls are cleared so the checks below see only what confirmClose does.
        record.calls.clear();
        EXPECT_TRUE(commands.confirmClose());
        // If the record delete worked, the file has moved unchanged into the deleted folder, no
        // message is shown and nothing is released. If it failed, a critical message is shown, the
        // file stays in the output folder, and the batch is released.
        if (recordWorks) {
            EXPECT_TRUE(fake->messages.isEmpty()) << qPrintable(fake->texts().join('\n'));
            EXPECT_FALSE(QFile::exists(batchFile));
            EXPECT_EQ(readAll(deleted), pages) << "the batch file is kept in the deleted folder";
            EXPECT_FALSE(record.calls.contains("release B0005")) << "a record that is gone is not released";
        } else {
            EXPECT_EQ(fake->messages.value(0).icon, MsgIcon::Critical);
            EXPECT_EQ(readAll(batchFile), pages);
            EXPECT_FALSE(QFile::exists(deleted));
            EXPECT_TRUE(record.calls.contains("release B0005")) << "the record stays, so its lock is given back";
        }
        core.reset();
    }
}

TEST_F(BatchViewer, ClosingABatchReleasesItOrOnlyHidesTheViewerWhileTheBatchWindowHoldsIt) {
    batchMode();
    viewerLinks().batchRecord = &record;
    viewerLinks().batchList = &list;
    openBatch(QStringLiteral("B0009"), true);
    // With no batch window link, closing returns true, releases B0009, updates and enables the
    // list, and shows the list last.
    EXPECT_TRUE(commands.confirmClose());
    EXPECT_EQ(record.calls, QStringList{"release B0009"});
    EXPECT_TRUE(list.calls.contains("updateCurrentRow"));
    EXPECT_TRUE(list.calls.contains("setEnabled 1"));
    EXPECT_EQ(list.calls.last(), "show");

    record.calls.clear();
    viewerLinks().batchWindow = &window;
    // The file written by openBatch is loaded again under B0009, the name the window now linked
    // reports.
    ASSERT_TRUE(core->gxLoadImageFile(home.path(QStringLiteral("batch.tif")), QStringLiteral("B0009"), 1));
    QSignalSpy hidden(core.get(), &ViewerCore::hideRequested);
    // While the window holds the batch, closing returns false and only hides the viewer. Nothing
    // is released, and view-after-acquire is made available in the window.
    EXPECT_FALSE(commands.confirmClose());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(record.calls.isEmpty()) << "the batch stays locked to the user";
    EXPECT_EQ(window.calls, QStringList{"viewAfterAcquire 1"});
}

TEST_F(BatchViewer, TheBatchWindowsAreMinimisedAndRestoredWithTheViewer) {
    batchMode();
    viewerLinks().batchList = &list;
    viewerLinks().batchWindow = &window;
    frmMain viewer(nullptr, store.get(), &commands);
    commands.attach(viewer.core());
    // Once the follower is made, minimising and then restoring the main window sends "minimised 1"
    // and then "minimised 0" to both the window and the list while the store is in QA mode.
    new BatchWindowsFollower(&viewer, commands);
    store->setQaMode(true);
    viewer.setWindowState(Qt::WindowMinimized);
    viewer.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(window.calls, (QStringList{"minimised 1", "minimised 0"}));
    EXPECT_EQ(list.calls, (QStringList{"minimised 1", "minimised 0"}));

    // The batch list follows only when it opened the viewer for QA or profiling; outside
    // batch mode nothing follows.
    window.calls.clear();
    list.calls.clear();
    // Outside QA mode the window still follows but the list does not; once batch mode is off,
    // neither receives the restore, so the window keeps its single call.
    store->setQaMode(false);
    commands.viewerMinimised(true);
    EXPECT_EQ(window.calls, QStringList{"minimised 1"});
    EXPECT_TRUE(list.calls.isEmpty());
    g().gbBatchMode = false;
    commands.viewerMinimised(false);
    EXPECT_EQ(window.calls.size(), 1);
}
