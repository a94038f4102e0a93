// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the scanning windows against SANE's test device and saves what a
// person sees: the source window, the operator action window, and the viewer
// after a scan. Run under Xvfb by scripts/screenshot-scanning.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "scanning/JobTypeStore.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/ScanningViewerCommands.h"
#include "scanning/ScanningWindows.h"
#include "scanning/frmActions.h"
#include "scanning/frmActionsCore.h"
#include "scanning/frmSelectSource.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "viewer/frmMain.h"

using namespace pagora;

namespace {

void settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget& w, const QString& path) {
    settle();
    const QPixmap shot = w.screen()->grabWindow(0, w.frameGeometry().x(), w.frameGeometry().y(),
                                                w.frameGeometry().width(), w.frameGeometry().height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    // A second argument names the screen in the file names ("-1024x700").
    const QString suffix = argc > 2 ? QLatin1Char('-') + QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/sane"));
    QFile conf(dir.path() + QStringLiteral("/sane/dll.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("test\n");
    conf.close();
    QFile testConf(dir.path() + QStringLiteral("/sane/test.conf"));
    if (testConf.open(QIODevice::WriteOnly))
        testConf.write("number_of_devices 2\ntest-picture \"Grid\"\n");
    testConf.close();
    qputenv("SANE_CONFIG_DIR", (dir.path() + QStringLiteral("/sane")).toLocal8Bit());

    setSettingsStore(std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/Pagora.ini"), QStringList{},
                                                     std::make_unique<MemorySecretStore>()));
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = dir.path();
    G.gcCacheFolder = dir.path() + QStringLiteral("/Cache");
    G.gcWorkFile = G.gcCacheFolder + QStringLiteral("/Pagoratmp.tif");
    QDir().mkpath(G.gcCacheFolder);
    G.options.resetToDefaults(dir.path());
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    installScanningWindows();

    // A job type for the test device: feeder, 150 dpi, deskew and fine despeckle.
    SettingsStore& st = settingsStore();
    const QString jt = QStringLiteral("Settings_Invoices");
    st.save(QStringLiteral("Settings"), QStringLiteral("SettingNames"), QStringLiteral("Invoices;Letters;"));
    st.save(QStringLiteral("Settings"), QStringLiteral("LastSettingName"), QStringLiteral("Invoices"));
    for (const auto& [k, v] : {std::pair{"Scanner", "test:0"},
                               {"UseAdf", "1"},
                               {"Density", "150"},
                               {"Papersize", "Letter"},
                               {"IEDeskew", "1"},
                               {"IEDespeckle1", "1"}})
        st.save(jt, QLatin1String(k), QLatin1String(v));
    setCurrentScanner(QStringLiteral("test:0"));
    int failures = 0;

    // The source window.
    {
        QString error;
        scannerComponent().openSourceManager(&error);
        frmSelectSourceCore chooser(scannerComponent().sources(), QStringLiteral("test:0"));
        frmSelectSource w(chooser);
        w.show();
        failures += !shoot(w, outDir + QStringLiteral("/scan-select-source%1.png").arg(suffix));
    }

    // The viewer, and the operator action window over it.
    ScanningViewerCommands commands;
    frmMain viewer(nullptr, nullptr, &commands);
    commands.setViewer(&viewer);
    widgetUi.setParentWindow(&viewer);
    viewer.showPlaced();
    const QRect screen = viewer.screen()->availableGeometry();
    viewer.resize(QSize(1180, 820).boundedTo(screen.size() - QSize(40, 40)));
    viewer.move(screen.topLeft() + QPoint(20, 20));
    settle();
    {
        ViewerScanHost host(viewer);
        frmActionsCore core(host, {QStringLiteral("APPEND"), -1, 6, G.gcWorkFile});
        core.open();
        frmActions w(core, &viewer);
        w.show();  // placed as the program places it: centred, and fitted to the screen
        failures += !shoot(w, outDir + QStringLiteral("/scan-operator-action%1.png").arg(suffix));
        // What the Scan button does, with the window's own request: the test
        // device's feeder (a grid on each page), then the window closes.
        QTimer::singleShot(0, &w, [&] { core.click(ActCtl::CmdScanDelete); });
        w.exec();
    }
    settle(800);
    failures += !shoot(viewer, outDir + QStringLiteral("/scan-into-viewer%1.png").arg(suffix));
    return failures == 0 ? 0 : 1;
}
