// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "imaging/ImagingControl.h"
#include "imaging/PageImage.h"
#include "imaging/PagePlan.h"
#include "imaging/PageResult.h"
#include "viewer/DisplayGeometry.h"
#include "viewer/PageCollection.h"

namespace pagora {

class UserInterface;

// What the page store asks of the window that shows it. Every hook does nothing
// by default, so the store works without a window (tests, headless tools).
class PageStoreView {
  public:
    virtual ~PageStoreView();
    // Reloading: the page view and thumbnails are emptied, then loaded again with
    // startPage at the top (thumbnail strip, page view, zoom, "Count" and "Name" panels).
    virtual void clearPages() {}
    // The pages of the file being loaded, counted once for the store and the view: a count
    // walks every page directory of the file.
    virtual int countPages(const QString& file);
    virtual void pagesReloaded(int startPage) {}
    // Reloading a profiled batch or in stand-alone mode: the separator search and the
    // first-document selection, with the thumbnail frame colours.
    virtual void selectFirstDocument() {}
    virtual void setMenuState(const QString& state) {}
    // Opening: the viewed page is marked as looked at by selecting its thumbnail again.
    virtual void markViewedPageLookedAt() {}
    // Opening found nothing left of a profiled batch: delete its record, refresh the list, close.
    virtual void batchEmptied() {}
    // Annotations: cleared when a file opens; every layer prepared before a page is
    // written back; tools off before Undo All.
    virtual void clearAnnotations() {}
    virtual void prepareAnnotationsForWrite(PageImage& page) {}
    virtual void annotationToolsOff() {}
    // The displayed page was written back: its thumbnail slot reloads.
    virtual void viewedPageWritten(int page) {}
    // An operation on all pages ended: show the remembered page, restore Scale To
    // Grey, enable Save (and Save As), disable Undo, enable Undo All.
    virtual void allPagesOperationFinished(int viewedPage) {}
};

// The page store: the open batch or document as one multi-page TIFF in the cache
// folder, the working file, with the page marks and viewer state beside it. Every
// part of the program that touches pages goes through it (or through
// ImagingControl on the working file, then reloads).
//
// The working file is always a classic little-endian TIFF. The displayed page is
// written back in place (new page appended and linked in; the old page's bytes
// stay until the file is compacted, which happens once replaced pages take a
// quarter of it); operations on all pages and batches of page edits rewrite the
// file into a temporary file beside it that is renamed into place. A failed step
// leaves the working file as it was and is reported to the user.
//
// Not thread-safe: call it from the window's thread; its long operations run their
// page work on other threads behind the progress window. Other threads may read the
// working file meanwhile (thumbnails): in-place edits never move or overwrite page
// data, and rewrites replace the file by renaming.
class PageStore {
  public:
    explicit PageStore(UserInterface* ui = nullptr);
    ~PageStore();
    // The windows that show the store and follow its changes. The first one added also
    // counts the pages of a file being loaded (for itself and the store); the others are told.
    void addView(PageStoreView* view);
    void removeView(PageStoreView* view);

    // The working file (cache folder + "Pagoratmp.tif") and its undo-all snapshot (+ "~").
    QString workFile() const;
    QString undoFile() const { return workFile() + QLatin1Char('~'); }
    int pageCount() const;

    // --- what the store holds, by the names the rest of the program knows them by ---
    const QString& mcFileName() const { return m_fileName; }                  // path of the working file
    const QString& mcOriginalFileName() const { return m_originalFileName; }  // the file as opened
    const QString& mcBatchName() const { return m_batchName; }
    const QString& mcDocName() const { return m_docName; }
    const QString& mcCurrentPath() const { return m_currentPath; }  // folder of the last opened or imported file
    const QString& mcLastSaveFolder() const { return m_lastSaveFolder; }
    int mnViewedPage() const { return m_viewedPage; }  // 0 when no page is shown
    int mnTopThumbPage() const { return m_topThumbPage; }
    int mnViewedSlot() const { return m_viewedSlot; }  // -1 when the page on view has no slot
    bool mbChanged() const { return m_changed; }       // the displayed page was edited and not yet written back
    bool mbModified() const { return m_modified; }     // something changed since the file was opened
    bool mbQA() const { return m_qa; }
    bool mbProfile() const { return m_profile; }
    bool mbViewing() const { return m_viewing; }
    bool mbReadOnly() const { return m_readOnly; }
    bool mbBatchEmptied() const { return m_batchEmptied; }
    bool mbSkipSeparatorSearch() const { return m_skipSeparatorSearch; }
    bool mbLoaded() const { return m_loaded; }
    bool mbSecured() const { return m_secured; }  // the last opened file was a secured TIF
    bool mbUndoAllEnabled() const { return m_undoAllEnabled; }
    int mnImageCount() const { return m_imageCount; }  // pages landed in the current scan pass
    // The last scan: its action ("APPEND", "INSERT", "REPLACE"), the page count before
    // it and the first page it touched.
    const QString& mcAction() const { return m_action; }
    int mnOldPageCount() const { return m_oldPageCount; }
    int mnInsertStart() const { return m_insertStart; }
    const PageCollection& moSelectedPages() const { return m_selectedPages; }
    const PageCollection& moSeparatorPages() const { return m_separatorPages; }  // in the order found
    const PageCollection& moPageQAd() const { return m_pageQAd; }
    int mnSeparatorPage() const { return m_separatorPage; }  // first separator page; below 1: none
    const DisplayGeometry& displayGeometry() const { return m_displayGeometry; }

    // --- files and folders ---
    // The file the pages belong to: the one chosen by Save As, or the name kept across a clear
    // of the viewer that did not end the document (a reload after page edits, every page deleted as blank).
    void rememberOriginalFile(const QString& path) { m_originalFileName = path; }
    // Edit mode: the document the pages are (the "Name" panel shows it).
    void nameDocument(const QString& path) { m_docName = path; }
    void rememberCurrentPath(const QString& folder) { m_currentPath = folder; }
    void rememberSaveFolder(const QString& folder) { m_lastSaveFolder = folder; }

    // --- the page on view and the strip ---
    // The view moved to a page; the store reads it when it is first used (showPageLater).
    void setViewedPage(int page) { m_viewedPage = page; }
    void setViewedSlot(int slot) { m_viewedSlot = slot; }
    void scrollThumbnailsTo(int topPage) { m_topThumbPage = topPage; }
    void resizeDisplayGeometry(int pageCount) { m_displayGeometry.resize(pageCount); }
    // A page's size and resolution as the strip found them (see DisplayGeometry::record).
    bool recordPageGeometry(int page, int width, int height, double xResolution, double yResolution) {
        return m_displayGeometry.record(page, width, height, xResolution, yResolution);
    }

    // --- edits and saving ---
    // The displayed page was edited (a one-page operation, Undo).
    void markPageChanged() { m_changed = true; }
    // The displayed page needs no write-back (written elsewhere, or its edit undone).
    void clearPageChanged() { m_changed = false; }
    void markModified() { m_modified = true; }
    // The pages were saved: nothing left to ask about when the file closes.
    void markSaved() { m_modified = false; }
    void allowUndoAll(bool on) { m_undoAllEnabled = on; }

    // --- how the batch list opened the viewer, and leaving it ---
    void setQaMode(bool on) { m_qa = on; }
    void setProfileMode(bool on) { m_profile = on; }
    void setViewingOnly(bool on) { m_viewing = on; }
    // Mark as QA'd: the batch is neither in QA nor profiled any more.
    void endQA() { m_qa = m_profile = false; }
    // Closing the viewer: QA, profile and viewing modes, the modified flag, the original
    // file name and the scan count cleared; the page collections dropped.
    void forgetDocument();
    // The viewer window was loaded (true) or unloaded.
    void setWindowLoaded(bool loaded) { m_loaded = loaded; }

    // --- the separator search and the reload ---
    void setBatchEmptied(bool on) { m_batchEmptied = on; }
    // A reload after a scan shifts the separator marks itself instead of searching again.
    void setSkipSeparatorSearch(bool on) { m_skipSeparatorSearch = on; }

    // --- a scan in progress ---
    void recordScanAction(const QString& action) { m_action = action; }
    void endScanAction() { m_action.clear(); }
    void recordScanStart(int oldPageCount, int insertStart) {
        m_oldPageCount = oldPageCount;
        m_insertStart = insertStart;
    }

    // --- page marks ---
    void selectPage(int page) { m_selectedPages.add(page); }
    void deselectPage(int page) { m_selectedPages.remove(page); }
    void clearSelection() { m_selectedPages.clear(); }
    // Select All: every page selected, no separators.
    void selectAllPages(int pageCount);
    // Every mark at once (the separator search, profiling): mnSeparatorPage as given, which may
    // differ from the first separator listed (0: none, the list kept).
    void replaceMarks(const QList<int>& selected, const QList<int>& separators, int separatorPage);
    void clearSeparators();
    void markPageQAd(int page) { m_pageQAd.add(page); }
    void unmarkPageQAd(int page) { m_pageQAd.remove(page); }
    void clearPagesQAd() { m_pageQAd.clear(); }

    // --- opening and reloading ---
    // Opens a file into the store: a secured file is recognised and its TIFF taken
    // out; the file is copied into the working file (unless it is the working file);
    // then reloads. False (and a message) when the file cannot be opened; the
    // working file is then as it was.
    bool gxLoadImageFile(const QString& vcFileName, const QString& vcBatchName = {}, int vnStartPage = 1);
    // Reloads after the working file changed: page marks renumbered after a scan,
    // the start page loaded as the displayed page.
    void gxLoadImage(const QString& vcFileName, int vnStartPage);
    // Empties the view and the page marks; menu state "NODOCS_INITIAL" (close) or "CLEAR".
    void gxClearForm(bool vbClose);

    // --- the displayed page ---
    // The page on view is read from the file the first time it is needed (an edit, a
    // write-back, the viewer's copy), not while a batch opens: the window shows it
    // from its own decode meanwhile.
    const PageImage& viewedImage() const {
        loadPendingViewedPage();
        return m_viewed;
    }
    // False while the page on view is still to be read (viewedImage() reads it).
    bool viewedImageLoaded() const { return m_pendingViewedPage == 0; }
    // A one-page operation changed the displayed page: set it and mark it changed.
    void setViewedImage(PageImage image);
    // The annotation tools changed the marks of the displayed page: its block, marked changed.
    void setViewedAnnotations(QByteArray block);
    // Shows another page, writing the displayed one back first when it changed.
    bool showPage(int page);
    // The same, but the page is read only when it is first used (an edit, a write-back, a
    // copy): paging through a batch reads each page once, for the screen.
    bool showPageLater(int page);
    // Writes the displayed page back into the working file, in the place of page
    // mnViewedPage, at its original pixel size; clears mbChanged when it worked.
    bool lxSaveChanges();

    // --- reading pages ---
    bool loadPage(int page, PageImage* out, QString* error = nullptr) const;
    QImage pageImage(int page, QString* error = nullptr) const;

    // --- changes of the whole file ---
    // Copies the working file to the undo-all snapshot.
    bool takeUndoSnapshot();
    // Puts the snapshot back over the working file and reopens it.
    bool undoAll();
    // The operation-on-all-pages pattern: write back, snapshot, every page through the
    // operation behind a progress window with the caption, the new file renamed into
    // place, reload, back to the page shown. Returns 0 failed, 1 done, 2 cancelled.
    int runOnAllPages(const QString& caption, const PageOperation& operation);
    // A batch of page edits in one rewrite (delete selected pages, import, move, insert
    // separators, blank-page removal): write back, snapshot (when asked), rewrite with a
    // progress window when a caption is given. An empty plan removes the working file
    // (the snapshot keeps the pages). The caller reloads.
    PageResult applyPlan(const PagePlan& plan, const QString& caption = {}, bool snapshot = true);

    // --- one page at a time, in place (pages landing from the scanner) ---
    PageResult appendPage(const PageImage& image, bool uncompressedColour = false);
    PageResult insertPage(int before, const PageImage& image, bool uncompressedColour = false);
    PageResult replacePage(int page, const PageImage& image, bool uncompressedColour = false);
    PageResult deletePage(int page);
    // Rewrites the working file without the bytes of replaced or deleted pages.
    PageResult compactWorkFile();
    uint64_t unusedBytes() const { return m_unusedBytes; }

    // --- out of the store ---
    // Writes the working file's pages to a file (save, batch file, document), as a
    // secured TIF when asked; never carries the bytes of replaced pages along.
    PageResult exportTo(const QString& destination, bool secured = false) const;
    // The secured TIF writer: a plain TIFF file as a secured one.
    static PageResult writeSecuredTif(const QString& source, const QString& destination);

    // --- status texts and menu state after opening ---
    QString countPanelText() const;
    QString namePanelText() const;
    QString menuStateAfterLoad(int pages) const;

  private:
    UserInterface& userInterface() const;
    // The snapshot before a rewrite as a second name of the working file; false: take a copy.
    bool linkUndoSnapshot();
    void unlinkUndoSnapshot();
    void report(const QString& what, const QString& why) const;
    PageResult copyIntoWorkFile(const QString& source);
    PageResult afterInPlaceEdit(PageResult result);
    void compactIfWasteful();
    void renumberPageMarks(int newCount);

    // Everything the accessors above read; changed only through the methods that say how.
    QString m_fileName;
    QString m_originalFileName;  // kept from the first open until cleared
    QString m_batchName;
    QString m_docName;
    QString m_currentPath;
    QString m_lastSaveFolder;
    int m_viewedPage = 0;
    int m_topThumbPage = 0;
    int m_viewedSlot = -1;
    bool m_changed = false;
    bool m_modified = false;
    bool m_qa = false;
    bool m_profile = false;
    bool m_viewing = false;
    bool m_readOnly = false;
    bool m_batchEmptied = false;
    bool m_skipSeparatorSearch = false;
    bool m_loaded = false;
    bool m_secured = false;
    bool m_undoAllEnabled = false;
    int m_imageCount = 0;
    QString m_action;
    int m_oldPageCount = 0;
    int m_insertStart = 0;
    PageCollection m_selectedPages;
    PageCollection m_separatorPages;
    PageCollection m_pageQAd;
    int m_separatorPage = 0;
    DisplayGeometry m_displayGeometry;

    UserInterface* m_ui;
    template <typename Hook>
    void tellViews(Hook hook);
    PageStoreView m_noView;
    std::vector<PageStoreView*> m_views;
    void loadPendingViewedPage() const;
    void setViewed(PageImage image);

    mutable PageImage m_viewed;
    // The page still to be read into m_viewed, and from which file (0: none).
    mutable int m_pendingViewedPage = 0;
    QString m_pendingViewedFile;
    uint64_t m_unusedBytes = 0;
    int m_loadedCount = 0;  // pages found by the last gxLoadImage
    // Whether the pages had been edited when the undo-all snapshot was taken: Undo All goes back
    // to that state, edits and all, so the save question must still be asked after it.
    bool m_modifiedAtSnapshot = false;
};

}  // namespace pagora
