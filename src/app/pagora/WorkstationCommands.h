// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "annotation/ViewerAnnotationWidgets.h"
#include "batches/BatchViewerCommands.h"
#include "batches/BatchWindowsFollower.h"
#include "connectors/EmailHandOver.h"
#include "profiling/ProfilingCommands.h"
#include "scanning/ScanningViewerCommands.h"
#include "startup/Globals.h"
#include "viewer/ViewerLinks.h"
#include "viewer/frmMain.h"

namespace pagora {

// The program's commands object for the viewer: the page commands (clean-up,
// import and move, save and close), the annotation tools and batch management's
// (the work queue, the batch-mode paths) with the scanning and profiling commands
// beside them, which register their rows in the viewer's command table. Scanning
// is also the page commands' link to the operator action window. A later
// subsystem attaches here the same way.
class WorkstationCommands final : public BatchViewerCommands {
  public:
    ~WorkstationCommands() override {
        if (viewerLinks().scan == &m_scanning)
            viewerLinks().scan = nullptr;
    }
    void attach(frmMain* viewer) {
        BatchViewerCommands::attach(viewer->core(), settingsStore());
        m_scanning.setViewer(viewer);
        viewerLinks().scan = &m_scanning;
        m_profiling.attach(&viewer->core(), this);
        m_profiling.services().email = &m_email;
        attachProfiling(m_profiling);
        attachAnnotationWidgets(viewer, *annotations());
        new BatchWindowsFollower(viewer, *this);
    }
    ProfilingCommands& profiling() { return m_profiling; }
    ScanningViewerCommands& scanning() { return m_scanning; }

  private:
    ScanningViewerCommands m_scanning;
    ProfilingCommands m_profiling;
    EmailWindowHooks m_email;  // the e-mail window of e-mail mode
};

}  // namespace pagora
