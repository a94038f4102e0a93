// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <mutex>
#include <set>

namespace pagora {

// Which workstation holds each batch lock, kept in the database beside INUSEBY
// (column PA_BATCH.INUSEAT), so that every relay serving the library sees it.
//
// The workstations lock a batch by writing their user's system id into INUSEBY
// where it is 0, and then asking whether INUSEBY holds that id. Two workstations of
// the same user would both get "yes". The relay therefore adds the holder to the
// statements that touch the lock:
//   - taking the lock (INUSEBY written where it was 0) writes INUSEAT in the same
//     conditional UPDATE, so the database picks the one holder;
//   - releasing or unlocking (INUSEBY=0) clears it; a record written back keeps it
//     when the user stays the same;
//   - the lock test finds the row only where INUSEAT is empty or this holder.
// The holder is the enrolled workstation's name on a secured site, which stays the
// same over reconnections and relays. On a site without login it is the connection
// (address, relay, connection number); a connection from the same address takes over
// the locks of an ended connection of the same relay, as the same workstation
// reconnecting.
class BatchHolders {
  public:
    BatchHolders();

    // What a statement does to the batch locks.
    struct Statement {
        enum Kind { Other, Update, Delete, LockTest } kind = Other;
        QString name;     // the batch the statement finds ("" with every batch)
        QString newName;  // Update: the NAME it writes ("" when it writes none)
        QString inUseBy;  // Update: the INUSEBY it writes ("" when it writes none); LockTest: the id asked for
        bool writesInUse = false;
        bool onlyWhenFree = false;  // Update: only where INUSEBY=0
        bool all = false;           // no NAME condition: every batch
        qsizetype whereAt = -1;     // where its WHERE starts in the statement
    };
    static Statement classify(const QString& statement);

    // The statement with the holder's part added (the statement itself when it has none).
    static QString withHolder(const QString& statement, const Statement& s, const QString& holder);
    // The holder of the batch a lock test names, and the statement moving it to another.
    static QString holderQuery(const Statement& s);
    static QString takeOverStatement(const Statement& s, const QString& from, const QString& to);

    // The holder of a connection on a site without login.
    QString connectionHolder(const QString& host, quint64 session) const;
    // That holder is an ended connection of this relay from the same address.
    bool endedConnectionOf(const QString& holder, const QString& host) const;

    void sessionStarted(quint64 session);
    void sessionEnded(quint64 session);

  private:
    QString m_tag;  // this relay process among the relays of the library
    mutable std::mutex m_state;
    std::set<quint64> m_live;
};

}  // namespace pagora
