// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

namespace pagora {

// The files of one profiled document, as a connector receives them.
struct HandOverFiles {
    QString documentFile;  // the document's pages assembled in the cache (~Pagoraprofile.tif)
    QString storedFile;    // the stored file (mcSaveAsPath + mcSaveAsName); stand-alone only
    QString pdfFile;       // the PDF copy when one was made
    QString sourceFile;    // the PDF when ProfileFileType is "PDF", else the document file
    QString saveAsName;    // mcSaveAsName
    QString outputFolder;  // gcOutputFolder
    QString fileType;      // ProfileFileType ("TIF" or "PDF")
    QString ocrTextFile;   // the OCR text file of the stored file (may not exist)
};

// The results of a hand-over. The caller sets the result to kNoResult before a
// connector window opens; a window closed without a result leaves it there.
enum ConnectorResult : int { kHandOverFailed = 0, kHandedOver = 1, kHandOverCancelled = 2, kNoResult = 9999 };

// What the run does with a connector's result: 1 handed over, 2 cancelled, 0
// failed. A window closed without a result counts as cancelled; any other value a
// connector sets on purpose counts as handed over.
int interpretConnectorResult(int value);

// A connector hands a stored document to an outside system (a DMS, a records
// system, a repository). One per IntegrationType; later parts of the program
// register theirs.
class ProfilingConnector {
  public:
    virtual ~ProfilingConnector();
    // The IntegrationType it serves ("DOCSOPEN39X", "POWERDOCS40", "TRIM43", ...).
    virtual QString integrationType() const = 0;
    // One attempt: shows the connector's window modally (or talks to the system)
    // and returns the window's result, which starts at kNoResult.
    virtual int handOver(const HandOverFiles& files) = 0;
    // The document number or name the last successful hand-over reported.
    virtual QString documentNumber() const { return {}; }
    // Why the last attempt failed (the server's or system's reason), for the run's message.
    virtual QString lastError() const { return {}; }
};

// The connectors of this program, by IntegrationType (matched without regard to case).
namespace connectors {
void add(std::shared_ptr<ProfilingConnector> connector);
std::shared_ptr<ProfilingConnector> find(const QString& integrationType);
void remove(const QString& integrationType);
}  // namespace connectors

// The KFI index entry panel and its index output.
class KfiHooks {
  public:
    virtual ~KfiHooks();
    virtual void openPanel() = 0;
    virtual void hidePanel() = 0;
    virtual QString typeName() const = 0;                    // the KFI type shown in the panel
    virtual bool suppressMessages() const { return false; }  // SuppressKFIMessages of that type
    // gnKFIAction 1 (Next): write the index output for the stored document.
    virtual bool writeIndex(const HandOverFiles& files, const QString& kfiType, QString* error) = 0;
    // gnKFIAction 3 (Delete): move the document to the deleted folder.
    virtual bool moveToDeleted(const HandOverFiles& files, QString* error) = 0;
};

// The OCR windows (frmOCR1, frmOCR2) shown for a stored document. They leave an
// accepted text in the cache and set gbOCRTextReady.
class OcrHooks {
  public:
    virtual ~OcrHooks();
    virtual void showOcrWindow(bool engine1) = 0;
};

// The e-mail window; it sends the files listed in gcEmailFiles.
class EmailHooks {
  public:
    virtual ~EmailHooks();
    virtual void showEmailWindow() = 0;
};

// The work queue of stand-alone mode: fetches the next queued file (DoPolling).
class WorkQueueHooks {
  public:
    virtual ~WorkQueueHooks();
    virtual void fetchNext() = 0;
};

// The DMS side of profiling in batch and edit mode: the profile form of the DMS,
// the audit trail, the batch record and the batch list.
class DmsHooks {
  public:
    virtual ~DmsHooks();
    struct Saved {
        int result = kHandOverFailed;  // 1 saved, 2 cancelled, 0 failed
        QString documentNumber;
        QString documentPath;  // DOCS Open: where the document file goes
    };
    // One attempt through the profile form of the DMS (gcDMSKind). newDocumentFile is
    // the hand-over copy (secured when that format is in force).
    virtual Saved profile(const QString& documentFile, const QString& newDocumentFile) = 0;
    // After a save: puts the document where the DMS wants it and closes it there.
    virtual bool completeSave(const Saved& saved, const QString& documentFile, QString* error) = 0;
    // Closes the document in the DMS once the run is done with it.
    virtual void closeDocument(const Saved& saved) = 0;
    virtual void auditProfiled(const QString& batchName, const QString& message) = 0;
    virtual bool updateBatchRecord(const QString& batchName, int pages) = 0;
    virtual void deleteBatchRecord(const QString& batchName, const QString& remark) = 0;
    virtual void refreshBatchList() = 0;
};

// The collaborators of a profiling run that other parts of the program bring.
// Any of them may be missing; the run then says what is not available.
struct ProfilingServices {
    KfiHooks* kfi = nullptr;
    OcrHooks* ocr = nullptr;
    EmailHooks* email = nullptr;
    WorkQueueHooks* queue = nullptr;
    DmsHooks* dms = nullptr;
};

}  // namespace pagora
