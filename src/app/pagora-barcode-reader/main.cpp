// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-barcode-reader: reads barcodes for the workstation, one page per request on
// standard input, the symbols on standard output. The barcode library may end this
// process on a page; the workstation then starts it again and goes on.
#include "profiling/BarcodeReader.h"
#include "profiling/GuardedBarcodeReader.h"

int main() {
    auto reader = pagora::createLibraryBarcodeReader();
    return pagora::serveBarcodeReads(*reader, 0, 1);
}
