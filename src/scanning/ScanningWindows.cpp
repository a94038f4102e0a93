// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanningWindows.h"

#include "common/UserInterface.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/frmActions.h"
#include "scanning/frmActionsCore.h"
#include "scanning/frmSelectSource.h"
#include "scanning/frmSelectSourceCore.h"

namespace pagora {

void installScanningWindows() {
    frmActionsCore::setWidgetRunner([](frmActionsCore& core, QWidget* parent) {
        frmActions w(core, parent);
        return w.exec();
    });
    frmSelectSourceCore::setWidgetRunner([](frmSelectSourceCore& chooser, QWidget* parent) {
        frmSelectSource w(chooser, parent);
        return w.exec();
    });
}

ScanOutcome gxShowActions(ScanHost& host,
                          const QString& vcAction,
                          int vnStartingPage,
                          int vnPagesToScan,
                          const QString& currFileName) {
    installScanningWindows();
    frmActionsCore::Inputs in;
    in.action = vcAction;
    in.startingPage = vnStartingPage;
    in.pagesToScan = vnPagesToScan;
    in.currFileName = currFileName;
    frmActionsCore core(host, in);
    core.open();
    // A scanner that could not be set up closes the window before it shows.
    if (!core.closeRequested())
        ui().showModal(core);
    core.unload();
    return core.lastOutcome();
}

bool gxSelectScanner() {
    installScanningWindows();
    scanState().caps.detectionRequested = true;
    if (showSourceDialog() == SourceDialogResult::Chosen)
        rememberChosenScanner(scanState().currentScanner);
    return scanState().currentScanner != QLatin1String("NONE");
}

}  // namespace pagora
