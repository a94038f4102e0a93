// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PageMemory.h"

#include <malloc.h>

namespace pagora {

void keepPageBuffersInHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace pagora
