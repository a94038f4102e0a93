// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageOrderCommands.h"

#include <QDir>
#include <QFileInfo>

#include "common/Paths.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "viewer/PageEdits.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewerLinks.h"
#include "viewer/frmImportCore.h"
#include "viewer/frmMoveCore.h"

namespace pagora {

namespace {
// Sets the interface busy for as long as the object lives; the destructor clears it on every
// return path, including the early failure returns in importFile and moveRun.
struct Busy {
    Busy() { ui().setBusy(true); }
    ~Busy() { ui().setBusy(false); }
};
}  // namespace

PageOrderCommands::PageOrderCommands(ViewerHost& host) : m_host(host) {}

// Save is enabled in edit mode, in QA or when stand-alone, but Save As only in edit mode or
// stand-alone, so a QA session alone gets Save without Save As.
void PageOrderCommands::enableSaveByMode() {
    if (g().gbEditMode || m_host.isQA() || g().gbStandAlone)
        m_host.setControlEnabled(HostControl::Save, true);
    if (g().gbEditMode || g().gbStandAlone)
        m_host.setControlEnabled(HostControl::SaveAs, true);
}

// The working file, batch name and original name are read before clearForm so they are still at
// hand after it; the working file falls back to the global work file when the host has none.
void PageOrderCommands::reloadAfterChange() {
    const ViewerLinks& links = viewerLinks();
    const QString working = m_host.workingFile().isEmpty() ? g().gcWorkFile : m_host.workingFile();
    const QString batch = m_host.batchName();
    // The pages changed, not the document: its name and the file Save writes to stay.
    const QString original = m_host.originalFileName();
    m_host.setControlEnabled(HostControl::UndoAll, true);
    m_host.clearForm(false);
    m_host.setOriginalFileName(original);
    // With the batch window open, the file is loaded under that window's batch name and its source
    // and count panels are joined to the host again; otherwise a batch name is passed only in
    // batch mode.
    if (links.batchWindowOpen()) {
        BatchWindowLink& window = *links.batchWindow;
        m_host.loadFile(working, window.batchName(), 1);
        // The viewer is brought forward only when the batch window asks for it after acquiring and
        // no scan is running.
        if (window.viewAfterAcquire() && !(links.scan && links.scan->scanRunning()))
            m_host.showViewer();
        m_host.setSourcePanel(window.sourcePanel());
        window.setCountPanel(m_host.countPanel());
        window.enableSaveAndView();
    } else {
        m_host.loadFile(working, g().gbBatchMode ? batch : QString(), 1);
    }
    m_host.setModified(true);
    enableSaveByMode();
    if (g().gbStandAlone)
        m_host.setMenuState(QStringLiteral("NODOCS_OPEN"));
    // After a change of page order, single Undo is turned off and only Undo All stays available.
    m_host.setControlEnabled(HostControl::Undo, false);
    m_host.setControlEnabled(HostControl::UndoAll, true);
}

// The dialog starts in the current path, or the cache folder when there is none; it proposes the
// viewed page only when it is above 0, and calls importFile for the actual import.
void PageOrderCommands::importImage(int viewedPage) {
    const QString folder = !m_host.currentPath().isEmpty() ? m_host.currentPath() : g().gcCacheFolder;
    frmImportCore dialog(m_host.thumbnailsShown() && m_host.pageCount() > 0,
                         viewedPage > 0 ? QString::number(viewedPage) : QString(), viewerLinks().batchWindowOpen(),
                         folder, [this](const QString& file, int before) { return importFile(file, before); });
    ui().showModal(dialog);
}

// The order matters: the source is checked first, then the shown page is written back so its edits
// are in the working file before the undo snapshot is taken. Any failure up to here leaves the
// working file untouched.
bool PageOrderCommands::importFile(const QString& file, int before) {
    Busy busy;
    QString error;
    if (ImagingControl::pageCount(file) < 1) {
        ui().critical(QStringLiteral("%1 holds no page that can be read; nothing was imported.")
                          .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    if (!m_host.writeBackShownPage(&error)) {
        ui().critical(
            QStringLiteral("Nothing was imported: the shown page could not be written back (%1).").arg(error));
        return false;
    }
    m_host.annotationToolsOff();
    m_host.setCurrentPath(QFileInfo(file).absolutePath());
    const QString caption = QStringLiteral("Importing Document(s) ... Please Wait");
    const QString working = m_host.workingFile().isEmpty() ? g().gcWorkFile : m_host.workingFile();
    const QString scratch = joinPath(g().gcCacheFolder, QStringLiteral("~pagoratmp2.tif"));
    const bool uncompressed = g().options.flag(QStringLiteral("UseUncompressedColourTIFS"));
    // A working file that does not exist counts as empty, which selects the compact path below.
    const int workingCount = QFileInfo::exists(working) ? ImagingControl::pageCount(working) : 0;

    if (!m_host.takeUndoSnapshot(&error)) {
        ui().critical(QStringLiteral("Nothing was imported: %1").arg(error));
        return false;
    }
    PageEdits::ImportSource source;
    // Starts as cancelled, so a task stopped before it sets a result still reads as not ok.
    PageResult result = PageResult::wasCancelled();
    ui().runLongTask(caption, ImagingControl::pageCount(file), [&](TaskProgress& progress) {
        source = PageEdits::importSource(file, uncompressed, scratch, &progress);
        if (!source.result.ok()) {
            result = source.result;
            return false;
        }
        // For a working file of 5 pages, before 0 becomes position 6, which is after the last
        // page, so 0 appends.
        if (workingCount == 0) {
            // Into an empty viewer the file comes over as it is: every page, with its compression.
            result = ImagingControl::compact(source.file, working, {}, &progress);
        } else {
            // The pages are added to the end of the working file, as stored, and linked in before
            // page `before` in one step: the pages already there are not written again.
            result = ImagingControl::insertPages(source.file, working, before <= 0 ? workingCount + 1 : before);
        }
        return result.ok();
    });
    // The scratch copy is removed whether the import succeeded or not, but only when importSource
    // reported making one.
    if (source.scratch)
        QFile::remove(scratch);
    // Only a real failure is reported; a cancelled import returns false without a message.
    if (result.code == PageResult::Failed)
        ui().critical(QStringLiteral("Nothing was imported: %1").arg(result.error));
    if (!result.ok())
        return false;
    reloadAfterChange();
    return true;
}

void PageOrderCommands::movePages(int viewedPage) {
    // Moving needs the thumbnails shown and at least one page; otherwise nothing happens.
    if (!m_host.thumbnailsShown() || m_host.pageCount() < 1)
        return;
    frmMoveCore dialog(m_host.pageCount(), viewedPage,
                       [this](int start, int count, int target) { return moveRun(start, count, target); });
    ui().showModal(dialog);
}

bool PageOrderCommands::moveRun(int start, int count, int target) {
    Busy busy;
    QString error;
    // The plan is checked against the current page count; an invalid range gets a warning and
    // leaves the file unchanged.
    const std::optional<PagePlan> plan = PageEdits::movePlan(m_host.pageCount(), start, count, target, &error);
    if (!plan) {
        ui().warn(error);
        return false;
    }
    m_host.annotationToolsOff();
    if (!m_host.applyPlan(*plan, QStringLiteral("Moving Page(s) ... Please Wait"), true).ok())
        return false;  // the page store has said why; the working file is as it was
    reloadAfterChange();
    return true;
}

void PageOrderCommands::selectAll() {
    if (m_host.thumbnailsShown())
        m_host.selectAllPages();
}

// Returns false after telling the user when no scan link exists; otherwise the scan actions window
// takes over from the given page.
bool PageOrderCommands::handOver(const QString& action, int page) {
    ScanLink* scan = viewerLinks().scan;
    if (!scan) {
        ui().inform(QStringLiteral("Scanning is not available in this version."));
        return false;
    }
    scan->showActions(action, page, 1);
    return true;
}

void PageOrderCommands::appendPages(int page) {
    handOver(QStringLiteral("APPEND"), page);
}

void PageOrderCommands::insertPages(int page) {
    handOver(QStringLiteral("INSERT"), page);
}

void PageOrderCommands::replacePages(int page) {
    handOver(QStringLiteral("REPLACE"), page);
}

void PageOrderCommands::deletePages(int page) {
    // The scan link is checked before anything is written back or snapshotted, so no snapshot is
    // taken for a delete that could not be handed over.
    if (!viewerLinks().scan) {
        ui().inform(QStringLiteral("Scanning is not available in this version."));
        return;
    }
    QString error;
    // The shown page goes back first: its edits belong to its page, whatever is deleted.
    if (!m_host.writeBackShownPage(&error) || !m_host.takeUndoSnapshot(&error)) {
        ui().critical(QStringLiteral("No page was deleted: %1").arg(error));
        return;
    }
    handOver(QStringLiteral("DELETE"), page);
    m_host.setControlEnabled(HostControl::Undo, false);
    m_host.setControlEnabled(HostControl::UndoAll, true);
}

}  // namespace pagora
