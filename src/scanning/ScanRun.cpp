// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanRun.h"

#include <tiffio.h>

namespace pagora {

ScanHost::~ScanHost() = default;

int scanFilePageCount(const QString& file) {
    TIFF* t = TIFFOpen(file.toLocal8Bit().constData(), "r");
    if (!t)
        return 0;
    const int n = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return n;
}

ScanOutcome runScan(const ScanRequest&, ScanHost&) {
    ScanOutcome o;
    o.kind = ScanOutcome::Failed;
    return o;
}

}  // namespace pagora
