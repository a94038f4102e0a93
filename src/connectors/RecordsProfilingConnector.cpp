// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/RecordsProfilingConnector.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "connectors/RecordsDialogs.h"
#include "connectors/RecordsStore.h"
#include "connectors/frmTRIM50Core.h"
#include "connectors/frmTRIMCore.h"
#include "imaging/SafeFile.h"
#include "profiling/DocumentNaming.h"
#include "profiling/HeadlessConnectors.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

// Normalises the type, so " trim50 " becomes "TRIM50" and later comparisons with the upper-case
// literals succeed.
RecordsProfilingConnector::RecordsProfilingConnector(QString integrationType, Form form, StoreFactory factory)
    : m_type(integrationType.trimmed().toUpper()), m_form(form), m_factory(std::move(factory)) {}

// An empty return with *error set means the file could not be prepared. A PDF hand-over needs an
// existing PDF. Otherwise the target is outputFolder/saveAsName: the stored file is reused when it
// already is that file, and in every other case documentFile is copied there.
QString RecordsProfilingConnector::handOverFile(const HandOverFiles& files, QString* error) {
    if (files.fileType.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0) {
        if (files.pdfFile.isEmpty() || !QFileInfo(files.pdfFile).isFile()) {
            *error = QStringLiteral("There is no PDF of the document to hand over (CreatePDF is off?).");
            return {};
        }
        return files.pdfFile;
    }
    const QString target = QDir(files.outputFolder).filePath(files.saveAsName);
    if (!files.storedFile.isEmpty() && QFileInfo(files.storedFile) == QFileInfo(target))
        return files.storedFile;
    if (!SafeFile::copyFile(files.documentFile, 0, target, {}, error))
        return {};
    return target;
}

// Clears the number, error and log first, so that they describe only this call.
int RecordsProfilingConnector::handOver(const HandOverFiles& files) {
    m_number.clear();
    m_error.clear();
    m_log.clear();
    UserInterface& user = ui();
    QString why;
    const QString file = handOverFile(files, &why);
    // A preparation failure counts as a failed hand-over, while the connection failures below
    // count as cancelled.
    if (file.isEmpty()) {
        m_error = QStringLiteral("The document could not be prepared for the records store: ") + why;
        user.critical(m_error);
        return kHandOverFailed;
    }
    TrimSettings settings = TrimSettings::load();
    // The adjustment runs after loading, so command-line overrides win over the saved settings.
    if (m_adjust)
        m_adjust(settings);
    std::unique_ptr<RecordsSystem> store;
    if (m_factory) {
        store = m_factory(settings);
    } else {
        // The default path, used when no factory was given: the database setting must parse and
        // must name a server, otherwise the hand-over is cancelled.
        const RecordsDatabase database = parseRecordsDatabase(settings.database, g().gcRelayServer);
        if (!database.ok() || database.server.isEmpty()) {
            user.critical(QStringLiteral("Can't connect to TRIM API Server.") +
                          QStringLiteral("TRIMDatabase \"%1\" names no records store (LIBRARY or HOST:PORT/LIBRARY).")
                              .arg(settings.database));
            return kHandOverCancelled;
        }
        // TRIM43 logs on with the configured login; every other type logs on with the logon user
        // name.
        store = RecordsStore::overRelay(database, m_type == QLatin1String("TRIM43") ? settings.login : logonUserName());
    }
    if (!store) {
        user.critical(QStringLiteral("Can't connect to TRIM API Server."));
        return kHandOverCancelled;
    }
    WindowRecordsDialogs windows(user);
    HeadlessRecordsDialogs answers(settings.recordType);
    // Both dialog sets live on the stack until the end of the call and so outlive the core that
    // uses them. Only the one matching the form is used.
    RecordsDialogs& dialogs = m_form == Form::Window ? static_cast<RecordsDialogs&>(windows) : answers;
    std::unique_ptr<TrimWindowCore> core;
    // TRIM50 gets its own core; any other type, TRIM43 included, gets frmTRIMCore.
    if (m_type == QLatin1String("TRIM50"))
        core = std::make_unique<frmTRIM50Core>(*store, dialogs, user, settings);
    else
        core = std::make_unique<frmTRIMCore>(*store, dialogs, user, settings);
    core->gcTRIMFile = file;
    core->gnTRIMResult = kNoResult;
    // The OCR text lies beside the file handed over, or beside the stored file.
    core->ocrTextFile = DocumentNaming::ocrTextFile(file);
    // Falls back to the caller's OCR file only when no text lies beside the hand-over file and the
    // caller's file exists.
    if (!QFileInfo::exists(core->ocrTextFile) && QFileInfo::exists(files.ocrTextFile))
        core->ocrTextFile = files.ocrTextFile;

    int result = kNoResult;
    // Windowed runs return the modal result. Headless runs load the core; when a TRIM43 core has
    // no record type URI, they ask the headless answers for a type, then profile the document.
    // When load fails, the result is whatever gnTRIMResult holds.
    if (m_form == Form::Window) {
        result = user.showModal(*core);
    } else if (core->load()) {
        if (auto* trim43 = dynamic_cast<frmTRIMCore*>(core.get()); trim43 && trim43->selectedRecordTypeUri == 0)
            trim43->chooseRecordType();
        core->profile();
        result = core->gnTRIMResult;
    } else {
        result = core->gnTRIMResult;
    }
    m_log = core->lstLog;
    // Rows whose status starts with "Done" are logged as info, and all other rows as errors.
    for (const TrimWindowCore::LogRow& row : m_log)
        logLine(row.status.startsWith(QLatin1String("Done")) ? LogKind::Info : LogKind::Error,
                QStringLiteral("%1: %2").arg(row.file, row.status));
    if (result == kHandedOver)
        m_number = core->filedRecord();
    // For the reason, uses the last log row's status unless the log is empty or that row ended in
    // "Done"; in those cases it uses the store's last error.
    if (result == kHandOverFailed)
        logLine(LogKind::Error,
                QStringLiteral("%1 was not filed in the records store: %2")
                    .arg(QDir::toNativeSeparators(file),
                         m_log.empty() || m_log.back().status.startsWith(QLatin1String("Done")) ? store->lastError()
                                                                                                : m_log.back().status));
    return result;
}

namespace {

class RecordsKind final : public HeadlessConnectorKind {
  public:
    QStringList integrationTypes() const override { return {QStringLiteral("TRIM43"), QStringLiteral("TRIM50")}; }
    QString title() const override {
        return QStringLiteral(
            "Filing into the records store (--integration TRIM43 or TRIM50), a new record for each document,\n"
            "with the TRIM settings (TRIMDatabase, TRIMLogin and the keyring's TRIMPasswd, TRIMRecordType):");
    }
    std::vector<HeadlessOption> options() const override {
        return {{QStringLiteral("--records-database"), QStringLiteral("LIBRARY|HOST:PORT/LIBRARY"),
                 QStringLiteral("the records store in place of TRIMDatabase")},
                {QStringLiteral("--record-type"), QStringLiteral("NAME"),
                 QStringLiteral("the record type of the new records in place of TRIMRecordType")}};
    }
    // Empty or blank options leave the saved settings as they are. Setting the record type clears
    // its URI, so the headless answers then choose the type by name. The values are captured by
    // copy and applied on every hand-over.
    std::shared_ptr<ProfilingConnector> make(const HeadlessAnswers& answers, QString*) override {
        m_connector = std::make_shared<RecordsProfilingConnector>(answers.integrationType,
                                                                  RecordsProfilingConnector::Form::Headless);
        const QString database = answers.value(QStringLiteral("--records-database"));
        const QString type = answers.value(QStringLiteral("--record-type"));
        m_connector->setAdjustment([database, type](TrimSettings& s) {
            if (!database.trimmed().isEmpty())
                s.database = database.trimmed();
            if (!type.trimmed().isEmpty()) {
                s.recordType = type.trimmed();
                s.recordTypeUri.clear();  // chosen by its name
            }
        });
        return m_connector;
    }
    // Does nothing when make() never ran. Otherwise it writes one "filed<TAB>entry" line per
    // filed() entry, then any error, and flushes both streams.
    void report(QTextStream& out, QTextStream& err) override {
        if (!m_connector)
            return;
        for (const QString& f : m_connector->filed())
            out << "filed\t" << f << '\n';
        if (!m_connector->lastError().isEmpty())
            err << "pagora-batch profile: " << m_connector->lastError() << '\n';
        out.flush();
        err.flush();
    }

  private:
    std::shared_ptr<RecordsProfilingConnector> m_connector;
};

}  // namespace

std::shared_ptr<HeadlessConnectorKind> headlessRecordsKind() {
    return std::make_shared<RecordsKind>();
}

// Registers both record types with the same form and without a factory, so each hand-over connects
// through the relay.
void registerRecordsConnectors(RecordsProfilingConnector::Form form) {
    for (const char* type : {"TRIM43", "TRIM50"})
        connectors::add(std::make_shared<RecordsProfilingConnector>(QString::fromLatin1(type), form));
}

}  // namespace pagora
