// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"

namespace pagora {

class BatchProfiling;
class DmsConnector;
class ProfilingCommands;
class USERTABLE;

// The viewer's Profile command in batch mode: documents go through the document
// library's profile form, and the audit trail, the batch record and the batch list
// follow (BatchProfiling). Installed for as long as it lives.
class WorkstationBatchProfiling {
  public:
    // library: nullptr for the workstation's own (workstationLibrary of gcDMSKind).
    WorkstationBatchProfiling(ProfilingCommands& commands,
                              const USERTABLE& users,
                              std::unique_ptr<DmsConnector> library = nullptr);
    ~WorkstationBatchProfiling();

    BatchProfiling& hooks() { return *m_hooks; }

  private:
    ProfilingCommands& m_commands;
    AUDITTABLE m_audit;
    BATCHTABLE m_batches;
    std::unique_ptr<DmsConnector> m_library;
    std::unique_ptr<BatchProfiling> m_hooks;
};

}  // namespace pagora
