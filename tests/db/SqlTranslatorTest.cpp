// SPDX-License-Identifier: GPL-3.0-or-later
// The translation of the workstation's statements. What the translated
// statements do on the two databases is tested through the relay
// (StatementShapesTest); here: where the joins go, and what is refused.
#include <gtest/gtest.h>

#include "db/relay/SqlTranslator.h"

using namespace pagora;

namespace {

// Translates for SQLite. A refusal is reported as a non-fatal failure showing the statement and
// the error, and t.sql is still returned, so the caller's comparison also shows what came out.
QString sqlite(const QString& sql) {
    const SqlTranslation t = SqlTranslator(SqlBackend::SQLite).translate(sql);
    EXPECT_TRUE(t.ok) << qPrintable(sql) << ": " << qPrintable(t.error);
    return t.sql;
}

// Each pair is an old-style outer join and what it becomes. The LEFT JOIN follows the table on the
// kept side. =* swaps the sides, so A.I=*B.I keeps B. Several (+) conditions on one table merge
// into a single ON. Two outer joins onto C, one from A and one from B, give A CROSS JOIN B with
// one ON. Inner conditions stay in WHERE, and spacing is normalised around operators and commas.
TEST(SqlTranslator, OuterJoinsGoRightAfterTheTableTheyHangOn) {
    const char* cases[][2] = {
        {"SELECT A.X FROM T1 A, T2 B WHERE A.ID*=B.ID AND A.Y=1",
         "SELECT A.X FROM T1 A LEFT JOIN T2 B ON A.ID = B.ID WHERE A.Y = 1"},
        // The optional table listed first: PostgreSQL needs the join beside PG, not after G.
        {"SELECT P.USER_ID FROM DOCSADM.PEOPLE P, DOCSADM.PEOPLEGROUPS PG, DOCSADM.GROUPS G "
         "WHERE PG.PEOPLE_SYSTEM_ID*=P.SYSTEM_ID AND PG.GROUPS_SYSTEM_ID=G.SYSTEM_ID",
         "SELECT P.USER_ID FROM DOCSADM.PEOPLEGROUPS PG LEFT JOIN DOCSADM.PEOPLE P ON PG.PEOPLE_SYSTEM_ID = "
         "P.SYSTEM_ID, DOCSADM.GROUPS G WHERE PG.GROUPS_SYSTEM_ID = G.SYSTEM_ID"},
        {"SELECT X FROM A, B WHERE A.ID=B.ID(+) AND B.KIND(+)='K'",
         "SELECT X FROM A LEFT JOIN B ON A.ID = B.ID AND B.KIND = 'K'"},
        {"SELECT X FROM A, B, C WHERE A.I*=B.I AND B.J*=C.J",
         "SELECT X FROM A LEFT JOIN B ON A.I = B.I LEFT JOIN C ON B.J = C.J"},
        {"SELECT X FROM A, B WHERE A.I=*B.I", "SELECT X FROM B LEFT JOIN A ON A.I = B.I"},
        {"SELECT X FROM A, B, C WHERE A.I*=C.I AND B.J*=C.J",
         "SELECT X FROM A CROSS JOIN B LEFT JOIN C ON A.I = C.I AND B.J = C.J"},
        {"SELECT X FROM DOCSADM.PA_BATCH, DOCSADM.PEOPLE Q WHERE DOCSADM.PA_BATCH.QA_USER*=Q.SYSTEM_ID "
         "AND X BETWEEN 1 AND 2 ORDER BY X",
         "SELECT X FROM DOCSADM.PA_BATCH LEFT JOIN DOCSADM.PEOPLE Q ON DOCSADM.PA_BATCH.QA_USER = Q.SYSTEM_ID "
         "WHERE X BETWEEN 1 AND 2 ORDER BY X"},
        // Without old outer joins the statement keeps its shape.
        {"select a, b from t where x = 'it''s' and y in (1,2)", "select a, b from t where x = 'it''s' and y in (1, 2)"},
    };
    // The pairs are ASCII, so fromLatin1 loses nothing.
    for (const auto& c : cases)
        EXPECT_EQ(sqlite(QString::fromLatin1(c[0])), QString::fromLatin1(c[1]));
}

// The two outer-joined aliases, USERTO01 and INUSEBY03, are chained straight after PA_BATCH. The
// inner-joined aliases follow as a comma list, and their equalities stay in WHERE with the user
// condition. The double space before the parenthesis collapses to one.
TEST(SqlTranslator, TheBatchReadKeepsItsInnerAndOuterLinks) {
    const QString sql = sqlite(QStringLiteral(
        "SELECT NAME FROM DOCSADM.PA_BATCH,DOCSADM.PEOPLE QA_USER00,DOCSADM.PEOPLE USERTO01,DOCSADM.PEOPLE USERFROM02, "
        "DOCSADM.PEOPLE INUSEBY03 WHERE DOCSADM.PA_BATCH.QA_USER=QA_USER00.SYSTEM_ID AND "
        "DOCSADM.PA_BATCH.USERTO*=USERTO01.SYSTEM_ID AND DOCSADM.PA_BATCH.USERFROM=USERFROM02.SYSTEM_ID AND "
        "DOCSADM.PA_BATCH.INUSEBY*=INUSEBY03.SYSTEM_ID and  (qa_user00.user_id = 'ME' or userfrom02.user_id = 'ME')"));
    EXPECT_EQ(sql,
              "SELECT NAME FROM DOCSADM.PA_BATCH LEFT JOIN DOCSADM.PEOPLE USERTO01 ON DOCSADM.PA_BATCH.USERTO = "
              "USERTO01.SYSTEM_ID LEFT JOIN DOCSADM.PEOPLE INUSEBY03 ON DOCSADM.PA_BATCH.INUSEBY = "
              "INUSEBY03.SYSTEM_ID, DOCSADM.PEOPLE QA_USER00, DOCSADM.PEOPLE USERFROM02 WHERE "
              "DOCSADM.PA_BATCH.QA_USER = QA_USER00.SYSTEM_ID AND DOCSADM.PA_BATCH.USERFROM = "
              "USERFROM02.SYSTEM_ID AND (qa_user00.user_id = 'ME' or userfrom02.user_id = 'ME')");
}

// Going by the expected text, a column-less VALUES list gets column names. With four values, the
// leading 0 is dropped along with SYSTEM_ID, but with two values nothing is dropped. A named
// SYSTEM_ID column is removed together with its value. INSERT ... SELECT passes through unchanged.
TEST(SqlTranslator, InsertsLeaveSystemIdToTheDatabase) {
    EXPECT_EQ(sqlite("INSERT INTO DOCSADM.PA_CONFIG VALUES(0,null,'Batch_Location','x')"),
              "INSERT INTO DOCSADM.PA_CONFIG (TARGET_DOCSRVR, SETTING, VALUE) VALUES (null, 'Batch_Location', 'x')");
    EXPECT_EQ(sqlite("INSERT INTO DOCSADM.PA_CONFIG VALUES('S','v')"),
              "INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('S', 'v')");
    EXPECT_EQ(sqlite("INSERT INTO DOCSADM.PA_BATCH (NAME,SYSTEM_ID,PAGES) VALUES ('B',0,3)"),
              "INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES) VALUES ('B', 3)");
    EXPECT_EQ(sqlite("INSERT INTO T (A) SELECT B FROM C"), "INSERT INTO T (A) SELECT B FROM C");
}

// Only checks that the source dialect's date functions are gone from both translations and that a
// few target spellings appear. The exact output differs per backend.
TEST(SqlTranslator, DateFunctionsPerBackend) {
    const QString s = QStringLiteral(
        "SELECT GETDATE(), CONVERT(CHAR(8),GETDATE(),8), convert(varchar(10), T.CREATED, 103), SYSDATE, "
        "TO_DATE(TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS'), datediff(dd,'2006.3.5', D), "
        "months_between(D,'2006.3.5') FROM T");
    const SqlTranslation lite = SqlTranslator(SqlBackend::SQLite).translate(s);
    const SqlTranslation pg = SqlTranslator(SqlBackend::PostgreSQL).translate(s);
    ASSERT_TRUE(lite.ok) << qPrintable(lite.error);
    ASSERT_TRUE(pg.ok) << qPrintable(pg.error);
    // The leading space in " months_between(" matters: PostgreSQL's output legitimately contains
    // "pagora.months_between(", so only a bare call, preceded by a space, counts as left over.
    for (const char* gone : {"GETDATE", "CONVERT", "SYSDATE", "TO_DATE", "datediff", " months_between("}) {
        EXPECT_FALSE(lite.sql.contains(QLatin1String(gone))) << gone << " in " << qPrintable(lite.sql);
        EXPECT_FALSE(pg.sql.contains(QLatin1String(gone), Qt::CaseSensitive)) << gone << " in " << qPrintable(pg.sql);
    }
    EXPECT_TRUE(lite.sql.contains("strftime('%H:%M:%S', pagora_ts(datetime('now','localtime')))"));
    EXPECT_TRUE(pg.sql.contains("pagora.months_between("));
    EXPECT_TRUE(pg.sql.contains("to_timestamp("));
}

// Each refused input must give ok false and a non-empty error. The inputs are: DDL, two
// statements, an outer join under OR or inside parentheses, an unknown alias, an outer join mixed
// with an explicit JOIN or inside an UPDATE, an unterminated string or parenthesis, a CONVERT
// style, datediff unit or TO_CHAR format with no translation, and empty or semicolon-only text.
TEST(SqlTranslator, RefusesWhatItCannotRunFaithfully) {
    const char* refused[] = {
        "DROP TABLE DOCSADM.PA_BATCH",
        "SELECT 1; DELETE FROM DOCSADM.PA_BATCH",
        "SELECT X FROM A, B WHERE A.I*=B.I OR A.J=1",
        "SELECT X FROM A, B WHERE Z.I*=B.I",
        "SELECT X FROM A, B WHERE (A.I*=B.I)",
        "SELECT X FROM A JOIN B ON A.I=B.I, C WHERE A.I*=C.I",
        "UPDATE A SET X=1 WHERE A.I*=B.I",
        "SELECT 'no end",
        "SELECT (1",
        "SELECT CONVERT(varchar(10), X, 999) FROM A",
        "SELECT datediff(mm, A, B) FROM A",
        "SELECT TO_CHAR(X, 'Month') FROM A",
        "",
        "   ;",
    };
    for (const char* sql : refused) {
        const SqlTranslation t = SqlTranslator(SqlBackend::PostgreSQL).translate(QString::fromLatin1(sql));
        EXPECT_FALSE(t.ok) << sql << " -> " << qPrintable(t.sql);
        EXPECT_FALSE(t.error.isEmpty()) << sql;
    }
    // A trailing semicolon is one statement.
    EXPECT_TRUE(SqlTranslator(SqlBackend::SQLite).translate(QStringLiteral("SELECT 1;")).ok);
}

// The limit is exactly 200. Depth 200 passes unchanged, while 201 and far deeper inputs fail with
// the same message on both backends, so deep input is refused rather than followed.
TEST(SqlTranslator, NestingIsLimited) {
    auto nested = [](int depth, const char* inner) {
        return QStringLiteral("SELECT ") + QString(depth, QLatin1Char('(')) + QLatin1String(inner) +
               QString(depth, QLatin1Char(')'));
    };
    // At the limit, the text passes through unchanged.
    EXPECT_EQ(sqlite(nested(200, "1")), nested(200, "1"));
    for (int depth : {201, 30000, 2000000}) {
        for (SqlBackend backend : {SqlBackend::SQLite, SqlBackend::PostgreSQL}) {
            const SqlTranslation t = SqlTranslator(backend).translate(nested(depth, "1"));
            EXPECT_FALSE(t.ok) << depth;
            EXPECT_EQ(t.error, "parentheses are nested more than 200 deep") << depth;
        }
    }
    // Unclosed and inside function calls and subqueries alike.
    EXPECT_FALSE(SqlTranslator(SqlBackend::SQLite).translate(QString(30000, QLatin1Char('(')).prepend("SELECT ")).ok);
    // Parentheses from nested ISNULL calls count the same as bare ones: 30000 calls give depth
    // 30000.
    EXPECT_FALSE(SqlTranslator(SqlBackend::SQLite)
                     .translate(QStringLiteral("SELECT ") + QStringLiteral("ISNULL(").repeated(30000) + "1" +
                                QStringLiteral(", 0)").repeated(30000))
                     .ok);
    // Each repeated subquery opens one parenthesis, so 30000 nested IN subqueries are refused too.
    EXPECT_FALSE(SqlTranslator(SqlBackend::PostgreSQL)
                     .translate(QStringLiteral("SELECT X FROM A WHERE X IN ") +
                                QStringLiteral("(SELECT X FROM A WHERE X IN ").repeated(30000) + "(1)" +
                                QString(30000, QLatin1Char(')')))
                     .ok);
}

// On numeric columns, '' (and, for QA_USER, ' ') becomes 0. This applies in SET, on either side of
// a WHERE comparison and in VALUES, while DOCNUMBER gets NULL instead. PA_AUDIT's USER_ID is
// numeric and becomes 0, but PEOPLE's USER_ID is text and keeps ''. So the choice depends on the
// table as well as the column name.
TEST(SqlTranslator, EmptyTextInANumberColumn) {
    // What the DMS's database reads an empty text in a number column as.
    const char* cases[][2] = {
        {"UPDATE DOCSADM.PA_BATCH SET PAGES=9,INUSEBY='',NAME='B' WHERE name = 'B'",
         "UPDATE DOCSADM.PA_BATCH SET PAGES = 9, INUSEBY = 0, NAME = 'B' WHERE name = 'B'"},
        {"UPDATE DOCSADM.PA_BATCH SET USERTO='',QA_USER=' ' WHERE NAME=''",
         "UPDATE DOCSADM.PA_BATCH SET USERTO = 0, QA_USER = 0 WHERE NAME = ''"},
        {"SELECT NAME FROM DOCSADM.PA_BATCH WHERE docsadm.pa_batch.inuseby = '' OR '' <> PAGES",
         "SELECT NAME FROM DOCSADM.PA_BATCH WHERE docsadm.pa_batch.inuseby = 0 OR 0 <> PAGES"},
        {"INSERT INTO DOCSADM.PA_BATCH (NAME,INUSEBY,PAGES,MESSAGE) VALUES ('B','','','')",
         "INSERT INTO DOCSADM.PA_BATCH (NAME, INUSEBY, PAGES, MESSAGE) VALUES ('B', 0, 0, '')"},
        {"INSERT INTO DOCSADM.PROFILE (DOCNUMBER,STATUS) VALUES ('',1)",
         "INSERT INTO DOCSADM.PROFILE (DOCNUMBER, STATUS) VALUES (NULL, 1)"},
        {"INSERT INTO DOCSADM.PA_AUDIT (USER_ID,ACTION,MESSAGE) VALUES ('',2,'')",
         "INSERT INTO DOCSADM.PA_AUDIT (USER_ID, ACTION, MESSAGE) VALUES (0, 2, '')"},
        // Text columns keep their empty text: the people's USER_ID is a name.
        {"SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ''",
         "SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ''"},
        {"UPDATE DOCSADM.PEOPLE SET FULL_NAME='' WHERE USER_ID=''",
         "UPDATE DOCSADM.PEOPLE SET FULL_NAME = '' WHERE USER_ID = ''"},
    };
    // Both backends must produce the same text. pg.ok is not checked separately, because a refusal
    // would also fail the comparison.
    for (const auto& c : cases) {
        EXPECT_EQ(sqlite(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
        const SqlTranslation pg = SqlTranslator(SqlBackend::PostgreSQL).translate(QString::fromLatin1(c[0]));
        EXPECT_EQ(pg.sql, QString::fromLatin1(c[1])) << c[0];
    }
}

}  // namespace
