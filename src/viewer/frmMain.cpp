// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmMain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "startup/ShellWindows.h"
#include "startup/frmAbout.h"
#include "startup/frmShortcutKeys.h"

namespace pagora {

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(g().gbSingleFileMode && !g().gcTargetFile.isEmpty() ? QStringLiteral("Pagora - ") + g().gcTargetFile
                                                                       : QStringLiteral("Pagora"));
    auto* page = new QLabel(this);
    page->setObjectName(QStringLiteral("picPage"));
    page->setAlignment(Qt::AlignCenter);
    page->setBackgroundRole(QPalette::Dark);
    page->setAutoFillBackground(true);
    setCentralWidget(page);
    buildMenus();
    statusBar()->showMessage(g().gbStandAlone ? QStringLiteral("Stand-alone") : QString());
    resize(1024, 740);
    setViewerWindow(this);
}

void frmMain::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* keys = help->addAction(QStringLiteral("Shortcut Keys"));
    keys->setObjectName(QStringLiteral("mnuShortcutKeys"));
    connect(keys, &QAction::triggered, this, [this] {
        frmShortcutKeys w(this);
        w.exec();
    });
    QAction* guide = help->addAction(QStringLiteral("User Guide PDF"));
    guide->setObjectName(QStringLiteral("mnuUserGuide"));
    connect(guide, &QAction::triggered, this, [] { gxOpenUserGuide(); });
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, [this] {
        frmAbout w(this);
        w.exec();
    });
}

void frmMain::showPlaced() {
    restoreWindowPlacement(this, QStringLiteral("Main"));
    show();
}

void frmMain::closeEvent(QCloseEvent* e) {
    saveWindowPlacement(this, QStringLiteral("Main"));
    e->accept();
}

}  // namespace pagora
