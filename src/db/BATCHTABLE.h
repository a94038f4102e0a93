// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace pagora {

class AUDITTABLE;
class USERTABLE;

// The batch records in DOCSADM.PA_BATCH: the current record (the properties),
// reads and writes by batch name, the lock that keeps two workstations off
// one batch, and the search that fills the batch list.
class BATCHTABLE {
  public:
    BATCHTABLE(const USERTABLE& users, AUDITTABLE& audit);

    // The special arguments of BatchIsLocked and BatchNameExists.
    static const QString kNoUser;
    static const QString kNoSystemId;

    // The current record.
    QString QA_COMPLETE;
    QString Message;
    QString Batch_ID;
    QString oldbatchname;
    QString System_ID;
    QString Pages;
    QString InUseBy;
    QString ScanTime;
    QString ScanDate;
    QString ProfileUser;
    QString QAUser;
    QString ScannedBy;
    // The last LockBatch left the batch locked by the caller's user.
    bool UserHasBatch = false;
    // Batches found by the last search.
    int Count = 0;
    // Sort key of the search result: 0-9 by column ascending, 100-107 and 109 the
    // same descending, 8 QA'd "Y" first, 108 QA'd "N" first, other codes by name.
    int SortColumn = 0;

    // Search: one TAB-joined display row per batch (name, pages, date, time, scan,
    // QA, profile and in-use user full names, QA complete, message).
    QStringList GetBatchArray();
    // Reads the batch into the current record; no row leaves the record as it was.
    void GetBatch(const QString& name);
    // Writes the current record to the row named oldbatchname (when set) or name.
    // A rename onto an existing batch writes nothing. Audited unless noAudit.
    bool Update(const QString& name, bool noAudit = false);
    // Adds the current record as a new batch; a failure is shown to the user.
    bool Create();
    // Clears the lock of the batch this workstation holds (or any lock with force).
    bool ReleaseBatch(const QString& name, bool force = false);
    // As ReleaseBatch, and writes the unlock to the audit trail.
    bool UnlockBatch(const QString& name, bool force = false);
    // Takes the lock for the user when the batch is free; UserHasBatch tells whether the user holds it.
    bool LockBatch(const QString& name, const QString& userId);
    bool Delete(const QString& name, const QString& message);
    // With a user id: the user holds the batch. With "**NOUSER**": the batch is not free.
    bool BatchIsLocked(const QString& name, const QString& userId);
    void SetReturnCriteria(const QString& batchPrefix,
                           const QString& scanUser,
                           const QString& qaUser,
                           const QString& profileUser,
                           const QString& inUseUser,
                           const QString& qaComplete);
    bool BatchNameExists(const QString& name, const QString& systemId = kNoSystemId);

    // One batch of the last search.
    struct Record {
        QString name;
        QString scanUserId, scanUserName;
        QString qaUserId, qaUserName;
        QString profileUserId, profileUserName;
        QString inUseUserId, inUseUserName;
        QString qaComplete;
        QString pages;
        QString message;
        QString date;
        QString time;
        QString systemId;
    };
    const QVector<Record>& records() const { return m_records; }
    // Sorts records by a sort code (stable: batches with equal keys keep the database's order).
    static void sortRecords(QVector<Record>& records, int sortCode);
    // The search statement for the prepared criteria (or the role default), as GetBatchArray sends it.
    QString searchStatement();

  private:
    enum Link { QaLink, ProfileLink, ScanLink, InUseLink };
    QString systemIdOf(const QString& userId) const;
    QString joinClause(const bool required[4]) const;
    QString selectColumns(bool forSearch) const;
    QString detailsMessage(bool renamed) const;
    bool writeWithoutLock(const QString& name, const QString& holderCondition);
    QString lookUpPeopleId(const QString& userId);
    bool run(const QString& sql, int* rowsOut = nullptr);

    const USERTABLE& m_users;
    AUDITTABLE& m_audit;
    std::optional<QString> m_criteria;
    QVector<Record> m_records;
    QString m_lockUser;  // the user of the last successful LockBatch
};

}  // namespace pagora
