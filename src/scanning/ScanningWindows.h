// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "scanning/ScanHost.h"

namespace pagora {

// Puts the widgets of the scanning windows behind their cores (done by the
// functions below; call it once at start when a core is shown another way).
void installScanningWindows();

// Opens the operator action window modally over the viewer or the batch
// window. vcAction is "APPEND", "INSERT", "REPLACE", "DELETE" or empty;
// vnStartingPage -1 for none; currFileName is the file a delete works on
// (the viewer's mcFileName). Returns how the scan or delete ended (Cancelled
// when the window was closed without one).
ScanOutcome gxShowActions(ScanHost& host,
                          const QString& vcAction,
                          int vnStartingPage,
                          int vnPagesToScan,
                          const QString& currFileName = {});

// The viewer's "S&elect Scanner" menu and the batch window's Select Scanner
// button: requests detection and shows the source selection window. Returns
// true when a scanner is current afterwards (Scan can be offered).
bool gxSelectScanner();

}  // namespace pagora
