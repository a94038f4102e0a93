// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/PageStoreScanHost.h"

#include <QDate>
#include <QDir>
#include <QTime>

#include "common/Paths.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerLinks.h"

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
    if (o.action == QLatin1String("DELETE") && o.batchChanged && m_store.mbProfile())
        updateProfiledBatch(o.pageCount);
    m_store.recordScanAction(o.action == QLatin1String("DELETE") ? QString() : o.action);
    // Opening the working file itself copies nothing: it reloads, renumbers the
    // page marks after the scan and tells the window its menu state.
    m_store.gxLoadImageFile(work, m_store.mcBatchName(), o.reloadPage);
    if (o.batchChanged)
        m_store.markModified();
    m_store.allowUndoAll(true);
}

void PageStoreScanHost::updateProfiledBatch(int pageCount) {
    const QString batch = m_store.mcBatchName();
    if (!g().gbBatchMode || batch.isEmpty())
        return;
    // The batch file first, replaced in one step (a new file renamed over it), so that the
    // record never counts pages the file does not hold.
    const QString batchFile = joinPath(g().gcOutputFolder, batch + QStringLiteral(".tif"));
    const PageResult written = ImagingControl::compact(m_store.workFile(), batchFile);
    if (!written.ok()) {
        ui().critical(QStringLiteral("The pages were deleted, but the batch file %1 could not be updated: %2\n\n"
                                     "The batch file and its record still hold the pages as they were.")
                          .arg(QDir::toNativeSeparators(batchFile), written.error));
        return;
    }
    const ViewerLinks& links = viewerLinks();
    const bool recorded = links.batchRecord && links.batchRecord->updateAfterSave(
                                                   batch, QString::number(pageCount),
                                                   QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
                                                   QTime::currentTime().toString(QStringLiteral("h:mm:ss")));
    if (links.batchList)
        links.batchList->updateCurrentRow();
    if (!recorded)
        ui().critical(
            QStringLiteral("The batch file was updated, but the batch record of %1 could not be.").arg(batch));
}

}  // namespace pagora
