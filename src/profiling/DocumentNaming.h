// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "imaging/PagePlan.h"

namespace pagora {

class GeneralSettings;
class StagedFiles;
class UserInterface;
struct ProfilingServices;

// Folder and name of the last stored document (mcSaveAsPath, mcSaveAsName of the
// viewer): kept from one document and one command to the next.
struct NamingState {
    QString saveAsPath;
    QString saveAsName;
    QString storedFile() const;
};

struct NamingSettings {
    bool autoNaming = true;                       // UseAutoNaming
    bool autoProfiling = false;                   // UseAutoProfiling
    bool barcodeNames = false;                    // UseBarcodeAsFileName ("BFN")
    int fixedCount = 0;                           // FixedPageCount (-1: barcode separation)
    QString baseName = QStringLiteral("Image_");  // ImageBaseFileName
    qint64 baseNumber = 1;                        // ImageBaseNumber
    int fillZeros = 0;                            // ImageBaseNumberFillZeros
    bool createPdf = false;                       // CreatePDF
    QString pdfFolder;                            // DefPDFOutputDirectory
    bool ocrEachDocument = false;                 // OCREachDocument
    bool ocrEngine1 = true;                       // UseOCREngine1
    QString integrationType = QStringLiteral("NONE");
    bool suppressProfileMessages = false;
    bool suppressKfiMessages = false;  // of the KFI type in use

    static NamingSettings fromOptions(const GeneralSettings& options);
};

// Names and stores a profiled document in stand-alone mode: the file name
// (automatic, from the barcode or from the Save dialog), the stored TIFF, its OCR
// text, its PDF copy and the "Document stored in" message.
class DocumentNaming {
  public:
    enum class Outcome {
        Stored,
        Stopped,        // the user refused or cancelled, or the PDF rule stopped the command
        SaveCancelled,  // the Save dialog was cancelled: the caller searches the separators again
        Failed,         // storing failed (reported)
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString storedFile;
        QString pdfFile;
    };

    DocumentNaming(NamingState& state,
                   const NamingSettings& settings,
                   UserInterface& ui,
                   const ProfilingServices& services,
                   QString outputFolder);

    // Chooses the name, writes the document's pages (taken from the working file
    // as they are stored) to the stored file, then OCR text and PDF. With `staged` the
    // stored file and its PDF copy are left under temporary names in it; the caller puts
    // them in place (the result names the final files). Grey and colour pages go into
    // the PDF copy as well as bitonal ones (colourFound no longer stops it).
    Result nameAndStore(bool automatic,
                        bool colourFound,
                        const PagePlan& pages,
                        const QString& workingFile,
                        StagedFiles* staged = nullptr);

    // Chooses mcSaveAsPath and mcSaveAsName; false stops the command (outcome set).
    bool chooseName(bool automatic, Outcome* stop);

    // ImageBaseFileName + the number written with at least fillZeros digits + ".tif".
    static QString automaticName(const QString& baseName, qint64 number, int fillZeros);
    // The PDF's name: ".tif" (lower case only) becomes ".pdf".
    static QString pdfName(const QString& saveAsName);
    // Where the PDF copy of a document stored as storedFile goes: pdfName in the PDF
    // folder, never the stored file itself.
    static QString pdfFile(const QString& pdfFolder, const QString& saveAsName, const QString& storedFile);
    // The OCR text file of a stored file: its name in capitals (the folder as it is), ".TIF"
    // becoming "_OCR.TXT"; a name without ".TIF" has its extension replaced (X.PDF: X_OCR.TXT).
    static QString ocrTextFile(const QString& storedFile);
    static QString overwriteQuestion(const QString& path, bool barcodeNames);

  private:
    bool askBarcodeValue(bool repeat);
    bool acceptName(const QString& name, const QString& what);
    bool confirmOverwrite(bool barcodeNames);
    // The stored file, or with CreatePDF its PDF copy, when one of them exists already.
    QString existingOutput() const;
    void handleOcr(const QString& storedFile);
    void moveOcrText(const QString& storedFile);

    NamingState& m_state;
    NamingSettings m_settings;
    UserInterface& m_ui;
    const ProfilingServices& m_services;
    QString m_outputFolder;
};

}  // namespace pagora
