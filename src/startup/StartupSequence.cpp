// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/StartupSequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "folders/LeftoverBatches.h"
#include "folders/WorkFolders.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/InstanceChannel.h"
#include "startup/ShellHelpers.h"

namespace pagora {

SplashView::~SplashView() = default;
DmsSetUp::~DmsSetUp() = default;

namespace {
// This process's mark on the working file, removed when the program ends normally.
std::unique_ptr<WorkFileOwner>& workFileOwner() {
    static std::unique_ptr<WorkFileOwner> owner;
    return owner;
}
}  // namespace

QStringList StartupSequence::offerRecovery() {
    Globals& G = g();
    // A mark left by this process (a second start within one run) is no crash.
    workFileOwner().reset();
    const WorkFileOwner::State previous = WorkFileOwner::stateOf(G.gcWorkFile);
    const std::vector<LeftoverBatch> left =
        findLeftoverBatches(G.gcCacheFolder, G.gcWorkFile, previous == WorkFileOwner::State::Gone);
    QStringList keep;
    if (!left.empty()) {
        const QString folder = joinPath(G.gcProgramFolder, recoveredFolderName());
        ui().setBusy(false);
        if (ui().message(recoveryQuestion(left, folder), MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes) {
            const RecoveryOutcome outcome = recoverLeftoverBatches(left, folder);
            keep = outcome.keep;
            ui().message(recoveryReport(outcome), outcome.failed.isEmpty() ? MsgIcon::Information : MsgIcon::Critical);
        } else {
            discardLeftoverBatches(left);
        }
        ui().setBusy(true);
    }
    // Another copy working on the same file keeps its mark and its pages; this one then
    // leaves no mark.
    if (previous == WorkFileOwner::State::Alive) {
        logLine(
            LogKind::Warning,
            QStringLiteral("start-up: %1 is in use by another running copy; it is left as it is").arg(G.gcWorkFile));
        keep << G.gcWorkFile << G.gcWorkFile + QLatin1Char('~');
    } else {
        workFileOwner() = std::make_unique<WorkFileOwner>(G.gcWorkFile);
        QString error;
        if (!workFileOwner()->claim(&error))
            logLine(LogKind::Warning,
                    QStringLiteral("start-up: could not mark %1 as in use: %2").arg(G.gcWorkFile, error));
    }
    return keep;
}

StartupSequence::StartupSequence(Options options) : m_opt(std::move(options)) {
    m_store = m_opt.store ? m_opt.store : &settingsStore();
}

StartupOutcome StartupSequence::fail(StartupOutcome outcome, const QString& message) {
    return fail(std::move(outcome), QStringList{message});
}

StartupOutcome StartupSequence::fail(StartupOutcome outcome, const QStringList& messages) {
    if (m_opt.splash)
        m_opt.splash->hideSplash();
    ui().setBusy(false);
    for (const QString& message : messages)
        ui().message(message, MsgIcon::Critical);
    outcome.exitCode = 1;
    outcome.firstWindow = FirstWindow::None;
    outcome.endMessage = messages.join(QStringLiteral("\r\n"));
    return outcome;
}

void StartupSequence::waitForStartupTimer() {
    Globals& G = g();
    if (!QCoreApplication::instance() || m_opt.waitMs <= 0 || G.gbPrintRequest)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection onPrint;
    if (m_opt.channel) {
        onPrint = QObject::connect(m_opt.channel, &InstanceChannel::printRequested, &loop, [&](const QString& file) {
            // The first request ends the wait; the file is the one it names.
            if (!G.gbPrintRequest) {
                G.gbPrintRequest = true;
                G.gcPrintFile = file;
            }
            timer.stop();
            if (m_opt.splash)
                m_opt.splash->hideSplash();
            loop.quit();
        });
    }
    timer.start(m_opt.waitMs);
    loop.exec();
    if (onPrint)
        QObject::disconnect(onPrint);
}

StartupOutcome StartupSequence::run() {
    Globals& G = g();
    StartupOutcome outcome;
    outcome.commandLine = parseCommandLine(m_opt.commandLine);
    const CommandLine& cl = outcome.commandLine;
    G.gcProgramFolder = QDir(m_opt.programFolder).absolutePath();

    // 1. The DMS kind is fixed.
    G.gcDMSKind = m_opt.dmsKind;

    // 2. Single instance, for the three command lines that take the test.
    if (cl.singleInstanceTest && m_opt.channel) {
        bool running = true;
        for (int test = 0; test < 20 && running; ++test)
            running = m_opt.channel->otherInstanceRunning();
        if (running)
            return fail(outcome, alreadyRunningText());
    }

    // 3.-5.
    ui().setBusy(true);
    G.gcWindowsUser = logonUserName();
    G.options.resetToDefaults(G.gcProgramFolder);
    G.options.set(QStringLiteral("FixedPageCount"), QStringLiteral("0"));

    // 6. The start-up window and its wait, during which a print request may arrive.
    if (m_opt.channel) {
        m_opt.channel->setAccepting(true);
        m_opt.channel->listen();
    }
    if (m_opt.splash)
        m_opt.splash->showSplash(
            m_store->getFlag(QStringLiteral("Settings"), QStringLiteral("Hide Splash Screen"), false));
    waitForStartupTimer();

    // 8.
    G.options.set(
        QStringLiteral("Close Twain After Scan"),
        m_store->get(QStringLiteral("Settings"), QStringLiteral("Close Twain After Scan"), QStringLiteral("1")));

    // 9. The cache permission test, always on the home folder's own Cache folder. A home
    // that can be written gets its Cache folder at the first start.
    const QString homeCache = joinPath(G.gcProgramFolder, folder::Cache);
    if (!QFileInfo(homeCache).isDir() && QDir().mkpath(homeCache))
        logLine(LogKind::Info, QStringLiteral("start-up: made the cache folder %1").arg(homeCache));
    if (!gbCacheWritable(G.gcProgramFolder))
        return fail(outcome, cachePermissionMessage(G.gcProgramFolder));

    // 10. Branch.
    if (cl.isStandAlone()) {
        standAloneSetUp(outcome);
    } else if (cl.isDms()) {
        if (!m_opt.dms)
            return fail(outcome, QStringLiteral("The DMS modes (batch and edit) are not available in this version of "
                                                "Pagora. Start it without arguments for stand-alone mode."));
        // A print request that arrived during the wait opens its file in edit mode.
        if (G.gbPrintRequest && cl.kind != CommandKind::Batch)
            outcome.commandLine = parseCommandLine(QStringLiteral("EDIT ") + G.gcPrintFile);
        QStringList ended = m_opt.dms->configure(outcome.commandLine, *m_store);
        if (!ended.isEmpty())
            return fail(outcome, ended);
        prepareFolders();
        ended = m_opt.dms->enterMode(outcome.commandLine, *m_store);
        if (!ended.isEmpty())
            return fail(outcome, ended);
        // Batch mode ends start-up here: the batch list is the first window.
        if (cl.kind == CommandKind::Batch) {
            // The start-up window stays a moment longer, unless it is hidden or the waits are off.
            const bool hidden =
                m_store->getFlag(QStringLiteral("Settings"), QStringLiteral("Hide Splash Screen"), false);
            if (!hidden && m_opt.waitMs > 0 && QCoreApplication::instance()) {
                QEventLoop loop;
                QTimer::singleShot(kBatchListPauseMs, &loop, &QEventLoop::quit);
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
            if (m_opt.splash)
                m_opt.splash->hideSplash();
            outcome.firstWindow = FirstWindow::BatchList;
            ui().setBusy(false);
            logLine(LogKind::Info, QStringLiteral("start-up: batch mode, home %1").arg(G.gcProgramFolder));
            return outcome;
        }
    } else {
        G.gbSingleFileMode = true;
    }

    // 12. File-name set-up.
    if (!cl.isStandAlone() && !fileNameSetUp(outcome))
        return outcome;

    // 13.
    if (m_opt.splash)
        m_opt.splash->hideSplash();
    outcome.firstWindow = G.gbPrintRequest ? FirstWindow::PrintAndExit : FirstWindow::Viewer;
    ui().setBusy(false);
    logLine(LogKind::Info,
            QStringLiteral("start-up: %1 mode, home %2").arg(commandKindName(cl.kind), G.gcProgramFolder));
    return outcome;
}

void StartupSequence::standAloneSetUp(StartupOutcome& outcome) {
    Globals& G = g();
    G.gbDebug = outcome.commandLine.kind == CommandKind::Debug;
    G.gbStandAlone = true;
    G.gcSessionMarker = makeSessionMarker();

    const QStringList errors = G.options.load(*m_store, RunModeForSettings::StandAlone, G.gcProgramFolder);
    if (!errors.isEmpty()) {
        // A damaged value must not stop the workstation: it keeps its default and the user is told which.
        ui().message(errors.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nThe default value is used for ") +
                         (errors.size() == 1 ? QStringLiteral("this setting.") : QStringLiteral("these settings.")),
                     MsgIcon::Exclamation);
    }

    // Machine-wide values win over the user's when they are not empty.
    for (const QString& key : {QStringLiteral("AddAuditStamp"), QStringLiteral("ForceQA")}) {
        const QString machine = m_store->readMachineValue(machineKeyPath(), key);
        if (machine.isEmpty())
            continue;
        G.options.set(key, machine);
        if (key == QLatin1String("AddAuditStamp"))
            G.gbAuditStampLocked = true;
        else
            G.gbForceQALocked = true;
    }
    G.options.setFlag(QStringLiteral("DontFindSeparators1"), false);

    G.gcCacheFolder = joinPath(G.gcProgramFolder, folder::Cache);
    G.gcDeletedFolder = joinPath(G.gcProgramFolder, folder::Deleted);
    G.options.set(QStringLiteral("DeleteDirectory"), G.gcDeletedFolder);
    G.gcOutputFolder = toPlatformPath(G.options.text(QStringLiteral("DefOutputDirectory")));
    G.gcInputFolder = toPlatformPath(G.options.text(QStringLiteral("DefInputDirectory")));
    G.gbSecureTIF = G.options.flag(QStringLiteral("UseSecureTIFFormat"));

    prepareFolders();
}

void StartupSequence::prepareFolders() {
    Globals& G = g();
    // Pages a killed run left behind are offered back before the left-overs go.
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    const QStringList keep = offerRecovery();
    gxPrepareWorkFolders(G.gcProgramFolder, G.gcCacheFolder, G.gcDeletedFolder, keep);
    if (!keep.contains(G.gcWorkFile))
        QFile::remove(G.gcWorkFile);
    m_foldersPrepared = true;
}

bool StartupSequence::fileNameSetUp(StartupOutcome& outcome) {
    Globals& G = g();
    if (G.gcCacheFolder.isEmpty())
        G.gcCacheFolder = joinPath(G.gcProgramFolder, folder::Cache);
    if (G.gcDeletedFolder.isEmpty())
        G.gcDeletedFolder = joinPath(G.gcProgramFolder, folder::Deleted);
    G.options.set(QStringLiteral("DeleteDirectory"), G.gcDeletedFolder);
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    if (!m_foldersPrepared && !offerRecovery().contains(G.gcWorkFile))
        QFile::remove(G.gcWorkFile);

    const QString name = outcome.commandLine.fileName;
    if (!gbFileExists(name)) {
        outcome = fail(outcome, QStringLiteral("Invalid file name: ") + name);
        return false;
    }
    G.gcTargetFile = QDir(name).isAbsolute() ? name : QDir::current().absoluteFilePath(name);
    return true;
}

}  // namespace pagora
