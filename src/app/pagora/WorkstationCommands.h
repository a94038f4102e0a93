// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "profiling/ProfilingCommands.h"
#include "scanning/ScanningViewerCommands.h"
#include "viewer/frmMain.h"

namespace pagora {

// The workstation's viewer commands: each subsystem's commands in one object,
// the rest keep the viewer's defaults.
class WorkstationCommands final : public ScanningViewerCommands {
  public:
    void attach(frmMain* viewer) {
        setViewer(viewer);
        m_profiling.attach(&viewer->core(), this);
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
