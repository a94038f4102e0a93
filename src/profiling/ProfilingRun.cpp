// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/ProfilingRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "common/Paths.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffReader.h"
#include "profiling/AuditStamp.h"
#include "profiling/DocumentSeparation.h"
#include "profiling/ProfilingHost.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

ProfilingHost::~ProfilingHost() = default;

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What DeleteAfterSave removes after a connector took a document, and what a
// cancelled hand-over takes back.
struct ConnectorRow {
    const char* type;
    bool documentFileIsSource;  // with CreatePDF the document file goes, not the source
    bool ocrText;               // the OCR text goes too when OCREachDocument is on
};
const ConnectorRow kConnectorRows[] = {
    {"DOCSOPEN39X", true, false}, {"POWERDOCS40", false, false}, {"TRIM43", false, true}, {"TRIM50", false, true},
    {"DOCUSHARE30", false, true}, {"KFI", false, false},         {"EMAIL", false, true},
};
const ConnectorRow* connectorRow(const QString& type) {
    for (const ConnectorRow& row : kConnectorRows)
        if (type == QLatin1String(row.type))
            return &row;
    return nullptr;
}

constexpr int kStandAloneAttempts = 4;
constexpr int kDmsAttempts = 19;

}  // namespace

ProfilingSettings ProfilingSettings::fromOptions(const GeneralSettings& o) {
    ProfilingSettings s;
    s.forceQA = o.flag(QStringLiteral("ForceQA"));
    s.autoProfiling = o.flag(QStringLiteral("UseAutoProfiling"));
    s.autoNaming = o.flag(QStringLiteral("UseAutoNaming"));
    s.fixedPageCount = o.flag(QStringLiteral("UseFixedPageCount"));
    s.fixedCount = int(std::lround(o.number(QStringLiteral("FixedPageCount"))));
    s.batchScanning = o.flag(QStringLiteral("UseBatchScanning"));
    s.dontFindSeparators = o.flag(QStringLiteral("DontFindSeparators1"));
    s.integrationType = o.text(QStringLiteral("IntegrationType")).trimmed().toUpper();
    s.profileFileType = o.text(QStringLiteral("ProfileFileType")).trimmed().toUpper();
    s.createPdf = o.flag(QStringLiteral("CreatePDF"));
    s.deleteAfterSave = o.flag(QStringLiteral("DeleteAfterSave"));
    s.suppressProfileMessages = o.flag(QStringLiteral("SuppressProfileMessages"));
    s.addAuditStamp = o.flag(QStringLiteral("AddAuditStamp"));
    s.ocrEachDocument = o.flag(QStringLiteral("OCREachDocument"));
    s.naming = NamingSettings::fromOptions(o);
    return s;
}

ProfilingRun::ProfilingRun(ProfilingHost& host,
                           NamingState& naming,
                           UserInterface& ui,
                           ProfilingServices services,
                           ProfilingSettings settings,
                           Options options)
    : m_host(host),
      m_naming(naming),
      m_ui(ui),
      m_services(services),
      m_settings(std::move(settings)),
      m_options(std::move(options)) {}

ProfilingRun::ProfilingRun(ProfilingHost& host, NamingState& naming, UserInterface& ui, ProfilingServices services)
    : ProfilingRun(host, naming, ui, services, ProfilingSettings::fromOptions(g().options), Options{}) {}

ProfilingRun::~ProfilingRun() = default;

QString ProfilingRun::cautionQuestion() {
    return QStringList{
        QStringLiteral("Caution:    Your settings are configured to use Auto Profiling with"),
        QStringLiteral("QA Turned Off and Batch Scanning with a Fixed Page Count > 1."),
        QStringLiteral("Since this is an automated process, we suggest that you QA all"),
        QStringLiteral("pages first to make sure that all documents have the correct number"),
        QStringLiteral("of pages, otherwise unpredictable results may occur. Or simply turn"),
        QStringLiteral("off Autoprofiling and just use Auto Naming for these types of job."),
        QStringLiteral("Do you wish to continue with profiling?"),
    }
        .join(QLatin1Char('\r'));
}

MsgAnswer ProfilingRun::say(const QString& text, MsgIcon icon, MsgButtons buttons) {
    m_report.message = text;
    return m_ui.message(text, icon, buttons);
}

QString ProfilingRun::cachePath(const QString& name) const {
    const QString cache =
        g().gcCacheFolder.isEmpty() ? QFileInfo(m_host.workingFile()).absolutePath() : g().gcCacheFolder;
    return joinPath(cache, name);
}

ProfilingRun::Report& ProfilingRun::end(End how) {
    Globals& G = g();
    if (m_staged && !commitStaged())
        how = End::Failed;
    if (how != End::DocumentDone && how != End::WaitingForKfi)
        G.gbKeepPageMarks = false;
    saveBaseNumber();
    m_ui.setBusy(false);
    m_host.setProfileEnabled(true);
    m_report.end = how;
    return m_report;
}

void ProfilingRun::compactIfWasteful(uint64_t unusedBytesAdded) {
    // Profiled pages leave the working file in place; the file is rewritten without
    // them once they take a quarter of it, so a long run copies the batch a few
    // times at most instead of once per document.
    m_unusedBytes += unusedBytesAdded;
    const QString wf = m_host.workingFile();
    const qint64 size = QFileInfo(wf).size();
    if (m_unusedBytes == 0 || size <= 0 || m_unusedBytes * 4 < uint64_t(size))
        return;
    const PageResult r = ImagingControl::compact(wf, wf);
    if (r.ok())
        m_unusedBytes = 0;
    else
        logLine(LogKind::Warning, QStringLiteral("Could not compact the working file: ") + r.error);
}

bool ProfilingRun::gates() {
    Globals& G = g();
    const QString& type = m_settings.integrationType;
    if (type == QLatin1String("KFI")) {
        if (!m_services.kfi) {
            say(QStringLiteral("KFI index entry is not available in this version of Pagora, profiling aborted"),
                MsgIcon::Critical);
            return false;
        }
        if (!G.gbKFIEntered) {
            m_services.kfi->openPanel();
            m_report.end = End::WaitingForKfi;
            return false;
        }
        m_kfiType = m_services.kfi->typeName();
    }
    if (m_settings.forceQA && G.gbStandAlone) {
        if (m_settings.autoProfiling && !G.gbBatchQAd) {
            say(QStringLiteral("Profiling is disabled, until the whole batch is QA'ed"), MsgIcon::Information);
            return false;
        }
        if (!m_settings.autoProfiling && !G.gbDocumentQAd) {
            say(QStringLiteral("Profiling is disabled, until the first document is QA'ed"), MsgIcon::Information);
            return false;
        }
    }
    if (!m_settings.forceQA && type != QLatin1String("KFI") && !G.gbEditMode && !G.gbBatchMode &&
        m_settings.autoProfiling && m_settings.fixedCount >= 2 && !m_options.cautionAnswered) {
        if (say(cautionQuestion(), MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
    }
    if (!QFileInfo(G.gcOutputFolder).isDir()) {
        say(QStringLiteral("Unable to properly access your output directory ") + native(G.gcOutputFolder) +
                QStringLiteral(", please confirm your output directory setting, profiling aborted"),
            MsgIcon::Critical);
        return false;
    }
    // Where documents go must exist before the first one leaves the batch.
    if (G.gbStandAlone && !G.gbEmailMode && type != QLatin1String("NONE") && type != QLatin1String("KFI") &&
        !connectors::find(type)) {
        say(QStringLiteral("Documents cannot be handed to \"%1\" (IntegrationType): it is not available in this "
                           "version of Pagora, profiling aborted")
                .arg(type),
            MsgIcon::Critical);
        return false;
    }
    // The PDF copies need their folder as much as the documents need theirs.
    if (G.gbStandAlone && m_settings.createPdf) {
        const QString pdf = m_settings.naming.pdfFolder;
        if (!pdf.isEmpty())
            QDir().mkpath(pdf);
        const QFileInfo fi(pdf);
        if (pdf.isEmpty() || !fi.isDir() || !fi.isWritable()) {
            say(QStringLiteral("Unable to properly access your PDF output directory ") + native(pdf) +
                    QStringLiteral(", please confirm your PDF output directory setting, profiling aborted"),
                MsgIcon::Critical);
            return false;
        }
    }
    if (!G.gbStandAlone && !m_services.dms) {
        say(QStringLiteral("The DMS profile form is not available in this version of Pagora, profiling aborted"),
            MsgIcon::Critical);
        return false;
    }
    return true;
}

bool ProfilingRun::probeExistingImages() {
    const NamingSettings& n = m_settings.naming;
    const QString out = g().gcOutputFolder;
    for (qint64 k = n.baseNumber; k <= n.baseNumber + 200; ++k) {
        // The names the run writes, zero fill included; with CreatePDF their PDF copies too.
        const QString name = DocumentNaming::automaticName(n.baseName, k, n.fillZeros);
        QString path = joinPath(out, name);
        if (!QFileInfo::exists(path)) {
            if (!n.createPdf)
                continue;
            path = DocumentNaming::pdfFile(n.pdfFolder, name, path);
            if (!QFileInfo::exists(path))
                continue;
        }
        const QString question = QStringLiteral("Existing images starting at ") + native(path) +
                                 QStringLiteral(" found.") + QStringLiteral("\r\n") +
                                 QStringLiteral("Do you wish to continue?");
        return say(question, MsgIcon::None, MsgButtons::OkCancel) == MsgAnswer::Ok;
    }
    return true;
}

ProfilingRun::Report ProfilingRun::run() {
    Globals& G = g();
    m_report = Report{};
    m_host.setProfileEnabled(false);
    G.gcEmailFiles.clear();
    G.gnEmailFileCount = 0;

    // The undo-all snapshot.
    if (m_options.undoSnapshot) {
        const QString wf = m_host.workingFile();
        QString error;
        QFile::remove(wf + QLatin1Char('~'));
        if (!SafeFile::copyFile(wf, 0, wf + QLatin1Char('~'), {}, &error))
            logLine(LogKind::Warning, QStringLiteral("Could not take the undo snapshot: ") + error);
    }

    if (!gates())
        return end(m_report.end == End::WaitingForKfi ? End::WaitingForKfi : End::Stopped);

    m_automatic = G.gbStandAlone && m_settings.autoNaming && m_settings.autoProfiling;
    if (m_automatic) {
        if (!probeExistingImages())
            return end(End::Stopped);
        if (m_settings.integrationType == QLatin1String("KFI")) {
            if (m_settings.batchScanning) {
                m_automatic = false;  // the KFI panel comes between documents
            } else {
                PageMarks marks = m_host.marks();
                marks.selected.clear();
                m_host.setMarks(marks);
                return end(End::Stopped);
            }
        }
    }

    // Without a connector waiting for each document, the automatic run stores its documents
    // together at the end.
    const bool barcodeSplit = m_settings.fixedPageCount && m_settings.fixedCount == -1;
    if (m_automatic && m_settings.integrationType == QLatin1String("NONE") && !barcodeSplit &&
        !m_settings.naming.barcodeNames && !m_settings.ocrEachDocument && !G.gbOCRAccepted)
        beginStaging();

    for (;;) {
        const Step step = profileOne(m_automatic);
        if (step == Step::Stop)
            return m_report;
        if (!m_automatic) {
            finish();
            return end(End::DocumentDone);
        }
        m_host.yieldToEvents();
    }
}

void ProfilingRun::finish() {
    m_host.setUndoEnabled(false);
    m_host.setUndoAllEnabled(true);
}

ProfilingRun::Step ProfilingRun::profileOne(bool automatic) {
    Globals& G = g();
    m_ui.setBusy(true);
    if (m_host.pageChanged())
        m_host.saveChanges();
    PageMarks marks = marksNow();
    if (marks.selected.isEmpty()) {
        endRun(automatic);
        return Step::Stop;
    }
    QList<int> selected = marks.selected;
    std::sort(selected.begin(), selected.end());

    // The boundary check.
    bool includeAfter = false;
    int f = 0;
    if (!m_settings.dontFindSeparators) {
        if (!marks.separators.isEmpty()) {
            f = marks.separators.first();
            if (selected.last() > f) {
                const MsgAnswer a = say(QStringLiteral("You have selected pages after the separator page.  ") +
                                            QStringLiteral("Do you wish to profile these pages?"),
                                        MsgIcon::None, MsgButtons::YesNoCancel);
                if (a == MsgAnswer::Cancel) {
                    end(End::Stopped);
                    return Step::Stop;
                }
                includeAfter = a == MsgAnswer::Yes;
            }
        } else if (marks.separatorPage != 0) {
            marks.separatorPage = 0;
            putMarks(marks);
        }
    }

    // The document's pages, in page order.
    const QString wf = m_host.workingFile();
    QString error;
    auto reader = TiffReader::open(wf, &error);
    const int n = !reader ? 0 : m_staged ? int(m_left.size()) : reader->pageCount();
    Document doc;
    doc.batchPages = n;
    const bool everyPage = selected.size() == n && !selected.isEmpty() && selected.first() == 1 && selected.last() == n;
    if (everyPage && marks.separatorPage >= 1) {
        for (int p = 1; p <= n; ++p)
            doc.pages.append(p);
    } else if (everyPage) {
        marks.setSeparators({});
        putMarks(marks);
        doc.pages = selected;
    } else {
        for (int p : selected)
            if (p <= n && (includeAfter || f == 0 || p < f))
                doc.pages.append(p);
    }
    if (doc.pages.isEmpty()) {
        say(QStringLiteral("There are no pages selected for Profiling"), MsgIcon::Exclamation);
        end(End::NothingToProfile);
        return Step::Stop;
    }
    for (int p : doc.pages) {
        PageInfo info;
        if (reader && reader->pageInfo(storedPage(p) - 1, &info, &error) && info.bitsPerPixel() > 1)
            doc.colourFound = true;
    }
    // The first page as stored, for the audit stamp.
    const bool stamp = G.gbStandAlone && m_settings.addAuditStamp;
    RawPage first;
    if (stamp && (!reader || !reader->rawPage(storedPage(doc.pages.first()) - 1, &first, &error)))
        first = {};
    reader.reset();
    doc.stored.pages = int(doc.pages.size());

    if (stamp && !stampFirstPage(doc, first, error))
        return Step::Stop;
    if (G.gbStandAlone) {
        if (handOverStandAlone(automatic, doc) == Step::Stop)
            return Step::Stop;
        return afterStandAlone(automatic, doc);
    }
    DmsHooks::Saved saved;
    if (handOverDms(doc, &saved) == Step::Stop)
        return Step::Stop;
    return afterDms(doc, saved);
}

bool ProfilingRun::stampFirstPage(Document& doc, const RawPage& first, const QString& readError) {
    // The stamp goes into the document as it is written: the batch keeps its pages as they
    // are, and every other page of the document is copied as stored.
    if (m_stampUser.isEmpty())
        m_stampUser = logonUserName();
    const QString text = AuditStamp::text(m_stampUser, QDateTime::currentDateTime());
    auto stamped = std::make_shared<RawPage>();
    QString error = readError;
    if (!first.source || !AuditStamp::stampedPage(first, text, stamped.get(), &error)) {
        say(QStringLiteral("The audit stamp could not be put on the document's first page, profiling aborted: ") +
                error,
            MsgIcon::Critical);
        end(End::Failed);
        return false;
    }
    doc.stampedFirst = std::move(stamped);
    return true;
}

ProfilingRun::Step ProfilingRun::handOverStandAlone(bool automatic, Document& doc) {
    Globals& G = g();
    PagePlan plan;
    for (int p : doc.pages)
        plan.append(PlannedPage::existing(storedPage(p)));
    if (doc.stampedFirst) {
        PlannedPage first;
        first.raw = doc.stampedFirst;
        plan.replace(1, std::move(first));
    }
    NamingSettings naming = m_settings.naming;
    if (m_services.kfi && m_settings.integrationType == QLatin1String("KFI"))
        naming.suppressKfiMessages = m_services.kfi->suppressMessages();
    DocumentNaming namer(m_naming, naming, m_ui, m_services, G.gcOutputFolder);
    const DocumentNaming::Result stored =
        namer.nameAndStore(automatic, doc.colourFound, plan, m_host.workingFile(), m_staged.get());
    switch (stored.outcome) {
        case DocumentNaming::Outcome::Stored:
            break;
        case DocumentNaming::Outcome::SaveCancelled:
            m_host.findSeparators();
            m_host.setUndoEnabled(false);
            m_host.setUndoAllEnabled(true);
            end(End::Stopped);
            return Step::Stop;
        case DocumentNaming::Outcome::Stopped:
        case DocumentNaming::Outcome::Failed:
            if (!stored.storedFile.isEmpty())
                m_report.kept.push_back({stored.storedFile, doc.stored.pages, stored.pdfFile, {}});
            end(stored.outcome == DocumentNaming::Outcome::Failed ? End::Failed : End::Stopped);
            return Step::Stop;
    }
    doc.stored.path = stored.storedFile;
    doc.stored.pdf = stored.pdfFile;
    m_report.documents.push_back(doc.stored);
    if (m_options.onStored && !m_staged)
        m_options.onStored(doc.stored);

    if (G.gbEmailMode || m_settings.integrationType == QLatin1String("NONE"))
        return Step::Next;

    HandOverFiles files;
    files.storedFile = stored.storedFile;
    files.pdfFile = stored.pdfFile;
    files.saveAsName = m_naming.saveAsName;
    files.outputFolder = G.gcOutputFolder;
    files.fileType = m_settings.profileFileType;
    files.ocrTextFile = DocumentNaming::ocrTextFile(stored.storedFile);
    files.documentFile = cachePath(QStringLiteral("~Pagoraprofile.tif"));
    QString error;
    if (!SafeFile::copyFile(stored.storedFile, 0, files.documentFile, {}, &error)) {
        say(QStringLiteral("The document could not be prepared for hand-over: ") + error, MsgIcon::Critical);
        end(End::Failed);
        return Step::Stop;
    }
    files.sourceFile = m_settings.profileFileType == QLatin1String("PDF") ? stored.pdfFile : files.documentFile;
    return runConnector(doc, files);
}

void ProfilingRun::deleteAfterSave(const HandOverFiles& files, bool cancelled) {
    const ConnectorRow* row = connectorRow(m_settings.integrationType);
    QFile::remove(files.storedFile);
    if (m_settings.createPdf)
        QFile::remove(row && row->documentFileIsSource && !cancelled ? files.documentFile : files.sourceFile);
    if (row && row->ocrText && m_settings.ocrEachDocument)
        QFile::remove(files.ocrTextFile);
}

ProfilingRun::Step ProfilingRun::runConnector(Document& doc, const HandOverFiles& files) {
    Globals& G = g();
    const QString& type = m_settings.integrationType;
    const bool kfi = type == QLatin1String("KFI");
    auto connector = kfi ? nullptr : connectors::find(type);
    for (int attempt = 1; attempt <= kStandAloneAttempts; ++attempt) {
        int result = kHandOverFailed;
        if (kfi) {
            result = G.gnKFIAction;
            QString error;
            if (result == 1 && !m_services.kfi->writeIndex(files, m_kfiType, &error)) {
                say(QStringLiteral("The index could not be written: ") + error, MsgIcon::Critical);
                end(End::Failed);
                return Step::Stop;
            }
            if (result == 2) {
                deleteAfterSave(files, true);
                G.gbKFIEntered = false;
                end(End::Stopped);
                return Step::Stop;
            }
            if (result == 3 && !m_services.kfi->moveToDeleted(files, &error)) {
                say(QStringLiteral("The document could not be moved to the deleted folder: ") + error,
                    MsgIcon::Critical);
                end(End::Failed);
                return Step::Stop;
            }
            if (result == 0) {
                G.gbKFIEntered = false;
                continue;
            }
            if (m_settings.deleteAfterSave && result == 1)
                deleteAfterSave(files, false);
            return Step::Next;
        }
        if (type != QLatin1String("DOCSOPEN39X"))
            QFile::remove(cachePath(QStringLiteral("NEW DOCUMENT.") + m_settings.profileFileType));
        m_ui.setBusy(false);
        result = interpretConnectorResult(connector->handOver(files));
        m_ui.setBusy(true);
        if (result == kHandedOver) {
            doc.documentNumber = connector->documentNumber();
            if (!m_report.documents.empty())
                m_report.documents.back().documentNumber = doc.documentNumber;
            if (m_settings.deleteAfterSave)
                deleteAfterSave(files, false);
            return Step::Next;
        }
        if (result == kHandOverCancelled) {
            deleteAfterSave(files, true);
            if (!m_report.documents.empty())
                m_report.documents.pop_back();  // no longer stored
            end(End::Stopped);
            return Step::Stop;
        }
    }
    // The document was not handed over: its pages stay in the batch, its stored file stays
    // where it is (it is no document of the system it was meant for), and the run says which.
    if (!m_report.documents.empty()) {
        m_report.kept.push_back(m_report.documents.back());
        m_report.documents.pop_back();
    }
    QString text = maximumRetriesMessage() + QStringLiteral("\r\nThe document ") + native(files.storedFile) +
                   QStringLiteral(" was not handed over to ") + type;
    const QString why = connector ? connector->lastError() : QString();
    text += why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why;
    say(text, MsgIcon::Critical);
    end(End::Failed);
    return Step::Stop;
}

void ProfilingRun::advanceBaseNumber() {
    NamingSettings& n = m_settings.naming;
    ++n.baseNumber;
    g().options.set(QStringLiteral("ImageBaseNumber"), QString::number(n.baseNumber));
    m_numberUnsaved = true;
    // A staged document is not stored yet: its number is saved when the run ends.
    if (m_options.saveBaseNumber == Options::SaveNumber::EachDocument && !m_staged)
        saveBaseNumber();
}

void ProfilingRun::saveBaseNumber() {
    if (!m_numberUnsaved || m_options.saveBaseNumber == Options::SaveNumber::Never || !hasSettingsStore())
        return;
    m_numberUnsaved = false;
    if (!settingsStore().save(QStringLiteral("Settings"), QStringLiteral("ImageBaseNumber"),
                              QString::number(m_settings.naming.baseNumber)))
        m_ui.message(QStringLiteral("The next document number could not be saved: ") + settingsStore().lastError(),
                     MsgIcon::Exclamation);
}

ProfilingRun::Step ProfilingRun::afterStandAlone(bool automatic, Document& doc) {
    if (m_staged)
        return afterStaged(doc);
    Globals& G = g();
    m_host.dropCurrentLayer();
    const QString wf = m_host.workingFile();
    const int n = doc.batchPages;
    PageMarks marks = m_host.marks();
    // The document was the rest of the batch when its pages and the separators are every page left.
    QSet<int> covered(doc.pages.begin(), doc.pages.end());
    for (int s : std::as_const(marks.separators))
        covered.insert(s);
    bool whole = true;
    for (int p = 1; p <= n && whole; ++p)
        whole = covered.contains(p);

    if (!whole) {
        const auto advance = DocumentSeparation::advanceStandAlone(wf, marks, doc.pages, &G.gbKeepPageMarks, n);
        if (!advance.result.ok()) {
            say(QStringLiteral("The profiled pages could not be taken out of the batch: ") + advance.result.error,
                MsgIcon::Critical);
            end(End::Failed);
            return Step::Stop;
        }
        m_host.setMarks(marks);
        if (advance.pagesLeft > 0) {
            compactIfWasteful(advance.unusedBytesAdded);
            m_host.reloadWorkingFile();
        } else {
            G.gbKeepPageMarks = false;
            m_host.unloadViewer();
            if (G.gbQueueItemActive) {
                QFile::remove(joinPath(G.gcProgramFolder, folder::WorkFlow + QLatin1Char('/') + G.gcQueueItem));
                if (m_services.queue)
                    m_services.queue->fetchNext();
            }
        }
    } else {
        if (m_settings.integrationType == QLatin1String("KFI") && m_services.kfi) {
            m_services.kfi->hidePanel();
            G.gbKFIEntered = false;
        }
        m_host.closeWorkingFile();
    }

    if (automatic) {
        advanceBaseNumber();
        ++m_report.documentsDone;
        ++G.gnEmailFileCount;
        G.gcEmailFiles += QLatin1Char(';') + native(doc.stored.path);
        return Step::Next;
    }
    ++m_report.documentsDone;
    const ProfilingSettings& s = m_settings;
    if (s.autoNaming &&
        (!s.autoProfiling || s.fixedPageCount || (!s.fixedPageCount && s.integrationType == QLatin1String("KFI"))))
        advanceBaseNumber();
    if (whole && G.gbQueueItemActive) {
        QFile::remove(joinPath(G.gcProgramFolder, folder::WorkFlow + QLatin1Char('/') + G.gcQueueItem));
        if (m_services.queue)
            m_services.queue->fetchNext();
    }
    return Step::Next;
}

// --- the staged automatic run -------------------------------------------------------

PageMarks ProfilingRun::marksNow() const {
    return m_staged ? m_marks : m_host.marks();
}

void ProfilingRun::putMarks(const PageMarks& marks) {
    if (m_staged)
        m_marks = marks;
    else
        m_host.setMarks(marks);
}

int ProfilingRun::storedPage(int page) const {
    return m_staged && page >= 1 && size_t(page) <= m_left.size() ? m_left[size_t(page - 1)] : page;
}

void ProfilingRun::beginStaging() {
    const int n = ImagingControl::pageCount(m_host.workingFile());
    m_staged = std::make_unique<StagedFiles>();
    m_pending.clear();
    m_left.resize(size_t(std::max(n, 0)));
    for (int p = 1; p <= n; ++p)
        m_left[size_t(p - 1)] = p;
    m_marks = m_host.marks();
    m_closing = Closing::None;
    // What a run that was killed left under temporary names.
    SafeFile::removeStaleTemporaries(g().gcOutputFolder);
    if (m_settings.createPdf && !m_settings.naming.pdfFolder.isEmpty())
        SafeFile::removeStaleTemporaries(m_settings.naming.pdfFolder);
}

// What the reload after a document does with the marks it keeps: the same separators
// (a search of the pages left finds the ones it found before) and the next document.
void ProfilingRun::selectNextDocument(PageMarks& marks, int pageCount) const {
    const ProfilingSettings& s = m_settings;
    const bool keep = g().gbKeepPageMarks;
    if (!s.batchScanning || !keep) {
        const QList<int> found = marks.separators;
        marks.clear();
        if (s.batchScanning && !keep && !s.dontFindSeparators && !s.fixedPageCount)
            marks.setSeparators(found);
    } else if (s.fixedPageCount) {
        marks.setSeparators({});
    }
    marks.selected.clear();
    SeparationSettings separation;
    separation.batchScanning = s.batchScanning;
    separation.dontFindSeparators = s.dontFindSeparators;
    separation.fixedPageCount = s.fixedPageCount;
    separation.fixedCount = s.fixedCount;
    DocumentSeparation::selectFirstDocument(pageCount, marks, separation, {true, false}, {});
}

ProfilingRun::Step ProfilingRun::afterStaged(Document& doc) {
    Globals& G = g();
    m_host.dropCurrentLayer();
    const int n = doc.batchPages;
    PageMarks marks = m_marks;
    QSet<int> covered(doc.pages.begin(), doc.pages.end());
    for (int s : std::as_const(marks.separators))
        covered.insert(s);
    bool whole = true;
    for (int p = 1; p <= n && whole; ++p)
        whole = covered.contains(p);

    PendingDocument pending;
    pending.filesEnd = m_staged->size();
    pending.reportIndex = m_report.documents.size() - 1;
    QList<int> gone;
    if (!whole) {
        const auto advance = DocumentSeparation::takeOutOfMarks(marks, doc.pages, &G.gbKeepPageMarks, n, &gone);
        if (advance.pagesLeft > 0) {
            selectNextDocument(marks, advance.pagesLeft);
        } else {
            G.gbKeepPageMarks = false;
            marks.clear();
            m_closing = Closing::Unload;
        }
    } else {
        for (int p = 1; p <= n; ++p)
            gone.append(p);
        marks.clear();
        m_closing = Closing::Close;
    }
    // The pages leave the batch as the run sees it; the working file keeps them until the
    // documents are in place.
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        if (*it < 1 || size_t(*it) > m_left.size())
            continue;
        pending.gone.append(m_left[size_t(*it - 1)]);
        m_left.erase(m_left.begin() + (*it - 1));
    }
    m_pending.push_back(std::move(pending));
    m_marks = marks;

    advanceBaseNumber();
    ++m_report.documentsDone;
    ++G.gnEmailFileCount;
    G.gcEmailFiles += QLatin1Char(';') + native(doc.stored.path);
    return Step::Next;
}

// The staged files go in place together; then the pages of every document now in place
// leave the working file in one rewrite. A document whose files could not be put in place
// is not stored, and its pages stay in the batch.
bool ProfilingRun::commitStaged() {
    Globals& G = g();
    std::unique_ptr<StagedFiles> staged = std::move(m_staged);
    QString error;
    const bool committed = staged->commit(&error);
    size_t stored = 0;
    while (stored < m_pending.size() && m_pending[stored].filesEnd <= staged->committed())
        ++stored;
    const size_t undone = m_pending.size() - stored;
    if (undone > 0) {
        m_report.documents.resize(m_pending[stored].reportIndex);
        m_report.documentsDone -= int(undone);
        m_settings.naming.baseNumber -= qint64(undone);
        G.options.set(QStringLiteral("ImageBaseNumber"), QString::number(m_settings.naming.baseNumber));
        m_numberUnsaved = true;
        G.gnEmailFileCount -= int(undone);
        QStringList mailed = G.gcEmailFiles.split(QLatin1Char(';'));
        mailed.resize(std::max<qsizetype>(mailed.size() - qsizetype(undone), 0));
        G.gcEmailFiles = mailed.join(QLatin1Char(';'));
        m_closing = Closing::None;
    }
    std::erase_if(m_report.kept, [](const StoredDocument& d) { return !QFileInfo::exists(d.path); });
    if (m_options.onStored)
        for (size_t i = 0; i < stored; ++i)
            m_options.onStored(m_report.documents[m_pending[i].reportIndex]);
    QList<int> gone;
    for (size_t i = 0; i < stored; ++i)
        gone += m_pending[i].gone;
    const bool anyPending = !m_pending.empty();
    m_pending.clear();
    m_left.clear();
    if (!committed)
        say(QStringLiteral("The documents could not be stored: ") + error, MsgIcon::Critical);

    const QString wf = m_host.workingFile();
    if (!gone.isEmpty() && m_closing != Closing::Close) {
        // Every page gone: the file keeps none (as an unlink in place); else one rewrite of the rest.
        const int total = ImagingControl::pageCount(wf);
        PagePlan plan = PagePlan::keepAll(total);
        plan.removeAll(gone);
        const PageResult r = plan.isEmpty() ? DocumentSeparation::deletePages(wf, gone, nullptr, total)
                                            : ImagingControl::rewrite(wf, plan);
        if (!r.ok()) {
            say(QStringLiteral("The profiled pages could not be taken out of the batch: ") + r.error,
                MsgIcon::Critical);
            G.gbKeepPageMarks = false;
            m_host.reloadWorkingFile();
            return false;
        }
    }
    switch (m_closing) {
        case Closing::Close:
            m_host.closeWorkingFile();
            break;
        case Closing::Unload:
            m_host.unloadViewer();
            if (G.gbQueueItemActive) {
                QFile::remove(joinPath(G.gcProgramFolder, folder::WorkFlow + QLatin1Char('/') + G.gcQueueItem));
                if (m_services.queue)
                    m_services.queue->fetchNext();
            }
            break;
        case Closing::None:
            if (committed) {
                m_host.setMarks(m_marks);
                if (!gone.isEmpty())
                    m_host.reloadWorkingFile();
            } else if (anyPending) {
                G.gbKeepPageMarks = false;
                m_host.reloadWorkingFile();
            }
            break;
    }
    m_closing = Closing::None;
    return committed;
}

QString ProfilingRun::endMessage() const {
    // The count, every file written that is still there (a connector may have taken some
    // away), and the way to the output folder.
    const int done = m_report.documentsDone;
    QString text = QString::number(done) +
                   (done == 1 ? QStringLiteral(" Document profiled") : QStringLiteral(" Documents profiled"));
    QStringList files;
    for (const StoredDocument& d : m_report.documents)
        for (const QString& f : {d.path, d.pdf})
            if (!f.isEmpty() && QFileInfo::exists(f))
                files << native(f);
    // A long run names its first files and counts the rest, so the window fits the screen.
    constexpr int kNamed = 20;
    if (files.size() > kNamed + 1) {
        const qsizetype more = files.size() - kNamed;
        files = files.mid(0, kNamed);
        files << QStringLiteral("... and %1 more files").arg(more);
    }
    if (!files.isEmpty())
        text += QStringLiteral("\r\n\r\n") + files.join(QStringLiteral("\r\n"));
    return text + QStringLiteral("\r\n\r\nDo you wish to open the output folder?");
}

void ProfilingRun::endRun(bool automatic) {
    Globals& G = g();
    const PageMarks marks = marksNow();
    if (m_staged && !commitStaged()) {
        end(End::Failed);
        return;
    }
    if (automatic && m_report.documentsDone >= 1) {
        const bool kfiSuppressed =
            m_services.kfi && m_settings.integrationType == QLatin1String("KFI") && m_services.kfi->suppressMessages();
        if (!kfiSuppressed && !m_settings.suppressProfileMessages &&
            say(endMessage(), MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes)
            m_ui.openWithDesktop(G.gcOutputFolder);
        if (G.gbEmailMode) {
            if (G.gcEmailFiles.startsWith(QLatin1Char(';')))
                G.gcEmailFiles.remove(0, 1);
            G.gcEmailFiles += QLatin1Char(';');
            m_ui.setBusy(false);
            if (m_services.email)
                m_services.email->showEmailWindow();
            else
                say(QStringLiteral("E-mail is not available in this version of Pagora."), MsgIcon::Exclamation);
        }
        G.gbBatchQAd = false;
        m_report.end = End::BatchDone;
    } else {
        say(marks.separatorPage == 1 ? QStringLiteral("There are no pages before the first separator page, please "
                                                      "delete it and try to profile again")
                                     : QStringLiteral("There are no pages selected for Profiling"),
            MsgIcon::Exclamation);
        m_report.end = End::NothingToProfile;
    }
    if (G.gbQueueItemActive) {
        if (marks.separatorPage != 1)
            QFile::remove(joinPath(G.gcProgramFolder, folder::WorkFlow + QLatin1Char('/') + G.gcQueueItem));
        if (m_services.queue)
            m_services.queue->fetchNext();
    }
    end(m_report.end);
}

ProfilingRun::Step ProfilingRun::handOverDms(Document& doc, DmsHooks::Saved* saved) {
    Globals& G = g();
    const QString wf = m_host.workingFile();
    const QString documentFile = cachePath(QStringLiteral("~Pagoraprofile.tif"));
    PagePlan plan;
    for (int p : doc.pages)
        plan.append(PlannedPage::existing(p));
    const PageResult assembled = ImagingControl::writePlan(plan, wf, documentFile);
    if (!assembled.ok()) {
        say(QStringLiteral("The document could not be assembled: ") + assembled.error, MsgIcon::Critical);
        end(End::Failed);
        return Step::Stop;
    }
    const QString newDocument = cachePath(QStringLiteral("NEW DOCUMENT.TIF"));
    for (int attempt = 1; attempt <= kDmsAttempts; ++attempt) {
        QFile::remove(newDocument);
        QString error;
        const bool copied = G.gbSecureTIF ? ImagingControl::writeSecured(documentFile, newDocument).ok()
                                          : SafeFile::copyFile(documentFile, 0, newDocument, {}, &error);
        if (!copied)
            logLine(LogKind::Warning, QStringLiteral("Could not write ") + newDocument);
        m_ui.setBusy(false);
        *saved = m_services.dms->profile(documentFile, newDocument);
        m_ui.setBusy(true);
        if (saved->result == kHandOverFailed)
            continue;
        if (saved->result == kHandOverCancelled) {
            end(End::Stopped);
            return Step::Stop;
        }
        if (!m_services.dms->completeSave(*saved, documentFile, &error)) {
            say(QStringLiteral("The document could not be filed: ") + error, MsgIcon::Critical);
            end(End::Failed);
            return Step::Stop;
        }
        doc.documentNumber = saved->documentNumber;
        return Step::Next;
    }
    say(maximumRetriesMessage(), MsgIcon::Critical);
    end(End::Failed);
    return Step::Stop;
}

ProfilingRun::Step ProfilingRun::afterDms(Document& doc, const DmsHooks::Saved& saved) {
    Globals& G = g();
    DmsHooks& dms = *m_services.dms;
    const QString wf = m_host.workingFile();
    const QString batch = m_host.batchName();
    const QString batchFile = joinPath(G.gcOutputFolder, batch + QStringLiteral(".tif"));
    const int n = doc.batchPages;
    PageMarks marks = m_host.marks();
    QSet<int> covered(doc.pages.begin(), doc.pages.end());
    for (int s : std::as_const(marks.separators))
        covered.insert(s);
    bool whole = true;
    for (int p = 1; p <= n && whole; ++p)
        whole = covered.contains(p);
    auto profiledAway = [&](const QString& remark) {
        QFile::remove(batchFile);
        dms.deleteBatchRecord(batch, remark);
        dms.refreshBatchList();
        G.gbKeepPageMarks = false;
    };

    if (!whole) {
        const auto advance = DocumentSeparation::advanceBatch(wf, marks, doc.pages, n);
        if (!advance.result.ok()) {
            say(QStringLiteral("The profiled pages could not be taken out of the batch: ") + advance.result.error,
                MsgIcon::Critical);
            end(End::Failed);
            return Step::Stop;
        }
        const int left = ImagingControl::pageCount(wf);
        dms.auditProfiled(batch, QString::number(advance.removedPages) +
                                     QStringLiteral(" pages have been profiled.  ") + QString::number(left) +
                                     QStringLiteral(" pages remaining.  Document number is:  ") + doc.documentNumber);
        if (left > 0) {
            compactIfWasteful(advance.unusedBytesAdded);
            m_host.setBatchEmptied(false);
            m_host.reloadBatch();
            if (m_host.batchEmptied()) {
                m_host.setProfiledAway();
                profiledAway(QStringLiteral(" "));
                m_host.unloadViewer();
                dms.closeDocument(saved);
                end(End::DocumentDone);
                return Step::Stop;
            }
            // The batch file first, replaced in one step (a new file beside it, renamed over
            // it), so that the record never counts pages the file does not hold.
            const PageResult copied = ImagingControl::compact(wf, batchFile);
            if (!copied.ok())
                say(QStringLiteral("Document %1 was filed, but the batch file %2 could not be updated: %3\n\n"
                                   "The batch file and its record still hold the batch as it was before this "
                                   "document; the pages left are in the viewer.")
                        .arg(doc.documentNumber, native(batchFile), copied.error),
                    MsgIcon::Critical);
            else if (!dms.updateBatchRecord(batch, left))
                say(QStringLiteral("Document %1 was filed and the batch file updated, but the batch record of %2 "
                                   "could not be updated.")
                        .arg(doc.documentNumber, batch),
                    MsgIcon::Critical);
        } else {
            profiledAway(QStringLiteral(" "));
            m_host.unloadViewer();
        }
    } else {
        dms.auditProfiled(batch, QString::number(n) + QStringLiteral(" pages have been profiled.  ") +
                                     QStringLiteral("0 pages remaining.  Document number is:  ") + doc.documentNumber);
        profiledAway(QStringLiteral("Batch deleted after all pages Profiled."));
        m_host.setProfiledAway();
        m_host.unloadViewer();
    }
    dms.closeDocument(saved);
    ++m_report.documentsDone;
    return Step::Next;
}

}  // namespace pagora
