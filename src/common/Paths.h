// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

// Joins a folder and a name written the Windows way ("\Cache\~Pagoratmp2.tif")
// into a platform path; backslashes become the platform separator.
QString joinPath(const QString& folder, const QString& relative);

// Backslashes to slashes, no trailing separator (except for the root).
QString toPlatformPath(const QString& path);

// True when a file name typed by a user or read from a barcode names a plain
// file inside a folder: no separators, no "..", no characters file systems refuse.
bool isSafeFileName(const QString& name, QString* why = nullptr);

}  // namespace pagora
