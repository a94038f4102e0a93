// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/ShellWindows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

namespace {
QPointer<QWidget> g_viewer;

QRect screenOf(QWidget* w) {
    QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

void setViewerWindow(QWidget* viewer) {
    g_viewer = viewer;
}

QWidget* viewerWindow() {
    return g_viewer;
}

void gxCentreOverViewer(QWidget* window) {
    if (!window)
        return;
    const QRect screen = screenOf(window);
    const QRect own(window->pos(), window->frameGeometry().size());
    if (!g_viewer || !g_viewer->isVisible()) {
        window->move(screen.center() - QPoint(own.width() / 2, own.height() / 2));
        return;
    }
    window->move(centreOverViewer(own, g_viewer->frameGeometry(), screen).topLeft());
}

void restoreWindowPlacement(QWidget* window, const QString& name) {
    if (!window || !hasSettingsStore())
        return;
    // The window's own screen first: a window that does not fit where it was is centred there.
    QList<QRect> screens{screenOf(window)};
    for (QScreen* s : QGuiApplication::screens())
        if (!screens.contains(s->availableGeometry()))
            screens << s->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const Placement p = loadPlacement(settingsStore(), name, frame, screens);
    if (p.size != frame)
        window->resize(window->size() - (frame - p.size));
    window->move(p.topLeft);
    if (p.state == StoredWindowState::Maximised)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void saveWindowPlacement(QWidget* window, const QString& name) {
    if (!window || !hasSettingsStore() || window->isMinimized())
        return;
    const StoredWindowState state = window->isMaximized() ? StoredWindowState::Maximised : StoredWindowState::Normal;
    savePlacement(settingsStore(), name, window->pos(), state);
}

}  // namespace pagora
