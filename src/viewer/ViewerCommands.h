// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

namespace pagora {

class PageImage;

enum class CleanupKind { Deskew, DespeckleFine, DespeckleRough, RemoveBorder };
enum class RotateKind { Left, Right, Half, Other };

// The viewer's commands whose work lives in other parts of the program
// (scanning, clean-up, import and move, saving, profiling, printing, OCR,
// annotation, settings). The viewer's command table starts with a row for each
// that calls it with what the viewer knows; each default tells the user that the
// command is not available yet. A subsystem registers its own rows in the table
// (ViewerCore::commandTable) over these, or overrides them here; the load hooks
// below are also reachable through ViewerCore::services.
class ViewerCommands {
  public:
    virtual ~ViewerCommands();

    // File menu
    virtual void openQueue();
    virtual void save();
    virtual void saveAs();
    virtual void selectScanner();
    virtual void scan();
    virtual void importImage(int viewedPage);
    virtual void closeFile();
    virtual void distribute();  // shown in edit mode; does nothing
    virtual void print();
    virtual void printSetup();

    // Clean-up on all pages and on the shown page
    virtual void cleanupAllPages(CleanupKind kind);
    virtual void rotateAllPages(RotateKind kind);
    virtual void negateAllPages();
    virtual void cleanupPage(CleanupKind kind);
    virtual void rotatePage(RotateKind kind);
    virtual void negatePage();
    virtual void undo();
    virtual void undoAll();

    // Thumbnail commands on the page of the slot that was clicked
    virtual void selectAll();
    virtual void appendPages(int page);
    virtual void insertPages(int page);
    virtual void replacePages(int page);
    virtual void movePages(int viewedPage);
    virtual void deleteSelection(int page);
    virtual void deletePages(int startPage);  // the Delete key
    virtual void deleteBlankPages();
    virtual void makeSeparator(int page);
    virtual void clearSeparator(int page);
    virtual void insertSeparator(int page);

    // Profiling, e-mail, OCR, printing pages
    virtual void profile();
    virtual void email();
    virtual void ocr();
    virtual void printPage(int page);
    virtual void printAll();

    // Annotation tools: the "Tools" button and "Show Tool Palette"
    virtual void setAnnotationMode(bool on);
    // The current annotation layer: released on save and close, dropped after a profiled document;
    // the annotations deleted since annotation mode came on are forgotten.
    virtual void releaseAnnotationLayer();
    virtual void dropAnnotationLayer();
    virtual void clearDeletedAnnotations();
    // Turns the annotation tools off before another file is opened (nothing to do while there are none).
    virtual void annotationToolsOff();
    // A file opens: the annotation control is cleared. A page is about to be written back: every layer is prepared.
    virtual void clearAnnotations();
    virtual void prepareAnnotationsForWrite(PageImage& page);

    // Opening found nothing left of a profiled batch: its record goes and the viewer closes.
    virtual void batchEmptied();

    // Administration
    virtual void adminSettings();
    virtual void separatorPageSettings();

    // QA of a batch: writes the batch record, releases the lock, replaces the batch
    // file and writes the audit record. False when any of it failed (and was reported).
    virtual bool markBatchQAd(const QString& batchName, int pageCount);

    // Separator search and barcode selection run by the load (stand-alone, profiling).
    virtual void findSeparators();
    virtual QList<int> barcodeFirstDocument();

    // The closing steps that save or give back the document. False keeps the window open.
    virtual bool confirmClose();

    // The selected scanner, shown in the "Source" panel; empty when there is none.
    virtual QString scannerSourceName();

  protected:
    // "<what> is not available in this version." (information)
    static void notAvailable(const QString& what);
};

}  // namespace pagora
