// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <map>
#include <mutex>
#include <set>

namespace pagora {

// Which connection holds each batch lock, beside the INUSEBY column.
//
// The workstations lock a batch by writing their user's system id into INUSEBY
// and then asking whether INUSEBY holds that id. Two workstations of the same
// user would both get "yes". The relay therefore remembers the connection whose
// statement took the lock, and answers the lock test of another connection of
// that user with no row: the holder is the user on one workstation.
//   - A connection that ends leaves its locks behind (the batch stays locked, as
//     the workstation never released it); the next connection from the same
//     address takes them over, since that is the same workstation reconnecting.
//   - Releasing, unlocking (INUSEBY=0) and deleting the batch forget the holder.
//   - Locks taken before the relay started have no holder here: the column alone
//     decides for them, as before.
// One relay process per library: a second relay on the same database keeps its own.
class BatchHolders {
  public:
    // What a statement does to the batch locks.
    struct Statement {
        enum Kind { Other, Update, Delete, LockTest } kind = Other;
        QString name;     // the batch the statement finds ("" with every batch)
        QString newName;  // Update: the NAME it writes ("" when it writes none)
        QString inUseBy;  // Update: the INUSEBY it writes ("" when it writes none); LockTest: the id asked for
        bool writesInUse = false;
        bool onlyWhenFree = false;  // Update: only where INUSEBY=0
        bool all = false;           // no NAME condition: every batch
    };
    static Statement classify(const QString& statement);

    // Statements that touch the locks run one at a time (with their bookkeeping).
    std::unique_lock<std::mutex> guard() { return std::unique_lock<std::mutex>(m_statements); }

    void sessionStarted(quint64 session);
    void sessionEnded(quint64 session);

    // After an UPDATE or DELETE of the batch table that changed rows.
    void changed(const QString& library, const Statement& s, quint64 session, const QString& host);
    // True when the lock test should find no row for this connection: the batch is
    // held by that user on another workstation.
    bool heldElsewhere(const QString& library, const Statement& s, quint64 session, const QString& host);

  private:
    struct Holder {
        QString user;
        quint64 session = 0;
        QString host;
    };
    static QString key(const QString& library, const QString& name);
    bool otherWorkstation(const Holder& h, quint64 session, const QString& host) const;

    std::mutex m_statements;
    std::mutex m_state;
    std::map<QString, Holder> m_holders;  // by library and batch name
    std::set<quint64> m_live;
};

}  // namespace pagora
