// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/WorkstationBatchProfiling.h"

#include "batches/BatchProfiling.h"
#include "common/UserInterface.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "dms/DocumentLibrary.h"
#include "dms/LibraryConnection.h"
#include "profiling/ProfilingCommands.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

// Each member the constructor builds is owned here; m_hooks is declared after m_library, so the
// hooks are destroyed before the library connection.
WorkstationBatchProfiling::WorkstationBatchProfiling(ProfilingCommands& commands,
                                                     BATCHTABLE& batches,
                                                     AUDITTABLE& audit,
                                                     const USERTABLE& users,
                                                     std::unique_ptr<DmsConnector> library)
    : m_commands(commands), m_library(std::move(library)) {
    // A null library means the workstation's own, of the kind set in gcDMSKind.
    if (!m_library)
        m_library = workstationLibrary(g().gcDMSKind, &ui());
    m_hooks = std::make_unique<BatchProfiling>(*m_library, batches, audit, users);
    m_hooks->batchNameSource = [this] {
        // The batch name is read from the viewer at each call; with no viewer it is empty.
        ViewerCore* core = m_commands.viewer();
        return core ? core->store().mcBatchName() : QString();
    };
    // Both list callbacks do nothing while no batch list is linked.
    m_hooks->onUpdateCurrentRow = [] {
        if (viewerLinks().batchList)
            viewerLinks().batchList->updateCurrentRow();
    };
    m_hooks->onRefreshBatchList = [] {
        if (viewerLinks().batchList)
            viewerLinks().batchList->refresh();
    };
    // The hooks stay installed for this object's lifetime.
    m_commands.services().dms = m_hooks.get();
}

WorkstationBatchProfiling::~WorkstationBatchProfiling() {
    // The slot is cleared only when it still holds these hooks, so hooks installed later are left
    // in place.
    if (m_commands.services().dms == m_hooks.get())
        m_commands.services().dms = nullptr;
}

}  // namespace pagora
