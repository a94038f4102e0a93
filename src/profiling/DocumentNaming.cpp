// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/DocumentNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "annotation/AnnotationPdf.h"
#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "imaging/PdfWriter.h"
#include "imaging/SafeFile.h"
#include "profiling/ProfilingServices.h"
#include "settings/GeneralSettings.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}
}  // namespace

QString NamingState::storedFile() const {
    return joinPath(saveAsPath, saveAsName);
}

NamingSettings NamingSettings::fromOptions(const GeneralSettings& o) {
    NamingSettings s;
    s.autoNaming = o.flag(QStringLiteral("UseAutoNaming"));
    s.autoProfiling = o.flag(QStringLiteral("UseAutoProfiling"));
    s.barcodeNames = o.flag(QStringLiteral("UseBarcodeAsFileName"));
    s.fixedCount = int(std::lround(o.number(QStringLiteral("FixedPageCount"))));
    s.baseName = o.text(QStringLiteral("ImageBaseFileName"));
    s.baseNumber = qint64(std::llround(o.number(QStringLiteral("ImageBaseNumber"))));
    s.fillZeros = int(std::lround(o.number(QStringLiteral("ImageBaseNumberFillZeros"))));
    s.createPdf = o.flag(QStringLiteral("CreatePDF"));
    s.pdfFolder = toPlatformPath(o.text(QStringLiteral("DefPDFOutputDirectory")));
    s.ocrEachDocument = o.flag(QStringLiteral("OCREachDocument"));
    s.ocrEngine1 = o.flag(QStringLiteral("UseOCREngine1"));
    s.integrationType = o.text(QStringLiteral("IntegrationType")).trimmed().toUpper();
    s.suppressProfileMessages = o.flag(QStringLiteral("SuppressProfileMessages"));
    return s;
}

DocumentNaming::DocumentNaming(NamingState& state,
                               const NamingSettings& settings,
                               UserInterface& ui,
                               const ProfilingServices& services,
                               QString outputFolder)
    : m_state(state), m_settings(settings), m_ui(ui), m_services(services), m_outputFolder(std::move(outputFolder)) {}

QString DocumentNaming::automaticName(const QString& baseName, qint64 number, int fillZeros) {
    QString digits = QString::number(number);
    if (fillZeros > 0 && number >= 0 && digits.size() < fillZeros)
        digits = digits.rightJustified(fillZeros, QLatin1Char('0'));
    return baseName + digits + QStringLiteral(".tif");
}

QString DocumentNaming::pdfName(const QString& saveAsName) {
    QString name = saveAsName;
    return name.replace(QStringLiteral(".tif"), QStringLiteral(".pdf"));
}

QString DocumentNaming::pdfFile(const QString& pdfFolder, const QString& saveAsName, const QString& storedFile) {
    const QString pdf = joinPath(pdfFolder, pdfName(saveAsName));
    if (QFileInfo(pdf).absoluteFilePath() != QFileInfo(storedFile).absoluteFilePath())
        return pdf;
    return joinPath(pdfFolder, QFileInfo(saveAsName).completeBaseName() + QStringLiteral(".pdf"));
}

QString DocumentNaming::ocrTextFile(const QString& storedFile) {
    // The name in capitals as the program has always written it; the folder as it is,
    // since folder names are told apart by case here. A name without ".TIF" (a PDF, say)
    // has its extension replaced instead, so the text never takes the document's own name.
    const QFileInfo fi(storedFile);
    QString name = fi.fileName().toUpper();
    const QString text = QStringLiteral("_OCR.TXT");
    if (name.contains(QStringLiteral(".TIF")))
        name.replace(QStringLiteral(".TIF"), text);
    else if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name = name.left(dot) + text;
    else
        name += text;
    return joinPath(fi.path(), name);
}

QString DocumentNaming::overwriteQuestion(const QString& path, bool barcodeNames) {
    QString text = QStringLiteral("An existing image was found at ") + native(path) + QStringLiteral("\r\n");
    if (barcodeNames)
        text += QStringLiteral("If your barcodes are not unique, you should turn barcode file naming (BFN) off.") +
                QStringLiteral("\r\n");
    return text + QStringLiteral("\r\nDo you wish to overwite it?");
}

bool DocumentNaming::acceptName(const QString& name, const QString& what) {
    QString why;
    if (isSafeFileName(name, &why))
        return true;
    m_ui.message(QStringLiteral("%1 \"%2\" cannot name a document file: %3.").arg(what, name, why),
                 MsgIcon::Exclamation);
    return false;
}

bool DocumentNaming::askBarcodeValue(bool repeat) {
    Globals& G = g();
    if (!G.gcBarcodeValue.isEmpty() &&
        !acceptName(G.gcBarcodeValue + QStringLiteral(".tif"), QStringLiteral("The barcode value")))
        G.gcBarcodeValue.clear();
    while (G.gcBarcodeValue.isEmpty()) {
        const auto answer = m_ui.inputText(QStringLiteral("Please enter the barcode value:"),
                                           QStringLiteral("Barcode Value Was Not Read From This Page!"));
        if (!answer)
            return false;  // Cancel ends the command, also in the automatic run
        const QString value = answer->trimmed();
        if (!value.isEmpty() && acceptName(value + QStringLiteral(".tif"), QStringLiteral("The barcode value")))
            G.gcBarcodeValue = value;
        else if (!repeat)
            return false;
    }
    return true;
}

QString DocumentNaming::existingOutput() const {
    const QString stored = m_state.storedFile();
    if (QFileInfo::exists(stored))
        return stored;
    if (m_settings.createPdf) {
        const QString pdf = pdfFile(m_settings.pdfFolder, m_state.saveAsName, stored);
        if (QFileInfo::exists(pdf))
            return pdf;
    }
    return {};
}

bool DocumentNaming::confirmOverwrite(bool barcodeNames) {
    // The PDF copy is replaced along with the document: either one asks.
    const QString path = existingOutput();
    if (path.isEmpty())
        return true;
    return m_ui.message(overwriteQuestion(path, barcodeNames), MsgIcon::None, MsgButtons::YesNo) == MsgAnswer::Yes;
}

bool DocumentNaming::chooseName(bool automatic, Outcome* stop) {
    *stop = Outcome::Stopped;
    const bool byBarcode =
        automatic ? m_settings.barcodeNames : (m_settings.fixedCount == -1 && m_settings.barcodeNames);
    if (byBarcode) {
        if (!askBarcodeValue(automatic))
            return false;
        m_state.saveAsName = g().gcBarcodeValue + QStringLiteral(".tif");
        m_state.saveAsPath = m_outputFolder;
        return confirmOverwrite(true);
    }
    if (automatic || m_settings.autoNaming) {
        const QString name = automaticName(m_settings.baseName, m_settings.baseNumber, m_settings.fillZeros);
        if (!acceptName(name, QStringLiteral("The automatic name")))
            return false;
        m_state.saveAsPath = m_outputFolder;
        m_state.saveAsName = name;
        // An automatic name never replaces a document without asking.
        return confirmOverwrite(false);
    }
    // The Save dialog.
    if (m_state.saveAsPath.isEmpty())
        m_state.saveAsPath = m_outputFolder;
    if (m_state.saveAsName.isEmpty())
        m_state.saveAsName = QStringLiteral("NEW DOCUMENT.TIF");
    // The dialog's own overwrite prompt, which knows of the PDF copy too: No chooses again.
    for (;;) {
        const QString chosen = m_ui.saveFileName(QStringLiteral("Save"), m_state.saveAsPath,
                                                 QStringLiteral("TIFF Images (*.tif *.TIF)"), m_state.storedFile());
        if (chosen.isEmpty()) {
            *stop = Outcome::SaveCancelled;
            return false;
        }
        QFileInfo fi(chosen);
        if (fi.suffix().isEmpty())
            fi.setFile(chosen + QStringLiteral(".tif"));
        m_state.saveAsName = fi.fileName();
        m_state.saveAsPath = fi.absolutePath();
        if (confirmOverwrite(false))
            return true;
    }
}

void DocumentNaming::moveOcrText(const QString& storedFile) {
    const QString text = ocrTextFile(storedFile);
    const QString cached = joinPath(g().gcCacheFolder, QStringLiteral("ocroutput.txt"));
    QFile::remove(text);
    if (!QFile::copy(cached, text))
        logLine(LogKind::Warning, QStringLiteral("Could not copy the OCR text to ") + text);
    QFile::remove(cached);
}

void DocumentNaming::handleOcr(const QString& storedFile) {
    Globals& G = g();
    if (G.gbOCRAccepted) {
        G.gcOCRImageFile = storedFile;
        if (G.gbOCRTextReady)
            moveOcrText(storedFile);
        return;
    }
    if (!m_settings.ocrEachDocument)
        return;
    if (!m_services.ocr) {
        logLine(LogKind::Warning, QStringLiteral("OCR of each document is on, but no OCR engine is available"));
        return;
    }
    if (m_ui.message(QStringLiteral("Do you want to OCR this document?"), MsgIcon::None, MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return;
    G.gcOCRImageFile = storedFile;
    m_ui.setBusy(false);
    G.gbOCRFromProfiling = true;
    m_services.ocr->showOcrWindow(m_settings.ocrEngine1);
    if (G.gbOCRTextReady)
        moveOcrText(storedFile);
    m_ui.setBusy(true);
}

DocumentNaming::Result DocumentNaming::nameAndStore(bool automatic,
                                                    [[maybe_unused]] bool colourFound,
                                                    const PagePlan& pages,
                                                    const QString& workingFile,
                                                    StagedFiles* staged) {
    Result result;
    if (!chooseName(automatic, &result.outcome))
        return result;

    // Storing: the pages go from the working file into the stored file as they are
    // stored; the file appears under its name only once it is complete.
    const QString stored = m_state.storedFile();
    QDir().mkpath(m_state.saveAsPath);
    const PageResult written = staged ? ImagingControl::writePlanStaged(pages, workingFile, stored, *staged)
                                      : ImagingControl::writePlan(pages, workingFile, stored);
    if (!written.ok()) {
        m_ui.message(QStringLiteral("The document could not be stored in %1: %2").arg(native(stored), written.error),
                     MsgIcon::Critical);
        result.outcome = Outcome::Failed;
        return result;
    }
    result.storedFile = stored;

    // A staged document is read from its temporary name until the caller puts it in place.
    const QString writtenFile = staged ? staged->tempPath(staged->size() - 1) : stored;
    handleOcr(stored);

    if (m_settings.createPdf) {
        const QString pdf = pdfFile(m_settings.pdfFolder, m_state.saveAsName, stored);
        QDir().mkpath(m_settings.pdfFolder);
        // After OCR of the document its words go under the page images: a searchable PDF.
        const std::vector<std::vector<PdfWord>> words =
            m_services.ocr ? m_services.ocr->pageWords(stored) : std::vector<std::vector<PdfWord>>{};
        const PageResult made = PdfWriter::writeFromTiff(writtenFile, pdf, staged, pdfAnnotationMaker(), words);
        if (!made.ok()) {
            m_ui.message(QStringLiteral("The PDF copy of %1 could not be made: %2").arg(native(stored), made.error),
                         MsgIcon::Critical);
            result.outcome = Outcome::Failed;
            return result;
        }
        result.pdfFile = pdf;
    }

    const QString type = m_settings.integrationType;
    if ((type == QLatin1String("NONE") && m_settings.autoNaming && !m_settings.autoProfiling) ||
        (!m_settings.autoNaming && type != QLatin1String("KFI"))) {
        if (!m_settings.suppressKfiMessages && !m_settings.suppressProfileMessages)
            m_ui.message(
                QStringLiteral("Document stored in ") + native(stored) +
                    (result.pdfFile.isEmpty() ? QString()
                                              : QStringLiteral("\r\nPDF copy stored in ") + native(result.pdfFile)),
                MsgIcon::Information);
        Globals& G = g();
        if (G.gbEmailMode) {
            G.gcEmailFiles = stored;
            G.gnEmailFileCount = 1;
            m_ui.setBusy(false);
            if (m_services.email)
                m_services.email->showEmailWindow();
            else
                m_ui.message(QStringLiteral("E-mail is not available in this version of Pagora."),
                             MsgIcon::Exclamation);
        }
        G.gcBarcodeValue.clear();
    }
    result.outcome = Outcome::Stored;
    return result;
}

}  // namespace pagora
