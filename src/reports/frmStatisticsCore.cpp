// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/frmStatisticsCore.h"

#include "reports/frmAuditCriteriaCore.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
// A runner of its own, separate from the audit window's, set through frmStatisticsCore::setRunner.
frmStatisticsCore::Runner& windowRunner() {
    static frmStatisticsCore::Runner r;
    return r;
}
}  // namespace

frmStatisticsCore::frmStatisticsCore(QStringList userIds, const QDate& today)
    : dates(today), m_userIds(std::move(userIds)) {}

void frmStatisticsCore::setRunner(Runner r) {
    windowRunner() = std::move(r);
}

int frmStatisticsCore::execWidget(QWidget* parent) {
    return windowRunner() ? windowRunner()(*this, parent) : 0;
}

QStringList frmStatisticsCore::userList() const {
    // An empty first entry; criteria() trims the user text, so this entry gives the statistics
    // statement no user condition.
    return QStringList{QString()} + m_userIds;
}

StatisticsCriteria frmStatisticsCore::criteria() const {
    StatisticsCriteria c;
    c.useDates = dates.useDates();
    c.startDate = dates.start();
    c.endDate = dates.end();
    // Trimmed here, while the audit window leaves the trimming to its statement.
    c.userId = userText.trimmed();
    return c;
}

bool frmStatisticsCore::generate() {
    ui().setBusy(true);
    StatisticsReport report(criteria(), g().gbOracle);
    // Kept before load, so lastStatement() holds it after a failure too; busy is cleared before
    // the message.
    m_lastStatement = report.query().statement();
    const bool ok = report.load(runner);
    ui().setBusy(false);
    if (!ok) {
        ui().critical(QStringLiteral("The statistics report could not be read from the database.\r\n\r\n") +
                      report.query().error());
        return false;
    }
    showReportPreview(report);
    return true;
}

}  // namespace pagora
