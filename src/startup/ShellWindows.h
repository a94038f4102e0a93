// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QWidget;

namespace pagora {

// The viewer window over which progress and dialogs are centred.
void setViewerWindow(QWidget* viewer);
QWidget* viewerWindow();

// Centres the window over the viewer (on the screen when there is no viewer).
void gxCentreOverViewer(QWidget* window);

// Places a window from its stored name_Left/_Top/_State keys.
void restoreWindowPlacement(QWidget* window, const QString& name);
// Saves them, unless the window is minimised.
void saveWindowPlacement(QWidget* window, const QString& name);

}  // namespace pagora
