// SPDX-License-Identifier: GPL-3.0-or-later
// The other statements the program sends (document rights, the batch list's
// e-mail lookup, the reports), as they are written, through pagora-relay.
#include <gtest/gtest.h>

#include "RelayTestSupport.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Sends the statements as the program writes them, in whichever statement form the parameter
// chose, and compares the rows the relay returns.
class StatementShapes : public RelayCase {
  protected:
    QStringList rowsOf(const QString& sql) {
        int rows = 0;
        const SqlGrid grid = relayRows(sql, &rows);
        QStringList out;
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int c = 0; c < grid.columnDimension() - 1; ++c)
                cells << grid.cell(r, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // ACTIVITY_DATE gets the whole timestamp and ACTIVITY_TIME gets its time part: "2006-03-05
    // 10:00:00".mid(11) is "10:00:00". USER_ID is the person's SYSTEM_ID, not their user id.
    void addAudit(const QString& user, int action, const QString& when) {
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE, USER_ID, ACTION, BATCH_ID, ACTIVITY_DATE, "
                                 "ACTIVITY_TIME) VALUES ('m', %1, %2, 'B1', '%3', '%4')")
                      .arg(systemId(user))
                      .arg(action)
                      .arg(when, when.mid(11)));
    }
};

// Each expression is run as a bare SELECT. datediff(dd, ...) counts calendar days and ignores the
// time: 5 March to 7 March 23:59 gives 2. Same-day times give 0. months_between counts whole
// months, with 28 Feb against 31 Jan counting as 1, as both are month ends.
TEST_P(StatementShapes, DateFunctions) {
    const char* cases[][2] = {
        {"CONVERT(CHAR(8), '2006-03-05 14:07:09', 8)", "14:07:09"},
        {"convert(varchar(10), '2006-03-05 14:07:09', 103)", "05/03/2006"},
        {"convert(varchar(15), '14:07:09', 108)", "14:07:09"},
        {"datediff(dd,'2006.3.5', '2006-03-07 23:59:00')", "2"},
        {"datediff(dd,'2006.3.7', '2006-03-07 00:00:01')", "0"},
        {"months_between('2006-03-07 18:30:00','2006.3.7')", "0"},
        {"months_between('2006-04-05','2006.3.5')", "1"},
        {"months_between('2006-02-28','2006.1.31')", "1"},
        {"TO_CHAR(TO_DATE('05/03/2006 14:07:09', 'DD/MM/YYYY HH24:MI:SS'), 'YYYY/MM/DD HH24:MI:SS')",
         "2006/03/05 14:07:09"},
        {"to_char('2006-03-05 14:07:09', 'DD/MM/YYYY')", "05/03/2006"},
        {"ISNULL(null, 'x')", "x"},
        {"LEN('abc')", "3"},
    };
    for (const auto& c : cases) {
        const QStringList r = rowsOf(QStringLiteral("SELECT %1").arg(QLatin1String(c[0])));
        ASSERT_EQ(r.size(), 1) << c[0];
        EXPECT_EQ(r.first(), QString::fromLatin1(c[1])) << c[0];
    }
    // Mid-month differences are fractional: 5 March to 20 March is 15 days of a 31-day month, so
    // 15/31, about 0.4839.
    const double fraction =
        rowsOf(QStringLiteral("SELECT months_between('2006-03-20','2006.3.5')")).value(0).toDouble();
    EXPECT_NEAR(fraction, 15.0 / 31.0, 1e-9);
    // GETDATE and SYSDATE must give the local date the workstation sees, formatted dd/MM/yyyy.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT convert(varchar(10), GETDATE(), 103)")).value(0), today);
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT to_char(SYSDATE, 'DD/MM/YYYY')")).value(0), today);
}

// g().gbOracle was set by the fixture's probe, so the outer join is written in that form's syntax,
// either (+) or *=.
TEST_P(StatementShapes, OptionalTableListedFirst) {
    // PostgreSQL refuses a LEFT JOIN that does not follow its table; the relay puts it there.
    const QString join = g().gbOracle ? QStringLiteral("PG.PEOPLE_SYSTEM_ID=P.SYSTEM_ID(+)")
                                      : QStringLiteral("PG.PEOPLE_SYSTEM_ID*=P.SYSTEM_ID");
    // Adds a PAGORA_VIEW membership for person 99999, who has no PEOPLE row. Only the outer join
    // can return it, with an empty USER_ID next to VIEW1's row.
    relayExec(
        QStringLiteral("INSERT INTO DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) "
                       "SELECT 99999, SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = 'PAGORA_VIEW'"));
    const QStringList r = rowsOf(QStringLiteral("SELECT G.GROUP_ID, P.USER_ID FROM DOCSADM.PEOPLE P, "
                                                "DOCSADM.PEOPLEGROUPS PG, DOCSADM.GROUPS G WHERE ") +
                                 join +
                                 QStringLiteral(" AND PG.GROUPS_SYSTEM_ID=G.SYSTEM_ID AND G.GROUP_ID = "
                                                "'PAGORA_VIEW' ORDER BY P.USER_ID"));
    EXPECT_EQ(r.size(), 2);
    EXPECT_TRUE(r.contains("PAGORA_VIEW|VIEW1"));
    EXPECT_TRUE(r.contains("PAGORA_VIEW|")) << "the member without a person row is kept";
}

// The profile gets two SECURITY entries: BOTH1 as a person with rights 4, and the PAGORA_SCAN
// group with rights 64.
TEST_P(StatementShapes, DocumentRights) {
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PROFILE (DOCNUMBER, STATUS, DEFAULT_RIGHTS) VALUES (1234, 1, 0)"));
    const QString profile =
        rowsOf(QStringLiteral("select system_id from docsadm.profile where docnumber = 1234")).value(0);
    ASSERT_FALSE(profile.isEmpty());
    const QString group =
        rowsOf(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = 'PAGORA_SCAN'")).value(0);
    relayExec(QStringLiteral("INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (%1, %2, 4)")
                  .arg(profile, systemId(QStringLiteral("BOTH1"))));
    relayExec(QStringLiteral("INSERT INTO DOCSADM.SECURITY (THING, PERSONORGROUP, ACCESSRIGHTS) VALUES (%1, %2, 64)")
                  .arg(profile, group));

    // The person lookup uses 'both1' against the stored BOTH1 and must still find exactly the one
    // entry, whose first cell is its rights, 4.
    const QStringList own =
        rowsOf(QStringLiteral("SELECT DOCSADM.SECURITY.ACCESSRIGHTS,DOCSADM.SECURITY.THING, ") +
               QStringLiteral("THING00.SYSTEM_ID,THING00.DEFAULT_RIGHTS,DOCSADM.SECURITY.PERSONORGROUP, ") +
               QStringLiteral("PERSONORGR01.USER_ID FROM DOCSADM.SECURITY,DOCSADM.PROFILE THING00, ") +
               QStringLiteral("DOCSADM.PEOPLE PERSONORGR01 WHERE DOCSADM.SECURITY.THING=THING00.SYSTEM_ID ") +
               QStringLiteral("AND THING00.SYSTEM_ID=") + profile +
               QStringLiteral(" AND DOCSADM.SECURITY.PERSONORGROUP=PERSONORGR01.SYSTEM_ID ") +
               QStringLiteral("AND PERSONORGR01.USER_ID='both1'"));
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first().section(QLatin1Char('|'), 0, 0), "4");

    // SECURITY is outer-joined to GROUPS. BOTH1's entry matches no group, so its
    // PERSONORGR00.SYSTEM_ID cell is empty, while the group entry keeps its id.
    const QString outer =
        g().gbOracle
            ? QStringLiteral(" DOCSADM.PROFILE THING01 WHERE DOCSADM.SECURITY.PERSONORGROUP=PERSONORGR00.SYSTEM_ID(+) ")
            : QStringLiteral(" DOCSADM.PROFILE THING01 WHERE DOCSADM.SECURITY.PERSONORGROUP*=PERSONORGR00.SYSTEM_ID ");
    const QStringList entries =
        rowsOf(QStringLiteral("SELECT DOCSADM.SECURITY.PERSONORGROUP,PERSONORGR00.SYSTEM_ID, ") +
               QStringLiteral(" DOCSADM.SECURITY.ACCESSRIGHTS,DOCSADM.SECURITY.THING,THING01.SYSTEM_ID, ") +
               QStringLiteral(" THING01.DEFAULT_RIGHTS FROM DOCSADM.SECURITY,DOCSADM.GROUPS PERSONORGR00, ") + outer +
               QStringLiteral(" AND DOCSADM.SECURITY.THING=THING01.SYSTEM_ID AND THING01.SYSTEM_ID=") + profile);
    ASSERT_EQ(entries.size(), 2);
    QStringList groupCells;
    // Cell 1 is the matched group's SYSTEM_ID and cell 2 the rights, giving "=4" for the person
    // and "<group id>=64" for the group. Both lists are sorted because the query has no ORDER BY.
    for (const QString& e : entries)
        groupCells << e.section(QLatin1Char('|'), 1, 1) + QLatin1Char('=') + e.section(QLatin1Char('|'), 2, 2);
    groupCells.sort();
    QStringList expected{QStringLiteral("=4"), group + QStringLiteral("=64")};
    expected.sort();
    EXPECT_EQ(groupCells, expected) << "a person's entry has no group";

    // %1 is filled with the user id. BOTH1 is in PAGORA_SCAN, so it gets one row; PROF1 is only in
    // the profile group, so it gets none.
    const QString membership =
        QStringLiteral("SELECT DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID,PEOPLE_SYS00.USER_ID, ") +
        QStringLiteral("DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID,GROUPS_SYS01.SYSTEM_ID ") +
        QStringLiteral("FROM DOCSADM.PEOPLEGROUPS,DOCSADM.PEOPLE PEOPLE_SYS00,DOCSADM.GROUPS GROUPS_SYS01 ") +
        QStringLiteral("WHERE DOCSADM.PEOPLEGROUPS.PEOPLE_SYSTEM_ID=PEOPLE_SYS00.SYSTEM_ID ") +
        QStringLiteral("AND PEOPLE_SYS00.USER_ID='%1' AND DOCSADM.PEOPLEGROUPS.GROUPS_SYSTEM_ID= ") +
        QStringLiteral("GROUPS_SYS01.SYSTEM_ID AND GROUPS_SYS01.SYSTEM_ID=") + group;
    EXPECT_EQ(rowsOf(membership.arg(QStringLiteral("BOTH1"))).size(), 1);
    EXPECT_EQ(rowsOf(membership.arg(QStringLiteral("PROF1"))).size(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("select status from docsadm.profile where docnumber = 1234")).value(0), "1");
}

TEST_P(StatementShapes, EmailAddressOfABatchUser) {
    // upper() on both sides lets the lower-case 'bo both' find "Bo Both".
    const QStringList r = rowsOf(QStringLiteral("Select DOCSADM.PEOPLE.FULL_NAME, DOCSADM.PEOPLE.EMAIL_ADDRESS ") +
                                 QStringLiteral(" From DOCSADM.PEOPLE ") +
                                 QStringLiteral(" Where upper(DOCSADM.PEOPLE.FULL_NAME) = upper('bo both')"));
    EXPECT_EQ(r, (QStringList{"Bo Both|bo@example.org"}));
}

// Seven audit rows: SCAN1 has action 1 three times, action 3 twice and action 8 once, and QA1 has
// action 4 once, on 2006-03-04 23:59:59, the oldest.
TEST_P(StatementShapes, AuditAndStatisticsReports) {
    addAudit(QStringLiteral("SCAN1"), 1, QStringLiteral("2006-03-05 10:00:00"));
    addAudit(QStringLiteral("SCAN1"), 1, QStringLiteral("2006-03-06 11:00:00"));
    addAudit(QStringLiteral("SCAN1"), 1, QStringLiteral("2006-03-07 18:30:00"));
    addAudit(QStringLiteral("SCAN1"), 3, QStringLiteral("2006-03-07 09:00:00"));
    addAudit(QStringLiteral("SCAN1"), 3, QStringLiteral("2006-03-08 09:00:00"));
    addAudit(QStringLiteral("SCAN1"), 8, QStringLiteral("2006-03-06 12:00:00"));
    addAudit(QStringLiteral("QA1"), 4, QStringLiteral("2006-03-04 23:59:59"));

    // The Oracle form formats with to_char and orders by a YYYY/MM/DD string. The other form
    // formats with convert styles 103 and 108 and orders by the date and time columns. Both print
    // as dd/MM/yyyy and HH:mm:ss.
    const bool oracle = g().gbOracle;
    const QString columns =
        oracle ? QStringLiteral("select to_char(activity_date, 'DD/MM/YYYY') as date_of_activity,  ") +
                     QStringLiteral(
                         " to_char(activity_date, 'HH24:MI:SS') as time_of_activity, batch_id, action, "
                         "message, docsadm.people.user_id ")
               : QStringLiteral("select convert(varchar(20), activity_date, 103) as date,  ") +
                     QStringLiteral(
                         " convert(varchar(20), activity_time, 108) as time, batch_id, action, message, "
                         "docsadm.people.user_id ");
    const QString order = oracle ? QStringLiteral(" order by to_char(activity_date, 'YYYY/MM/DD HH24:MI:SS')")
                                 : QStringLiteral(" order by activity_date, activity_time");
    const QString from = QStringLiteral(
        " from docsadm.pa_audit, docsadm.people where docsadm.pa_audit.user_id = docsadm.people.system_id ");
    // Both bounds are whole days through datediff(dd, ...). 7 March 18:30 gives datediff 0 against
    // '2006.3.7', so it is in the range, while 8 March gives 1 and is not.
    const QString range = QStringLiteral(" and datediff(dd,'2006.3.5', activity_date) >= 0 ") +
                          QStringLiteral(" and datediff(dd,'2006.3.7', activity_date) <= 0 ");

    const QStringList all = rowsOf(columns + from + order);
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all.first(), "04/03/2006|23:59:59|B1|4|m|QA1") << "oldest first";
    const QStringList ranged =
        rowsOf(columns + from + range + QStringLiteral(" and batch_id = 'B1' ") +
               QStringLiteral(" and docsadm.people.user_id = 'SCAN1' ") + QStringLiteral(" and action = 1") + order);
    EXPECT_EQ(ranged, (QStringList{"05/03/2006|10:00:00|B1|1|m|SCAN1", "06/03/2006|11:00:00|B1|1|m|SCAN1",
                                   "07/03/2006|18:30:00|B1|1|m|SCAN1"}))
        << "the whole of the last day is in the range";

    // Groups by name and action, giving "name|count|max action" rows. Over all rows, SCAN1's
    // action 1 appears three times, 3 twice and 8 once, and QA1's action 4 once.
    const QString s = QStringLiteral(
        "select max(docsadm.people.full_name) as max_name, count(action) as count_action, "
        "max(action) as max_action ");
    QStringList stats = rowsOf(s + QStringLiteral(" from docsadm.pa_audit, docsadm.people where "
                                                  "docsadm.pa_audit.user_id = docsadm.people.system_id group by "
                                                  "docsadm.people.full_name, action"));
    stats.sort();
    EXPECT_EQ(stats, (QStringList{"Quinn Qa|1|4", "Sam Scan|1|8", "Sam Scan|2|3", "Sam Scan|3|1"}));

    // The range is built from pieces, because the two forms close the literal differently. For the
    // Oracle form, months_between(activity_date,'2006.3.7') is 0 for 7 March 18:30 (as in
    // DateFunctions) and positive on 8 March. Either way SCAN1 keeps three action-1 rows, the 7
    // March action-3 row and the 6 March action-8 row.
    const QString start = oracle ? QStringLiteral(" and months_between(activity_date,'2006.3.5")
                                 : QStringLiteral(" and datediff(dd,'2006.3.5");
    const QString end = oracle ? QStringLiteral(" and months_between(activity_date,'2006.3.7")
                               : QStringLiteral(" and datediff(dd,'2006.3.7");
    const QString afterStart = oracle ? QStringLiteral("') >= 0 ") : QStringLiteral("', activity_date) >= 0 ");
    const QString afterEnd = oracle ? QStringLiteral("') <= 0 ") : QStringLiteral("', activity_date) <= 0 ");
    stats = rowsOf(s + QStringLiteral(" from docsadm.pa_audit, docsadm.people ") +
                   QStringLiteral(" where docsadm.pa_audit.user_id = docsadm.people.system_id ") + start + afterStart +
                   end + afterEnd +
                   QStringLiteral(" and docsadm.pa_audit.user_id = (select system_id from docsadm.people where ") +
                   QStringLiteral(" user_id ='SCAN1') group by docsadm.people.full_name, action"));
    stats.sort();
    EXPECT_EQ(stats, (QStringList{"Sam Scan|1|3", "Sam Scan|1|8", "Sam Scan|3|1"}));
}

// Each backend runs in both statement forms. relayParamName turns each parameter into the
// instance's name.
INSTANTIATE_TEST_SUITE_P(Sqlite,
                         StatementShapes,
                         ::testing::Values(RelayParam{Backend::Sqlite, true}, RelayParam{Backend::Sqlite, false}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         StatementShapes,
                         ::testing::Values(RelayParam{Backend::Postgres, true}, RelayParam{Backend::Postgres, false}),
                         relayParamName);

}  // namespace
