// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationTag.h"

namespace pagora {

bool isAnnotationTag(uint16_t tag) {
    return tag == kAnnotationTiffTag;
}

}  // namespace pagora
