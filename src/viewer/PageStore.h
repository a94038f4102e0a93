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

    // --- members other windows read or set ---
    QString mcFileName;          // path of the working file
    QString mcOriginalFileName;  // the file as opened; kept from the first open until cleared
    QString mcBatchName;
    QString mcDocName;
    QString mcCurrentPath;  // folder of the last opened or imported file
    QString mcLastSaveFolder;
    int mnViewedPage = 0;
    int mnTopThumbPage = 0;
    int mnViewedSlot = -1;
    bool mbChanged = false;   // the displayed page was edited and not yet written back
    bool mbModified = false;  // something changed since the file was opened
    bool mbQA = false;
    bool mbProfile = false;
    bool mbViewing = false;
    bool mbReadOnly = false;
    bool mbBatchEmptied = false;
    bool mbSkipSeparatorSearch = false;
    bool mbLoaded = false;
    bool mbSecured = false;  // the last opened file was a secured TIF
    bool mbUndoAllEnabled = false;
    bool mbProcessingDisabled = false;
    int mnImageCount = 0;  // pages landed in the current scan pass
    // The last scan: its action ("APPEND", "INSERT", "REPLACE"), the page count before
    // it and the first page it touched.
    QString mcAction;
    int mnOldPageCount = 0;
    int mnInsertStart = 0;

    PageCollection moSelectedPages;
    PageCollection moSeparatorPages;
    PageCollection moPageQAd;
    int mnSeparatorPage = 0;  // first separator page; below 1: none
    DisplayGeometry displayGeometry;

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
