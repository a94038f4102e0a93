// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/RecordsProfilingConnector.h"

#include <QDir>
#include <QFileInfo>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "connectors/RecordsDialogs.h"
#include "connectors/RecordsStore.h"
#include "connectors/frmTRIM50Core.h"
#include "connectors/frmTRIMCore.h"
#include "imaging/SafeFile.h"
#include "profiling/DocumentNaming.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

RecordsProfilingConnector::RecordsProfilingConnector(QString integrationType, Form form, StoreFactory factory)
    : m_type(integrationType.trimmed().toUpper()), m_form(form), m_factory(std::move(factory)) {}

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

int RecordsProfilingConnector::handOver(const HandOverFiles& files) {
    m_number.clear();
    m_log.clear();
    UserInterface& user = ui();
    QString why;
    const QString file = handOverFile(files, &why);
    if (file.isEmpty()) {
        user.critical(QStringLiteral("The document could not be prepared for the records store: ") + why);
        return kHandOverFailed;
    }
    const TrimSettings settings = TrimSettings::load();
    std::unique_ptr<RecordsSystem> store;
    if (m_factory) {
        store = m_factory(settings);
    } else {
        const RecordsDatabase database = parseRecordsDatabase(settings.database, g().gcRelayServer);
        if (!database.ok() || database.server.isEmpty()) {
            user.critical(QStringLiteral("Can't connect to TRIM API Server.") +
                          QStringLiteral("TRIMDatabase \"%1\" names no records store (LIBRARY or HOST:PORT/LIBRARY).")
                              .arg(settings.database));
            return kHandOverCancelled;
        }
        store = RecordsStore::overRelay(database, m_type == QLatin1String("TRIM43") ? settings.login : logonUserName());
    }
    if (!store) {
        user.critical(QStringLiteral("Can't connect to TRIM API Server."));
        return kHandOverCancelled;
    }
    WindowRecordsDialogs windows(user);
    HeadlessRecordsDialogs answers(settings.recordType);
    RecordsDialogs& dialogs = m_form == Form::Window ? static_cast<RecordsDialogs&>(windows) : answers;
    std::unique_ptr<TrimWindowCore> core;
    if (m_type == QLatin1String("TRIM50"))
        core = std::make_unique<frmTRIM50Core>(*store, dialogs, user, settings);
    else
        core = std::make_unique<frmTRIMCore>(*store, dialogs, user, settings);
    core->gcTRIMFile = file;
    core->gnTRIMResult = kNoResult;
    // The OCR text lies beside the file handed over, or beside the stored file.
    core->ocrTextFile = DocumentNaming::ocrTextFile(file);
    if (!QFileInfo::exists(core->ocrTextFile) && QFileInfo::exists(files.ocrTextFile))
        core->ocrTextFile = files.ocrTextFile;

    int result = kNoResult;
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
    for (const TrimWindowCore::LogRow& row : m_log)
        logLine(row.status.startsWith(QLatin1String("Done")) ? LogKind::Info : LogKind::Error,
                QStringLiteral("%1: %2").arg(row.file, row.status));
    if (result == kHandedOver)
        m_number = core->filedRecord();
    if (result == kHandOverFailed)
        logLine(LogKind::Error,
                QStringLiteral("%1 was not filed in the records store: %2")
                    .arg(QDir::toNativeSeparators(file),
                         m_log.empty() || m_log.back().status.startsWith(QLatin1String("Done")) ? store->lastError()
                                                                                                : m_log.back().status));
    return result;
}

void registerRecordsConnectors(RecordsProfilingConnector::Form form) {
    for (const char* type : {"TRIM43", "TRIM50"})
        connectors::add(std::make_shared<RecordsProfilingConnector>(QString::fromLatin1(type), form));
}

}  // namespace pagora
