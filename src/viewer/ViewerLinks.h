// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "imaging/PageResult.h"

namespace pagora {

// The DMS document open in edit mode (the DMS connector fills it).
class DmsDocumentLink {
  public:
    virtual ~DmsDocumentLink();
    // Saves the file into the open document, or as a new version when asNewVersion is set
    // or the site saves every edit as a new version. 0 failed, 1 saved, 2 cancelled.
    virtual int saveDocument(const QString& file, bool asNewVersion) = 0;
    // Closes the document in the DMS without saving.
    virtual void closeWithoutSaving() = 0;
    // Closes the relay connection when the viewer closes in edit mode.
    virtual void closeConnection() = 0;
};

// The batch record of the batch open in the viewer (the batch records fill it).
class BatchRecordLink {
  public:
    virtual ~BatchRecordLink();
    // Batch_ID, Pages, ScanDate ("yyyy/mm/dd"), ScanTime ("h:mm:ss"), InUseBy (the
    // current user), then Update. False when the record could not be written.
    virtual bool updateAfterSave(const QString& batchId,
                                 const QString& pages,
                                 const QString& scanDate,
                                 const QString& scanTime) = 0;
    // ReleaseBatch: gives the batch lock back.
    virtual bool releaseBatch(const QString& batchName) = 0;
    // Mark as QA'd: Pages and QA_COMPLETE "Y" written, the lock released, the audit record
    // written. False when the record could not be written or the lock not released.
    virtual bool markQAd(const QString& batchName, int pageCount) {
        (void)batchName;
        (void)pageCount;
        return false;
    }
    // The batch record goes (with its audit record); false when it could not be deleted.
    virtual bool deleteRecord(const QString& batchName, const QString& remark) {
        (void)batchName;
        (void)remark;
        return false;
    }
};

// The batch window (frmBatch).
class BatchWindowLink {
  public:
    virtual ~BatchWindowLink();
    virtual bool isOpen() const = 0;
    virtual bool isVisible() const = 0;
    virtual QString batchName() const = 0;
    // The batch window's own Save; 0 failed, 1 saved, 2 cancelled.
    virtual int save() = 0;
    virtual bool viewAfterAcquire() const = 0;
    virtual void setViewAfterAcquireAvailable(bool on) = 0;
    virtual QString sourcePanel() const = 0;
    virtual void setCountPanel(const QString& text) = 0;
    // Enables the batch window's "&Save" and "&View".
    virtual void enableSaveAndView() = 0;
    virtual void show() = 0;
    // Minimised or restored with the viewer.
    virtual void setMinimised(bool minimised) { (void)minimised; }
};

// The batch list (frmProcessing).
class BatchListLink {
  public:
    virtual ~BatchListLink();
    virtual void updateCurrentRow() = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void show() = 0;
    // RefreshBatchList: the search again, the same batch selected afterwards when still listed.
    virtual void refresh() {}
    // Minimised or restored with the viewer.
    virtual void setMinimised(bool minimised) { (void)minimised; }
};

// The scanner connection and the operator action window.
class ScanLink {
  public:
    virtual ~ScanLink();
    // gxShowActions: "APPEND", "INSERT", "REPLACE" or "DELETE" from a starting page.
    virtual void showActions(const QString& action, int startingPage, int pagesToScan) = 0;
    virtual bool scanRunning() const = 0;
    // The current job type deletes blank pages after every scan (Delete Blank Pages then asks nothing).
    virtual bool jobTypeDeletesBlankPages() const { return false; }
    virtual void closeConnection() = 0;
};

// Makes the PDF copy of a saved TIFF file.
class PdfCopyMaker {
  public:
    virtual ~PdfCopyMaker();
    // Writes pdf from the pages of tiff; the pdf is replaced only when it is complete.
    virtual PageResult makePdf(const QString& tiff, const QString& pdf) = 0;
};

// The parts of the program the viewer's page and save commands hand over to.
// Each later subsystem installs its link; a missing link means that subsystem is
// not there, and the command says so.
struct ViewerLinks {
    DmsDocumentLink* dms = nullptr;
    BatchRecordLink* batchRecord = nullptr;
    BatchWindowLink* batchWindow = nullptr;
    BatchListLink* batchList = nullptr;
    ScanLink* scan = nullptr;
    PdfCopyMaker* pdf = nullptr;  // null: the program's PDF writer

    bool batchWindowOpen() const { return batchWindow && batchWindow->isOpen(); }
};

ViewerLinks& viewerLinks();

// The PDF copy made by the program's PDF writer: each Group 4 page passed through.
class PdfWriterCopy final : public PdfCopyMaker {
  public:
    PageResult makePdf(const QString& tiff, const QString& pdf) override;
    static PdfCopyMaker& instance();
};

}  // namespace pagora
