// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanningViewerCommands.h"

#include <QFileInfo>

#include "common/UserInterface.h"
#include "scanning/JobTypeStore.h"
#include "scanning/ScanningState.h"
#include "scanning/ScanningWindows.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/SafeFile.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerPageStore.h"
#include "viewer/frmMain.h"

namespace pagora {

namespace {

QString workFile() {
    return g().gcWorkFile;
}

bool sameFile(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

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

ViewerScanHost::ViewerScanHost(frmMain& viewer) : m_viewer(viewer) {}

bool ViewerScanHost::bringIntoWorkingFile() {
    ViewerCore& core = m_viewer.core();
    if (!core.hasFile())
        return true;
    const QString shown = core.store().workingFile();
    if (sameFile(shown, workFile()))
        return true;
    QString error;
    if (!SafeFile::copyFile(shown, 0, workFile(), {}, &error)) {
        ui().critical(QStringLiteral("The pages could not be copied into the working file:\n\n") + error);
        return false;
    }
    return core.gxLoadImageFile(workFile(), core.store().batchName(), std::max(1, core.mnViewedPage));
}

bool ViewerScanHost::showsImage() const {
    return m_viewer.core().hasFile();
}

QString ViewerScanHost::batchName() const {
    return m_viewer.core().store().batchName();
}

int ViewerScanHost::viewedPage() const {
    return m_viewer.core().mnViewedPage;
}

bool ViewerScanHost::qaMode() const {
    return m_viewer.core().mbQA;
}

bool ViewerScanHost::profileMode() const {
    return m_viewer.core().mbProfile;
}

QList<int> ViewerScanHost::separatorPages() const {
    const ViewerPageStore& store = m_viewer.core().store();
    return store.firstSeparator() > 0 ? store.separatorPages() : QList<int>();
}

void ViewerScanHost::setViewerMinimised(bool minimised) {
    if (minimised)
        m_viewer.showMinimized();
    else
        m_viewer.showNormal();
}

void ViewerScanHost::saveViewerChanges() {
    m_viewer.core().store().saveChanges();
}

void ViewerScanHost::pagesLanded(int pageCount) {
    // The viewer follows a long feeder run about once a second; the reload
    // at the end shows the rest.
    if (m_lastShown.isValid() && m_lastShown.elapsed() < 1000)
        return;
    m_lastShown.start();
    ViewerCore& core = m_viewer.core();
    if (core.hasFile() && sameFile(core.store().workingFile(), workFile()))
        core.gxLoadImage(std::max(1, core.mnViewedPage));
    else if (pageCount > 0)
        core.gxLoadImageFile(workFile(), batchName(), 1);
}

void ViewerScanHost::scanFinished(const ScanOutcome& o) {
    if (o.kind == ScanOutcome::Cancelled || o.kind == ScanOutcome::Failed)
        return;
    ViewerCore& core = m_viewer.core();
    if (o.pageCount <= 0) {
        core.gxClearForm(false);
        return;
    }
    core.gxLoadImageFile(workFile(), batchName(), o.reloadPage);
    if (o.batchChanged)
        core.mbModified = true;
    m_viewer.raise();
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
    if (!host.bringIntoWorkingFile())
        return;
    gxShowActions(host, action, startingPage, pagesToScan, workFile());
}

void ScanningViewerCommands::scan() {
    if (!m_viewer)
        return;
    // With a batch shown: the viewed page; without: no starting page.
    ViewerCore& core = m_viewer->core();
    showActions(QString(), core.hasFile() ? core.mnViewedPage : -1, 1);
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
