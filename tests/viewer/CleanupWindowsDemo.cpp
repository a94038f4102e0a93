// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer with a sample batch open and one of the clean-up windows opened the
// way the pop-up menus open it, for screenshots (scripts/screenshot-cleanup):
//   pagora-cleanup-demo rotate|move|import HOME
// HOME is an empty folder that becomes the Pagora home of the run.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "common/Paths.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "support/SampleTiff.h"
#include "viewer/PageCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmImport.h"
#include "viewer/frmMain.h"
#include "viewer/frmMove.h"
#include "viewer/frmRotate.h"

using namespace pagora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fputs("usage: pagora-cleanup-demo rotate|move|import HOME\n", stderr);
        return 2;
    }
    const QString home = QDir(args[1]).absolutePath();
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home;
    G.gcCacheFolder = joinPath(home, QStringLiteral("Cache"));
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    G.gcOutputFolder = joinPath(home, QStringLiteral("Output"));
    G.gbShowRotateOther = true;
    QDir().mkpath(G.gcCacheFolder);
    QDir().mkpath(G.gcOutputFolder);
    setSettingsStore(std::make_unique<SettingsStore>(joinPath(home, QStringLiteral("Pagora.ini")), QStringList{},
                                                     std::make_unique<MemorySecretStore>()));
    G.options.resetToDefaults(home);
    G.options.setFlag(QStringLiteral("FitToWindow"), true);
    const QString sample = joinPath(home, QStringLiteral("sample.tif"));
    if (!test::writeSampleTiff(sample, test::mixedSixPages(200)))
        return 1;

    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    PageCommands commands;
    frmMain viewer(nullptr, nullptr, &commands);
    commands.attach(viewer.core());
    frmRotate::registerWindow();
    frmImport::registerWindow();
    frmMove::registerWindow();
    widgetUi.setParentWindow(&viewer);
    viewer.showPlaced();
    viewer.core().gxLoadImageFile(sample, QString(), 1);
    viewer.core().lxGotoPage(2, true);

    const QString which = args[0];
    QTimer::singleShot(1500, &viewer, [&] {
        ViewerCore& core = viewer.core();
        if (which == QLatin1String("rotate")) {
            core.trigger(Ctl::PopRotateOther);
        } else if (which == QLatin1String("move")) {
            core.prepareThumbnailPopup(1);
            core.trigger(Ctl::ThMove);
        } else {
            core.trigger(Ctl::ImportImage);
        }
        app.quit();
    });
    return app.exec();
}
