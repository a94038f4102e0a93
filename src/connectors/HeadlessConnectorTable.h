// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagora {

// Registers the headless kind of every connector area (profiling/HeadlessConnectors.h) once.
void registerHeadlessConnectors();

}  // namespace pagora
