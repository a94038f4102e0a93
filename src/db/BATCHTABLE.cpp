// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/BATCHTABLE.h"

#include <QDate>
#include <QTime>
#include <algorithm>

#include "common/UserInterface.h"
#include "db/AUDITTABLE.h"
#include "db/RelayClient.h"
#include "db/SqlText.h"
#include "db/USERTABLE.h"
#include "startup/Globals.h"

namespace pagora {

const QString BATCHTABLE::kNoUser = QStringLiteral("**NOUSER**");
const QString BATCHTABLE::kNoSystemId = QStringLiteral("**NOSYSTEMID**");

namespace {

// Each role of a batch joins its own alias of PEOPLE, so a single row can return the names and ids
// of four different users.
const QString kFrom = QStringLiteral(
    "FROM DOCSADM.PA_BATCH,DOCSADM.PEOPLE QA_USER00,DOCSADM.PEOPLE USERTO01,DOCSADM.PEOPLE USERFROM02, "
    "DOCSADM.PEOPLE INUSEBY03 ");

// Column positions of the read and search statements.
enum Col {
    // The order must match selectColumns: cTime is the first selected column, and cSystemId,
    // present only off Oracle, is the last.
    cTime,
    cDate,
    cQaComplete,
    cQaUser,
    cQaName,
    cQaId,
    cUserTo,
    cProfileName,
    cProfileId,
    cPages,
    cMessage,
    cUserFrom,
    cScanName,
    cScanId,
    cInUseBy,
    cInUseName,
    cInUseId,
    cName,
    cSystemId
};

}  // namespace

BATCHTABLE::BATCHTABLE(const USERTABLE& users, AUDITTABLE& audit) : m_users(users), m_audit(audit) {}

// Runs a statement and throws the grid away. Callers that need a count pass rowsOut. The bool is
// gbRunSQL's success, not whether any row was touched.
bool BATCHTABLE::run(const QString& sql, int* rowsOut) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    const bool ok = gbRunSQL(sql, grid, rows, columns);
    if (rowsOut)
        *rowsOut = rows;
    return ok;
}

// A user's system id as SQL number text, pasted straight into the UPDATE statements.
QString BATCHTABLE::systemIdOf(const QString& userId) const {
    return sqlNumber(m_users.GetSystem_ID(m_users.GetUserIndex(userId)));
}

// Builds the WHERE that links PA_BATCH to the four PEOPLE aliases in the order QA, profile, scan,
// in use. A required link is a plain equality. An optional one is an outer join, so batches
// without that user still appear: Oracle's (+) on the people side, otherwise the *= operator. For
// example, {true,false,false,false} on Oracle gives QA_USER=QA_USER00.SYSTEM_ID AND
// USERTO=USERTO01.SYSTEM_ID(+) AND so on.
QString BATCHTABLE::joinClause(const bool required[4]) const {
    static const char* sides[4][2] = {{"DOCSADM.PA_BATCH.QA_USER", "QA_USER00.SYSTEM_ID"},
                                      {"DOCSADM.PA_BATCH.USERTO", "USERTO01.SYSTEM_ID"},
                                      {"DOCSADM.PA_BATCH.USERFROM", "USERFROM02.SYSTEM_ID"},
                                      {"DOCSADM.PA_BATCH.INUSEBY", "INUSEBY03.SYSTEM_ID"}};
    QStringList links;
    for (int i = 0; i < 4; ++i) {
        const QString batchSide = QString::fromLatin1(sides[i][0]);
        const QString personSide = QString::fromLatin1(sides[i][1]);
        if (required[i])
            links << batchSide + QLatin1Char('=') + personSide;
        else if (g().gbOracle)
            links << batchSide + QLatin1Char('=') + personSide + QStringLiteral("(+)");
        else
            links << batchSide + QStringLiteral("*=") + personSide;
    }
    return QStringLiteral("WHERE ") + links.join(QStringLiteral(" AND "));
}

// On Oracle, CREATED is formatted into time and date text for both uses. Off Oracle, the search
// converts with styles 108 and 103, while the single read takes the raw CREATEDTIME and CREATED
// columns. SYSTEM_ID is added only off Oracle, matching cSystemId.
QString BATCHTABLE::selectColumns(bool forSearch) const {
    QString time, date;
    if (g().gbOracle) {
        time = forSearch ? QStringLiteral("to_char(DOCSADM.PA_BATCH.CREATED, 'HH24:MI:SS')")
                         : QStringLiteral("TO_CHAR(DOCSADM.PA_BATCH.CREATED, 'HH24:MI:SS')");
        date = forSearch ? QStringLiteral("to_char(DOCSADM.PA_BATCH.CREATED, 'DD/MM/YYYY')")
                         : QStringLiteral("TO_CHAR(DOCSADM.PA_BATCH.CREATED, 'DD/MM/YYYY')");
    } else {
        time = forSearch ? QStringLiteral("convert(varchar(15), DOCSADM.PA_BATCH.CREATEDTIME, 108)")
                         : QStringLiteral("DOCSADM.PA_BATCH.CREATEDTIME");
        date = forSearch ? QStringLiteral("convert(varchar(10), DOCSADM.PA_BATCH.CREATED, 103)")
                         : QStringLiteral("DOCSADM.PA_BATCH.CREATED");
    }
    QString cols = QStringLiteral("SELECT ") + time + QLatin1Char(',') + date +
                   QStringLiteral(
                       ",DOCSADM.PA_BATCH.QA_COMPLETE,DOCSADM.PA_BATCH.QA_USER,QA_USER00.FULL_NAME,"
                       "QA_USER00.USER_ID,DOCSADM.PA_BATCH.USERTO,USERTO01.FULL_NAME,USERTO01.USER_ID,"
                       "DOCSADM.PA_BATCH.PAGES,DOCSADM.PA_BATCH.MESSAGE,DOCSADM.PA_BATCH.USERFROM,"
                       "USERFROM02.FULL_NAME,USERFROM02.USER_ID,DOCSADM.PA_BATCH.INUSEBY,"
                       "INUSEBY03.FULL_NAME,INUSEBY03.USER_ID,DOCSADM.PA_BATCH.NAME");
    if (!g().gbOracle)
        cols += QStringLiteral(",DOCSADM.PA_BATCH.SYSTEM_ID");
    return cols + QLatin1Char(' ');
}

// Reads one batch by exact name, with every link optional, and copies the first row into the
// properties. An empty name or no row leaves every property as it was. The user properties receive
// PEOPLE user ids, not system ids.
void BATCHTABLE::GetBatch(const QString& name) {
    if (name.isEmpty())
        return;
    const bool none[4] = {false, false, false, false};
    const QString sql = selectColumns(false) + kFrom + joinClause(none) +
                        QStringLiteral(" AND DOCSADM.PA_BATCH.NAME='") + sqlText(name) + QLatin1Char('\'');
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);
    if (rows < 1)
        return;
    ScanTime = grid.cell(0, cTime);
    ScanDate = grid.cell(0, cDate);
    QA_COMPLETE = grid.cell(0, cQaComplete);
    QAUser = grid.cell(0, cQaId);
    ProfileUser = grid.cell(0, cProfileId);
    Pages = grid.cell(0, cPages);
    Message = grid.cell(0, cMessage);
    Batch_ID = grid.cell(0, cName);
    ScannedBy = grid.cell(0, cScanId);
    InUseBy = grid.cell(0, cInUseId);
}

// Returns a PEOPLE user id's system id, or "0" when no row matches or the cell is empty, so the
// INSERT always gets a number.
QString BATCHTABLE::lookUpPeopleId(const QString& userId) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(
        QStringLiteral("select system_id from docsadm.people where user_id = '") + sqlText(userId) + QLatin1Char('\''),
        grid, rows, columns);
    const QString id = rows > 0 ? sqlNumber(grid.cell(0, 0)) : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

// Inserts a new batch from the properties with QA_COMPLETE 'N'. Users are resolved through PEOPLE
// rather than USERTABLE, so an unknown user becomes 0. A failed insert shows a critical message;
// no audit record is written here.
bool BATCHTABLE::Create() {
    const QString profileId = lookUpPeopleId(ProfileUser);
    const QString qaId = lookUpPeopleId(QAUser);
    const QString scanId = lookUpPeopleId(ScannedBy);
    const QString inUseId = lookUpPeopleId(InUseBy);
    // The values string ends inside the NAME literal; each branch below closes the quote and adds
    // its own date columns.
    const QString values = QStringLiteral("VALUES ('N',") + profileId + QLatin1Char(',') + qaId + QLatin1Char(',') +
                           sqlNumber(Pages) + QStringLiteral(",'") + sqlText(Message) + QStringLiteral("',") + scanId +
                           QLatin1Char(',') + inUseId + QStringLiteral(",'") + sqlText(Batch_ID);
    QString sql;
    if (g().gbOracle) {
        sql = QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (QA_COMPLETE,USERTO,QA_USER,PAGES, ") +
              QStringLiteral("MESSAGE,USERFROM,INUSEBY,NAME, CREATED) ") + values +
              QStringLiteral("', TO_DATE(TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS'))");
    } else {
        sql = QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (QA_COMPLETE,USERTO,QA_USER,PAGES, ") +
              QStringLiteral("MESSAGE,USERFROM,INUSEBY,NAME,SYSTEM_ID,CREATED, CREATEDTIME) ") + values +
              QStringLiteral("',0,GETDATE(), CONVERT(CHAR(8),GETDATE(),8))");
    }
    SqlGrid grid;
    int rows = 0, columns = 0;
    const bool ok = gbRunSQL(sql, grid, rows, columns);
    if (!ok)
        ui().message(QStringLiteral("An error occurred while adding a row to the the Batch Table"), MsgIcon::Critical,
                     MsgButtons::Ok, QStringLiteral("Error"));
    return ok;
}

// Builds the pipe-joined audit message, for example "Pages = 3|Scan User = U1|QA User = U2|...";
// the old name leads only for a rename.
QString BATCHTABLE::detailsMessage(bool renamed) const {
    QStringList parts;
    if (renamed)
        parts << QStringLiteral("Old Batch Name = ") + oldbatchname;
    parts << QStringLiteral("Pages = ") + Pages << QStringLiteral("Scan User = ") + ScannedBy
          << QStringLiteral("QA User = ") + QAUser << QStringLiteral("QA Complete = ") + QA_COMPLETE
          << QStringLiteral("Profile User = ") + ProfileUser << QStringLiteral("Message = ") + Message;
    return parts.join(QLatin1Char('|'));
}

// A rename is marked by a non-empty oldbatchname; the row is then found by the old name, and name
// is ignored. A rename onto a name another batch already holds returns false. After a write,
// success or not, oldbatchname is cleared, so every rename must set it again.
bool BATCHTABLE::Update(const QString& name, bool noAudit) {
    const bool renamed = !oldbatchname.isEmpty();
    // On this early return oldbatchname is not cleared.
    if (renamed && oldbatchname != Batch_ID && BatchNameExists(Batch_ID, kNoSystemId))
        return false;  // another batch has that name: nothing is written
    const QString sql = QStringLiteral("UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE='") + sqlText(QA_COMPLETE) +
                        QStringLiteral("',USERTO=") + systemIdOf(ProfileUser) + QStringLiteral(",QA_USER=") +
                        systemIdOf(QAUser) + QStringLiteral(",PAGES=") + sqlNumber(Pages) +
                        QStringLiteral(",MESSAGE='") + sqlText(Message) + QStringLiteral("',USERFROM=") +
                        systemIdOf(ScannedBy) + QStringLiteral(",INUSEBY='") + systemIdOf(InUseBy) +
                        QStringLiteral("',NAME='") + sqlText(Batch_ID) + QStringLiteral("' WHERE name = '") +
                        sqlText(renamed ? oldbatchname : name) + QLatin1Char('\'');
    const bool ok = run(sql);
    if (ok && !noAudit) {
        m_audit.QuickAudit(Batch_ID, renamed ? AUDITTABLE::ChangedBatchName : AUDITTABLE::ModifiedBatch,
                           detailsMessage(renamed), m_users.CurrentUserID);
    }
    oldbatchname.clear();
    return ok;
}

// Reloads the batch so the write repeats its stored values, then sets INUSEBY to 0.
// holderCondition narrows the WHERE; for example, " AND INUSEBY=42" leaves the row alone when
// another user now holds it. UserHasBatch is cleared before the write, even when no row matches.
bool BATCHTABLE::writeWithoutLock(const QString& name, const QString& holderCondition) {
    GetBatch(name);
    InUseBy.clear();
    const QString sql = QStringLiteral("UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE='") + sqlText(QA_COMPLETE) +
                        QStringLiteral("',USERTO=") + systemIdOf(ProfileUser) + QStringLiteral(",QA_USER=") +
                        systemIdOf(QAUser) + QStringLiteral(",PAGES=") + sqlNumber(Pages) +
                        QStringLiteral(",MESSAGE='") + sqlText(Message) + QStringLiteral("',USERFROM=") +
                        systemIdOf(ScannedBy) + QStringLiteral(",INUSEBY=0,NAME='") + sqlText(name) +
                        QStringLiteral("' WHERE name ='") + sqlText(name) + QLatin1Char('\'') + holderCondition;
    UserHasBatch = false;
    return run(sql);
}

// Without force, this needs a lock taken by this object's LockBatch and otherwise returns false
// without touching the database. With force, any holder's lock is cleared. Unlike UnlockBatch, it
// writes no audit record.
bool BATCHTABLE::ReleaseBatch(const QString& name, bool force) {
    if (!UserHasBatch && !force)
        return false;
    // Without force only our own lock is cleared: a lock that was broken and taken
    // by another workstation meanwhile stays with that workstation.
    const QString holder = force ? QString() : QStringLiteral(" AND INUSEBY=") + systemIdOf(m_lockUser);
    return writeWithoutLock(name, holder);
}

// Works like ReleaseBatch but audits UnlockedBatch on success. Even a forced unlock of another
// user's lock is audited under the current user.
bool BATCHTABLE::UnlockBatch(const QString& name, bool force) {
    if (!UserHasBatch && !force)
        return false;
    const QString holder = force ? QString() : QStringLiteral(" AND INUSEBY=") + systemIdOf(m_lockUser);
    const bool ok = writeWithoutLock(name, holder);
    if (ok)
        m_audit.QuickAudit(name, AUDITTABLE::UnlockedBatch, detailsMessage(false), m_users.CurrentUserID);
    return ok;
}

bool BATCHTABLE::LockBatch(const QString& name, const QString& userId) {
    // One statement takes the lock only where the batch is free; then we read who
    // holds it. The record names a user, not a workstation: by the record alone the
    // same user on two workstations would both read "held". The relay tells them
    // apart, answering the second connection's read with no row (docs/RELAY.md).
    run(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=") + systemIdOf(userId) + QStringLiteral(" WHERE NAME='") +
        sqlText(name) + QStringLiteral("' AND INUSEBY=0"));
    // The UPDATE's result is not checked; ownership is decided by the read that follows. GetBatch
    // refreshes the properties, InUseBy included, after the attempt.
    GetBatch(name);
    UserHasBatch = BatchIsLocked(name, userId);
    // m_lockUser keeps the locking user, so that ReleaseBatch and UnlockBatch can match the
    // holder.
    if (UserHasBatch)
        m_lockUser = userId;
    return UserHasBatch;
}

// Deletes by exact name and audits only on success, with the message trimmed.
bool BATCHTABLE::Delete(const QString& name, const QString& message) {
    const bool ok =
        run(QStringLiteral("DELETE FROM DOCSADM.PA_BATCH WHERE NAME = '") + sqlText(name) + QLatin1Char('\''));
    if (ok)
        m_audit.QuickAudit(name, AUDITTABLE::DeletedBatch, message.trimmed(), m_users.CurrentUserID);
    return ok;
}

// The answer depends on userId. With kNoUser, it reports whether anyone holds the batch: true when
// no row has INUSEBY=0, which also makes a batch that does not exist count as locked. With a real
// id, it reports whether that user holds it.
bool BATCHTABLE::BatchIsLocked(const QString& name, const QString& userId) {
    QString sql = QStringLiteral("SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH ");
    int rows = 0;
    if (userId == kNoUser) {
        sql += QStringLiteral("WHERE DOCSADM.PA_BATCH.INUSEBY=0 AND DOCSADM.PA_BATCH.NAME='") + sqlText(name) +
               QLatin1Char('\'');
        run(sql, &rows);
        return rows <= 0;
    }
    sql += QStringLiteral("WHERE DOCSADM.PA_BATCH.INUSEBY=") + systemIdOf(userId) +
           QStringLiteral(" AND DOCSADM.PA_BATCH.NAME='") + sqlText(name) + QLatin1Char('\'');
    run(sql, &rows);
    return rows > 0;
}

// Exact-name check: any row means the name is taken.
bool BATCHTABLE::BatchNameExists(const QString& name, const QString& /*systemId*/) {
    const QString sql = (g().gbOracle ? QStringLiteral("SELECT DOCSADM.PA_BATCH.NAME ")
                                      : QStringLiteral("SELECT DOCSADM.PA_BATCH.NAME,DOCSADM.PA_BATCH.SYSTEM_ID ")) +
                        QStringLiteral("FROM DOCSADM.PA_BATCH WHERE DOCSADM.PA_BATCH.NAME='") + sqlText(name) +
                        QLatin1Char('\'');
    int rows = 0;
    run(sql, &rows);
    return rows > 0;
}

// Builds and stores the WHERE for the next GetBatchArray from the current user's rights and the
// search fields. Administrators and users shown all batches get no restriction. Other users see
// only batches where they fill one of their roles, and the links those roles read become inner
// joins. The search fields are ORed together, and qaComplete is added with and.
void BATCHTABLE::SetReturnCriteria(const QString& batchPrefix,
                                   const QString& scanUser,
                                   const QString& qaUser,
                                   const QString& profileUser,
                                   const QString& inUseUser,
                                   const QString& qaComplete) {
    bool required[4] = {false, false, false, false};
    const QString me = sqlText(m_users.CurrentUserID);
    QString restriction;
    // No restriction and no forced links for these users.
    if (m_users.IsAdministrator || m_users.ShowAllBatches) {
    } else if (m_users.IsScanUser && m_users.IsProfileUser) {
        required[QaLink] = required[ProfileLink] = required[ScanLink] = true;
        restriction = QStringLiteral(" (qa_user00.user_id = '") + me + QStringLiteral("' or userfrom02.user_id = '") +
                      me + QStringLiteral("' or userto01.user_id = '") + me + QStringLiteral("')");
    } else if (m_users.IsScanUser) {
        required[QaLink] = required[ScanLink] = true;
        restriction = QStringLiteral(" (qa_user00.user_id = '") + me + QStringLiteral("' or userfrom02.user_id = '") +
                      me + QStringLiteral("')");
    } else if (m_users.IsProfileUser) {
        required[ProfileLink] = true;
        restriction = QStringLiteral(" userto01.user_id = '") + me + QLatin1Char('\'');
    }

    // The first criterion given brings its own links.
    if (!batchPrefix.isEmpty()) {
    } else if (!scanUser.isEmpty()) {
        // Only the first non-empty field, in this order, forces its link, plus the profile link
        // when a QA search also names a profile user. Fields further down stay on outer joins even
        // though they appear in the OR below.
        required[ScanLink] = true;
    } else if (!qaUser.isEmpty()) {
        required[QaLink] = true;
        if (!profileUser.isEmpty())
            required[ProfileLink] = true;
    } else if (!profileUser.isEmpty()) {
        required[ProfileLink] = true;
    } else if (!inUseUser.isEmpty()) {
        required[InUseLink] = true;
    }

    QStringList alternatives;
    if (!batchPrefix.isEmpty())
        alternatives << QStringLiteral(" docsadm.pa_batch.name like '") + sqlText(batchPrefix) + QStringLiteral("%' ");
    if (!scanUser.isEmpty())
        alternatives << QStringLiteral(" userfrom02.user_id = '") + sqlText(scanUser) + QStringLiteral("' ");
    if (!qaUser.isEmpty()) {
        // A lone "%" becomes a LIKE that matches any QA user id that is not null.
        alternatives << (qaUser == QLatin1String("%")
                             ? QStringLiteral(" qa_user00.user_id like '%' ")
                             : QStringLiteral(" qa_user00.user_id = '") + sqlText(qaUser) + QStringLiteral("' "));
    }
    if (!profileUser.isEmpty()) {
        alternatives << (profileUser == QLatin1String("%")
                             ? QStringLiteral(" userto01.user_id like '%' ")
                             : QStringLiteral(" userto01.user_id = '") + sqlText(profileUser) + QStringLiteral("' "));
    }
    if (!inUseUser.isEmpty())
        alternatives << QStringLiteral(" docsadm.pa_batch.inuseby = '") + sqlText(inUseUser) + QStringLiteral("' ");
    QString criteria = alternatives.join(QStringLiteral(" or "));
    if (!qaComplete.isEmpty()) {
        const QString condition =
            QStringLiteral(" docsadm.pa_batch.qa_complete = '") + sqlText(qaComplete) + QStringLiteral("' ");
        // For example, a prefix of B with qaComplete Y gives the criteria " docsadm.pa_batch.name
        // like 'B%'  and  docsadm.pa_batch.qa_complete = 'Y' ".
        criteria = criteria.isEmpty() ? condition : criteria + QStringLiteral(" and ") + condition;
    }

    QString where = joinClause(required);
    if (!restriction.isEmpty())
        where += QStringLiteral(" and ") + restriction;
    if (!criteria.isEmpty())
        where += QStringLiteral(" and (") + criteria + QLatin1Char(')');
    // m_criteria is optional; being set tells searchStatement that criteria were given.
    m_criteria = where;
}

QString BATCHTABLE::searchStatement() {
    // With no criteria set since the last search, the filter falls back to the current user's
    // rights alone.
    if (!m_criteria)
        SetReturnCriteria({}, {}, {}, {}, {}, {});
    return selectColumns(true) + kFrom + *m_criteria;
}

QStringList BATCHTABLE::GetBatchArray() {
    const QString sql = searchStatement();
    // Criteria serve one search only, so they are reset as soon as the statement is built.
    m_criteria.reset();
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns);
    m_records.clear();
    for (int r = 0; r < rows; ++r) {
        Record rec;
        rec.time = grid.cell(r, cTime);
        rec.date = grid.cell(r, cDate);
        rec.qaComplete = grid.cell(r, cQaComplete);
        rec.qaUserName = grid.cell(r, cQaName);
        // User ids are upper-cased; the full names are kept as stored.
        rec.qaUserId = grid.cell(r, cQaId).toUpper();
        rec.profileUserName = grid.cell(r, cProfileName);
        rec.profileUserId = grid.cell(r, cProfileId).toUpper();
        rec.pages = grid.cell(r, cPages);
        rec.message = grid.cell(r, cMessage);
        rec.scanUserName = grid.cell(r, cScanName);
        rec.scanUserId = grid.cell(r, cScanId).toUpper();
        rec.inUseUserName = grid.cell(r, cInUseName);
        rec.inUseUserId = grid.cell(r, cInUseId).toUpper();
        rec.name = grid.cell(r, cName);
        if (!g().gbOracle)
            rec.systemId = grid.cell(r, cSystemId);
        m_records.append(rec);
    }
    // Count is the row total before sorting. Rows are then sorted by SortColumn and become
    // tab-joined lines in display order: name, pages, date, time, scan, QA, profile and in-use
    // user names, QA complete, message.
    Count = int(m_records.size());
    sortRecords(m_records, SortColumn);
    QStringList display;
    display.reserve(m_records.size());
    const QChar tab(QLatin1Char('\t'));
    for (const Record& r : std::as_const(m_records)) {
        display << QStringList{r.name,       r.pages,           r.date,          r.time,       r.scanUserName,
                               r.qaUserName, r.profileUserName, r.inUseUserName, r.qaComplete, r.message}
                       .join(tab);
    }
    return display;
}

namespace {

// Accepts the dd/MM/yyyy text of a search, or else the first ten characters read as an ISO date;
// text that fits neither gives an invalid date.
QDate dateKey(const QString& text) {
    QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
    return d;
}

// Tries two-digit hours first, then one-digit ones such as "9:05:00".
QTime timeKey(const QString& text) {
    QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
    return t;
}

// A three-way compare on one display column, with keys numbered as in the display line (0 name to
// 9 message). Pages compare as integers, date and time as parsed values. Scan user and message
// ignore case, while the QA, profile and in-use user names are case-sensitive.
int compareKey(const BATCHTABLE::Record& a, const BATCHTABLE::Record& b, int key) {
    auto ci = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive); };
    auto cs = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseSensitive); };
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
        case 0:
            return ci(a.name, b.name);
        case 1:
            // toLongLong gives 0 for non-numeric text, so blank page counts sort with zero.
            return three(a.pages.trimmed().toLongLong(), b.pages.trimmed().toLongLong());
        case 2:
            return three(dateKey(a.date).toJulianDay(), dateKey(b.date).toJulianDay());
        case 3:
            return three(timeKey(a.time).msecsSinceStartOfDay(), timeKey(b.time).msecsSinceStartOfDay());
        case 4:
            return ci(a.scanUserName, b.scanUserName);
        case 5:
            return cs(a.qaUserName, b.qaUserName);
        case 6:
            return cs(a.profileUserName, b.profileUserName);
        case 7:
            return cs(a.inUseUserName, b.inUseUserName);
        case 9:
            return ci(a.message, b.message);
        default:
            return cs(a.name, b.name);
    }
}

}  // namespace

// Codes 0 to 9 sort ascending by that column, and 100 to 109 descending; 8 and 108 are
// special-cased on QA complete. Any other code sorts by name, case-sensitively. For example, 103
// gives key 3, time, descending. stable_sort keeps the database order among equal keys.
void BATCHTABLE::sortRecords(QVector<Record>& records, int sortCode) {
    int key = sortCode;
    bool descending = false;
    if (sortCode == 8 || sortCode == 108) {
        // QA complete: 8 puts "Y" first, 108 puts "N" first.
        descending = sortCode == 8;
        key = -1;
    } else if (sortCode >= 100 && sortCode <= 109) {
        key = sortCode - 100;
        descending = true;
    } else if (sortCode < 0 || sortCode > 9) {
        key = 10;  // by name, case-sensitive
    }
    std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        // Key -1 marks the QA-complete sort, a plain case-sensitive compare of that text.
        const int c = key == -1 ? a.qaComplete.compare(b.qaComplete) : compareKey(a, b, key);
        return descending ? c > 0 : c < 0;
    });
}

}  // namespace pagora
