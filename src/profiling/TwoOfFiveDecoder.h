// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace pagora {

// What one scan line yields: the text and where along the line the symbol lies
// (pixels from the line's start, end exclusive).
struct LineRead {
    QString text;
    int begin = 0;
    int end = 0;
};

// The discrete 2 of 5 codes and BCD Matrix, read from the runs of one scan line
// (BarLines) from left to right.
//
// Digits of the 2 of 5 codes are five elements, two of them wide, weighted 1, 2, 4, 7
// and parity (4 + 7 stands for 0).
// - Industry 2 of 5: the bars carry the digits, every space is narrow; start bars
//   wide, wide, narrow; stop bars wide, narrow, wide.
// - IATA 2 of 5: Industry digits; start bars narrow, narrow; stop bars wide, narrow.
// - Matrix 2 of 5: bar, space, bar, space, bar carry a digit, a narrow space follows
//   it; start a (very) wide bar and four narrow elements, stop the same without the
//   last space.
// - Datalogic 2 of 5: Matrix digits; start four narrow elements, stop a wide bar,
//   a narrow space, a narrow bar.
// - Invert 2 of 5: Industry 2 of 5 with the roles of bars and spaces swapped (the
//   spaces carry the digits, the bars between them are narrow), framed by a bar at
//   each end.
// - BCD Matrix: the Industry frame with four bars per digit weighted 8, 4, 2, 1, the
//   last digit a check digit computed as for EAN-13.
// Wide and narrow are told apart by the largest step in width within the symbol, so any
// wide to narrow ratio from about 1.5 up reads.
class TwoOfFiveDecoder {
  public:
    enum class Kind { Industry, Iata, Datalogic, Invert, Matrix, BcdMatrix };

    static std::vector<LineRead> read(Kind kind, const std::vector<int>& runs);
    // The BarcodeType name and code of a kind.
    static QString name(Kind kind);
    static uint32_t code(Kind kind);
    static const std::vector<Kind>& kinds();
};

}  // namespace pagora
