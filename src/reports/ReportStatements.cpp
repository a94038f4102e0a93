// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportStatements.h"

#include <iterator>

#include "db/SqlText.h"

namespace pagora {

// The -1 entry carries an empty text, so it shows as the blank first line of cboAction. Codes 6
// and 8 have texts in auditActionText but no entry here, so the window never offers them.
const QVector<ReportAction>& auditActionEntries() {
    static const QVector<ReportAction> entries{
        {-1, ""},
        {5, "CHANGED BATCH NAME"},
        {0, "CREATED BATCH"},
        {2, "DELETED BATCH"},
        {1, "MODIFIED BATCH"},
        {4, "PROFILED BATCH"},
        {3, "QA'D BATCH"},
        {7, "UNLOCKED BATCH"},
    };
    return entries;
}

QString auditActionText(int code) {
    // The position in the array is the code, so 3 gives "QA'D BATCH"; a negative code or one from
    // 9 up gives an empty string.
    static const char* const texts[] = {"CREATED BATCH",   "MODIFIED BATCH", "DELETED BATCH",
                                        "QA'D BATCH",      "PROFILED BATCH", "CHANGED BATCH NAME",
                                        "EDITED DOCUMENT", "UNLOCKED BATCH", "RELEASED BATCH"};
    if (code < 0 || code >= int(std::size(texts)))
        return {};
    return QString::fromLatin1(texts[code]);
}

int auditActionCode(const QString& entry) {
    const QString t = entry.trimmed();
    // Blank or all-space text is the blank entry.
    if (t.isEmpty())
        return -1;
    // Only codes listed in auditActionEntries() match: " qa'd batch " gives 3 and "5" gives 5,
    // while "6" gives kNoSuchAction although auditActionText knows 6. The -1 entry is skipped, so
    // "-1" also gives kNoSuchAction.
    for (const ReportAction& a : auditActionEntries()) {
        if (a.code >= 0 && (t.compare(QLatin1String(a.text), Qt::CaseInsensitive) == 0 || t == QString::number(a.code)))
            return a.code;
    }
    return kNoSuchAction;
}

QString reportDateLiteral(const QDate& date) {
    return QStringLiteral("%1.%2.%3").arg(date.year()).arg(date.month()).arg(date.day());
}

namespace {

// Only the escaped text is returned; each caller writes the quotes around it.
QString literal(const QDate& date) {
    return sqlText(reportDateLiteral(date));
}

}  // namespace

QString auditStatement(const AuditCriteria& c, bool oracle) {
    QString s;
    // The two forms name their columns differently (date_of_activity and time_of_activity against
    // date and time), and the second reads the time from its own activity_time column.
    if (oracle) {
        s = QStringLiteral("select to_char(activity_date, 'DD/MM/YYYY') as date_of_activity,  ") +
            QStringLiteral(
                " to_char(activity_date, 'HH24:MI:SS') as time_of_activity, batch_id, action, message, "
                "docsadm.people.user_id ");
    } else {
        s = QStringLiteral("select convert(varchar(20), activity_date, 103) as date,  ") +
            QStringLiteral(
                " convert(varchar(20), activity_time, 108) as time, batch_id, action, message, "
                "docsadm.people.user_id ");
    }
    s += QStringLiteral(
        " from docsadm.pa_audit, docsadm.people where docsadm.pa_audit.user_id = docsadm.people.system_id ");
    if (c.useDates) {
        if (oracle) {
            // The day of the record as zero-filled text compares in date order and takes in the
            // whole of the last day, as the datediff form does.
            s += QStringLiteral(" and to_char(activity_date, 'YYYY/MM/DD') >= '") +
                 sqlText(c.startDate.toString(QStringLiteral("yyyy/MM/dd"))) + QStringLiteral("' ") +
                 QStringLiteral(" and to_char(activity_date, 'YYYY/MM/DD') <= '") +
                 sqlText(c.endDate.toString(QStringLiteral("yyyy/MM/dd"))) + QStringLiteral("' ");
        } else {
            // datediff in days from the start day to the record is 0 or more on or after that day,
            // and from the end day 0 or less on or before it; with 2006.3.5 as both ends, a record
            // at 23:00 that day gives 0 twice and is kept.
            s += QStringLiteral(" and datediff(dd,'") + literal(c.startDate) +
                 QStringLiteral("', activity_date) >= 0 ") + QStringLiteral(" and datediff(dd,'") + literal(c.endDate) +
                 QStringLiteral("', activity_date) <= 0 ");
        }
    }
    if (!c.batchName.isEmpty())
        s += QStringLiteral(" and batch_id = '") + sqlText(c.batchName.toUpper()) + QStringLiteral("' ");
    // The user id is trimmed here, so the window's single-blank entry " " adds no user condition.
    if (!c.userId.trimmed().isEmpty())
        s += QStringLiteral(" and docsadm.people.user_id = '") + sqlText(c.userId.trimmed().toUpper()) +
             QStringLiteral("' ");
    // -1 means every action; the code goes in as a bare number and needs no quoting.
    if (c.action >= 0)
        s += QStringLiteral(" and action = ") + QString::number(c.action);
    // Zero-filled, year-first text sorts in time order, so the Oracle form orders by date and time
    // in one key.
    s += oracle ? QStringLiteral(" order by to_char(activity_date, 'YYYY/MM/DD HH24:MI:SS')")
                : QStringLiteral(" order by activity_date, activity_time");
    return s;
}

QString statisticsStatement(const StatisticsCriteria& c, bool oracle) {
    // Rows are grouped by full name and action, so the max() values are each group's own name and
    // action, and count() is the number of audit rows in it.
    const QString select = QStringLiteral(
        "select max(docsadm.people.full_name) as max_name, count(action) as count_action, max(action) as max_action ");
    const QString groupBy = QStringLiteral(" group by docsadm.people.full_name, action");
    // Unlike the audit statement, the user id is trimmed but not uppercased.
    const QString user = sqlText(c.userId.trimmed());
    if (!c.useDates) {
        if (user.isEmpty())
            return select +
                   QStringLiteral(
                       " from docsadm.pa_audit, docsadm.people where docsadm.pa_audit.user_id = "
                       "docsadm.people.system_id") +
                   groupBy;
        return select + QStringLiteral(" from docsadm.pa_audit, docsadm.people ") +
               QStringLiteral(" where docsadm.pa_audit.user_id = docsadm.people.system_id and ") +
               QStringLiteral(" docsadm.people.user_id = '") + user + QLatin1Char('\'') + groupBy;
    }
    QString s = select + QStringLiteral(" from docsadm.pa_audit, docsadm.people ") +
                QStringLiteral(" where docsadm.pa_audit.user_id = docsadm.people.system_id ");
    if (oracle) {
        // The second comparison is left unclosed, so the code below ends it either with the
        // grouping or with the user condition.
        s += QStringLiteral(" and months_between(activity_date,'") + literal(c.startDate) + QStringLiteral("') >= 0 ") +
             QStringLiteral(" and months_between(activity_date,'") + literal(c.endDate);
        if (user.isEmpty())
            return s + QStringLiteral("') <= 0") + groupBy;
        s += QStringLiteral("') <= 0 ");
    } else {
        s += QStringLiteral(" and datediff(dd,'") + literal(c.startDate) + QStringLiteral("', activity_date) >= 0 ") +
             QStringLiteral(" and datediff(dd,'") + literal(c.endDate);
        if (user.isEmpty())
            return s + QStringLiteral("', activity_date) <= 0") + groupBy;
        s += QStringLiteral("', activity_date) <= 0 ");
    }
    // With dates, the user goes in through a subquery that maps the user id to its system_id, not
    // through a condition on the joined people table as in the form without dates.
    return s + QStringLiteral(" and docsadm.pa_audit.user_id = (select system_id from docsadm.people where ") +
           QStringLiteral(" user_id ='") + user + QStringLiteral("')") + groupBy;
}

}  // namespace pagora
