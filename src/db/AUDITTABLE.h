// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

class USERTABLE;

// The audit trail DOCSADM.PA_AUDIT: one record per action on a batch, with the
// acting user's system id and the database server's date and time.
class AUDITTABLE {
  public:
    // Action codes.
    enum : int {
        CreatedBatch = 0,
        ModifiedBatch = 1,
        DeletedBatch = 2,
        QAdBatch = 3,
        ProfiledBatch = 4,
        ChangedBatchName = 5,
        EditedDocument = 6,
        UnlockedBatch = 7,
        ReleasedBatch = 8,
    };
    // The user id that stands for the current user.
    static const QString kNoUser;

    // Writes the table-layout keys when they are missing.
    explicit AUDITTABLE(const USERTABLE& users);

    // Sets the properties ("**NOUSER**" = the current user) and writes the record.
    bool QuickAudit(const QString& batchName, int action, const QString& message, const QString& userId);
    // Writes one record from the properties. A failure is logged, not shown.
    bool AuditAction();
    int Action = 0;
    QString Batch_ID;
    QString User_ID;
    QString Message;

    // The report text of an action code ("" for an unknown code).
    static QString actionText(int action);

  private:
    const USERTABLE& m_users;
};

}  // namespace pagora
