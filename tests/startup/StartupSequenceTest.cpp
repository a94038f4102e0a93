// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <thread>

#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/InstanceChannel.h"
#include "startup/StartupSequence.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::ScopedFakeUi;
using pagora::test::TestHome;

namespace {

StartupOutcome start(TestHome& home, const QString& line, InstanceChannel* channel = nullptr, int waitMs = 0) {
    StartupSequence::Options opt;
    opt.programFolder = home.home();
    opt.commandLine = line;
    opt.channel = channel;
    opt.waitMs = waitMs;
    return StartupSequence(opt).run();
}

// Sends a command from another thread, as another process would, while this thread runs its event loop.
std::thread sendLater(const QString& server, const QString& command, QString* reply, int delayMs) {
    return std::thread([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        *reply = InstanceChannel::send(server, command);
    });
}

}  // namespace

TEST(Startup, EmptyCommandLineStartsStandAloneAndPreparesFolders) {
    TestHome home;
    ScopedFakeUi ui;
    QFile stale(home.path("Cache/Pagoratmp.tif"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const StartupOutcome out = start(home, "");
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.firstWindow, FirstWindow::Viewer);
    const Globals& G = g();
    EXPECT_TRUE(G.gbStandAlone);
    EXPECT_FALSE(G.gbDebug || G.gbBatchMode || G.gbEditMode || G.gbSingleFileMode);
    EXPECT_EQ(G.gcCacheFolder, home.path("Cache"));
    EXPECT_EQ(G.gcWorkFile, home.path("Cache/Pagoratmp.tif"));
    EXPECT_EQ(G.gcOutputFolder, home.path("Output"));
    EXPECT_EQ(G.options.text("DeleteDirectory"), home.path("Deleted"));
    EXPECT_TRUE(G.gcSessionMarker.startsWith('<') && G.gcSessionMarker.endsWith('>'));
    EXPECT_FALSE(QFileInfo::exists(G.gcWorkFile));
    for (const QString& sub :
         QStringList{"Deleted", "Output", "Input", "Samples", "Jobtypes", "WorkFlow", "KFI", "Templates"})
        EXPECT_TRUE(QFileInfo(home.path(sub)).isDir()) << sub.toStdString();
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST(Startup, DebugIsStandAloneWithTheDebugFlag) {
    TestHome home;
    ScopedFakeUi ui;
    ASSERT_EQ(start(home, "-DEBUG").exitCode, 0);
    EXPECT_TRUE(g().gbStandAlone);
    EXPECT_TRUE(g().gbDebug);
}

TEST(Startup, SingleInstanceTestOnlyForTheThreeCommandLines) {
    TestHome home;
    ScopedFakeUi ui;
    InstanceChannel running(home.home());
    ASSERT_TRUE(running.listen());
    InstanceChannel mine(home.home());

    // Empty and NODOCS without the dash start freely.
    EXPECT_EQ(start(home, "", &mine).exitCode, 0);
    resetGlobals();
    EXPECT_EQ(start(home, "NODOCS", &mine).exitCode, 0);
    resetGlobals();
    const StartupOutcome out = start(home, "-NODOCS", &mine);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(ui->last(), "You are already running a copy of Pagora!");
    EXPECT_EQ(ui->messages.back().icon, MsgIcon::Critical);
}

TEST(Startup, AMissingCacheIsMadeInAHomeThatCanBeWritten) {
    TestHome home(false);
    ScopedFakeUi ui;
    const StartupOutcome out = start(home, "");
    ASSERT_EQ(out.exitCode, 0) << ui->last().toStdString();
    EXPECT_TRUE(QFileInfo(home.path("Cache")).isDir());
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST(Startup, AHomeThatCannotBeWrittenEndsWithThePermissionMessageAndCreatesNothing) {
    TestHome home(false);
    ScopedFakeUi ui;
    // A file stands where the home's parent folder should be: nothing can be made under it.
    home.writeFile(home.path("blocked"), "a file");
    StartupSequence::Options opt;
    opt.programFolder = home.path("blocked/home");
    opt.waitMs = 0;
    const StartupOutcome out = StartupSequence(opt).run();
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->last().startsWith("Warning, this user does not have permissions to write to the " +
                                      home.path("blocked/home") + "/Cache directory!"));
    EXPECT_EQ(ui->messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(QDir(home.home()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"blocked"});
}

TEST(Startup, SingleFileModeReadsNoSettings) {
    TestHome home;
    ScopedFakeUi ui;
    home.store().save("Settings", "ImageBaseFileName", "Stored_");
    home.store().save("Settings", "FitToWindow", "1");
    const QString file = home.path("Letter.tif");
    home.writeFile(file, "II*\0");
    const StartupOutcome out = start(home, file);
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_TRUE(g().gbSingleFileMode);
    EXPECT_FALSE(g().gbStandAlone);
    EXPECT_EQ(g().gcTargetFile, file);
    EXPECT_EQ(g().options.text("ImageBaseFileName"), "Image_");
    EXPECT_FALSE(g().options.flag("FitToWindow"));
    EXPECT_FALSE(QFileInfo(home.path("Output")).exists());  // no folder preparation
}

TEST(Startup, MissingFileEndsWithInvalidFileName) {
    TestHome home;
    ScopedFakeUi ui;
    const StartupOutcome out = start(home, "/nowhere/Missing.tif");
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(ui->last(), "Invalid file name: /nowhere/Missing.tif");
    EXPECT_EQ(ui->messages.back().icon, MsgIcon::Critical);
}

TEST(Startup, DmsCommandLinesEndWithAClearMessage) {
    TestHome home;
    ScopedFakeUi ui;
    for (const char* line : {"BATCH", "EDIT /x/doc.tif"}) {
        resetGlobals();
        ui->clear();
        EXPECT_EQ(start(home, line).exitCode, 1) << line;
        EXPECT_TRUE(ui->last().contains("not available")) << line;
    }
}

TEST(Startup, MachineWideForceQAWinsAndLocksTheOption) {
    TestHome home;
    ScopedFakeUi ui;
    home.store().save("Settings", "ForceQA", "0");
    home.store().save("Settings", "AddAuditStamp", "1");
    home.writeFile(home.machineIni(), "[SOFTWARE\\Tamsel\\Pagora]\nForceQA=1\nAddAuditStamp=\n");
    ASSERT_EQ(start(home, "").exitCode, 0);
    EXPECT_TRUE(g().options.flag("ForceQA"));
    EXPECT_TRUE(g().gbForceQALocked);
    // An empty machine-wide value leaves the user's own.
    EXPECT_TRUE(g().options.flag("AddAuditStamp"));
    EXPECT_FALSE(g().gbAuditStampLocked);
}

TEST(Startup, StoredOptionsThatStartUpOverrides) {
    TestHome home;
    ScopedFakeUi ui;
    home.store().save("Settings", "DontFindSeparators1", "1");
    home.store().save("Settings", "DeleteDirectory", "/elsewhere");
    ASSERT_EQ(start(home, "").exitCode, 0);
    EXPECT_FALSE(g().options.flag("DontFindSeparators1"));
    EXPECT_EQ(g().options.text("DeleteDirectory"), home.path("Deleted"));
}

TEST(Startup, MalformedSettingIsReportedAndStartUpGoesOn) {
    TestHome home;
    ScopedFakeUi ui;
    home.store().save("Settings", "UseAutoNaming", "sometimes");
    const StartupOutcome out = start(home, "");
    EXPECT_EQ(out.exitCode, 0);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->last().contains("UseAutoNaming"));
    EXPECT_TRUE(ui->last().contains("default"));
    EXPECT_TRUE(g().options.flag("UseAutoNaming"));
}

TEST(Startup, PrintRequestDuringTheWaitIsTakenAndEndsTheWait) {
    TestHome home;
    ScopedFakeUi ui;
    InstanceChannel channel(home.home());
    QString reply;
    std::thread sender = sendLater(channel.serverName(), "[PRINT(\"/scans/Invoice.tif\")]", &reply, 200);
    QElapsedTimer timer;
    timer.start();
    const StartupOutcome out = start(home, "", &channel, 5000);
    const qint64 elapsed = timer.elapsed();
    sender.join();
    EXPECT_EQ(reply, "OK");
    EXPECT_TRUE(g().gbPrintRequest);
    EXPECT_EQ(g().gcPrintFile, "/scans/Invoice.tif");
    EXPECT_EQ(out.firstWindow, FirstWindow::PrintAndExit);
    EXPECT_LT(elapsed, 4000);  // the request ended the wait, not the timer
}

TEST(Startup, CommandsToARunningCopyAreRefused) {
    TestHome home;
    ScopedFakeUi ui;
    InstanceChannel channel(home.home());
    ASSERT_EQ(start(home, "", &channel, 0).exitCode, 0);
    channel.setAccepting(false);
    QSignalSpy refused(&channel, &InstanceChannel::commandRefused);
    QString reply;
    std::thread sender = sendLater(channel.serverName(), "[PRINT(\"/scans/Invoice.tif\")]", &reply, 0);
    QElapsedTimer timer;
    timer.start();
    while (refused.count() == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(refused.count(), 1);
    sender.join();
    EXPECT_EQ(reply, "REFUSED You are already running a copy of Pagora!");
    EXPECT_FALSE(g().gbPrintRequest);
}

namespace {
// Records what the DMS set-up was asked and ends where a test says.
class RecordingDmsSetUp final : public DmsSetUp {
  public:
    QStringList configureEnds, enterEnds;
    QList<CommandLine> configured, entered;
    bool foldersReadyAtEnter = false;
    QStringList configure(const CommandLine& cl, SettingsStore&) override {
        configured << cl;
        g().gcCacheFolder = g().gcProgramFolder + "/Cache/someone";
        g().gcDeletedFolder = g().gcProgramFolder + "/Deleted/someone";
        return configureEnds;
    }
    QStringList enterMode(const CommandLine& cl, SettingsStore&) override {
        entered << cl;
        foldersReadyAtEnter = QFileInfo(g().gcCacheFolder).isDir();
        return enterEnds;
    }
};

StartupOutcome startDms(TestHome& home, const QString& line, DmsSetUp& dms) {
    StartupSequence::Options opt;
    opt.programFolder = home.home();
    opt.commandLine = line;
    opt.waitMs = 0;
    opt.dms = &dms;
    return StartupSequence(opt).run();
}
}  // namespace

TEST(Startup, DmsSetUpRunsInTwoStepsWithTheFoldersMadeBetween) {
    TestHome home;
    ScopedFakeUi ui;
    const QString file = home.path("store/DOC-#5-V1-a.tif");
    home.writeFile(file, "II*\0");

    RecordingDmsSetUp dms;
    const StartupOutcome edit = startDms(home, "EDIT " + file, dms);
    ASSERT_EQ(edit.exitCode, 0) << ui->last().toStdString();
    EXPECT_EQ(edit.firstWindow, FirstWindow::Viewer);
    ASSERT_EQ(dms.entered.size(), 1);
    EXPECT_EQ(dms.entered[0].kind, CommandKind::Edit);
    EXPECT_TRUE(dms.foldersReadyAtEnter);
    EXPECT_EQ(g().gcWorkFile, home.path("Cache/someone/Pagoratmp.tif"));
    EXPECT_EQ(g().gcTargetFile, file);

    // Batch mode passes the checks and opens the batch list, without a file-name set-up.
    resetGlobals();
    ui->clear();
    const StartupOutcome batch = startDms(home, "BATCH", dms);
    EXPECT_EQ(batch.exitCode, 0);
    EXPECT_EQ(batch.firstWindow, FirstWindow::BatchList);
    EXPECT_EQ(dms.entered.size(), 2);
    EXPECT_TRUE(ui->texts().isEmpty()) << ui->texts().join(" | ").toStdString();
    EXPECT_TRUE(g().gcTargetFile.isEmpty());

    // A failing step ends start-up with its messages, one after the other.
    resetGlobals();
    ui->clear();
    dms.configureEnds = QStringList{"first", "second"};
    const StartupOutcome failed = startDms(home, "EDIT " + file, dms);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(dms.entered.size(), 2);  // the second step did not run
    EXPECT_EQ(ui->texts(), (QStringList{"first", "second"}));
}

TEST(Startup, APrintRequestDuringADmsStartOpensItsFileInEditMode) {
    TestHome home;
    ScopedFakeUi ui;
    const QString file = home.path("store/Print me.tif");
    home.writeFile(file, "II*\0");
    InstanceChannel channel(home.home());
    QString reply;
    std::thread sender = sendLater(channel.serverName(), "[PRINT(\"" + file + "\")]", &reply, 200);
    RecordingDmsSetUp dms;
    StartupSequence::Options opt;
    opt.programFolder = home.home();
    opt.commandLine = home.path("EDITS/other.tif");
    opt.channel = &channel;
    opt.waitMs = 5000;
    opt.dms = &dms;
    const StartupOutcome out = StartupSequence(opt).run();
    sender.join();
    ASSERT_EQ(dms.entered.size(), 1);
    EXPECT_EQ(dms.entered[0].kind, CommandKind::Edit);
    EXPECT_EQ(dms.entered[0].fileName, file);
    EXPECT_EQ(out.firstWindow, FirstWindow::PrintAndExit);
}
