// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "profiling/ProfilingCommands.h"
#include "scanning/ScanningViewerCommands.h"
#include "viewer/PageCommands.h"
#include "viewer/ViewerLinks.h"
#include "viewer/frmMain.h"

namespace pagora {

// The program's commands object for the viewer: the page commands (clean-up,
// import and move, save and close) with the scanning and profiling commands
// beside them. Scanning is also the page commands' link to the operator action
// window. A later subsystem adds its commands here the same way.
class WorkstationCommands final : public PageCommands {
  public:
    ~WorkstationCommands() override {
        if (viewerLinks().scan == &m_scanning)
            viewerLinks().scan = nullptr;
    }
    void attach(frmMain* viewer) {
        PageCommands::attach(viewer->core());
        m_scanning.setViewer(viewer);
        viewerLinks().scan = &m_scanning;
        m_profiling.attach(&viewer->core(), this);
    }
    ProfilingCommands& profiling() { return m_profiling; }
    ScanningViewerCommands& scanning() { return m_scanning; }

    void selectScanner() override { m_scanning.selectScanner(); }
    void scan() override { m_scanning.scan(); }
    QString scannerSourceName() override { return m_scanning.scannerSourceName(); }

    void profile() override { m_profiling.profile(); }
    void email() override { m_profiling.email(); }
    void makeSeparator(int page) override { m_profiling.makeSeparator(page); }
    void clearSeparator(int page) override { m_profiling.clearSeparator(page); }
    void insertSeparator(int page) override { m_profiling.insertSeparator(page); }
    void findSeparators() override { m_profiling.findSeparators(); }
    QList<int> barcodeFirstDocument() override { return m_profiling.barcodeFirstDocument(); }
    void batchEmptied() override { m_profiling.batchEmptied(); }

  private:
    ScanningViewerCommands m_scanning;
    ProfilingCommands m_profiling;
};

}  // namespace pagora
