// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace pagora {

// The private TIFF tag that carries a page's annotations inside the page.
inline constexpr uint16_t kAnnotationTiffTag = 65110;

bool isAnnotationTag(uint16_t tag);

}  // namespace pagora
