// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagora {

// Pages are decoded into buffers of a few megabytes, one after another on several threads:
// they stay in the heap instead of being mapped and unmapped for every page, whose page
// faults cost more than the work on the page. Called once at start, before any thread.
void keepPageBuffersInHeap();

}  // namespace pagora
