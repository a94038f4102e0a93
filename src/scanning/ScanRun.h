// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "profiling/SeparatorSearch.h"
#include "scanning/ScanHost.h"
#include "scanning/ScanRequest.h"

namespace pagora {

// The scan run: what the Scan (or Delete) button of the operator action window
// does to the working file (g().gcWorkFile).
//
// Pages are read from the scanner on a worker thread, cleaned in memory as the
// job type says and written once each:
//  - APPEND: each page lands at the end of the working file as it arrives, so
//    the viewer can show it at once;
//  - INSERT and REPLACE: the pages land in a private side file and go into the
//    working file in one step at the end;
//  - manual duplex: fronts and backs land in two side files and go into the
//    working file in one step, interleaved, only when both passes agree; a
//    count mismatch leaves the working file as it was, byte for byte.
// A device error in the middle of a run keeps the pages that landed and says
// so. The undo-all snapshot (working file + "~") is made first.
ScanOutcome runScan(const ScanRequest& request, ScanHost& host);

// Pages in a TIFF file; 0 when it is missing or unreadable.
int scanFilePageCount(const QString& file);

// Delete Blank Pages in its after-scan form (no question, no message): of the
// pages just scanned (their positions in the file), every one that PageWhiteness
// finds blank at the threshold goes, in one rewrite; the pages that were in the
// file before are never looked at. A page that keepSeparators takes for a
// separator sheet stays (a white separator is not a blank page). A file left
// without pages is deleted. Returns the pages deleted, or -1 with the error.
int deleteBlankPagesAfterScan(const QString& file,
                              const WhiteThreshold& threshold,
                              const QList<int>& scannedPages,
                              const std::optional<SeparatorRule>& keepSeparators,
                              QString* error);

// The separator rule whose sheets blank page removal keeps: white separator
// sheets while the batch is split at separator pages; none otherwise.
std::optional<SeparatorRule> whiteSeparatorsInUse();

}  // namespace pagora
