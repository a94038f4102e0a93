// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

namespace pagora {

struct RawPage;

// Counts the black pixels of a stored bitonal page while libtiff decodes it row
// by row, and stops as soon as the count passes a limit: a page of text is
// known not to be blank after its first lines, without decoding the rest.
class BitonalCounter {
  public:
    enum class Outcome {
        Counted,     // every row decoded: *black is the page's count
        OverLimit,   // more than `limit` black pixels (the count stopped there)
        Unsupported  // not a plain bitonal page in strips, or unreadable: decode it the usual way
    };
    static Outcome countBlack(const RawPage& page, qint64 limit, qint64* black);
    // Counts both colours; stops (OverLimit) once more than maxWhite white or maxBlack
    // black pixels are counted (negative: no limit). *white and *black hold the rows read.
    static Outcome countRows(const RawPage& page, qint64 maxWhite, qint64 maxBlack, qint64* white, qint64* black);
};

}  // namespace pagora
