// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

namespace pagora {

// How a scan run or a delete ended, for the window that shows the batch.
struct ScanOutcome {
    enum Kind {
        Finished,     // pages landed (or were deleted) as asked
        Interrupted,  // the device stopped (jam, cover open, error): the pages that landed are kept
        Restored,     // the batch was put back as it was before the run (manual duplex)
        Cancelled,    // nothing was changed
        Failed,       // nothing was scanned: the device or the file could not be used
    } kind = Cancelled;
    QString action;             // "APPEND", "INSERT", "REPLACE", "DELETE"
    int startPage = 0;          // first page scanned or deleted
    int pagesLanded = 0;        // pages the scan added (before blank removal), or pages deleted
    int blankPagesDeleted = 0;  // of the pages the scan added
    int pageCount = 0;          // pages in the working file afterwards (0: the file is gone)
    int reloadPage = 1;         // the page the viewer shows afterwards
    bool batchChanged = false;
    QString message;  // what the user was told, if anything
};

// What the scanning windows and the scan run need of the window that shows
// the batch: the viewer (frmMain, see ViewerScanHost) or the batch window.
// Every member has a harmless default so that a headless caller
// (pagora-batch, tests) needs none.
//
// The batch window's first scan of a new batch is gxShowActions(host, "APPEND",
// -1, pages still expected) with a host of its own: the working file is kept
// (batch mode, APPEND), and in scanFinished it shows "Pages: " + the page
// count in its "Count" panel and enables Save when its fields are valid.
class ScanHost {
  public:
    virtual ~ScanHost();

    // The viewer shows an image (a batch or a document).
    virtual bool showsImage() const { return false; }
    virtual QString batchName() const { return {}; }
    virtual int viewedPage() const { return 0; }
    virtual bool qaMode() const { return false; }
    virtual bool profileMode() const { return false; }
    // The separator marks (moSeparatorPages), empty when there are none.
    virtual QList<int> separatorPages() const { return {}; }
    // "Minimise Viewer During Scan".
    virtual void setViewerMinimised(bool) {}

    // Pending changes of the shown page are written to the working file.
    virtual void saveViewerChanges() {}
    // The viewer's action (mcAction) while the run goes on.
    virtual void setAction(const QString&) {}
    // The page count and first new page before a QA or profile scan
    // (mnOldPageCount, mnInsertStart), for the separator marks.
    virtual void noteScanStart(int oldPageCount, int insertStart) {}
    // Called on the window's thread while the scan goes on: a page was scanned
    // and cleaned (the n-th of this pass) ...
    virtual void pageScanned(int n) {}
    // ... and, when pages are appended, it reached the working file, which now
    // has this many pages.
    virtual void pagesLanded(int pageCount) {}
    // A page of the batch was replaced or deleted (QA marks follow).
    virtual void pageRemoved(int page) {}
    // The run is over: reload the working file, set the menus.
    virtual void scanFinished(const ScanOutcome&) {}
};

}  // namespace pagora
