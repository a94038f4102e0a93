// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/BarLines.h"

#include <allheaders.h>
#include <algorithm>

namespace pagora {

namespace {

template <typename BitAt>
std::vector<int> runsOf(int count, BitAt bitAt) {
    std::vector<int> runs;
    runs.reserve(64);
    int colour = 0;  // 0 white, 1 black
    int length = 0;
    for (int i = 0; i < count; ++i) {
        const int bit = bitAt(i);
        if (bit == colour) {
            ++length;
            continue;
        }
        runs.push_back(length);
        colour = bit;
        length = 1;
    }
    runs.push_back(length);
    if (colour == 1)
        runs.push_back(0);
    return runs;
}

}  // namespace

std::vector<int> BarLines::row(Pix* pix, int y, int x0, int x1) {
    const l_uint32* line = pixGetData(pix) + size_t(y) * size_t(pixGetWpl(pix));
    return runsOf(std::max(0, x1 - x0), [&](int i) { return int(GET_DATA_BIT(line, x0 + i)); });
}

std::vector<int> BarLines::column(Pix* pix, int x, int y0, int y1) {
    const l_uint32* data = pixGetData(pix);
    const size_t wpl = size_t(pixGetWpl(pix));
    return runsOf(std::max(0, y1 - y0), [&](int i) { return int(GET_DATA_BIT(data + size_t(y0 + i) * wpl, x)); });
}

std::vector<int> BarLines::reversed(const std::vector<int>& runs) {
    return std::vector<int>(runs.rbegin(), runs.rend());
}

}  // namespace pagora
