// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"
#include "reports/ReportContent.h"
#include "reports/ReportDates.h"

namespace pagora {

// The rules of the statistics criteria window frmStatistics ("Pagora - Statistics Report"):
// the date range and the user, and Generate, which runs the report's statement once and
// shows the report, or says why it could not be read.
class frmStatisticsCore : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Statistics Report"); }

    explicit frmStatisticsCore(QStringList userIds, const QDate& today = QDate::currentDate());
    QString windowName() const override { return QStringLiteral("frmStatistics"); }
    int execWidget(QWidget* parent) override;

    // cboUser: an empty entry, then the user ids.
    QStringList userList() const;

    ReportDates dates;
    QString userText;

    StatisticsCriteria criteria() const;
    bool generate();
    QString lastStatement() const { return m_lastStatement; }

    StatementRunner runner = relayStatementRunner();

    using Runner = std::function<int(frmStatisticsCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QStringList m_userIds;
    QString m_lastStatement;
};

}  // namespace pagora
