// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QRect>
#include <QString>

#include "common/CleanText.h"

namespace pagora {

// True when the file's length can be read.
bool gbFileExists(const QString& path);

// A text naming the running system ("Debian GNU/Linux 12 (bookworm)"); "Unknown" when it cannot be made.
QString WindowsName();

// The logon name of the user; "Unknown" when it cannot be read.
QString logonUserName();

// "<" + date + time + ">" without separators.
QString makeSessionMarker(const QDateTime& now = QDateTime::currentDateTime());

// Where a window goes when it is centred over the viewer (all in pixels).
QRect centreOverViewer(QRect window, QRect viewer, QRect screen);

// "major.minor" and the about window's date label.
QString versionText();
QString aboutVersionLabel();

}  // namespace pagora

namespace pagora {

// The user guide for this run mode (the batch list always uses the DMS guide).
QString userGuidePath(bool fromBatchList = false);
// Opens the guide with the desktop's viewer, or tells the user it is missing.
void gxOpenUserGuide(bool fromBatchList = false);

// The about window's caption for the run mode.
QString aboutCaption();

}  // namespace pagora
