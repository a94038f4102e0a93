// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/frmAuditCriteriaCore.h"

#include <algorithm>

#include "db/USERTABLE.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

// Function-local statics hold the installed preview and runner for the whole program; both start
// empty.
ReportPreview& preview() {
    static ReportPreview p;
    return p;
}

frmAuditCriteriaCore::Runner& windowRunner() {
    static frmAuditCriteriaCore::Runner r;
    return r;
}

}  // namespace

void setReportPreview(ReportPreview p) {
    preview() = std::move(p);
}

void showReportPreview(ReportContent& report) {
    // With no preview installed, a report still loads but nothing is shown.
    if (preview())
        preview()(report);
}

QStringList reportUserIds(const USERTABLE& users) {
    QStringList ids = users.moAllUsers.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

frmAuditCriteriaCore::frmAuditCriteriaCore(QStringList userIds, const QDate& today)
    : dates(today), m_userIds(std::move(userIds)) {}

void frmAuditCriteriaCore::setRunner(Runner r) {
    windowRunner() = std::move(r);
}

int frmAuditCriteriaCore::execWidget(QWidget* parent) {
    // Without an installed runner, nothing is shown and 0 is returned.
    return windowRunner() ? windowRunner()(*this, parent) : 0;
}

QStringList frmAuditCriteriaCore::userList() const {
    // The leading " " matches userText's default, and auditStatement trims it away, so it stands
    // for every user.
    return QStringList{QStringLiteral(" ")} + m_userIds;
}

QStringList frmAuditCriteriaCore::actionList() {
    QStringList entries;
    for (const ReportAction& a : auditActionEntries())
        entries << QString::fromLatin1(a.text);
    return entries;
}

AuditCriteria frmAuditCriteriaCore::criteria() const {
    AuditCriteria c;
    c.useDates = dates.useDates();
    c.startDate = dates.start();
    c.endDate = dates.end();
    c.batchName = batchName.left(kBatchNameLength);
    c.userId = userText;
    const int code = auditActionCode(actionText);
    // Both the blank entry (-1) and an unknown text (kNoSuchAction) become -1, which means every
    // action.
    c.action = code >= 0 ? code : -1;
    return c;
}

bool frmAuditCriteriaCore::generate() {
    ui().setBusy(true);
    AuditReport report(criteria(), g().gbOracle);
    // Taken before load, so lastStatement() holds it even when the load fails.
    m_lastStatement = report.query().statement();
    const bool ok = report.load(runner);
    // Busy is cleared before any message is shown.
    ui().setBusy(false);
    if (!ok) {
        ui().critical(QStringLiteral("The audit report could not be read from the database.\r\n\r\n") +
                      report.query().error());
        return false;
    }
    showReportPreview(report);
    return true;
}

}  // namespace pagora
