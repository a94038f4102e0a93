// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPair>
#include <QString>
#include <QVector>
#include <functional>

#include "imaging/PageImage.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScanningState.h"

namespace pagora {

class TaskProgress;

// A scanned page as a page image (1 bpp with 1 black, 8-bit grey or colour).
PageImage pageImageFromScan(const ScannedPage& page);

// The on-the-fly clean-up of one page, in memory: a quarter turn (none when both
// turns are asked for), deskew of bitonal pages that are not nearly white, fine
// then rough despeckle.
void cleanScannedPage(PageImage& page, const OnTheFlyCleanup& cleanup);

// How one acquisition pass went.
struct PassResult {
    int landed = 0;                               // pages added to the target file
    ScanStatus status = ScanStatus::NoDocuments;  // how the device stopped
    int errorCode = 0;                            // the device's error number (0 none)
    QString errorText;                            // the device's reason
    QString landingError;                         // a page could not be written: the reason
    bool deviceError() const {
        return status != ScanStatus::Good && status != ScanStatus::NoDocuments && status != ScanStatus::Cancelled;
    }
};

// Acquires pages from the scanner's open session until the transfer count,
// the end of the feeder, an error or a cancel, and lands each one, cleaned, as
// the last page of the target file. Reading the device and cleaning and
// writing pages run side by side on two threads; each page is encoded and
// written once. onLanded is called on the cleaning thread after each page
// reached the file, with the number landed so far.
PassResult acquirePages(ScannerComponent& scanner,
                        const QString& target,
                        const OnTheFlyCleanup& cleanup,
                        bool uncompressedColour,
                        TaskProgress* progress,
                        const std::function<void(int landed)>& onLanded = {});

}  // namespace pagora
