// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageStore.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "annotation/AnnotatedPages.h"
#include "annotation/AnnotationGeometry.h"
#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffWriter.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
// The working file is compacted once replaced pages take this share of it (and at least 1 MB):
// the cost of a compaction is then spread over many write-backs.
constexpr uint64_t kCompactAtLeast = 1 << 20;
// With kCompactAtLeast, compactIfWasteful compacts once unused bytes times 4 reach the file size.
// For example, 2.5 MB unused in a 10 MB file gives 10 MB ≥ 10 MB, so it compacts; 2 MB unused
// gives 8 MB < 10 MB, so it doesn't.
constexpr uint64_t kCompactShare = 4;

// If either file does not exist, the result is false, so a missing source counts as a different
// file and fails later when it is opened for copying. Canonical paths resolve symlinks and
// relative parts, so two routes to the working file match.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

// This sets the busy state for the lifetime of a scope. Every return path of the method that holds
// one clears it through the destructor, including early failure returns.
struct BusyCursor {
    explicit BusyCursor(UserInterface& ui) : ui(ui) { ui.setBusy(true); }
    ~BusyCursor() { ui.setBusy(false); }
    UserInterface& ui;
};
}  // namespace

PageStoreView::~PageStoreView() = default;

// This counts the pages of the file on disk. gxLoadImage uses the first registered view's count,
// or m_noView's count when no view is registered.
int PageStoreView::countPages(const QString& file) {
    return ImagingControl::pageCount(file);
}

// This clears temporaries left behind in the working file's folder, but only when that folder
// exists as a directory.
PageStore::PageStore(UserInterface* ui) : m_ui(ui) {
    const QString folder = QFileInfo(workFile()).absolutePath();
    if (QFileInfo(folder).isDir())
        SafeFile::removeStaleTemporaries(folder);
}

PageStore::~PageStore() = default;

// Null pointers and views already present are ignored, so each view is told at most once per
// notification.
void PageStore::addView(PageStoreView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

// The erase-remove drops every occurrence of the pointer. A view that was never added is a no-op.
void PageStore::removeView(PageStoreView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// The hook runs once for each registered view, in the order the views were added.
template <typename Hook>
void PageStore::tellViews(Hook hook) {
    // A copy: a view may come or go while it is told.
    const std::vector<PageStoreView*> views = m_views;
    for (PageStoreView* v : views)
        hook(*v);
}

// This is the interface given to the constructor, or the global ui() when none was given.
UserInterface& PageStore::userInterface() const {
    return m_ui ? *m_ui : ui();
}

// With an empty reason only the message is shown; otherwise the reason follows after a blank line.
void PageStore::report(const QString& what, const QString& why) const {
    userInterface().critical(why.isEmpty() ? what : what + QStringLiteral("\n\n") + why);
}

// The configured work file wins; without one, the file is Pagoratmp.tif in the cache folder. Every
// read and write of the store goes through this path.
QString PageStore::workFile() const {
    if (!g().gcWorkFile.isEmpty())
        return g().gcWorkFile;
    return joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
}

// The count is read from the file on each call, so it reflects in-place edits without a reload.
int PageStore::pageCount() const {
    return ImagingControl::pageCount(workFile());
}

// --- opening and reloading ------------------------------------------------------------

PageResult PageStore::copyIntoWorkFile(const QString& source) {
    QString error;
    auto reader = TiffReader::open(source, &error);
    if (!reader)
        return PageResult::failed(error);
    const int count = reader->pageCount();
    // A damaged file that still yields pages goes on to compaction below; only one with no page at
    // all fails here.
    if (reader->damaged() && count == 0)
        return PageResult::failed(QStringLiteral("%1 has no readable page (%2)").arg(source, reader->damage()));
    // Only a little-endian classic TIFF without damage may be copied raw; anything else must be
    // rewritten.
    const bool plain = !reader->bigEndian() && !reader->bigTiff() && !reader->damaged();
    // This is the offset of the TIFF inside the source, which is non-zero when a secured prefix
    // precedes it. The raw copy starts there.
    const uint64_t base = reader->source()->fileBase();
    const QString damage = reader->damage();
    // Everything needed was read above, so the reader is released before the source is copied or
    // compacted.
    reader.reset();
    if (plain) {
        // The TIFF byte for byte (from behind the prefix of a secured file). The file opened stays
        // where it is: its working copy is not flushed to disk before the pages are shown.
        if (!SafeFile::copyFile(source, base, workFile(), {}, &error, SafeFile::Copy::Scratch))
            return PageResult::failed(error);
        return PageResult::done();
    }
    // Big-endian, BigTIFF or damaged: the readable pages, written as the working file's kind of TIFF.
    const PageResult r = ImagingControl::compact(source, workFile());
    // The warning is given only when the readable pages were written. count is the number of pages
    // the reader found before the damage.
    if (r.ok() && !damage.isEmpty())
        userInterface().warn(QStringLiteral("%1 is damaged after page %2 (%3). The pages before it were opened.")
                                 .arg(QDir::toNativeSeparators(source))
                                 .arg(count)
                                 .arg(damage));
    return r;
}

bool PageStore::gxLoadImageFile(const QString& vcFileName, const QString& vcBatchName, int vnStartPage) {
    BusyCursor busy(userInterface());
    // The secured flag is taken from the file being opened, before it is copied into the working
    // file.
    m_secured = SecuredTif::tiffOffset(vcFileName) > 0;
    const QString work = workFile();
    // This is decided before anything changes, so m_originalFileName keeps the first file opened.
    // Reopening the working file, as undoAll does, leaves it alone.
    const bool firstOpen = m_originalFileName.isEmpty();
    // Opening the working file itself (Undo All, or a batch already in place) skips the copy.
    if (!sameFile(vcFileName, work)) {
        const PageResult r = copyIntoWorkFile(vcFileName);
        if (!r.ok()) {
            report(QStringLiteral("Unable to open %1.").arg(QDir::toNativeSeparators(vcFileName)), r.error);
            return false;
        }
    } else if (!TiffInPlaceEditor::canEdit(work) && ImagingControl::pageCount(work) > 0) {
        // A batch copied in as it was stored (big-endian, say): made the working file's kind once.
        const PageResult r = ImagingControl::compact(work, work);
        if (!r.ok()) {
            report(QStringLiteral("Unable to open %1.").arg(QDir::toNativeSeparators(vcFileName)), r.error);
            return false;
        }
    }
    if (firstOpen)
        m_originalFileName = vcFileName;
    m_fileName = work;
    m_batchName = vcBatchName;
    // Unused space a file brought along is not counted: exports compact anyway.
    m_unusedBytes = 0;
    // Old annotations go before the pages are reloaded, so none is attached to a page of the new
    // file.
    tellViews([&](PageStoreView& v) { v.clearAnnotations(); });
    gxLoadImage(work, vnStartPage);
    m_loaded = true;

    // A batch-emptied state is consumed once. It skips the menu state, the QA marks and the reset
    // of m_modified.
    if (m_batchEmptied) {
        m_batchEmptied = false;
        tellViews([&](PageStoreView& v) { v.batchEmptied(); });
        return true;
    }
    // The read-only state is refreshed only in edit mode; otherwise it keeps its value.
    if (g().gbEditMode)
        m_readOnly = g().gbReadOnlyDocument;
    // The pages as gxLoadImage counted them: the file has not changed since.
    const int loaded = m_loadedCount;
    // For example, 0 pages gives NO_IMAGE whatever the mode (see menuStateAfterLoad).
    tellViews([&](PageStoreView& v) { v.setMenuState(menuStateAfterLoad(loaded)); });
    if (loaded > 0) {
        if (m_qa)
            tellViews([&](PageStoreView& v) { v.markViewedPageLookedAt(); });
        if (g().gbStandAlone && g().options.flag(QStringLiteral("ForceQA")))
            tellViews([&](PageStoreView& v) { v.markViewedPageLookedAt(); });
    }
    // Outside edit mode, opening starts with no unsaved document changes; in edit mode, m_modified
    // survives the reload.
    if (!g().gbEditMode)
        m_modified = false;
    return true;
}

// d is the change in page count since m_oldPageCount; for example, 10 pages before and 13 now
// gives d = 3. How marks move depends on batch scanning, separator search and the pending action.
void PageStore::renumberPageMarks(int newCount) {
    const int d = newCount - m_oldPageCount;
    const bool batchScanning = g().options.flag(QStringLiteral("UseBatchScanning"));
    if (batchScanning && m_skipSeparatorSearch) {
        // A scan made while profiling: the separators after the scan's first page move with it.
        if (m_action != QLatin1String("APPEND")) {
            PageCollection separators;
            for (int p : m_separatorPages.items()) {
                // For example, with m_insertStart 5 and d = 3, a separator at 6 becomes 9 and page
                // 6 is added to the selection, while a separator at 3 stays at 3. With d negative,
                // the unshifted page is removed from the selection instead.
                if (p >= m_insertStart) {
                    separators.add(p + d);
                    if (d > 0)
                        m_selectedPages.add(p);
                    else
                        m_selectedPages.remove(p);
                } else {
                    separators.add(p);
                }
            }
            m_separatorPages = separators;
            m_separatorPage = m_separatorPages.first();
        }
    } else if (batchScanning) {
        // In batch scanning without a profiling scan, marks survive a reload only when
        // gbKeepPageMarks is set.
        if (!g().gbKeepPageMarks) {
            m_selectedPages.clear();
            m_separatorPages.clear();
        }
    } else {
        m_selectedPages.clear();
        m_separatorPages.clear();
    }
    // QA marks are dropped outside QA. In QA, INSERT and REPLACE shift them from m_insertStart by
    // d, and the action is cleared so the shift is not applied twice.
    if (!m_qa) {
        m_pageQAd.clear();
    } else {
        if (m_action == QLatin1String("INSERT") || m_action == QLatin1String("REPLACE"))
            m_pageQAd.shiftFrom(m_insertStart, d);
        m_action.clear();
    }
}

void PageStore::gxLoadImage(const QString& vcFileName, int vnStartPage) {
    BusyCursor busy(userInterface());
    // Corrected geometry recorded for the old pages no longer applies.
    m_displayGeometry.reset();
    tellViews([&](PageStoreView& v) { v.clearPages(); });
    // This also cancels any pending lazy load of the previous file.
    setViewed(PageImage());
    const int n = m_views.empty() ? m_noView.countPages(vcFileName) : m_views.front()->countPages(vcFileName);
    m_loadedCount = n;
    renumberPageMarks(n);

    // The start page is clamped. 0 or a negative value gives 1; a start of 7 with 3 pages falls
    // back to 1; an empty file gives 0.
    m_viewedPage = std::max(vnStartPage, 1);
    if (m_viewedPage > n)
        m_viewedPage = n > 0 ? 1 : 0;  // the view falls back to page 1
    // The page is not read here. loadPendingViewedPage reads it from this file on first use,
    // unless something is set on view first.
    if (m_viewedPage > 0) {
        m_pendingViewedPage = m_viewedPage;
        m_pendingViewedFile = vcFileName;
    }
    m_changed = false;
    // The thumbnail strip is reset to the top only for more than five pages opened at the start;
    // otherwise it keeps its position.
    if (n > 5 && vnStartPage <= 1)
        m_topThumbPage = 1;
    tellViews([&](PageStoreView& v) { v.pagesReloaded(m_viewedPage); });
    // The first document is selected for a profiled batch or in stand-alone use.
    if ((!m_batchName.isEmpty() && m_profile) || g().gbStandAlone)
        tellViews([&](PageStoreView& v) { v.selectFirstDocument(); });
}

// This resets the view state and the page marks. The batch name and m_modified are kept; vbClose
// chooses the menu state.
void PageStore::gxClearForm(bool vbClose) {
    tellViews([&](PageStoreView& v) { v.clearPages(); });
    setViewed(PageImage());
    m_viewedPage = 0;
    m_topThumbPage = 0;
    m_viewedSlot = -1;
    m_changed = false;
    m_selectedPages.clear();
    m_separatorPages.clear();
    m_pageQAd.clear();
    m_separatorPage = 0;
    m_displayGeometry.reset();
    m_originalFileName.clear();
    m_loaded = false;
    tellViews([&](PageStoreView& v) {
        v.setMenuState(vbClose ? QStringLiteral("NODOCS_INITIAL") : QStringLiteral("CLEAR"));
    });
}

// This clears the document flags and marks but not the page on view or the loaded state.
void PageStore::forgetDocument() {
    m_qa = m_profile = m_viewing = m_modified = false;
    m_originalFileName.clear();
    m_imageCount = 0;
    m_selectedPages.clear();
    m_separatorPages.clear();
    m_pageQAd.clear();
}

// --- page marks ----------------------------------------------------------------------------

void PageStore::selectAllPages(int pageCount) {
    // Separators are cleared first, so a full selection never coexists with old separators.
    clearSeparators();
    m_selectedPages = PageCollection::range(1, pageCount);
}

// Both mark sets are replaced entirely, not merged with the current ones.
void PageStore::replaceMarks(const QList<int>& selected, const QList<int>& separators, int separatorPage) {
    m_selectedPages.clear();
    for (int p : selected)
        m_selectedPages.add(p);
    m_separatorPages.clear();
    for (int p : separators)
        m_separatorPages.add(p);
    m_separatorPage = separatorPage;
}

void PageStore::clearSeparators() {
    m_separatorPages.clear();
    m_separatorPage = 0;
}

// --- the displayed page ------------------------------------------------------------------

void PageStore::setViewed(PageImage image) {
    m_pendingViewedPage = 0;
    m_viewed = std::move(image);
}

// Although declared const, this fills m_viewed on demand and clears the pending state.
void PageStore::loadPendingViewedPage() const {
    const int page = m_pendingViewedPage;
    if (page <= 0)
        return;
    // The pending state is cleared before loading, so a failed load is logged once and not
    // retried. m_viewed then stays null.
    m_pendingViewedPage = 0;
    // The page on view moved on without a load: nothing of the old page may stand in for it.
    if (page != m_viewedPage)
        return;
    QString error;
    if (!ImagingControl::loadPage(m_pendingViewedFile, page, &m_viewed, &error))
        logLine(LogKind::Warning, QStringLiteral("page %1 could not be shown: %2").arg(page).arg(error));
}

// m_changed asks for the page to be written back to the working file; m_modified marks the
// document as unsaved.
void PageStore::setViewedImage(PageImage image) {
    setViewed(std::move(image));
    m_changed = true;
    m_modified = true;
}

void PageStore::setViewedAnnotations(QByteArray block) {
    // The pending page is read first, so the annotations attach to the real page. With nothing on
    // view, they are dropped.
    loadPendingViewedPage();
    if (m_viewed.isNull())
        return;
    m_viewed.setAnnotations(std::move(block));
    m_changed = true;
    m_modified = true;
}

bool PageStore::showPage(int page) {
    // Unsaved edits are written before another page replaces them.
    if (m_changed && !lxSaveChanges())
        return false;  // the edited page stays on screen: nothing is lost
    PageImage image;
    QString error;
    // If the load fails, the previous image and m_viewedPage stay as they were.
    if (!ImagingControl::loadPage(workFile(), page, &image, &error)) {
        report(QStringLiteral("Unable to show page %1.").arg(page), error);
        return false;
    }
    setViewed(std::move(image));
    m_viewedPage = page;
    return true;
}

// This moves to the page without reading it; the file path is taken now for the later load.
bool PageStore::showPageLater(int page) {
    if (m_changed && !lxSaveChanges())
        return false;  // the edited page stays on screen: nothing is lost
    setViewed(PageImage());
    m_viewedPage = page;
    m_pendingViewedPage = page;
    m_pendingViewedFile = workFile();
    return true;
}

bool PageStore::lxSaveChanges() {
    // With nothing on view there is nothing to write, so the edit flag is cleared.
    if (m_viewed.isNull()) {
        m_changed = false;
        return true;
    }
    // Views put their pending annotation changes into m_viewed before it is copied and written.
    tellViews([&](PageStoreView& v) { v.prepareAnnotationsForWrite(m_viewed); });
    const int p = m_viewedPage;
    const int n = pageCount();
    if (n == 0)
        return true;
    // The viewed page must still exist in the working file, for example after pages were deleted.
    if (p < 1 || p > n) {
        report(QStringLiteral("Unable to save the changes to the page."),
               QStringLiteral("The working file has no page %1.").arg(p));
        return false;
    }
    // A page shown at corrected geometry goes back at its original pixel size; the
    // page on screen stays as it is.
    PageImage page = m_viewed;
    // A page is resized only when corrected geometry was recorded for it and its size differs from
    // the original.
    if (m_displayGeometry.has(p) &&
        (page.width() != m_displayGeometry.originalWidth(p) || page.height() != m_displayGeometry.originalHeight(p))) {
        QString error;
        const QSize shown(page.width(), page.height());
        if (!page.resize(m_displayGeometry.originalWidth(p), m_displayGeometry.originalHeight(p), &error)) {
            report(QStringLiteral("Unable to save the changes to the page."), error);
            return false;
        }
        // Its marks scale with it.
        changePageMarks(page, [&](PageAnnotations& marks) {
            AnnotationGeometry::resize(marks, shown, QSize(page.width(), page.height()));
        });
    }
    // The compression is chosen from the page itself. The unused space the replacement leaves is
    // counted and may trigger compaction.
    const PageResult r =
        afterInPlaceEdit(ImagingControl::replacePage(workFile(), p, page, PageCodec::compressionFor(page)));
    if (!r.ok()) {
        report(QStringLiteral("Unable to save the changes to the page. The working file keeps the page as it was."),
               r.error);
        return false;
    }
    m_changed = false;
    // The warning is given once; after it, the page on view records 8 bits, so a later write does
    // not report the loss again.
    if (page.lostDepth()) {
        userInterface().warn(ImagingControl::reducedDepthNote({p}));
        // Written with 8 bits now: the page on view says so too, and is not reported again.
        m_viewed.setStoredBitsPerSample(8);
    }
    // Views learn the page number that was written, after the edit flag has been cleared.
    tellViews([&](PageStoreView& v) { v.viewedPageWritten(p); });
    return true;
}

// --- reading ---------------------------------------------------------------------------

bool PageStore::loadPage(int page, PageImage* out, QString* error) const {
    // This reads from the working file, so unsaved edits to the page on view are not included.
    return ImagingControl::loadPage(workFile(), page, out, error);
}

QImage PageStore::pageImage(int page, QString* error) const {
    // Like loadPage, this reads from the working file, not the page on view.
    return ImagingControl::loadPageQImage(workFile(), page, error);
}

// --- changes of the whole file ---------------------------------------------------------

bool PageStore::takeUndoSnapshot() {
    QString error;
    // Without a working file, any old snapshot is removed, so Undo All cannot restore pages from
    // another document.
    if (!QFileInfo::exists(workFile())) {
        QFile::remove(undoFile());
        return true;
    }
    if (!SafeFile::copyFile(workFile(), 0, undoFile(), {}, &error)) {
        report(QStringLiteral("Unable to keep a copy for Undo All; nothing was changed."), error);
        return false;
    }
    // This records whether unsaved edits already existed, so undoAll can keep the document marked
    // modified.
    m_modifiedAtSnapshot = m_modified || m_changed;
    return true;
}

bool PageStore::undoAll() {
    if (!QFileInfo::exists(undoFile())) {
        report(QStringLiteral("There is nothing to undo."), {});
        return false;
    }
    tellViews([&](PageStoreView& v) { v.annotationToolsOff(); });
    // Page marks are not kept across the reload below.
    g().gbKeepPageMarks = false;
    QString error;
    // The snapshot is copied, not moved, so it remains on disk after the undo.
    if (!SafeFile::copyFile(undoFile(), 0, workFile(), {}, &error)) {
        report(QStringLiteral("Unable to undo. The working file is as it was."), error);
        return false;
    }
    // The page on view is discarded, not written back over the restored file.
    m_changed = false;
    const bool ok = gxLoadImageFile(workFile(), m_batchName, 1);
    // Reopening clears mbModified, but the pages are as they were at the snapshot: edits made
    // before it are still unsaved.
    if (m_modifiedAtSnapshot)
        m_modified = true;
    // Undo All stays off until another whole-file operation takes a snapshot and enables it again.
    m_undoAllEnabled = false;
    return ok;
}

bool PageStore::linkUndoSnapshot() {
    // A rewrite puts a new file in the working file's place: the file as it is now can stay
    // on as the snapshot under a second name, without copying a byte.
    const QByteArray work = QFile::encodeName(workFile());
    const QByteArray undo = QFile::encodeName(undoFile());
    if (!QFileInfo::exists(workFile()))
        return false;
    // POSIX link fails when the target exists, so the old snapshot is removed first. If the link
    // still fails, for example across file systems, callers fall back to a copy.
    QFile::remove(undoFile());
    if (::link(work.constData(), undo.constData()) != 0)
        return false;
    m_modifiedAtSnapshot = m_modified || m_changed;
    return true;
}

void PageStore::unlinkUndoSnapshot() {
    // The rewrite did not happen: the working file is still the snapshot's file, and an
    // edit in place would reach the snapshot too. The snapshot gets a copy of its own, or
    // goes when none can be made (better no Undo All than one that restores the wrong pages).
    if (!takeUndoSnapshot()) {
        QFile::remove(undoFile());
        m_undoAllEnabled = false;
    }
}

// This returns PageResult codes as an int: Failed, Cancelled or Done.
int PageStore::runOnAllPages(const QString& caption, const PageOperation& operation) {
    if (m_changed && !lxSaveChanges())
        return PageResult::Failed;
    m_changed = false;
    // A hard link is tried first; a full copy is made only when linking fails, and a failed copy
    // stops the operation.
    const bool linked = linkUndoSnapshot();
    if (!linked && !takeUndoSnapshot())
        return PageResult::Failed;
    const int viewed = m_viewedPage;
    const int n = pageCount();
    // For an empty file, the snapshot has been taken but nothing runs.
    if (n == 0)
        return PageResult::Done;
    PageResult result;
    const QString work = workFile();
    // The task has n steps; returning false ends it as failed.
    userInterface().runLongTask(caption, n, [&](TaskProgress& progress) {
        result = ImagingControl::transformPages(work, operation, &progress);
        return result.ok();
    });
    // Whenever the file was not replaced, including on cancel, the linked snapshot is turned into
    // a separate copy.
    if (!result.ok() && linked)
        unlinkUndoSnapshot();
    if (result.cancelled())
        return PageResult::Cancelled;
    if (!result.ok()) {
        report(QStringLiteral("The operation on all pages failed. The pages are as they were."), result.error);
        return PageResult::Failed;
    }
    // A full rewrite leaves no unused space.
    m_unusedBytes = 0;
    QStringList notes;
    for (const QString& note : {ImagingControl::keptAsStoredNote(result.unreadablePages),
                                ImagingControl::reducedDepthNote(result.reducedPages)})
        if (!note.isEmpty())
            notes << note;
    gxLoadImage(work, 1);
    // The earlier page is shown again if it is still in range. For example, page 4 of 10 returns
    // to 4, while page 12 stays at 1 from the reload. n was counted before the operation.
    if (viewed > 1 && viewed <= n) {
        QString error;
        PageImage image;
        if (ImagingControl::loadPage(work, viewed, &image, &error)) {
            setViewed(std::move(image));
            m_viewedPage = viewed;
        }
    }
    m_modified = true;
    m_undoAllEnabled = true;
    tellViews([&](PageStoreView& v) { v.allPagesOperationFinished(m_viewedPage); });
    if (!notes.isEmpty())
        userInterface().warn(notes.join(QLatin1Char('\n')));
    return PageResult::Done;
}

// The snapshot is optional here. The result is returned whole, with its error and unreadable
// pages.
PageResult PageStore::applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) {
    if (m_changed && !lxSaveChanges())
        return PageResult::failed(QStringLiteral("The displayed page could not be written back."));
    m_changed = false;
    const bool linked = snapshot && linkUndoSnapshot();
    if (snapshot && !linked && !takeUndoSnapshot())
        return PageResult::failed(QStringLiteral("No copy for Undo All could be kept."));
    const QString work = workFile();
    // An empty plan deletes the working file instead of writing a file with no pages.
    if (plan.isEmpty()) {
        // Nothing left: the working file goes (the snapshot keeps the pages).
        if (QFileInfo::exists(work) && !QFile::remove(work)) {
            if (linked)
                unlinkUndoSnapshot();
            const PageResult r = PageResult::failed(QStringLiteral("Could not remove %1").arg(work));
            report(QStringLiteral("Unable to change the pages."), r.error);
            return r;
        }
        m_unusedBytes = 0;
        m_modified = true;
        // Undo All stays enabled if it already was; otherwise it is enabled only when a snapshot
        // was taken now.
        m_undoAllEnabled = m_undoAllEnabled || snapshot;
        return PageResult::done();
    }
    PageResult result;
    // Without a caption, the rewrite runs without progress or a way to cancel.
    if (caption.isEmpty()) {
        result = ImagingControl::rewrite(work, plan);
    } else {
        userInterface().runLongTask(caption, plan.count(), [&](TaskProgress& progress) {
            result = ImagingControl::rewrite(work, plan, &progress);
            return result.ok();
        });
    }
    if (!result.ok() && linked)
        unlinkUndoSnapshot();
    if (result.cancelled())
        return result;
    if (!result.ok()) {
        report(QStringLiteral("Unable to change the pages. The pages are as they were."), result.error);
        return result;
    }
    m_unusedBytes = 0;
    m_modified = true;
    m_undoAllEnabled = m_undoAllEnabled || snapshot;
    if (!result.unreadablePages.empty())
        userInterface().warn(ImagingControl::keptAsStoredNote(result.unreadablePages));
    return result;
}

// --- one page at a time ------------------------------------------------------------------

PageResult PageStore::afterInPlaceEdit(PageResult result) {
    if (result.ok()) {
        m_unusedBytes += result.unusedBytesAdded;
        compactIfWasteful();
    }
    return result;
}

void PageStore::compactIfWasteful() {
    if (m_unusedBytes < kCompactAtLeast)
        return;
    // For example, 3 MB unused in a 10 MB file: 12 MB ≥ 10 MB, so the file is compacted.
    const uint64_t size = uint64_t(QFileInfo(workFile()).size());
    if (m_unusedBytes * kCompactShare < size)
        return;
    // The file is fine as it is; a failed compaction is tried again after the next edit.
    const PageResult r = ImagingControl::compact(workFile(), workFile());
    if (r.ok())
        m_unusedBytes = 0;
    else
        logLine(LogKind::Warning, QStringLiteral("working file not compacted: ") + r.error);
}

PageResult PageStore::appendPage(const PageImage& image, bool uncompressedColour) {
    // The compression is chosen per image, and the uncompressed-colour flag passes through; the
    // same holds for insertPage and replacePage.
    return afterInPlaceEdit(
        ImagingControl::appendPage(workFile(), image, PageCodec::compressionFor(image, uncompressedColour)));
}

PageResult PageStore::insertPage(int before, const PageImage& image, bool uncompressedColour) {
    return afterInPlaceEdit(
        ImagingControl::insertImage(workFile(), before, image, PageCodec::compressionFor(image, uncompressedColour)));
}

PageResult PageStore::replacePage(int page, const PageImage& image, bool uncompressedColour) {
    return afterInPlaceEdit(
        ImagingControl::replacePage(workFile(), page, image, PageCodec::compressionFor(image, uncompressedColour)));
}

PageResult PageStore::deletePage(int page) {
    // Deleting a page leaves its data as unused bytes, which can trigger compaction.
    return afterInPlaceEdit(ImagingControl::deletePage(workFile(), page));
}

PageResult PageStore::compactWorkFile() {
    // Unlike compactIfWasteful, this compacts regardless of the unused-space count.
    const PageResult r = ImagingControl::compact(workFile(), workFile());
    if (r.ok())
        m_unusedBytes = 0;
    return r;
}

// --- out of the store ----------------------------------------------------------------

PageResult PageStore::exportTo(const QString& destination, bool secured) const {
    // Exports are always compacted. A secured export gets the secured prefix before the TIFF.
    return ImagingControl::compact(workFile(), destination, secured ? SecuredTif::prefix() : QByteArray());
}

PageResult PageStore::writeSecuredTif(const QString& source, const QString& destination) {
    // This uses none of the store's state; it converts source to destination directly.
    return ImagingControl::writeSecured(source, destination);
}

// --- texts ---------------------------------------------------------------------------

QString PageStore::countPanelText() const {
    // The page count is read from the file each time the text is built.
    return QStringLiteral("Pages: ") + QString::number(pageCount());
}

QString PageStore::namePanelText() const {
    if (!m_docName.isEmpty()) {
        // Both separators are searched, so a Windows path splits too. For example, C:\scans\a.tif
        // gives a.tif; with no separator, cut + 1 is 0 and the whole name is used.
        const int cut = std::max(m_docName.lastIndexOf(QLatin1Char('\\')), m_docName.lastIndexOf(QLatin1Char('/')));
        return QStringLiteral("File: ") + m_docName.mid(cut + 1);
    }
    // The batch name comes next, before the original file name.
    if (!m_batchName.isEmpty())
        return QStringLiteral("Batch: ") + m_batchName;
    return QStringLiteral("File: ") + QFileInfo(toPlatformPath(m_originalFileName)).fileName();
}

QString PageStore::menuStateAfterLoad(int pages) const {
    // Zero pages wins over edit mode, and edit mode wins over a batch.
    if (pages == 0)
        return QStringLiteral("NO_IMAGE");
    if (g().gbEditMode)
        return QStringLiteral("EDIT_INITIAL");
    if (!m_batchName.isEmpty())
        return QStringLiteral("BATCH_INITIAL");
    return g().gbStandAlone ? QStringLiteral("NODOCS_OPEN") : QStringLiteral("STANDALONE_OPEN");
}

}  // namespace pagora
