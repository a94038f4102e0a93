// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchRecords.h"

#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"

namespace pagora {

BatchRecords::BatchRecords(BATCHTABLE& batches, AUDITTABLE& audit, QString currentUserId)
    : m_batches(batches), m_audit(audit), m_user(std::move(currentUserId)) {}

// For example, "AB1" with 5 pages gives "AB1 has been QA'd.  Current page count:  5".
QString BatchRecords::qaMessage(const QString& batchName, int pageCount) {
    return batchName + QStringLiteral(" has been QA'd.  Current page count:  ") + QString::number(pageCount);
}

bool BatchRecords::updateAfterSave(const QString& batchId,
                                   const QString& pages,
                                   const QString& scanDate,
                                   const QString& scanTime) {
    // Cleared before reading, so a leftover id cannot make a missing record pass the check below.
    m_batches.Batch_ID.clear();
    m_batches.GetBatch(batchId);
    if (m_batches.Batch_ID != batchId)
        return false;  // no such record: nothing to write over
    m_batches.Pages = pages;
    m_batches.ScanDate = scanDate;
    m_batches.ScanTime = scanTime;
    m_batches.InUseBy = m_user;
    return m_batches.Update(batchId);
}

bool BatchRecords::releaseBatch(const QString& batchName) {
    return m_batches.ReleaseBatch(batchName);
}

// Order matters: the record is updated, then released, then audited. The audit is written only
// when both earlier steps succeed, but a failed release returns false after the record is already
// marked "Y".
bool BatchRecords::markQAd(const QString& batchName, int pageCount) {
    m_batches.Batch_ID.clear();
    m_batches.GetBatch(batchName);
    if (m_batches.Batch_ID != batchName)
        return false;
    m_batches.Pages = QString::number(pageCount);
    m_batches.QA_COMPLETE = QStringLiteral("Y");
    // The QA'd record below says what happened; the update itself is not audited again.
    if (!m_batches.Update(batchName, true))
        return false;
    if (!m_batches.ReleaseBatch(batchName))
        return false;
    // Whether the audit write succeeded is not checked; markQAd returns true either way.
    m_audit.QuickAudit(batchName, AUDITTABLE::QAdBatch, qaMessage(batchName, pageCount), m_user);
    return true;
}

bool BatchRecords::deleteRecord(const QString& batchName, const QString& remark) {
    return m_batches.Delete(batchName, remark);
}

}  // namespace pagora
