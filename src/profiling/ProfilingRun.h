// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/UserInterface.h"
#include "profiling/DocumentNaming.h"
#include "profiling/PageMarks.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

class GeneralSettings;
class ProfilingHost;
class StagedFiles;
struct RawPage;

struct ProfilingSettings {
    bool forceQA = false;
    bool autoProfiling = false;
    bool autoNaming = true;
    bool fixedPageCount = false;
    int fixedCount = 0;
    bool batchScanning = true;
    bool dontFindSeparators = false;
    QString integrationType = QStringLiteral("NONE");
    QString profileFileType = QStringLiteral("TIF");
    bool createPdf = false;
    bool deleteAfterSave = false;
    bool suppressProfileMessages = false;
    bool addAuditStamp = false;
    bool ocrEachDocument = false;
    NamingSettings naming;

    static ProfilingSettings fromOptions(const GeneralSettings& options);
};

// A document the run stored.
struct StoredDocument {
    QString path;
    int pages = 0;
    QString pdf;
    QString documentNumber;  // the number the connector filed it under (a document library)
};

// The Profile command: takes the current document's pages out of the batch as
// one TIFF, names and stores it (stand-alone) or files it through the DMS, hands
// it to the connector that IntegrationType names, and goes on from document to
// document in the automatic run.
class ProfilingRun {
  public:
    enum class End {
        DocumentDone,      // one document profiled
        BatchDone,         // the automatic run used up the documents
        NothingToProfile,  // no page selected
        WaitingForKfi,     // the KFI panel was opened; it starts the command again
        Stopped,           // a gate, a question or the user stopped it; nothing of the batch changed
        Failed,            // a step failed and was reported
    };
    struct Report {
        End end = End::Failed;
        int documentsDone = 0;
        std::vector<StoredDocument> documents;
        // Files stored for a document that then stopped the run (its PDF could not be
        // made): they stay, while the document's pages stay in the batch.
        std::vector<StoredDocument> kept;
        QString message;  // the last message shown, for a caller without a screen
    };
    struct Options {
        // Where the advanced ImageBaseNumber goes: the settings after every document, once
        // when the run ends (a run that is not watched), or nowhere (a number given for one run).
        enum class SaveNumber { EachDocument, AtEnd, Never };
        SaveNumber saveBaseNumber = SaveNumber::EachDocument;
        bool cautionAnswered = false;  // the caution about auto profiling was accepted beforehand
        bool undoSnapshot = true;      // keep the working file for Undo All (a viewer has one)
        std::function<void(const StoredDocument&)> onStored;
    };

    ProfilingRun(ProfilingHost& host,
                 NamingState& naming,
                 UserInterface& ui,
                 ProfilingServices services,
                 ProfilingSettings settings,
                 Options options);
    ProfilingRun(ProfilingHost& host, NamingState& naming, UserInterface& ui, ProfilingServices services);
    ~ProfilingRun();

    Report run();

    // The texts of the run.
    static QString cautionQuestion();
    static QString maximumRetriesMessage() {
        return QStringLiteral("Maximum profiling retries exceeded, profiling aborted!");
    }

  private:
    enum class Step { Next, Stop };
    struct Document {
        QList<int> pages;
        int batchPages = 0;  // pages of the working file when the document was taken
        bool colourFound = false;
        StoredDocument stored;
        QString documentNumber;
        // The first page with the audit stamp, written into the document in place of the
        // page as the batch holds it (the batch itself is not stamped).
        std::shared_ptr<const RawPage> stampedFirst;
    };

    MsgAnswer say(const QString& text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok);
    Report& end(End how);
    bool gates();
    bool probeExistingImages();
    Step profileOne(bool automatic);
    // first: the document's first page as stored (without a source when it could not be
    // read, readError telling why).
    bool stampFirstPage(Document& doc, const RawPage& first, const QString& readError);
    Step handOverStandAlone(bool automatic, Document& doc);
    Step runConnector(Document& doc, const HandOverFiles& files);
    Step handOverDms(Document& doc, DmsHooks::Saved* saved);
    Step afterStandAlone(bool automatic, Document& doc);
    Step afterStaged(Document& doc);
    Step afterDms(Document& doc, const DmsHooks::Saved& saved);
    void deleteAfterSave(const HandOverFiles& files, bool cancelled);
    void advanceBaseNumber();
    void saveBaseNumber();
    void endRun(bool automatic);
    QString endMessage() const;
    void finish();
    void compactIfWasteful(uint64_t unusedBytesAdded);
    QString cachePath(const QString& name) const;
    // The marks of the batch as the run sees it (while documents are staged, the pages
    // already taken are left out) and the working file's page behind a page of it.
    PageMarks marksNow() const;
    void putMarks(const PageMarks& marks);
    int storedPage(int page) const;
    void beginStaging();
    void selectNextDocument(PageMarks& marks, int pageCount) const;
    bool commitStaged();

    ProfilingHost& m_host;
    NamingState& m_naming;
    UserInterface& m_ui;
    ProfilingServices m_services;
    ProfilingSettings m_settings;
    Options m_options;
    Report m_report;
    QString m_kfiType;
    QString m_stampUser;  // the logon user named by the audit stamp, read once per run
    bool m_automatic = false;
    uint64_t m_unusedBytes = 0;
    bool m_numberUnsaved = false;

    // The automatic run without a connector: its documents are written under temporary
    // names, put in place together when the run ends, and only then leave the working
    // file, in one rewrite. Until then the working file stays whole.
    std::unique_ptr<StagedFiles> m_staged;
    struct PendingDocument {
        size_t filesEnd = 0;     // its files are the staged ones before this index
        size_t reportIndex = 0;  // in m_report.documents
        QList<int> gone;         // pages of the working file (as stored) that leave with it
    };
    std::vector<PendingDocument> m_pending;
    std::vector<int> m_left;  // pages of the working file (as stored) still in the batch, in order
    PageMarks m_marks;        // the marks of those pages, numbered as the batch is without the others
    enum class Closing { None, Close, Unload };
    Closing m_closing = Closing::None;
};

}  // namespace pagora
