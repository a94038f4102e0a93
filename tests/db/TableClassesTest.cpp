// SPDX-License-Identifier: GPL-3.0-or-later
// The table classes end to end: through the relay client and pagora-relay to
// SQLite and PostgreSQL, in both statement forms.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include "RelayTestSupport.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// users() and audit() are built lazily and kept for one test, so the batch helpers share one user
// table. search() builds its own tables instead.
class TableClasses : public RelayCase {
  protected:
    // A batch made the way the batch window makes one.
    void createBatch(const QString& name,
                     const QString& scan,
                     const QString& qa,
                     const QString& profile,
                     const QString& pages = QStringLiteral("5"),
                     const QString& message = QStringLiteral("msg")) {
        // Built over the fixture's cached user and audit tables, as the batch window does.
        BATCHTABLE b(users(), audit());
        b.Batch_ID = name;
        b.ScannedBy = scan;
        b.QAUser = qa;
        b.ProfileUser = profile;
        b.Pages = pages;
        b.Message = message;
        // A fatal assertion here returns only from this helper, and the calling test carries on.
        ASSERT_TRUE(b.Create()) << qPrintable(name);
    }
    // Built and refreshed on first use only, so later person rows or setUser calls do not reach
    // it.
    USERTABLE& users() {
        if (!m_users) {
            m_users.emplace();
            m_users->Refresh();
        }
        return *m_users;
    }
    // Building the audit table also builds the user table through users().
    AUDITTABLE& audit() {
        if (!m_audit)
            m_audit.emplace(users());
        return *m_audit;
    }
    int auditCount(int action) {
        int rows = 0;
        relayRows(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PA_AUDIT WHERE ACTION = %1").arg(action), &rows);
        return rows;
    }
    // The raw INUSEBY cell: a holder's SYSTEM_ID, or "0" when the batch is free, as the lock tests
    // expect.
    QString inUseBy(const QString& batch) {
        return relayRows(QStringLiteral("SELECT INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = '%1'").arg(batch))
            .cell(0, 0);
    }
    QStringList names(const QStringList& display) {
        QStringList n;
        for (const QString& row : display)
            n << row.section(QLatin1Char('\t'), 0, 0);
        return n;
    }
    // Switches the current user, then builds fresh tables, so the role flags and the batch filter
    // follow that user rather than the fixture's cached tables.
    QStringList search(const QString& user, int sortCode = 0) {
        setUser(user);
        USERTABLE u;
        u.Refresh();
        AUDITTABLE a(u);
        BATCHTABLE b(u, a);
        b.SortColumn = sortCode;
        return names(b.GetBatchArray());
    }

    std::optional<USERTABLE> m_users;
    std::optional<AUDITTABLE> m_audit;
};

// The role flags are checked before Refresh(), so they are set when the table is constructed, from
// the current user.
TEST_P(TableClasses, UserInTwoGroups) {
    setUser(QStringLiteral("BOTH1"));
    USERTABLE u;
    EXPECT_TRUE(u.IsScanUser);
    EXPECT_TRUE(u.IsProfileUser);
    EXPECT_FALSE(u.IsAdministrator);
    EXPECT_FALSE(u.IsViewUser);
    EXPECT_FALSE(u.ShowAllBatches);
    EXPECT_EQ(u.CurrentLibrary(), RelaySite::library());
    u.Refresh();
    EXPECT_EQ(u.moScanUsers.item(QStringLiteral("BOTH1")), "Bo Both|BOTH1");
    EXPECT_EQ(u.moProfileUsers.item(QStringLiteral("both1")), "Bo Both|BOTH1");
    EXPECT_FALSE(u.moAdminUsers.contains(QStringLiteral("BOTH1")));
    EXPECT_EQ(u.moViewUsers.count(), 0) << "the full load does not fill the viewers";
    // Records in full-name order, one per (person, group); disabled people and viewers are not loaded.
    QStringList ids;
    // Indexes are 1-based. In full-name order Ann Admin comes first and both of Bo Both's records
    // follow, so BOTH1 is at index 2.
    for (int i = 1; i <= u.Count(); ++i)
        ids << u.GetUser_ID(i);
    EXPECT_EQ(ids, (QStringList{"ADMIN1", "BOTH1", "BOTH1", "MIXED", "PROF1", "QA1", "SCAN1"}));
    EXPECT_EQ(u.GetUserIndex(QStringLiteral("both1")), 2);
    EXPECT_EQ(u.GetFull_Name(2), "Bo Both");
    EXPECT_EQ(u.GetSystem_ID(2), systemId(QStringLiteral("BOTH1")));
    // Six entries, because BOTH1's two records are one user.
    EXPECT_EQ(u.moAllUsers.count(), 6);
    // Unknown users give index 0, and out-of-range indexes, 0 or 99, give empty text rather than
    // failing.
    EXPECT_EQ(u.GetUserIndex(QStringLiteral("NOBODY")), 0);
    EXPECT_EQ(u.GetFull_Name(0), "");
    EXPECT_EQ(u.GetSystem_ID(99), "");
    // The layout keys are written once.
    EXPECT_EQ(settingsStore().get(QStringLiteral("User Table Settings"), QStringLiteral("InitReg")), "ABC");
    EXPECT_EQ(settingsStore().get(QStringLiteral("People link Group Table"), QStringLiteral("Table Name")),
              "DOCSADM.PEOPLEGROUPS");
}

// DISADM is an administrator but disabled. Neither the full load nor the current-user load returns
// them.
TEST_P(TableClasses, DisabledAdministratorIsRefused) {
    setUser(QStringLiteral("DISADM"));
    USERTABLE u;
    u.Refresh();
    EXPECT_FALSE(u.moAdminUsers.contains(QStringLiteral("DISADM")));
    EXPECT_EQ(u.GetUserIndex(QStringLiteral("DISADM")), 0);
    USERTABLE current;
    current.gxJustGetCurrentUserInfo();
    EXPECT_EQ(current.Count(), 0);
    EXPECT_EQ(current.moAdminUsers.count(), 0);
}

// The person was added as mIxEd, but the loaded id reads "MIXED" and is found from "MiXeD" and
// "mixed" alike.
TEST_P(TableClasses, MixedCaseIdsAreFound) {
    setUser(QStringLiteral("MIXED"));
    USERTABLE u;
    EXPECT_TRUE(u.IsScanUser) << "the database compares user ids without regard to case";
    u.Refresh();
    const int i = u.GetUserIndex(QStringLiteral("MiXeD"));
    ASSERT_GT(i, 0);
    EXPECT_EQ(u.GetUser_ID(i), "MIXED");
    EXPECT_EQ(u.GetFull_Name(i), "Max Mixed");
    EXPECT_TRUE(u.moScanUsers.contains(QStringLiteral("mixed")));
}

// gxJustGetCurrentUserInfo loads only the current user, and unlike the full load it includes a
// viewer.
TEST_P(TableClasses, CurrentUserAloneForEditMode) {
    setUser(QStringLiteral("VIEW1"));
    USERTABLE u;
    EXPECT_TRUE(u.IsViewUser);
    u.gxJustGetCurrentUserInfo();
    EXPECT_EQ(u.Count(), 1);
    EXPECT_EQ(u.GetFull_Name(u.GetUserIndex(u.CurrentUserID)), "Val View");
    EXPECT_EQ(u.GetSystem_ID(1), systemId(QStringLiteral("VIEW1")));
    EXPECT_TRUE(u.moViewUsers.contains(QStringLiteral("VIEW1")));
    EXPECT_TRUE(u.moAllUsers.contains(QStringLiteral("VIEW1")));
}

// With kNoUser the current user, SCAN1, is the actor. The row stores SCAN1's SYSTEM_ID and action
// 3 for QAdBatch. ACTIVITY_DATE must lie within 120 seconds of the local clock, and ACTIVITY_TIME
// must be HH:mm:ss.
TEST_P(TableClasses, AuditRecordsTheCurrentUserAndServerTime) {
    setUser(QStringLiteral("SCAN1"));
    const QString message = QStringLiteral("B1 has been QA'd.  Current page count:  5");
    ASSERT_TRUE(audit().QuickAudit(QStringLiteral("B1"), AUDITTABLE::QAdBatch, message, AUDITTABLE::kNoUser));
    const SqlGrid row = relayRows(QStringLiteral(
        "SELECT MESSAGE, USER_ID, ACTION, BATCH_ID, ACTIVITY_DATE, ACTIVITY_TIME FROM DOCSADM.PA_AUDIT"));
    EXPECT_EQ(row.cell(0, 0), message);
    EXPECT_EQ(row.cell(0, 1), systemId(QStringLiteral("SCAN1")));
    EXPECT_EQ(row.cell(0, 2), "3");
    EXPECT_EQ(row.cell(0, 3), "B1");
    const QDateTime when = QDateTime::fromString(row.cell(0, 4), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << qPrintable(row.cell(0, 4));
    EXPECT_LT(qAbs(when.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(row.cell(0, 5)).hasMatch());
    EXPECT_EQ(settingsStore().get(QStringLiteral("Audit Table Settings"), QStringLiteral("User ID Column")),
              "USER_ID.USER_ID");
    // An acting user who is not in the user table writes nothing.
    EXPECT_FALSE(audit().QuickAudit(QStringLiteral("B1"), AUDITTABLE::QAdBatch, message, QStringLiteral("NOBODY")));
    EXPECT_EQ(auditCount(AUDITTABLE::QAdBatch), 1);
}

// A setting never written reads as "", while one stored as empty text reads as "-1".
TEST_P(TableClasses, SharedConfiguration) {
    clsConfigTable config;
    EXPECT_EQ(config.gxGetValue(QStringLiteral("Show_RotateOther")), "") << "never written";
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('PerUserSubDirs', '')"));
    EXPECT_EQ(config.gxGetValue(QStringLiteral("PerUserSubDirs")), "-1") << "stored empty";

    ASSERT_TRUE(config.gxSetValue(QStringLiteral("Show_RotateOther"), QStringLiteral("TRUE")));
    ASSERT_TRUE(config.gxSetValue(QStringLiteral("Show_RotateOther"), QStringLiteral("FALSE")));
    int rows = 0;
    relayRows(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'Show_RotateOther'"), &rows);
    // The row count shows the second gxSetValue updated the existing row instead of adding a
    // second one.
    EXPECT_EQ(rows, 1) << "the second write updates the row";
    EXPECT_EQ(config.gxGetValue(QStringLiteral("Show_RotateOther")), "FALSE");

    // Value keeps the text as given, but the stored text has every backslash doubled, so the
    // leading two become four. batchLocationFromStored halves them again.
    const QString unc = QStringLiteral(R"(\\server\share\batches)");
    ASSERT_TRUE(config.gxSetValue(QStringLiteral("Batch_Location"), unc));
    EXPECT_EQ(config.Value, unc);
    const QString stored = config.gxGetValue(QStringLiteral("Batch_Location"));
    EXPECT_EQ(stored, QStringLiteral(R"(\\\\server\\share\\batches)")) << "every backslash doubled";
    EXPECT_EQ(clsConfigTable::batchLocationFromStored(stored), unc);
    EXPECT_EQ(clsConfigTable::batchLocationFromStored(QStringLiteral(R"(C:\\Pagora\\Batches)")),
              QStringLiteral(R"(C:\Pagora\Batches)"));

    // The apostrophe round-trips, so gxSetValue quotes it for SQL.
    ASSERT_TRUE(config.gxSetValue(QStringLiteral("Note"), QStringLiteral("it's fine")));
    EXPECT_EQ(config.gxGetValue(QStringLiteral("Note")), "it's fine");
}

TEST_P(TableClasses, CreateAndReadABatch) {
    setUser(QStringLiteral("SCAN1"));
    // An apostrophe, CR LF and SQL words in the message must come back byte for byte.
    const QString message = QStringLiteral("Bob's batch\r\nsecond line, SELECT nothing");
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"),
                QStringLiteral("12"), message);
    BATCHTABLE b(users(), audit());
    b.GetBatch(QStringLiteral("B1"));
    EXPECT_EQ(b.Batch_ID, "B1");
    EXPECT_EQ(b.ScannedBy, "SCAN1");
    EXPECT_EQ(b.QAUser, "QA1");
    EXPECT_EQ(b.ProfileUser, "PROF1");
    EXPECT_EQ(b.InUseBy, "");
    EXPECT_EQ(b.QA_COMPLETE, "N");
    EXPECT_EQ(b.Pages, "12");
    EXPECT_EQ(b.Message, message);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(b.ScanTime).hasMatch())
        << qPrintable(b.ScanTime);
    // ScanDate's shape depends on the statement form: dd/MM/yyyy for the Oracle form, a full
    // yyyy-MM-dd HH:mm:ss timestamp otherwise.
    const QString datePattern = GetParam().oracle ? QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$")
                                                  : QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    EXPECT_TRUE(QRegularExpression(datePattern).match(b.ScanDate).hasMatch()) << qPrintable(b.ScanDate);
    EXPECT_TRUE(b.BatchNameExists(QStringLiteral("B1"), BATCHTABLE::kNoSystemId));
    EXPECT_FALSE(b.BatchNameExists(QStringLiteral("B2")));
    // A name that does not exist leaves the record as it was.
    b.GetBatch(QStringLiteral("NOPE"));
    EXPECT_EQ(b.Batch_ID, "B1");

    // A second batch of the same name is refused by the database, and the user is told.
    BATCHTABLE again(users(), audit());
    again.Batch_ID = QStringLiteral("B1");
    again.Pages = QStringLiteral("1");
    EXPECT_FALSE(again.Create());
    ASSERT_FALSE(m_ui->fake.messages.isEmpty());
    EXPECT_EQ(m_ui->fake.last(), "An error occurred while adding a row to the the Batch Table");
    EXPECT_EQ(m_ui->fake.messages.last().icon, MsgIcon::Critical);
}

// Renaming B1 to the existing B2 fails with no audit and leaves B1 in place. Renaming to B3 then
// succeeds and clears oldbatchname.
TEST_P(TableClasses, RenameRules) {
    setUser(QStringLiteral("SCAN1"));
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    createBatch(QStringLiteral("B2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    BATCHTABLE b(users(), audit());
    b.GetBatch(QStringLiteral("B1"));
    b.InUseBy = QStringLiteral("SCAN1");
    b.oldbatchname = QStringLiteral("B1");
    b.Batch_ID = QStringLiteral("B2");
    EXPECT_FALSE(b.Update(QStringLiteral("B1")));
    EXPECT_EQ(auditCount(AUDITTABLE::ChangedBatchName), 0);
    EXPECT_EQ(auditCount(AUDITTABLE::ModifiedBatch), 0);
    EXPECT_TRUE(b.BatchNameExists(QStringLiteral("B1")));

    b.Batch_ID = QStringLiteral("B3");
    ASSERT_TRUE(b.Update(QStringLiteral("B1")));
    EXPECT_FALSE(b.BatchNameExists(QStringLiteral("B1")));
    EXPECT_TRUE(b.BatchNameExists(QStringLiteral("B3")));
    EXPECT_EQ(b.oldbatchname, "");
    // The rename audit (action 5) carries the old name and the record's values joined with '|',
    // under the new BATCH_ID.
    const SqlGrid renamed =
        relayRows(QStringLiteral("SELECT MESSAGE, BATCH_ID FROM DOCSADM.PA_AUDIT WHERE ACTION = 5"));
    EXPECT_EQ(renamed.cell(0, 0),
              "Old Batch Name = B1|Pages = 5|Scan User = SCAN1|QA User = QA1|QA Complete = N|"
              "Profile User = PROF1|Message = msg");
    EXPECT_EQ(renamed.cell(0, 1), "B3");

    // A plain update is audited as ModifiedBatch. Passing true as the second argument skips the
    // audit. InUseBy "SCAN1" is written as SCAN1's SYSTEM_ID.
    b.Pages = QStringLiteral("6");
    ASSERT_TRUE(b.Update(QStringLiteral("B3")));
    EXPECT_EQ(auditCount(AUDITTABLE::ModifiedBatch), 1);
    ASSERT_TRUE(b.Update(QStringLiteral("B3"), true));
    EXPECT_EQ(auditCount(AUDITTABLE::ModifiedBatch), 1) << "no audit asked";
    EXPECT_EQ(inUseBy(QStringLiteral("B3")), systemId(QStringLiteral("SCAN1")));
}

// BatchIsLocked with kNoUser asks whether anyone holds the batch. With a user it asks whether that
// user holds it, so QA1 gets false while SCAN1 holds B1.
TEST_P(TableClasses, LockHasOneHolder) {
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    BATCHTABLE first(users(), audit()), second(users(), audit()), admin(users(), audit());
    EXPECT_FALSE(first.BatchIsLocked(QStringLiteral("B1"), BATCHTABLE::kNoUser));
    EXPECT_TRUE(first.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    EXPECT_TRUE(first.UserHasBatch);
    EXPECT_EQ(first.InUseBy, "SCAN1");
    EXPECT_TRUE(first.BatchIsLocked(QStringLiteral("B1"), BATCHTABLE::kNoUser));

    EXPECT_FALSE(second.LockBatch(QStringLiteral("B1"), QStringLiteral("QA1")));
    EXPECT_FALSE(second.UserHasBatch);
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), systemId(QStringLiteral("SCAN1"))) << "unchanged";
    EXPECT_FALSE(second.BatchIsLocked(QStringLiteral("B1"), QStringLiteral("QA1")));

    // Taking the lock again as its holder keeps it.
    EXPECT_TRUE(first.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    // Releasing writes INUSEBY back to 0, and neither lock nor release adds an audit row.
    first.ReleaseBatch(QStringLiteral("B1"));
    EXPECT_FALSE(first.UserHasBatch);
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
    EXPECT_EQ(auditCount(AUDITTABLE::ModifiedBatch), 0) << "lock and release are not audited";

    // A holder whose lock was broken does not clear the next holder's lock.
    ASSERT_TRUE(first.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    // The forced unlock is audited as UnlockedBatch. After QA1 takes the lock, the stale holder's
    // ReleaseBatch leaves QA1's lock in place.
    ASSERT_TRUE(admin.UnlockBatch(QStringLiteral("B1"), true));
    EXPECT_EQ(auditCount(AUDITTABLE::UnlockedBatch), 1);
    ASSERT_TRUE(second.LockBatch(QStringLiteral("B1"), QStringLiteral("QA1")));
    first.ReleaseBatch(QStringLiteral("B1"));
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), systemId(QStringLiteral("QA1")));
    EXPECT_TRUE(second.BatchIsLocked(QStringLiteral("B1"), QStringLiteral("QA1")));
}

TEST_P(TableClasses, UpdateOfABatchWithoutHolder) {
    // After an unlock the batch has no holder: its record is written back with INUSEBY=''.
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    BATCHTABLE holder(users(), audit()), admin(users(), audit());
    ASSERT_TRUE(holder.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    ASSERT_TRUE(admin.UnlockBatch(QStringLiteral("B1"), true));
    // After the unlock, re-reading gives an empty InUseBy. Update then writes INUSEBY='', which
    // the translator turns into 0 for the numeric column, so the update succeeds.
    holder.GetBatch(QStringLiteral("B1"));
    EXPECT_EQ(holder.InUseBy, "");
    holder.Pages = QStringLiteral("9");
    EXPECT_TRUE(holder.Update(QStringLiteral("B1"), true)) << "the page count is not lost";
    EXPECT_EQ(relayRows(QStringLiteral("SELECT PAGES, INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = 'B1'")).cell(0, 0),
              "9");
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
    // The same empty text in a condition and in an INSERT's values.
    int rows = 0;
    relayRows(QStringLiteral("SELECT NAME FROM DOCSADM.PA_BATCH WHERE DOCSADM.PA_BATCH.INUSEBY = ''"), &rows);
    EXPECT_EQ(rows, 1);
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, INUSEBY, PAGES, MESSAGE) VALUES ('B2', '', 3, '')"));
    EXPECT_EQ(inUseBy(QStringLiteral("B2")), "0");
}

// The other RelayClient shares the server but not the connection. Its UPDATE sets the same INUSEBY
// value that LockBatch would set for SCAN1, yet this connection is not treated as the holder, so
// the relay ties the lock to the connection that took it.
TEST_P(TableClasses, LockIsHeldByOneConnectionOfAUser) {
    // The same user on two workstations: the second does not get the batch the first holds.
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    const QString scan = systemId(QStringLiteral("SCAN1"));
    RelayClient other;  // the other workstation, sending what LockBatch sends
    ASSERT_TRUE(other.connectTo(m_server));
    auto otherRows = [&](const QString& sql) {
        SqlGrid grid;
        int rows = 0, columns = 0;
        other.run(sql, grid, rows, columns, nullptr);
        return rows;
    };
    const QString test = QStringLiteral(
                             "SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH "
                             "WHERE DOCSADM.PA_BATCH.INUSEBY=%1 AND DOCSADM.PA_BATCH.NAME='B1'")
                             .arg(scan);
    // Sets the holder only while the batch is free (INUSEBY=0), as LockBatch does.
    otherRows(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=%1 WHERE NAME='B1' AND INUSEBY=0").arg(scan));
    ASSERT_EQ(otherRows(test), 1) << "the other workstation holds it";

    BATCHTABLE mine(users(), audit());
    EXPECT_FALSE(mine.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    EXPECT_FALSE(mine.UserHasBatch);
    EXPECT_FALSE(mine.BatchIsLocked(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    EXPECT_TRUE(mine.BatchIsLocked(QStringLiteral("B1"), BATCHTABLE::kNoUser));
    EXPECT_EQ(otherRows(test), 1) << "still the other's";

    // Released there, it can be taken here, and then the other no longer holds it.
    otherRows(
        QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=0,NAME='B1' WHERE name ='B1' AND INUSEBY=%1").arg(scan));
    // After the other connection released it, this connection locks it. The other's check query
    // then finds no row, though INUSEBY names the same user.
    EXPECT_TRUE(mine.LockBatch(QStringLiteral("B1"), QStringLiteral("SCAN1")));
    EXPECT_EQ(otherRows(test), 0);
    // A rename keeps the holder.
    mine.GetBatch(QStringLiteral("B1"));
    mine.oldbatchname = QStringLiteral("B1");
    mine.Batch_ID = QStringLiteral("B1R");
    ASSERT_TRUE(mine.Update(QStringLiteral("B1"), true));
    EXPECT_EQ(otherRows(QString(test).replace(QLatin1String("'B1'"), QLatin1String("'B1R'"))), 0);
    EXPECT_TRUE(mine.BatchIsLocked(QStringLiteral("B1R"), QStringLiteral("SCAN1")));
    // This workstation's connection ends; coming back (same address) it still holds its batch.
    relayClient().close();
    QElapsedTimer t;  // until the relay has seen the old connection end
    t.start();
    bool held = false;
    while (!(held = mine.BatchIsLocked(QStringLiteral("B1R"), QStringLiteral("SCAN1"))) && t.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_TRUE(held);
    EXPECT_EQ(otherRows(QString(test).replace(QLatin1String("'B1'"), QLatin1String("'B1R'"))), 0);
    other.close();
}

TEST_P(TableClasses, DeleteAndUnlockAreAudited) {
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    // The lock is taken as ADMIN1 and then unlocked without the forcing flag, which must still
    // clear INUSEBY.
    BATCHTABLE b(users(), audit());
    ASSERT_TRUE(b.LockBatch(QStringLiteral("B1"), QStringLiteral("ADMIN1")));
    ASSERT_TRUE(b.UnlockBatch(QStringLiteral("B1")));
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
    ASSERT_TRUE(b.Delete(QStringLiteral("B1"), QStringLiteral("  no longer needed  ")));
    EXPECT_FALSE(b.BatchNameExists(QStringLiteral("B1")));
    // Audit rows in SYSTEM_ID order: the unlock (7) and then the delete (2). The lock itself adds
    // none. The delete reason is stored trimmed, under ADMIN1's SYSTEM_ID.
    const SqlGrid rows =
        relayRows(QStringLiteral("SELECT ACTION, MESSAGE, USER_ID FROM DOCSADM.PA_AUDIT ORDER BY SYSTEM_ID"));
    EXPECT_EQ(rows.cell(0, 0), "7");
    EXPECT_EQ(rows.cell(1, 0), "2");
    EXPECT_EQ(rows.cell(1, 1), "no longer needed");
    EXPECT_EQ(rows.cell(1, 2), systemId(QStringLiteral("ADMIN1")));
}

// Four batches: X2 has no QA user, X3 swaps the SCAN1 and QA1 roles and is QA'd, and X4 has QA1 as
// both scanner and QA user.
TEST_P(TableClasses, SearchFollowsTheRoles) {
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("X1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    createBatch(QStringLiteral("X2"), QStringLiteral("SCAN1"), QString(), QStringLiteral("PROF1"));  // no QA user
    createBatch(QStringLiteral("X3"), QStringLiteral("QA1"), QStringLiteral("SCAN1"), QStringLiteral("BOTH1"));
    createBatch(QStringLiteral("X4"), QStringLiteral("QA1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE = 'Y' WHERE NAME = 'X3'"));

    // SCAN1 sees only batches with a QA user where they scan or QA: X1 and X3, not X2. PROF1 sees
    // the batches whose profile user they are. BOTH1 gets only X3, and an administrator gets all
    // four.
    EXPECT_EQ(search(QStringLiteral("SCAN1")), (QStringList{"X1", "X3"}))
        << "scan user: QA or scan user, with a QA user";
    EXPECT_EQ(search(QStringLiteral("PROF1")), (QStringList{"X1", "X2", "X4"})) << "profile user: actioned to them";
    EXPECT_EQ(search(QStringLiteral("BOTH1")), (QStringList{"X3"}));
    EXPECT_EQ(search(QStringLiteral("ADMIN1")), (QStringList{"X1", "X2", "X3", "X4"}));

    USERTABLE u;
    u.Refresh();
    AUDITTABLE a(u);
    BATCHTABLE b(u, a);
    // The positions used here are: first a name, second the scan user, third the QA user ('%'
    // meaning any set one, so X2 is left out), fourth the profile user, and last the QA-complete
    // flag.
    b.SetReturnCriteria({}, {}, QStringLiteral("QA1"), QStringLiteral("PROF1"), {}, {});
    EXPECT_EQ(names(b.GetBatchArray()), (QStringList{"X1", "X4"})) << "both links required";
    b.SetReturnCriteria({}, {}, QStringLiteral("%"), {}, {}, {});
    EXPECT_EQ(names(b.GetBatchArray()), (QStringList{"X1", "X3", "X4"})) << "any QA user";
    b.SetReturnCriteria({}, {}, QStringLiteral("%"), {}, {}, QStringLiteral("N"));
    EXPECT_EQ(names(b.GetBatchArray()), (QStringList{"X1", "X4"}));
    b.SetReturnCriteria(QStringLiteral("X"), {}, {}, {}, {}, QStringLiteral("Y"));
    EXPECT_EQ(names(b.GetBatchArray()), (QStringList{"X3"}));
    b.SetReturnCriteria({}, QStringLiteral("qa1"), {}, {}, {}, {});
    EXPECT_EQ(names(b.GetBatchArray()), (QStringList{"X3", "X4"})) << "user ids match in any case";
    // Count follows the last GetBatchArray call: two rows for the scan user qa1.
    EXPECT_EQ(b.Count, 2);

    // One display row: name, pages, date, time, the four full names, QA'd, message.
    b.SetReturnCriteria(QStringLiteral("X1"), {}, {}, {}, {}, {});
    const QStringList rows = b.GetBatchArray();
    ASSERT_EQ(rows.size(), 1);
    // Ten tab-separated cells. The date is today as dd/MM/yyyy, and the fourth full name is empty
    // for this batch.
    const QStringList cells = rows.first().split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), 10);
    EXPECT_EQ(cells[0], "X1");
    EXPECT_EQ(cells[1], "5");
    EXPECT_EQ(cells[2], QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(cells[3]).hasMatch());
    EXPECT_EQ(cells.mid(4), (QStringList{"Sam Scan", "Quinn Qa", "Pat Profile", "", "N", "msg"}));
    ASSERT_EQ(b.records().size(), 1);
    EXPECT_EQ(b.records().first().scanUserId, "SCAN1");
}

// Pages are created as text ("30", "4", "100"), and code 1 must order them as numbers: 4, 30, 100.
// Adding 100 to a code reverses it: 101 gives 100, 30, 4, and 100 orders names in reverse.
TEST_P(TableClasses, SortCodes) {
    setUser(QStringLiteral("ADMIN1"));
    createBatch(QStringLiteral("S1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "30");
    createBatch(QStringLiteral("S2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "4");
    createBatch(QStringLiteral("S3"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "100");
    relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE = 'Y' WHERE NAME = 'S2'"));
    EXPECT_EQ(search(QStringLiteral("ADMIN1"), 8).first(), "S2") << "QA'd first";
    EXPECT_EQ(search(QStringLiteral("ADMIN1"), 108).last(), "S2") << "QA'd last";
    EXPECT_EQ(search(QStringLiteral("ADMIN1"), 1), (QStringList{"S2", "S1", "S3"})) << "pages as numbers";
    EXPECT_EQ(search(QStringLiteral("ADMIN1"), 101), (QStringList{"S3", "S1", "S2"}));
    EXPECT_EQ(search(QStringLiteral("ADMIN1"), 100), (QStringList{"S3", "S2", "S1"}));
}

INSTANTIATE_TEST_SUITE_P(Sqlite,
                         TableClasses,
                         ::testing::Values(RelayParam{Backend::Sqlite, true}, RelayParam{Backend::Sqlite, false}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         TableClasses,
                         ::testing::Values(RelayParam{Backend::Postgres, true}, RelayParam{Backend::Postgres, false}),
                         relayParamName);

// Sorting without the database. Code 0 sorts names without regard to case (A1, b2, C3), and code 1
// sorts pages as numbers (9, 10, 100). Code 2 sorts dd/MM/yyyy dates as dates: 31/12/2006 comes
// before 01/01/2007 and 02/01/2007, where the text order would put it last. Code 3 sorts times,
// code 4 the scanner's name without regard to case, and code 8 puts QA'd batches first. Adding 100
// reverses a code. Unknown codes such as 55 compare names case-sensitively, so C3 precedes b2.
TEST(BatchSort, CodesAndTheirOrders) {
    auto rec = [](const char* name, const char* pages, const char* date, const char* time, const char* scan,
                  const char* qa) {
        BATCHTABLE::Record r;
        r.name = QString::fromLatin1(name);
        r.pages = QString::fromLatin1(pages);
        r.date = QString::fromLatin1(date);
        r.time = QString::fromLatin1(time);
        r.scanUserName = QString::fromLatin1(scan);
        r.qaComplete = QString::fromLatin1(qa);
        return r;
    };
    const QVector<BATCHTABLE::Record> base = {rec("b2", "10", "02/01/2007", "09:00:00", "zed", "N"),
                                              rec("A1", "9", "31/12/2006", "10:00:00", "Amy", "Y"),
                                              rec("C3", "100", "01/01/2007", "08:00:00", "bob", "N")};
    struct Case {
        int code;
        QStringList order;
    } cases[] = {{0, {"A1", "b2", "C3"}},   {100, {"C3", "b2", "A1"}}, {1, {"A1", "b2", "C3"}}, {2, {"A1", "C3", "b2"}},
                 {102, {"b2", "C3", "A1"}}, {3, {"C3", "b2", "A1"}},   {4, {"A1", "C3", "b2"}}, {8, {"A1", "b2", "C3"}},
                 {108, {"b2", "C3", "A1"}}, {55, {"A1", "C3", "b2"}}};  // other codes: name, case-sensitive
    for (const Case& c : cases) {
        // Each code sorts a fresh copy, since sortRecords reorders its argument in place.
        QVector<BATCHTABLE::Record> r = base;
        BATCHTABLE::sortRecords(r, c.code);
        QStringList got;
        for (const auto& x : r)
            got << x.name;
        EXPECT_EQ(got, c.order) << "code " << c.code;
    }
}

}  // namespace
