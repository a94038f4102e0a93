// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace pagora {

// The audit actions as the reports know them: the code in PA_AUDIT.ACTION, its text in the
// audit report, and whether the audit criteria window offers it.
struct ReportAction {
    int code;
    const char* text;
};
// The action list of the audit criteria window, in its order: the blank entry (-1) first.
const QVector<ReportAction>& auditActionEntries();
// "CREATED BATCH" ... for a code, "" for one the reports do not name.
QString auditActionText(int code);
// The code of an entry of the action list, given by its text (any case) or its code as digits:
// -1 for the blank entry, kNoSuchAction for anything else.
constexpr int kNoSuchAction = -2;
int auditActionCode(const QString& entry);

// A date as it enters a report statement: year, month and day without leading zeros, joined by
// "." (5 March 2006 gives 2006.3.5).
QString reportDateLiteral(const QDate& date);

// What the audit criteria window hands over to its statement and its report.
struct AuditCriteria {
    bool useDates = false;
    QDate startDate;
    QDate endDate;
    QString batchName;  // as typed; searched in capitals
    QString userId;     // the user list's text
    int action = -1;    // -1: every action
};

// What the statistics criteria window hands over.
struct StatisticsCriteria {
    bool useDates = false;
    QDate startDate;
    QDate endDate;
    QString userId;  // the user list's text
};

// The audit report's statement in the form gbOracle selects. Every value goes in through
// sqlText, so a quote in a batch name or a user id stays inside its literal.
QString auditStatement(const AuditCriteria& criteria, bool oracle);
// The statistics report's statement in the form gbOracle selects.
QString statisticsStatement(const StatisticsCriteria& criteria, bool oracle);

}  // namespace pagora
