// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

#include "profiling/TwoOfFiveDecoder.h"

namespace pagora {

// Patch codes: four bars, two of them wide (0.20 in) and two narrow (0.08 in), parted by
// narrow spaces (0.08 in). Read in the order the sheet enters the scanner, wide as 1:
// patch 1 is 1100, 2 is 1001, 3 is 1010, 4 is 0110, 6 is 0011, T is 0101.
class PatchCodeDecoder {
  public:
    // The bar patterns along one scan line, read from its start, as text of "1" (wide)
    // and "0" (narrow), one character a bar. dpi: the resolution along the line.
    static std::vector<LineRead> read(const std::vector<int>& runs, double dpi);
    // The patch type ("1", "2", "3", "4", "6" or "T") of a pattern read from the sheet's
    // leading edge inward; empty for any other pattern.
    static QString typeOf(const QString& pattern);
    // The pattern read from the other end.
    static QString reversed(const QString& pattern);
};

}  // namespace pagora
