// SPDX-License-Identifier: GPL-3.0-or-later
// The workstation: start-up, then the first window.
#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "BatchModeWindows.h"
#include "EditModeLink.h"
#include "WorkstationCommands.h"
#include "batches/WorkstationBatchProfiling.h"
#include "common/Log.h"
#include "common/PageMemory.h"
#include "connectors/RecordsProfilingConnector.h"
#include "connectors/WebRepositoryConnector.h"
#include "connectors/frmDOCUSHARE30.h"
#include "connectors/frmSendEmail.h"
#include "connectors/frmTRIM.h"
#include "db/USERTABLE.h"
#include "dms/DmsStartup.h"
#include "dms/LibraryConnection.h"
#include "dms/frmProfile.h"
#include "folders/WorkFolders.h"
#include "ocr/frmDefineZones.h"
#include "ocr/frmOCR.h"
#include "printing/frmPrintDialog.h"
#include "scanning/ScanningState.h"
#include "startup/Globals.h"
#include "startup/InstanceChannel.h"
#include "startup/ShellHelpers.h"
#include "startup/StartupSequence.h"
#include "startup/WidgetUserInterface.h"
#include "startup/frmSplash.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmImport.h"
#include "viewer/frmMain.h"
#include "viewer/frmMove.h"
#include "viewer/frmRotate.h"

using namespace pagora;

namespace {

const char* kUsage =
    "Usage: pagora [NODOCS | DEBUG | BATCH | NOBATCH | EDIT file | file]\n"
    "       pagora --dde COMMAND\n"
    "\n"
    "Document capture workstation.\n"
    "\n"
    "  (no argument), NODOCS, -NODOCS  stand-alone mode\n"
    "  DEBUG, -DEBUG                   stand-alone mode with the scanner questions\n"
    "  BATCH, NOBATCH                  batch mode (needs a DMS site)\n"
    "  EDIT file                       edit mode on a DMS document\n"
    "  file                            show one TIFF file without settings\n"
    "  --dde COMMAND                   send a command (such as [PRINT(\"file\")]) to the running copy\n"
    "  --help, --version               print and exit\n"
    "\n"
    "Environment:\n"
    "  PAGORA_HOME          the Pagora home folder (default $XDG_DATA_HOME/Pagora);\n"
    "                       its Cache folder is made at the first start\n"
    "  XDG_CONFIG_HOME      per-user settings: $XDG_CONFIG_HOME/Pagora/Pagora.ini\n"
    "  XDG_CONFIG_DIRS      machine-wide values: <dir>/Pagora/machine.ini\n"
    "  PAGORA_SECRET_STORE  'memory' keeps passwords for this run only (no keyring)\n";

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Answered before any window or display is touched.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        std::printf("pagora %d.%d.%d\n", PAGORA_VERSION_MAJOR, PAGORA_VERSION_MINOR, PAGORA_VERSION_PATCH);
        return 0;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("--dde")) {
        QCoreApplication app(argc, argv);
        InstanceChannel channel(pagoraHomeFolder());
        const QString reply = InstanceChannel::send(channel.serverName(), args.mid(1).join(QLatin1Char(' ')));
        if (reply.isEmpty()) {
            std::fputs("pagora: no running copy answered\n", stderr);
            return 2;
        }
        std::printf("%s\n", qPrintable(reply));
        return reply.startsWith(QLatin1String("OK")) ? 0 : 1;
    }

    keepPageBuffersInHeap();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagora"));
    QApplication::setApplicationVersion(versionText());
    QApplication::setQuitOnLastWindowClosed(true);

    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);

    InstanceChannel channel(pagoraHomeFolder());
    frmSplash splash;
    StartupSequence::Options opt;
    opt.programFolder = pagoraHomeFolder();
    opt.commandLine = joinArguments(args);
    opt.channel = &channel;
    opt.splash = &splash;
    const std::unique_ptr<EditModeDocument> editDocument = EditModeDocument::forWorkstation();
    DmsStartup dms(editDocument.get());
    opt.dms = &dms;
    bool waitOk = false;
    const int wait = qEnvironmentVariableIntValue("PAGORA_STARTUP_WAIT_MS", &waitOk);
    if (waitOk && wait >= 0)
        opt.waitMs = wait;

    const StartupOutcome outcome = StartupSequence(opt).run();
    if (outcome.exitCode != 0)
        return outcome.exitCode;

    // The scanner of the job type used last is current from the start.
    setCurrentScanner(initialScannerName());
    WorkstationCommands commands;
    frmMain viewer(nullptr, nullptr, &commands);
    if (const USERTABLE* users = dmsSession().users.get()) {
        viewer.core().isAdministrator = users->moAdminUsers.contains(users->CurrentUserID);
        viewer.core().isScanUser = users->moScanUsers.contains(users->CurrentUserID);
    }
    EditModeLink editLink(*editDocument);
    if (g().gbEditMode)
        viewerLinks().dms = &editLink;
    if (g().gbEditMode && !g().gcDocumentNumber.isEmpty())
        viewer.setWindowTitle(QStringLiteral("Pagora - Document %1, version %2%3")
                                  .arg(g().gcDocumentNumber, g().gcDocumentVersion,
                                       g().gbReadOnlyDocument ? QStringLiteral(" (read-only)") : QString()));
    commands.attach(&viewer);
    frmRotate::registerWindow();
    frmImport::registerWindow();
    frmMove::registerWindow();
    frmProfile::registerWindow();
    frmSendEmail::registerWindow();
    frmPrintDialog::registerWindow();
    frmOCR::registerWindows();
    frmDefineZones::registerWindow();
    // Stand-alone profiling files into the document library through these.
    registerDmsConnectors();
    // ... and into the web repository through its window.
    frmDOCUSHARE30::registerWindow();
    registerWebRepositoryConnector(WebRepositoryConnector::Answers::Window);
    frmTRIM::registerWindows();
    registerRecordsConnectors(RecordsProfilingConnector::Form::Window);
    widgetUi.setParentWindow(&viewer);
    // From now on, commands from other processes are refused and the user is told.
    channel.setAccepting(false);
    QObject::connect(&channel, &InstanceChannel::commandRefused, &viewer,
                     [] { ui().message(InstanceChannel::refusalText(), MsgIcon::Exclamation); });
    // A print request during start-up: the file, the print dialog in its compact form, then the end.
    if (outcome.firstWindow == FirstWindow::PrintAndExit) {
        const QString file = g().gbEditMode ? g().gcTargetFile : g().gcPrintFile;
        logLine(LogKind::Info, QStringLiteral("print request for %1").arg(file));
        return commands.printing().printRequest(file);
    }
    if (outcome.firstWindow == FirstWindow::BatchList) {
        BatchModeActions batchMode(viewer, commands);
        // Profile files into the document library and keeps the audit trail and batch record.
        std::unique_ptr<WorkstationBatchProfiling> batchProfiling;
        batchMode.listReady = [&](frmProcessingCore& list) {
            batchProfiling = std::make_unique<WorkstationBatchProfiling>(commands.profiling(), list.batchTable(),
                                                                         list.auditTable(), list.users());
        };
        return runBatchList(viewer, widgetUi, batchMode);
    }
    viewer.showPlaced();
    return app.exec();
}
