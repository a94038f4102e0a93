// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <vector>

struct Pix;

namespace pagora {

// Scan lines through a bitonal image (Leptonica, 1 = black) as run lengths: white and
// black in turn, always beginning with white (0 when the line begins black) and ending
// with white (0 when it ends black), so the runs at odd indices are the black ones.
class BarLines {
  public:
    // Row y from x0 up to (not including) x1.
    static std::vector<int> row(Pix* pix, int y, int x0, int x1);
    // Column x from y0 up to (not including) y1.
    static std::vector<int> column(Pix* pix, int x, int y0, int y1);
    // The same line read from its other end.
    static std::vector<int> reversed(const std::vector<int>& runs);
};

}  // namespace pagora
