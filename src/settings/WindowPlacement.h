// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace pagora {

class SettingsStore;

// Stored window states.
enum class StoredWindowState { Normal = 0, Minimised = 1, Maximised = 2 };

// Positions are stored in twips: 15 twips to a pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(int twips) {
    return twips / kTwipsPerPixel;
}
inline int pixelsToTwips(int px) {
    return px * kTwipsPerPixel;
}

struct Placement {
    QPoint topLeft;  // pixels
    // The window's size, made smaller where it is larger than the screen it goes on.
    QSize size;
    StoredWindowState state = StoredWindowState::Normal;
};

// Where a window of this size goes for stored Left/Top values (twips, -1
// centres in that direction). The stored place is used only when the whole
// window lies on one of the screens there (screens moved, were unplugged or
// got a larger scale since it was stored); otherwise the window is centred on
// the first screen, never beyond its top or left edge. A window larger than
// that screen is made to fit it. A stored minimised state opens normal.
Placement placeWindow(int storedLeftTwips,
                      int storedTopTwips,
                      int storedState,
                      QSize windowSize,
                      const QList<QRect>& screens);
inline Placement placeWindow(int storedLeftTwips, int storedTopTwips, int storedState, QSize windowSize, QRect screen) {
    return placeWindow(storedLeftTwips, storedTopTwips, storedState, windowSize, QList<QRect>{screen});
}

// Reads name_Left, name_Top and name_State from section "Settings" and places
// the window on these screens (their available areas, the window's own first).
Placement loadPlacement(const SettingsStore& store,
                        const QString& windowName,
                        QSize windowSize,
                        const QList<QRect>& screens);
inline Placement loadPlacement(const SettingsStore& store, const QString& windowName, QSize windowSize, QRect screen) {
    return loadPlacement(store, windowName, windowSize, QList<QRect>{screen});
}

// Saves the three keys; nothing is saved while the window is minimised.
void savePlacement(SettingsStore& store,
                   const QString& windowName,
                   QPoint topLeft,
                   StoredWindowState state,
                   const QString& leftKeySuffix = QStringLiteral("_Left"));

}  // namespace pagora
