// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "viewer/ViewerLinks.h"

namespace pagora {

class AUDITTABLE;
class BATCHTABLE;

// The viewer's link to the batch records: the record of the batch open in the viewer
// read and written through the session's BATCHTABLE (the one that took the lock, so
// that only its holder gives it back) and the audit trail.
class BatchRecords final : public BatchRecordLink {
  public:
    BatchRecords(BATCHTABLE& batches, AUDITTABLE& audit, QString currentUserId);

    // The QA save: the record read, its page count, date and time set, the current user
    // kept as its holder, and written (audited as a modified batch).
    bool updateAfterSave(const QString& batchId,
                         const QString& pages,
                         const QString& scanDate,
                         const QString& scanTime) override;
    bool releaseBatch(const QString& batchName) override;
    bool markQAd(const QString& batchName, int pageCount) override;
    bool deleteRecord(const QString& batchName, const QString& remark) override;

    // The audit message of Mark as QA'd.
    static QString qaMessage(const QString& batchName, int pageCount);

  private:
    BATCHTABLE& m_batches;
    AUDITTABLE& m_audit;
    QString m_user;
};

}  // namespace pagora
