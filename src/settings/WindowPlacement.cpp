// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WindowPlacement.h"

#include <algorithm>

#include "settings/SettingsStore.h"

namespace pagora {

Placement placeWindow(int storedLeftTwips,
                      int storedTopTwips,
                      int storedState,
                      QSize windowSize,
                      const QList<QRect>& screens) {
    Placement p;
    // Only a stored 2 (Maximised) is kept. Minimised (1), 0 and any other number open as Normal.
    p.state =
        storedState == int(StoredWindowState::Maximised) ? StoredWindowState::Maximised : StoredWindowState::Normal;
    // With no screens, a 1024x768 screen at the origin is assumed, and the loop below finds
    // nothing, so the window is centred on it.
    const QRect first = screens.isEmpty() ? QRect(0, 0, 1024, 768) : screens.first();
    // A 1400x900 window on a 1280x1024 screen gets the size 1280x900.
    p.size = windowSize.boundedTo(first.size());
    // Centred on the first screen, its top left corner kept on it.
    const QPoint centred(first.left() + std::max(0, (first.width() - p.size.width()) / 2),
                         first.top() + std::max(0, (first.height() - p.size.height()) / 2));
    // -1 means centre in that direction. Otherwise twips are turned into pixels with truncation:
    // 3000 gives 200 and 3010 also gives 200. Example: an 800x600 window on a 1920x1080 screen at
    // (0,0) centres at (560,240).
    const QPoint stored(storedLeftTwips == -1 ? centred.x() : twipsToPixels(storedLeftTwips),
                        storedTopTwips == -1 ? centred.y() : twipsToPixels(storedTopTwips));
    for (const QRect& screen : screens) {
        // The test uses the full window size, not the clamped one. When the stored place fits,
        // that full size is used again.
        if (screen.contains(QRect(stored, windowSize))) {
            p.topLeft = stored;
            p.size = windowSize;
            return p;
        }
    }
    p.topLeft = centred;
    return p;
}

Placement loadPlacement(const SettingsStore& store,
                        const QString& windowName,
                        QSize windowSize,
                        const QList<QRect>& screens) {
    const QString section = QStringLiteral("Settings");
    // Keys that are missing, blank or not numbers read as -1 (centre) and 0 (Normal).
    return placeWindow(store.getInt(section, windowName + QStringLiteral("_Left"), -1),
                       store.getInt(section, windowName + QStringLiteral("_Top"), -1),
                       store.getInt(section, windowName + QStringLiteral("_State"), 0), windowSize, screens);
}

void savePlacement(SettingsStore& store,
                   const QString& windowName,
                   QPoint topLeft,
                   StoredWindowState state,
                   const QString& leftKeySuffix) {
    // A minimised window saves nothing, so the last normal or maximised place stays stored.
    if (state == StoredWindowState::Minimised)
        return;
    const QString section = QStringLiteral("Settings");
    // 200 pixels is stored as 3000 twips. loadPlacement() reads only the "_Left" name, whatever
    // suffix is passed here.
    store.save(section, windowName + leftKeySuffix, QString::number(pixelsToTwips(topLeft.x())));
    store.save(section, windowName + QStringLiteral("_Top"), QString::number(pixelsToTwips(topLeft.y())));
    store.save(section, windowName + QStringLiteral("_State"), QString::number(int(state)));
}

}  // namespace pagora
