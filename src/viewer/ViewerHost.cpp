// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerHost.h"

namespace pagora {

ViewerHost::~ViewerHost() = default;

}  // namespace pagora
