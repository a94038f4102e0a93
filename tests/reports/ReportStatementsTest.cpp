// SPDX-License-Identifier: GPL-3.0-or-later
// The report statements of both forms, character for character, with quotes in values doubled.
#include <gtest/gtest.h>

#include "reports/ReportStatements.h"

using namespace pagora;

namespace {

const QDate kStart(2006, 3, 5);
const QDate kEnd(2006, 3, 7);

QString s(const char* text) {
    return QString::fromLatin1(text);
}

TEST(ReportStatements, AuditStatementTable) {
    const QString sqlCols =
        s("select convert(varchar(20), activity_date, 103) as date,  "
          " convert(varchar(20), activity_time, 108) as time, batch_id, action, message, "
          "docsadm.people.user_id ");
    const QString oraCols =
        s("select to_char(activity_date, 'DD/MM/YYYY') as date_of_activity,  "
          " to_char(activity_date, 'HH24:MI:SS') as time_of_activity, batch_id, action, message, "
          "docsadm.people.user_id ");
    const QString from =
        s(" from docsadm.pa_audit, docsadm.people where docsadm.pa_audit.user_id = docsadm.people.system_id ");
    const QString sqlOrder = s(" order by activity_date, activity_time");
    const QString oraOrder = s(" order by to_char(activity_date, 'YYYY/MM/DD HH24:MI:SS')");
    struct Case {
        const char* name;
        AuditCriteria criteria;
        bool oracle;
        QString expected;
    };
    const Case cases[] = {
        {"nothing chosen", {}, false, sqlCols + from + sqlOrder},
        {"nothing chosen, Oracle", {}, true, oraCols + from + oraOrder},
        {"date range",
         {true, kStart, kEnd, {}, s(" "), -1},
         false,
         sqlCols + from + s(" and datediff(dd,'2006.3.5', activity_date) >= 0 ") +
             s(" and datediff(dd,'2006.3.7', activity_date) <= 0 ") + sqlOrder},
        {"date range, Oracle",
         {true, kStart, kEnd, {}, s(" "), -1},
         true,
         oraCols + from + s(" and to_char(activity_date, 'YYYY/MM/DD') >= '2006/03/05' ") +
             s(" and to_char(activity_date, 'YYYY/MM/DD') <= '2006/03/07' ") + oraOrder},
        {"batch in capitals, user, action",
         {false, kStart, kEnd, s("inv0412"), s(" scan1 "), 3},
         false,
         sqlCols + from + s(" and batch_id = 'INV0412' ") + s(" and docsadm.people.user_id = 'SCAN1' ") +
             s(" and action = 3") + sqlOrder},
        {"quotes in values stay in their literals",
         {false, kStart, kEnd, s("o'neil' or 1"), s("x' OR 'a'='a"), -1},
         true,
         oraCols + from + s(" and batch_id = 'O''NEIL'' OR 1' ") +
             s(" and docsadm.people.user_id = 'X'' OR ''A''=''A' ") + oraOrder},
        {"dates left out when the range is not used",
         {false, kStart, kEnd, {}, {}, 0},
         false,
         sqlCols + from + s(" and action = 0") + sqlOrder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auditStatement(c.criteria, c.oracle), c.expected) << c.name;
}

TEST(ReportStatements, StatisticsStatementTable) {
    const QString sel =
        s("select max(docsadm.people.full_name) as max_name, count(action) as count_action, "
          "max(action) as max_action ");
    const QString group = s(" group by docsadm.people.full_name, action");
    const QString where2 =
        s(" from docsadm.pa_audit, docsadm.people ") + s(" where docsadm.pa_audit.user_id = docsadm.people.system_id ");
    const QString sub =
        s(" and docsadm.pa_audit.user_id = (select system_id from docsadm.people where ") + s(" user_id ='SCAN1')");
    struct Case {
        const char* name;
        StatisticsCriteria criteria;
        bool oracle;
        QString expected;
    };
    const Case cases[] = {
        {"no range, no user",
         {},
         false,
         sel + s(" from docsadm.pa_audit, docsadm.people where docsadm.pa_audit.user_id = docsadm.people.system_id") +
             group},
        {"no range, a user",
         {false, kStart, kEnd, s("SCAN1")},
         true,
         sel + s(" from docsadm.pa_audit, docsadm.people ") +
             s(" where docsadm.pa_audit.user_id = docsadm.people.system_id and ") +
             s(" docsadm.people.user_id = 'SCAN1'") + group},
        {"range, no user",
         {true, kStart, kEnd, {}},
         false,
         sel + where2 + s(" and datediff(dd,'2006.3.5', activity_date) >= 0 ") +
             s(" and datediff(dd,'2006.3.7', activity_date) <= 0") + group},
        {"range, a user",
         {true, kStart, kEnd, s(" SCAN1 ")},
         false,
         sel + where2 + s(" and datediff(dd,'2006.3.5', activity_date) >= 0 ") +
             s(" and datediff(dd,'2006.3.7', activity_date) <= 0 ") + sub + group},
        {"range, no user, Oracle",
         {true, kStart, kEnd, {}},
         true,
         sel + where2 + s(" and months_between(activity_date,'2006.3.5') >= 0 ") +
             s(" and months_between(activity_date,'2006.3.7') <= 0") + group},
        {"range, a user, Oracle",
         {true, kStart, kEnd, s("SCAN1")},
         true,
         sel + where2 + s(" and months_between(activity_date,'2006.3.5') >= 0 ") +
             s(" and months_between(activity_date,'2006.3.7') <= 0 ") + sub + group},
        {"a quote in the user id",
         {false, kStart, kEnd, s("o'brien")},
         false,
         sel + s(" from docsadm.pa_audit, docsadm.people ") +
             s(" where docsadm.pa_audit.user_id = docsadm.people.system_id and ") +
             s(" docsadm.people.user_id = 'o''brien'") + group},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statisticsStatement(c.criteria, c.oracle), c.expected) << c.name;
}

TEST(ReportStatements, DateLiteralsAndActions) {
    EXPECT_EQ(reportDateLiteral(QDate(2006, 3, 5)), "2006.3.5");
    EXPECT_EQ(reportDateLiteral(QDate(2006, 12, 31)), "2006.12.31");
    EXPECT_EQ(auditActionCode(" "), -1);
    EXPECT_EQ(auditActionCode("QA'D BATCH"), 3);
    EXPECT_EQ(auditActionCode("unlocked batch"), 7);
    EXPECT_EQ(auditActionCode("7"), 7);
    EXPECT_EQ(auditActionCode("RELEASED BATCH"), kNoSuchAction) << "not offered by the criteria window";
    EXPECT_EQ(auditActionText(8), "RELEASED BATCH");
    EXPECT_EQ(auditActionText(9), "");
}

}  // namespace
