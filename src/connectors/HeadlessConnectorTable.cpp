// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/HeadlessConnectorTable.h"

#include <mutex>

#include "connectors/EmailHandOver.h"
#include "connectors/RecordsProfilingConnector.h"
#include "profiling/HeadlessConnectors.h"

namespace pagora {

// Each area defines its kind in its own files and adds one line here (and its declaration).
std::shared_ptr<HeadlessConnectorKind> headlessRepositoryKind();

void registerHeadlessConnectors() {
    static std::once_flag once;
    std::call_once(once, [] {
        headlessConnectors::add(headlessEmailKind());
        headlessConnectors::add(headlessRepositoryKind());
        headlessConnectors::add(headlessRecordsKind());
    });
}

}  // namespace pagora
