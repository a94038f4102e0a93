// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchViewerCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Paths.h"
#include "common/TaskProgress.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "profiling/ProfilingCommands.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerLinks.h"
#include "viewer/ViewerSaving.h"

namespace pagora {

BatchViewerCommands::BatchViewerCommands() = default;
BatchViewerCommands::~BatchViewerCommands() = default;

// The base attach runs first so the page commands are wired before this class keeps the core; the
// callback sends a scan run's emptied queue item to queueItemEmptied, which finishes it and polls
// the next one.
void BatchViewerCommands::attach(ViewerCore& core) {
    PageCommands::attach(core);
    m_core = &core;
    core.services().queueItemEmptied = [this] { queueItemEmptied(); };
}

void BatchViewerCommands::attachProfiling(ProfilingCommands& profiling) {
    // The profiling side's fetchNext then calls m_queue.doPolling through m_queueHooks; this is
    // set even when attach has not run yet.
    profiling.services().queue = &m_queueHooks;
    if (!m_core)
        return;
    // Profiling's own step stays for stand-alone mode (the file closes); a batch of the
    // site loses its record and file here.
    ViewerServices& s = m_core->services();
    // The batchEmptied handler already installed is captured by value and chained: in batch mode
    // emptiedBatch replaces it, otherwise it still runs when one was set.
    s.batchEmptied = [this, standAlone = s.batchEmptied] {
        if (g().gbBatchMode)
            emptiedBatch();
        else if (standAlone)
            standAlone();
    };
}

// --- the work queue ---------------------------------------------------------------

void BatchViewerCommands::openQueue() {
    m_queue.openQueue();
}

bool BatchViewerCommands::showsPage() const {
    // Slot 0 holds the first thumbnail; a page number above 0 means a page is shown, and without a
    // core nothing is.
    return m_core && m_core->slots()[0].page > 0;
}

void BatchViewerCommands::disableUndo() {
    if (!m_core)
        return;
    // Undo and Undo All are disabled both in the controls and in the store, and controlsChanged
    // lets the window show the new state.
    for (Ctl c : {Ctl::PopUndo, Ctl::BtnUndo, Ctl::ThUndoAll, Ctl::BtnUndoAll})
        m_core->controls().setEnabled(c, false);
    m_core->store().allowUndoAll(false);
    Q_EMIT m_core->controlsChanged();
}

bool BatchViewerCommands::loadItem(const QString& path) {
    if (!m_core)
        return false;
    ViewerCore& core = *m_core;
    // The old working file and the kept page marks go first, so nothing of the previous item
    // carries into this load; the load opens the item at page 1.
    QFile::remove(g().gcWorkFile);
    g().gbKeepPageMarks = false;
    // The viewer works on its working copy: the item's file changes only when it is saved over.
    if (!core.gxLoadImageFile(path, QString(), 1))
        return false;
    annotationToolsOff();
    // A freshly loaded item counts as unchanged, and undo is off because there is nothing of this
    // item to undo yet.
    core.store().clearPageChanged();
    disableUndo();
    Q_EMIT core.raiseRequested();
    return true;
}

void BatchViewerCommands::queueItemEmptied() {
    if (!m_core)
        return;
    // The store and controls are reset before finishItem, because finishItem deletes the item's
    // file and may at once load the next item through loadItem.
    m_core->store().clearPageChanged();
    disableUndo();
    Q_EMIT m_core->raiseRequested();
    m_queue.finishItem();
}

void BatchViewerCommands::settingsSaved() {
    if (!m_core)
        return;
    const bool polling = g().options.flag(QStringLiteral("EnableInputQueuePolling"));
    m_core->settings().queuePolling = polling;
    // The command is offered only when polling is on and the program runs stand-alone: with
    // polling on in batch mode it stays hidden and disabled.
    const bool offered = polling && g().gbStandAlone;
    m_core->controls().setVisible(Ctl::OpenQueue, offered);
    m_core->controls().setEnabled(Ctl::OpenQueue, offered);
    Q_EMIT m_core->controlsChanged();
}

// --- batch mode -------------------------------------------------------------------

bool BatchViewerCommands::markBatchQAd(const QString& batchName, int pageCount) {
    const ViewerLinks& links = viewerLinks();
    // Without a viewer or a batch record link the base class marks the batch itself.
    if (!m_core || !links.batchRecord)
        return PageCommands::markBatchQAd(batchName, pageCount);
    const QString working = m_core->store().workFile();
    // With no output folder no batch file is written, and only the record is marked below.
    if (!g().gcOutputFolder.isEmpty()) {
        // The batch file first, as a new file renamed over the old one: the record never says
        // QA'd for pages the file does not hold, and a failure leaves both as they were.
        const QString batchFile = joinPath(g().gcOutputFolder, batchName + QStringLiteral(".tif"));
        QString why;
        PageResult written = PageResult::failed(QString());
        // A batch name that would make an unsafe file name fails like a failed write, with the
        // reason from isSafeFileName.
        if (!isSafeFileName(batchName + QStringLiteral(".tif"), &why)) {
            written = PageResult::failed(why);
        } else {
            // pageCount sizes the progress; the lambda stores the full result in written, and its
            // ok() is what the long task reports back.
            ui().runLongTask(
                QStringLiteral("Saving Batch ... Please Wait"), pageCount,
                [&](TaskProgress& progress) {
                    written = ViewerSaving::writeCopy(working, batchFile, &progress);
                    return written.ok();
                },
                false);
        }
        // Returning here, before markQAd, keeps the record from saying QA'd for pages the batch
        // file does not hold.
        if (!written.ok()) {
            ui().critical(
                QStringLiteral("The batch %1 was not marked as QA'd: its file %2 could not be written (%3).\n\n"
                               "The batch file and its record were not changed, and the batch stays open.")
                    .arg(batchName, QDir::toNativeSeparators(batchFile), written.error));
            return false;
        }
        // Pages that could not be read were kept as stored; the save still counts, and the user is
        // only warned.
        if (!written.unreadablePages.empty())
            ui().warn(QStringLiteral("%1 was saved.\n\n%2")
                          .arg(QDir::toNativeSeparators(batchFile),
                               ImagingControl::keptAsStoredNote(written.unreadablePages)));
    }
    if (!links.batchRecord->markQAd(batchName, pageCount)) {
        ui().critical(QStringLiteral("The pages of batch %1 were saved, but its record could not be marked as QA'd "
                                     "or its lock given back.\n\nThe batch stays open: mark it as QA'd again.")
                          .arg(batchName));
        return false;
    }
    // The list's row is updated to show the QA'd state, and the list is enabled again.
    if (links.batchList) {
        links.batchList->updateCurrentRow();
        links.batchList->setEnabled(true);
    }
    return true;
}

void BatchViewerCommands::emptiedBatch() {
    if (!m_core)
        return;
    ViewerCore& core = *m_core;
    const QString batch = core.store().mcBatchName();
    const ViewerLinks& links = viewerLinks();
    // With no batch name there is no record or file to deal with, and the viewer is only closed.
    if (!batch.isEmpty()) {
        // With no batch record link gone is false, and the record is reported as not deleted.
        const bool gone = links.batchRecord && links.batchRecord->deleteRecord(batch, QStringLiteral(" "));
        if (!gone) {
            ui().critical(
                QStringLiteral("The record of batch %1 could not be deleted; the batch stays in the batch list.")
                    .arg(batch));
        } else {
            // The batch file (separator pages only) goes where the batch list puts deleted batches.
            const QString batchFile = joinPath(g().gcOutputFolder, batch + QStringLiteral(".tif"));
            // This text stays the error only when mkpath fails: the || stops before takeFile,
            // which otherwise writes its own reason.
            QString error = QStringLiteral("the deleted folder could not be made");
            // The file is moved only when an output folder is set and the file exists; takeFile
            // with settle time 0 takes it at once, without waiting for a writer.
            if (!g().gcOutputFolder.isEmpty() && QFileInfo::exists(batchFile) &&
                (!QDir().mkpath(g().gcDeletedFolder) ||
                 WorkQueue::takeFile(batchFile, g().gcDeletedFolder, 0, &error) == TakeOutcome::Failed))
                ui().warn(QStringLiteral("The batch %1 was deleted, but its file stays in the batch folder: %2")
                              .arg(batch, error));
        }
        // A record that is gone has no lock to give back when the viewer closes.
        if (saving())
            saving()->batchProfiledAway = gone;
        if (links.batchList)
            links.batchList->refresh();
    }
    // The viewer is asked to close in every case, whether or not the record and file went.
    Q_EMIT core.closeRequested();
}

void BatchViewerCommands::viewerMinimised(bool minimised) {
    // Outside batch mode there are no batch windows to follow the viewer.
    if (!m_core || !g().gbBatchMode)
        return;
    const ViewerLinks& links = viewerLinks();
    if (links.batchWindowOpen())
        links.batchWindow->setMinimised(minimised);
    const PageStore& store = m_core->store();
    // The batch list follows only while the store is in QA or profile mode.
    if (links.batchList && (store.mbQA() || store.mbProfile()))
        links.batchList->setMinimised(minimised);
}

}  // namespace pagora
