// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "profiling/ProfilingCommands.h"
#include "viewer/PageCommands.h"

namespace pagora {

// The program's commands object for the viewer: the page commands (clean-up,
// import and move, save and close) with the profiling commands beside them.
// A later subsystem adds its commands here the same way.
class WorkstationCommands final : public PageCommands {
  public:
    void attach(ViewerCore& core) {
        PageCommands::attach(core);
        m_profiling.attach(&core, this);
    }
    ProfilingCommands& profiling() { return m_profiling; }

    void profile() override { m_profiling.profile(); }
    void email() override { m_profiling.email(); }
    void makeSeparator(int page) override { m_profiling.makeSeparator(page); }
    void clearSeparator(int page) override { m_profiling.clearSeparator(page); }
    void insertSeparator(int page) override { m_profiling.insertSeparator(page); }
    void findSeparators() override { m_profiling.findSeparators(); }
    QList<int> barcodeFirstDocument() override { return m_profiling.barcodeFirstDocument(); }
    void batchEmptied() override { m_profiling.batchEmptied(); }

  private:
    ProfilingCommands m_profiling;
};

}  // namespace pagora
