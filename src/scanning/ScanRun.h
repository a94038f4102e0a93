// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "scanning/ScanHost.h"
#include "scanning/ScanRequest.h"

namespace pagora {

// The scan run: what the Scan (or Delete) button of the operator action window does.
ScanOutcome runScan(const ScanRequest& request, ScanHost& host);

// Pages in a TIFF file; 0 when it is missing or unreadable.
int scanFilePageCount(const QString& file);

}  // namespace pagora
