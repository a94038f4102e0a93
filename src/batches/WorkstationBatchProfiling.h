// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

namespace pagora {

class AUDITTABLE;
class BATCHTABLE;
class BatchProfiling;
class DmsConnector;
class ProfilingCommands;
class USERTABLE;

// The viewer's Profile command in batch mode: documents go through the document
// library's profile form, and the audit trail, the batch record and the batch list
// follow (BatchProfiling). Installed for as long as it lives.
class WorkstationBatchProfiling {
  public:
    // The tables are batch mode's own (the batch list's); library: nullptr for the
    // workstation's (workstationLibrary of gcDMSKind).
    WorkstationBatchProfiling(ProfilingCommands& commands,
                              BATCHTABLE& batches,
                              AUDITTABLE& audit,
                              const USERTABLE& users,
                              std::unique_ptr<DmsConnector> library = nullptr);
    ~WorkstationBatchProfiling();

    BatchProfiling& hooks() { return *m_hooks; }

  private:
    ProfilingCommands& m_commands;
    std::unique_ptr<DmsConnector> m_library;
    std::unique_ptr<BatchProfiling> m_hooks;
};

}  // namespace pagora
