// SPDX-License-Identifier: GPL-3.0-or-later
// The secured relay's statement check, the audit stamp and the lock holder, without a relay.
#include <gtest/gtest.h>

#include "db/relay/BatchHolders.h"
#include "db/relay/RelaySecurity.h"
#include "db/relay/StatementShapes.h"

using namespace pagora;

namespace {

const StatementShapes& shapes() {
    return StatementShapes::builtIn();
}

// Each statement is written the way the workstation program sends it, with uneven spacing, mixed
// case, doubled quotes inside literals, commas inside string values and an empty literal; a match
// has to look past all of these and still report the statement as known.
TEST(RelayShapes, WorkstationStatementsAreKnownInEitherForm) {
    const char* known[] = {
        // Written as the program writes them: other spacing, other case.
        "SELECT DOCSADM.PA_CONFIG.VALUE,DOCSADM.PA_CONFIG.SETTING FROM DOCSADM.PA_CONFIG WHERE "
        "DOCSADM.PA_CONFIG.SETTING='Batch Location'",
        "UPDATE DOCSADM.PA_BATCH SET INUSEBY=12 WHERE NAME='O''Brien' AND INUSEBY=0",
        "UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE='N',USERTO=3,QA_USER=0,PAGES=-1,MESSAGE='a, b',USERFROM=4,"
        "INUSEBY='',NAME='B1' WHERE name ='B1' AND INUSEBY=12",
        "select system_id from docsadm.people where user_id = 'SCAN1'",
        "INSERT INTO DOCSADM.PA_AUDIT (MESSAGE,USER_ID,ACTION,BATCH_ID,SYSTEM_ID, ACTIVITY_DATE, ACTIVITY_TIME) "
        "VALUES ('m',7,1,'B1',0, GETDATE(), CONVERT(CHAR(8),GETDATE(),8))",
        // The batch list's search with criteria, the Oracle form.
        "SELECT to_char(DOCSADM.PA_BATCH.CREATED, 'HH24:MI:SS'),to_char(DOCSADM.PA_BATCH.CREATED, 'DD/MM/YYYY'),"
        "DOCSADM.PA_BATCH.QA_COMPLETE,DOCSADM.PA_BATCH.QA_USER,QA_USER00.FULL_NAME,QA_USER00.USER_ID,"
        "DOCSADM.PA_BATCH.USERTO,USERTO01.FULL_NAME,USERTO01.USER_ID,DOCSADM.PA_BATCH.PAGES,DOCSADM.PA_BATCH.MESSAGE,"
        "DOCSADM.PA_BATCH.USERFROM,USERFROM02.FULL_NAME,USERFROM02.USER_ID,DOCSADM.PA_BATCH.INUSEBY,"
        "INUSEBY03.FULL_NAME,INUSEBY03.USER_ID,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH,DOCSADM.PEOPLE QA_USER00,"
        "DOCSADM.PEOPLE USERTO01,DOCSADM.PEOPLE USERFROM02, DOCSADM.PEOPLE INUSEBY03 WHERE "
        "DOCSADM.PA_BATCH.QA_USER=QA_USER00.SYSTEM_ID AND DOCSADM.PA_BATCH.USERTO=USERTO01.SYSTEM_ID(+) AND "
        "DOCSADM.PA_BATCH.USERFROM=USERFROM02.SYSTEM_ID AND DOCSADM.PA_BATCH.INUSEBY=INUSEBY03.SYSTEM_ID(+) and  "
        "(qa_user00.user_id = 'SCAN1' or userfrom02.user_id = 'SCAN1') and ( docsadm.pa_batch.name like 'INV%'  or  "
        "qa_user00.user_id like '%'  and  docsadm.pa_batch.qa_complete = 'N' )",
        // The statistics report over a date range for one user, the other form.
        "select max(docsadm.people.full_name) as max_name, count(action) as count_action, max(action) as max_action "
        " from docsadm.pa_audit, docsadm.people  where docsadm.pa_audit.user_id = docsadm.people.system_id  and "
        "datediff(dd,'2006.3.5', activity_date) >= 0  and datediff(dd,'2006.3.7', activity_date) <= 0  and "
        "docsadm.pa_audit.user_id = (select system_id from docsadm.people where  user_id ='SCAN1') group by "
        "docsadm.people.full_name, action",
    };
    // The statement is streamed after the expectation so that a failure shows the exact text that
    // found no shape.
    for (const char* statement : known)
        EXPECT_TRUE(shapes().match(QString::fromUtf8(statement)).known) << statement;
}

// Refusal has to hold even for text that begins with a known statement: one entry appends a UNION
// to the search asserted known just below, so a shape may accept only the whole text and never a
// matching prefix of it.
TEST(RelayShapes, AnythingElseIsRefused) {
    const QString search = QStringLiteral(
        "SELECT DOCSADM.PA_BATCH.CREATEDTIME,DOCSADM.PA_BATCH.CREATED,DOCSADM.PA_BATCH.QA_COMPLETE,"
        "DOCSADM.PA_BATCH.QA_USER,QA_USER00.FULL_NAME,QA_USER00.USER_ID,DOCSADM.PA_BATCH.USERTO,USERTO01.FULL_NAME,"
        "USERTO01.USER_ID,DOCSADM.PA_BATCH.PAGES,DOCSADM.PA_BATCH.MESSAGE,DOCSADM.PA_BATCH.USERFROM,"
        "USERFROM02.FULL_NAME,USERFROM02.USER_ID,DOCSADM.PA_BATCH.INUSEBY,INUSEBY03.FULL_NAME,INUSEBY03.USER_ID,"
        "DOCSADM.PA_BATCH.NAME,DOCSADM.PA_BATCH.SYSTEM_ID FROM DOCSADM.PA_BATCH,DOCSADM.PEOPLE QA_USER00,"
        "DOCSADM.PEOPLE USERTO01,DOCSADM.PEOPLE USERFROM02, DOCSADM.PEOPLE INUSEBY03 WHERE "
        "DOCSADM.PA_BATCH.QA_USER*=QA_USER00.SYSTEM_ID AND DOCSADM.PA_BATCH.USERTO*=USERTO01.SYSTEM_ID AND "
        "DOCSADM.PA_BATCH.USERFROM*=USERFROM02.SYSTEM_ID AND DOCSADM.PA_BATCH.INUSEBY*=INUSEBY03.SYSTEM_ID");
    // Asserted first so that the UNION case below fails for the right reason; if the bare search
    // were already unknown, refusing the extended text would prove nothing about prefixes.
    ASSERT_TRUE(shapes().match(search).known) << "the search without criteria";
    // The cases cover tables outside the shapes, a DDL statement, two statements joined by a
    // semicolon, a lone trailing semicolon, a DELETE with no WHERE, and value places filled with a
    // second condition, a subquery, a comment tail or an unclosed quote.
    const QString refused[] = {
        QStringLiteral("UPDATE DOCSADM.PEOPLE SET DISABLED = 'N' WHERE USER_ID = 'BOSS'"),
        QStringLiteral("INSERT INTO DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) VALUES (7, 1)"),
        QStringLiteral("DROP TABLE DOCSADM.PA_AUDIT"),
        search + QStringLiteral(" UNION SELECT NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
                                "NULL,NULL,NULL,NULL,TOKEN_HASH,NULL FROM DOCSADM.PA_WORKSTATION"),
        QStringLiteral("DELETE FROM DOCSADM.PA_BATCH WHERE NAME = 'B1'; DELETE FROM DOCSADM.PA_AUDIT"),
        QStringLiteral("DELETE FROM DOCSADM.PA_BATCH WHERE NAME = 'B1';"),
        // A value place takes one literal, never an expression or a second condition.
        QStringLiteral("DELETE FROM DOCSADM.PA_BATCH WHERE NAME = 'B1' OR 1 = 1"),
        QStringLiteral(
            "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = (SELECT MAX(USER_ID) FROM DOCSADM.PEOPLE)"),
        QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'A' -- '"),
        QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'open"),
        QStringLiteral("DELETE FROM DOCSADM.PA_BATCH"),
    };
    for (const QString& statement : refused) {
        // m.shape is printed on failure to name the shape that wrongly accepted the text; every
        // refusal must also carry a non-empty error.
        const StatementShapes::Match m = shapes().match(statement);
        EXPECT_FALSE(m.known) << qPrintable(statement) << " matched " << qPrintable(m.shape);
        EXPECT_FALSE(m.error.isEmpty());
    }
}

// A known statement can still be limited to some groups: these four match with PAGORA_ADMIN as
// their only group, while a plain read of a setting matches with an empty groups list.
TEST(RelayShapes, SiteSettingsAndReportsAreForAdministrators) {
    const char* adminOnly[] = {
        "UPDATE DOCSADM.PA_CONFIG SET VALUE='\\\\srv\\batches' WHERE SETTING = 'Batch Location'",
        "INSERT INTO DOCSADM.PA_CONFIG VALUES(0,null,'Batch Location','x')",
        "INSERT INTO DOCSADM.PA_CONFIG VALUES('Batch Location','x')",
        "select to_char(activity_date, 'DD/MM/YYYY') as date_of_activity,   to_char(activity_date, 'HH24:MI:SS') as "
        "time_of_activity, batch_id, action, message, docsadm.people.user_id  from docsadm.pa_audit, docsadm.people "
        "where docsadm.pa_audit.user_id = docsadm.people.system_id  and action = 4 order by to_char(activity_date, "
        "'YYYY/MM/DD HH24:MI:SS')",
    };
    for (const char* statement : adminOnly) {
        const StatementShapes::Match m = shapes().match(QString::fromUtf8(statement));
        EXPECT_TRUE(m.known) << statement;
        EXPECT_EQ(m.groups, QStringList{QStringLiteral("PAGORA_ADMIN")}) << statement;
    }
    EXPECT_TRUE(
        shapes().match(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'x'")).groups.isEmpty());
}

TEST(RelayShapes, AShapeFileThatCannotBeReadNamesItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"# fine\nSELECT A FROM B WHERE C = ?\nSELECT [ A FROM B\n", "t:3: a mark left open"},
        {"SELECT A FROM B WHERE C = ? ]\n", "t:1: a closing mark without its opening one"},
        {"SELECT { A | B FROM C\n", "t:1: a mark left open"},
        {"SELECT A \\", "t:1: the last line ends with \\"},
        {"@PAGORA_ADMIN\n", "t:1: no statement"},
    };
    for (const auto& c : cases) {
        // A fresh StatementShapes for each case, so that lines added from one case's text cannot
        // affect the next.
        StatementShapes s;
        QString error;
        // Each case must fail, and the error text must match exactly, including the file name and
        // the line number.
        EXPECT_FALSE(s.addFile(QStringLiteral("t"), QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    // Marks nest: a repeated part with a choice inside an optional one.
    StatementShapes s;
    QString error;
    ASSERT_TRUE(s.addFile(QStringLiteral("t"),
                          QStringLiteral("SELECT A FROM T [ WHERE { A | B } = ? [ OR { A | B } = ? ]* ]"), &error))
        << qPrintable(error);
    // Accepted: the WHERE part left out, lower case with a numeric value, and the OR part taken
    // twice with a quoted and a negative value.
    for (const char* yes :
         {"SELECT A FROM T", "select a from t where b = 1", "SELECT A FROM T WHERE A=1 OR B='x' OR A=-2"})
        EXPECT_TRUE(s.match(QString::fromUtf8(yes)).known) << yes;
    // Refused: a WHERE with nothing after it, a column outside the choice, and a column name where
    // a literal value belongs.
    for (const char* no : {"SELECT A FROM T WHERE", "SELECT A FROM T WHERE C = 1", "SELECT A FROM T WHERE A = B"})
        EXPECT_FALSE(s.match(QString::fromUtf8(no)).known) << no;
}

// stampAudit replaces the USER_ID value (99 becomes 7) and appends a WORKSTATION column whose
// value is quoted with inner quotes doubled ("WS'1" becomes 'WS''1'); both lists come back joined
// with ", ", and the comma and brackets inside 'a, (b)' and the nested TO_DATE call stay in one
// piece.
TEST(RelayShapes, AuditRecordsNameTheLoggedInUserAndWorkstation) {
    const QString oracle = QStringLiteral(
        "INSERT INTO DOCSADM.PA_AUDIT (MESSAGE,USER_ID,ACTION,BATCH_ID, ACTIVITY_DATE) VALUES ('a, (b)',99,1,'B1', "
        "TO_DATE(TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS'))");
    EXPECT_EQ(relaysecurity::stampAudit(oracle, 7, QStringLiteral("WS'1")),
              "INSERT INTO DOCSADM.PA_AUDIT (MESSAGE, USER_ID, ACTION, BATCH_ID, ACTIVITY_DATE, WORKSTATION) VALUES "
              "('a, (b)', 7, 1, 'B1', TO_DATE(TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS'), "
              "'WS''1')");
    // A statement that is not an INSERT into PA_AUDIT comes back exactly as given.
    const QString other = QStringLiteral("SELECT USER_ID FROM DOCSADM.PA_AUDIT");
    EXPECT_EQ(relaysecurity::stampAudit(other, 7, QStringLiteral("WS1")), other);
}

// classify decides what a statement does to the lock, and withHolder rewrites it to match: taking
// the lock sets INUSEAT to the workstation, clearing INUSEBY with '' sets it to NULL, and handing
// the batch to a holder keeps INUSEAT only when that holder already has one.
TEST(RelayShapes, LockStatementsCarryTheHolder) {
    // The fourth case shows that a SELECT checking the holder gains a condition that also accepts
    // an unset INUSEAT; the last one, an update that does not touch INUSEBY, stays unchanged.
    const struct {
        const char* statement;
        const char* expected;
    } cases[] = {
        {"UPDATE DOCSADM.PA_BATCH SET INUSEBY=12 WHERE NAME='B1' AND INUSEBY=0",
         "UPDATE DOCSADM.PA_BATCH SET INUSEBY=12, INUSEAT = 'WS1' WHERE NAME='B1' AND INUSEBY=0"},
        {"UPDATE DOCSADM.PA_BATCH SET PAGES=3,INUSEBY='',NAME='B1' WHERE name ='B1'",
         "UPDATE DOCSADM.PA_BATCH SET PAGES=3,INUSEBY='',NAME='B1', INUSEAT = NULL WHERE name ='B1'"},
        {"UPDATE DOCSADM.PA_BATCH SET INUSEBY='12',NAME='B2' WHERE name ='B1'",
         "UPDATE DOCSADM.PA_BATCH SET INUSEBY='12',NAME='B2', INUSEAT = CASE WHEN INUSEBY = 12 AND INUSEAT IS NOT NULL "
         "THEN INUSEAT ELSE 'WS1' END WHERE name ='B1'"},
        {"SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH WHERE "
         "DOCSADM.PA_BATCH.INUSEBY=12 AND DOCSADM.PA_BATCH.NAME='B1'",
         "SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH WHERE "
         "DOCSADM.PA_BATCH.INUSEBY=12 AND DOCSADM.PA_BATCH.NAME='B1' AND (DOCSADM.PA_BATCH.INUSEAT IS NULL OR "
         "DOCSADM.PA_BATCH.INUSEAT = 'WS1')"},
        {"UPDATE DOCSADM.PA_BATCH SET PAGES=3 WHERE NAME='B1'", "UPDATE DOCSADM.PA_BATCH SET PAGES=3 WHERE NAME='B1'"},
    };
    for (const auto& c : cases) {
        const QString statement = QString::fromUtf8(c.statement);
        // The statement is classified first and the result passed back in, so withHolder works
        // from the same statement text it was given.
        EXPECT_EQ(BatchHolders::withHolder(statement, BatchHolders::classify(statement), QStringLiteral("WS1")),
                  QString::fromUtf8(c.expected));
    }
}

}  // namespace
