// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/DisplayGeometry.h"

#include <cmath>

namespace pagora {

// A negative count clamps to zero, which empties the list instead of wrapping to a huge size_t.
void DisplayGeometry::resize(int pageCount) {
    m_pages.resize(size_t(std::max(pageCount, 0)));
}

bool DisplayGeometry::record(int page, int width, int height, double xResolution, double yResolution) {
    if (page < 1 || !(xResolution > 0) || !(yResolution > 0) || std::fabs(xResolution - yResolution) < 1e-9)
        return false;
    if (page > size())
        resize(page);
    // Example: width 1728 at 204 x 98 dpi stores lround(1728 × 98 / 204) = lround(830.1) = 830.
    m_pages[size_t(page - 1)] = {width, height, int(std::lround(width * yResolution / xResolution))};
    return true;
}

}  // namespace pagora
