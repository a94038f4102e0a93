// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanningViewerCommands.h"

#include "common/UserInterface.h"
#include "scanning/JobTypeStore.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScanningState.h"
#include "scanning/ScanningWindows.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

namespace pagora {

QString initialScannerName() {
    if (!hasSettingsStore())
        return QStringLiteral("NONE");
    JobTypeStore store(settingsStore());
    QString jobType = store.lastSettingName();
    if (jobType.isEmpty() || !store.settingNames().contains(jobType))
        jobType = JobTypeStore::kDefaultName;
    const QString name = store.value(jobType, QStringLiteral("Scanner"));
    return name.isEmpty() ? QStringLiteral("NONE") : name;
}

// ---- the host ----------------------------------------------------------------

ViewerScanHost::ViewerScanHost(frmMain& viewer) : PageStoreScanHost(viewer.core().store()), m_viewer(viewer) {}

void ViewerScanHost::setViewerMinimised(bool minimised) {
    if (minimised)
        m_viewer.showMinimized();
    else
        m_viewer.showNormal();
}

void ViewerScanHost::setAction(const QString& action) {
    PageStoreScanHost::setAction(action);
    if (g().gbStandAlone)
        m_viewer.core().mbZoomMode = true;
}

void ViewerScanHost::pagesLanded(int pageCount) {
    // The viewer follows a long feeder run about once a second; the reload
    // at the end shows the rest.
    if (m_lastShown.isValid() && m_lastShown.elapsed() < 1000)
        return;
    m_lastShown.start();
    ViewerCore& core = m_viewer.core();
    // Only to show the pages: separators are searched (and asked about) once,
    // when the scan is over.
    PageStore& store = core.store();
    const bool skip = store.mbSkipSeparatorSearch();
    store.setSkipSeparatorSearch(true);
    if (core.hasFile())
        core.gxLoadImage(std::max(1, core.viewedPage()));
    else if (pageCount > 0)
        core.gxLoadImageFile(store.workFile(), batchName(), 1);
    store.setSkipSeparatorSearch(skip);
}

void ViewerScanHost::scanFinished(const ScanOutcome& o) {
    PageStoreScanHost::scanFinished(o);
    if (o.kind != ScanOutcome::Cancelled && o.kind != ScanOutcome::Failed)
        m_viewer.raise();
    // Every page of a work-queue item deleted: the item is finished and the queue polled.
    const Globals& G = g();
    const auto& itemEmptied = m_viewer.core().services().queueItemEmptied;
    if (o.action == QLatin1String("DELETE") && o.kind == ScanOutcome::Finished && o.pageCount <= 0 && G.gbQueueOpen &&
        G.gbQueueItemActive && itemEmptied)
        itemEmptied();
}

// ---- the commands ----------------------------------------------------------------

ScanningViewerCommands::ScanningViewerCommands() {
    m_listener = addSourceTextListener([this](const QString&) {
        if (!m_viewer)
            return;
        ViewerCore& core = m_viewer->core();
        core.setScannerSource(scannerSourceName());
        core.lxSetMenus(core.lastMenuState());  // Scan follows the scanner
    });
}

ScanningViewerCommands::~ScanningViewerCommands() {
    removeSourceTextListener(m_listener);
}

void ScanningViewerCommands::setViewer(frmMain* viewer) {
    m_viewer = viewer;
    if (!viewer)
        return;
    using T = const CommandTarget&;
    ViewerCore& core = viewer->core();
    core.commandTable().add({Ctl::SelectScanner}, [this, &core](T) {
        selectScanner();
        core.setScannerSource(scannerSourceName());
    });
    core.commandTable().add({Ctl::ScanItem, Ctl::BtnScan}, [this](T) { scan(); });
    core.services().scannerSourceName = [this] { return scannerSourceName(); };
}

QString ScanningViewerCommands::scannerSourceName() {
    return scanState().currentScanner;
}

void ScanningViewerCommands::selectScanner() {
    gxSelectScanner();
}

void ScanningViewerCommands::showActions(const QString& action, int startingPage, int pagesToScan) {
    if (!m_viewer)
        return;
    ViewerScanHost host(*m_viewer);
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_scanning);
    gxShowActions(host, action, startingPage, pagesToScan, m_viewer->core().store().workFile());
}

bool ScanningViewerCommands::jobTypeDeletesBlankPages() const {
    return scanState().onTheFly.deleteBlankPages;
}

void ScanningViewerCommands::closeConnection() {
    scannerComponent().closeSession();
}

void ScanningViewerCommands::scan() {
    if (!m_viewer)
        return;
    // With a batch shown: the viewed page; without: no starting page.
    ViewerCore& core = m_viewer->core();
    core.store().endScanAction();
    showActions(QString(), core.hasFile() ? core.viewedPage() : -1, 1);
}

void ScanningViewerCommands::appendPages(int page) {
    showActions(QStringLiteral("APPEND"), page, 1);
}

void ScanningViewerCommands::insertPages(int page) {
    showActions(QStringLiteral("INSERT"), page, 1);
}

void ScanningViewerCommands::replacePages(int page) {
    showActions(QStringLiteral("REPLACE"), page, 1);
}

void ScanningViewerCommands::deleteSelection(int page) {
    showActions(QStringLiteral("DELETE"), page, 1);
}

void ScanningViewerCommands::deletePages(int startPage) {
    showActions(QStringLiteral("DELETE"), startPage, 1);
}

}  // namespace pagora
