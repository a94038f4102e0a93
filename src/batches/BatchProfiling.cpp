// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchProfiling.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

#include "common/Log.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"

namespace pagora {

BatchProfiling::BatchProfiling(DmsConnector& library, BATCHTABLE& batches, AUDITTABLE& audit, const USERTABLE& users)
    : m_library(library), m_batches(batches), m_audit(audit), m_users(users) {}

// Files one document with the preset profile, records the outcome in m_last, and hands the result
// back as a Saved.
DmsHooks::Saved BatchProfiling::profile(const QString& documentFile, const QString& newDocumentFile) {
    // PowerDOCS receives the hand-over copy (secured when that format is in force),
    // DOCS Open the document file itself.
    const bool powerDocs = m_library.dmsKind().compare(QLatin1String("POWERDOCS"), Qt::CaseInsensitive) == 0;
    // The hand-over copy is used for PowerDOCS only when it exists; every other kind, or a missing
    // copy, falls back to documentFile.
    const QString file = powerDocs && QFileInfo::exists(newDocumentFile) ? newDocumentFile : documentFile;
    DmsProfileFields preset = m_preset;
    // A blank preset name is filled for each document, from batchNameSource when that is set, else
    // from the fixed batch name.
    if (preset.name.trimmed().isEmpty())
        preset.name = batchNameSource ? batchNameSource() : m_batchName;
    m_last = m_library.fileNewDocument(file, preset);
    Saved saved;
    saved.result = int(m_last.result);
    if (m_last.filed()) {
        saved.documentNumber = QString::number(m_last.document.number);
        saved.documentPath = m_last.document.path;
        // Only filed documents are added; run prints them from this list.
        m_filed.push_back(m_last.document);
    } else if (m_last.result == kDmsFailed) {
        logLine(LogKind::Warning, QStringLiteral("filing in the document library failed: ") + m_last.error);
    }
    return saved;
}

// Refuses a save whose store path is empty or not an existing file; the document file argument is
// not used.
bool BatchProfiling::completeSave(const Saved& saved, const QString&, QString* error) {
    // The library has put the file in its store before it recorded the document.
    if (saved.documentPath.isEmpty() || !QFileInfo(saved.documentPath).isFile()) {
        if (error)
            *error = QStringLiteral("the library recorded document %1 without its file").arg(saved.documentNumber);
        return false;
    }
    return true;
}

void BatchProfiling::closeDocument(const Saved& saved) {
    DmsDocumentRef ref;
    // toLongLong gives 0 for a number that is not numeric, and the document is closed only when
    // the reference is valid.
    ref.number = saved.documentNumber.toLongLong();
    ref.path = saved.documentPath;
    if (ref.valid())
        m_library.closeDocument(ref);
}

// The fields are set on the shared AUDITTABLE before the write; a failed write is only logged and
// does not stop profiling.
void BatchProfiling::auditProfiled(const QString& batchName, const QString& message) {
    m_audit.Batch_ID = batchName;
    m_audit.User_ID = m_users.CurrentUserID;
    m_audit.Action = AUDITTABLE::ProfiledBatch;
    m_audit.Message = message;
    if (!m_audit.AuditAction())
        logLine(LogKind::Warning, QStringLiteral("the audit record of batch %1 could not be written").arg(batchName));
}

bool BatchProfiling::updateBatchRecord(const QString& batchName, int pages) {
    // Cleared before reading, so a stale id from an earlier read cannot make a missing record look
    // found.
    m_batches.Batch_ID.clear();
    m_batches.GetBatch(batchName);
    if (m_batches.Batch_ID != batchName)
        return false;  // the record is gone
    m_batches.oldbatchname.clear();
    m_batches.Pages = QString::number(pages);
    m_batches.ScanDate = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    m_batches.ScanTime = QTime::currentTime().toString(QStringLiteral("h:mm:ss"));
    // The current user stays the holder, so the batch remains locked while pages are left.
    m_batches.InUseBy = m_users.CurrentUserID;
    const bool ok = m_batches.Update(batchName, false);
    // The batch list is told about the current row whether or not the update succeeded.
    if (onUpdateCurrentRow)
        onUpdateCurrentRow();
    return ok;
}

void BatchProfiling::deleteBatchRecord(const QString& batchName, const QString& remark) {
    // The viewer's load may have taken away a batch of nothing but separators already:
    // a record is deleted (and audited) once.
    if (m_batches.BatchNameExists(batchName))
        m_batches.Delete(batchName, remark);
}

void BatchProfiling::refreshBatchList() {
    if (onRefreshBatchList)
        onRefreshBatchList();
}

}  // namespace pagora
