// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/PageStoreScanHost.h"

#include "viewer/PageStore.h"

namespace pagora {

bool PageStoreScanHost::showsImage() const {
    return m_store.mbLoaded() && m_store.mnViewedPage() > 0;
}

QString PageStoreScanHost::batchName() const {
    return m_store.mcBatchName();
}

int PageStoreScanHost::viewedPage() const {
    return m_store.mnViewedPage();
}

bool PageStoreScanHost::qaMode() const {
    return m_store.mbQA();
}

bool PageStoreScanHost::profileMode() const {
    return m_store.mbProfile();
}

QList<int> PageStoreScanHost::separatorPages() const {
    return m_store.mnSeparatorPage() > 0 ? m_store.moSeparatorPages().items() : QList<int>();
}

void PageStoreScanHost::saveViewerChanges() {
    if (m_store.mbChanged())
        m_store.lxSaveChanges();
}

void PageStoreScanHost::setAction(const QString& action) {
    m_store.recordScanAction(action);
}

void PageStoreScanHost::noteScanStart(int oldPageCount, int insertStart) {
    m_store.recordScanStart(oldPageCount, insertStart);
}

void PageStoreScanHost::pageRemoved(int page) {
    if (m_store.mbQA())
        m_store.unmarkPageQAd(page);
}

void PageStoreScanHost::scanFinished(const ScanOutcome& o) {
    if (o.kind == ScanOutcome::Cancelled || o.kind == ScanOutcome::Failed)
        return;
    const QString work = m_store.workFile();
    m_store.allowUndoAll(true);
    if (o.pageCount <= 0) {
        // Nothing left to show (a first scan that stopped before its first page,
        // or every page deleted): the viewer is as after Close, with Open and Scan
        // offered, not locked in the cleared state.
        m_store.gxClearForm(true);
        return;
    }
    m_store.recordScanAction(o.action == QLatin1String("DELETE") ? QString() : o.action);
    // Opening the working file itself copies nothing: it reloads, renumbers the
    // page marks after the scan and tells the window its menu state.
    m_store.gxLoadImageFile(work, m_store.mcBatchName(), o.reloadPage);
    if (o.batchChanged)
        m_store.markModified();
    m_store.allowUndoAll(true);
}

}  // namespace pagora
