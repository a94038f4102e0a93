// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

#include "profiling/BarcodeReader.h"

namespace pagora {

// The barcode library can end the process on some pages (its assertions abort), so its
// read runs in a helper process of ours, pagora-barcode-reader: the page goes to the
// helper over a socket and the symbols come back. A helper that dies or hangs on a page
// is reaped, the page is reported unreadable with the reason, and the next read starts a
// new helper. Helpers are kept alive across pages, one per thread reading at the same time.
//
// program: the helper to start; empty: pagora-barcode-reader beside the running program
// (or in the build's bin folder). supports() answers from the library's type table.
std::unique_ptr<BarcodeReader> createGuardedBarcodeReader(const QString& program = {}, int secondsPerPage = 60);

// The helper's side: reads requests from `in` and answers on `out` with the reader until
// `in` ends. Returns 0 at a clean end, 1 on a broken request.
int serveBarcodeReads(BarcodeReader& reader, int in, int out);

}  // namespace pagora
