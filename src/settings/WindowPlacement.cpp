// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WindowPlacement.h"

#include <algorithm>

#include "settings/SettingsStore.h"

namespace pagora {

Placement placeWindow(int storedLeftTwips, int storedTopTwips, int storedState, QSize windowSize, QRect screen) {
    Placement p;
    const int left = storedLeftTwips == -1 ? screen.left() + (screen.width() - windowSize.width()) / 2
                                           : twipsToPixels(storedLeftTwips);
    const int top = storedTopTwips == -1 ? screen.top() + (screen.height() - windowSize.height()) / 2
                                         : twipsToPixels(storedTopTwips);
    p.topLeft = QPoint(std::max(0, left), std::max(0, top));
    p.state = storedState == int(StoredWindowState::Maximised) ? StoredWindowState::Maximised
                                                                : StoredWindowState::Normal;
    return p;
}

Placement loadPlacement(const SettingsStore& store, const QString& windowName, QSize windowSize, QRect screen) {
    const QString section = QStringLiteral("Settings");
    return placeWindow(store.getInt(section, windowName + QStringLiteral("_Left"), -1),
                       store.getInt(section, windowName + QStringLiteral("_Top"), -1),
                       store.getInt(section, windowName + QStringLiteral("_State"), 0), windowSize, screen);
}

void savePlacement(SettingsStore& store, const QString& windowName, QPoint topLeft, StoredWindowState state,
                   const QString& leftKeySuffix) {
    if (state == StoredWindowState::Minimised)
        return;
    const QString section = QStringLiteral("Settings");
    store.save(section, windowName + leftKeySuffix, QString::number(pixelsToTwips(topLeft.x())));
    store.save(section, windowName + QStringLiteral("_Top"), QString::number(pixelsToTwips(topLeft.y())));
    store.save(section, windowName + QStringLiteral("_State"), QString::number(int(state)));
}

}  // namespace pagora
