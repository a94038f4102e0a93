// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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
inline int twipsToPixels(int twips) { return twips / kTwipsPerPixel; }
inline int pixelsToTwips(int px) { return px * kTwipsPerPixel; }

struct Placement {
    QPoint topLeft;  // pixels
    StoredWindowState state = StoredWindowState::Normal;
};

// Where a window of this size goes for stored Left/Top values (twips, -1 centres
// in that direction) on this screen: never at a negative coordinate; a stored
// minimised state opens normal.
Placement placeWindow(int storedLeftTwips, int storedTopTwips, int storedState, QSize windowSize, QRect screen);

// Reads name_Left, name_Top and name_State from section "Settings" and places the window.
Placement loadPlacement(const SettingsStore& store, const QString& windowName, QSize windowSize, QRect screen);

// Saves the three keys; nothing is saved while the window is minimised.
void savePlacement(SettingsStore& store, const QString& windowName, QPoint topLeft, StoredWindowState state,
                   const QString& leftKeySuffix = QStringLiteral("_Left"));

}  // namespace pagora
