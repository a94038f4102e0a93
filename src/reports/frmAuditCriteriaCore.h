// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"
#include "reports/ReportContent.h"
#include "reports/ReportDates.h"

namespace pagora {

class USERTABLE;

// Shows a loaded report in the preview, from which it is printed or written to a PDF file.
// The window layer installs the preview; without one nothing is shown.
using ReportPreview = std::function<void(ReportContent&)>;
void setReportPreview(ReportPreview preview);
void showReportPreview(ReportContent& report);

// The user ids of the site's users, sorted, for the criteria windows' user lists.
QStringList reportUserIds(const USERTABLE& users);

// The rules of the audit criteria window frmAuditCriteria ("Pagora - Audit Report Criteria"):
// the date range, batch name, user and action, and Generate, which runs the report's statement
// once and shows the report, or says why it could not be read. The window stays open for
// another report.
class frmAuditCriteriaCore : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Audit Report Criteria"); }
    static constexpr int kBatchNameLength = 12;

    explicit frmAuditCriteriaCore(QStringList userIds, const QDate& today = QDate::currentDate());
    QString windowName() const override { return QStringLiteral("frmAuditCriteria"); }
    int execWidget(QWidget* parent) override;

    // cboUserID: a single blank, then the user ids. cboAction: the action entries.
    QStringList userList() const;
    static QStringList actionList();

    ReportDates dates;
    QString batchName;
    QString userText = QStringLiteral(" ");
    QString actionText;

    AuditCriteria criteria() const;
    // Generate. False when the report's statement failed (the user was told).
    bool generate();
    // The statement of the last Generate.
    QString lastStatement() const { return m_lastStatement; }

    // How statements run (the relay; tests bring their own).
    StatementRunner runner = relayStatementRunner();

    using Runner = std::function<int(frmAuditCriteriaCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QStringList m_userIds;
    QString m_lastStatement;
};

}  // namespace pagora
