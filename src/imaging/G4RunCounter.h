// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pagora {

// Counts the pixels of a Group 4 (T.6) coded image by their coded colour while
// decoding only the changing elements of each row: no row is expanded into
// pixels. The separator test needs nothing more than these two counts.
//
// "Zeros" are the pixels of the coded white runs, "ones" those of the coded black
// runs (bits 0 and 1 of the decoded image; which of them is white on the page
// depends on its photometric). Bits are read most significant first.
class G4RunCounter {
  public:
    struct Result {
        bool ok = false;
        bool stopped = false;  // a limit was passed before the last row
        uint32_t rows = 0;     // rows decoded
        int64_t zeros = 0;
        int64_t ones = 0;
        uint64_t bits = 0;  // bits of the data the decoded rows took
        QString error;
    };

    // Each decoded row as its changing elements, in order: the pixel positions where the
    // colour changes, the first from coded white to coded black; the row ends in the
    // colour it has after the last one. A row without changes is coded white throughout.
    using RowSink = std::function<void(uint32_t row, const int* changes, int count)>;

    // Decodes `rows` rows of `columns` pixels. Decoding stops early, with stopped
    // set, once more than maxZeros zeros or maxOnes ones have been counted (a
    // negative limit never stops). Data that is not plain G4 (uncompressed mode,
    // a row longer than the width, a code that does not exist, data that ends
    // early) fails with an error; the caller then decodes the page the long way.
    // onRow, when given, sees each row as soon as it is decoded.
    static Result count(const uint8_t* data,
                        size_t size,
                        uint32_t columns,
                        uint32_t rows,
                        int64_t maxZeros = -1,
                        int64_t maxOnes = -1,
                        const RowSink& onRow = {});
};

}  // namespace pagora
