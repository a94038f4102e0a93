// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"

namespace pagora {

// The options of the operator action window, by their index (optOption(i)).
enum class ScanOption { Insert = 0, Append = 1, Replace = 2, Delete = 3 };

// What the Scan (or Delete) button hands to the scan run.
struct ScanRequest {
    ScanOption option = ScanOption::Append;
    QString pagesText;     // pages to scan (or delete); may be blank
    QString startingText;  // starting page; may be blank, and may hold a value while hidden
    QString currFileName;  // the file a delete works on (the viewer's mcFileName)
    NegotiationInput negotiation;
    OnTheFlyCleanup cleanup;
    QString density;    // for LastDensity
    QString paperSize;  // for LastPaperSize

    // Duplex in two passes: the duplex box ticked in manual duplex mode, without NMFD.
    bool manualDuplex() const { return negotiation.duplex && negotiation.manualDuplexMode && !negotiation.useNMFD; }
    QString actionText() const;  // "INSERT", "APPEND", "REPLACE" or "DELETE"
    QString actionWord() const;  // "insert", "append", ... for messages
};

class JobTypeStore;

// The scan request a stored job type gives without the operator action window
// (headless scanning): its values as loading it would show them for the
// current scanner's capabilities.
ScanRequest scanRequestForJobType(const JobTypeStore& store, const QString& jobType, const ScannerCapabilities& caps);

}  // namespace pagora
