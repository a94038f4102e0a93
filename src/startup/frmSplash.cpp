// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/frmSplash.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "startup/ShellHelpers.h"

namespace pagora {

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Pagora - Starting"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(104, 102, 103));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* title = new QLabel(QStringLiteral("Pagora"), this);
    QFont f = title->font();
    f.setPointSize(28);
    f.setBold(true);
    title->setFont(f);
    auto* version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(version, 0, Qt::AlignCenter);
    layout->addStretch();
    resize(420, 240);
}

// With zeroSize the window is never shown; otherwise it is centred and painted at once.
void frmSplash::showSplash(bool zeroSize) {
    if (zeroSize) {
        // It still exists and runs the wait; it just takes no room.
        setFixedSize(0, 0);
        return;
    }
    // Centres on the primary screen's available area: for 1920 x 1040 at (0,0) and the window at
    // its 420 x 240 size, the top-left lands at (750, 400). With no primary screen it stays where
    // it is.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
    // Handles pending events so the window is drawn before the start-up work keeps the event loop
    // busy.
    QApplication::processEvents();
}

void frmSplash::hideSplash() {
    hide();
}

}  // namespace pagora
