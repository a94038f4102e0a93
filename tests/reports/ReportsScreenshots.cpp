// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the two report criteria windows and the preview of an audit report and saves what a
// person sees. Run under Xvfb by scripts/screenshot-reports. No site is needed: the users and
// the audit records are made up here.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "reports/ReportContent.h"
#include "reports/ReportWindows.h"
#include "reports/frmAuditCriteriaCore.h"
#include "reports/frmStatisticsCore.h"
#include "startup/WidgetUserInterface.h"

using namespace pagora;

namespace {

void settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget& w, const QString& path) {
    settle();
    const QRect f = w.frameGeometry();
    const QPixmap shot = w.screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Sixty audit records of a week at a small office.
StatementRunner madeUpAudit() {
    return [](const QString&, SqlGrid& grid, int& rows, int& columns, QString*) {
        const char* users[] = {"SAM", "QUINN", "PAT", "ANN"};
        const char* batches[] = {"INV0412", "INV0413", "HR-CONTRACT", "CLAIMS07", "POST1312", "LEGAL22"};
        const int actions[] = {1, 3, 4, 1, 5, 7, 2};
        rows = 60;
        columns = 6;
        grid.resize(rows + 1, columns + 1);
        for (int i = 0; i < rows; ++i) {
            const int action = actions[i % 7];
            const QString batch = QString::fromLatin1(batches[i % 6]);
            grid.setCell(i, 0, QDate(2006, 3, 5 + i / 20).toString(QStringLiteral("dd/MM/yyyy")));
            grid.setCell(i, 1, QTime(8, 0).addSecs(i * 431).toString(QStringLiteral("hh:mm:ss")));
            grid.setCell(i, 2, batch);
            grid.setCell(i, 3, QString::number(action));
            grid.setCell(i, 4,
                         action == 3   ? batch + QStringLiteral(" has been QA'd.  Current page count:  24")
                         : action == 4 ? QStringLiteral("6 pages have been profiled.  18 pages remaining.  "
                                                        "Document number is:  %1")
                                             .arg(4711 + i)
                                       : QString());
            grid.setCell(i, 5, QString::fromLatin1(users[i % 4]));
        }
        return true;
    };
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);
    registerReportWindows();
    const QStringList users{QStringLiteral("ANN"), QStringLiteral("PAT"), QStringLiteral("QUINN"),
                            QStringLiteral("SAM")};
    bool ok = true;

    frmAuditCriteriaCore audit(users);
    {
        frmAuditCriteria w(audit);
        w.show();
        w.findChild<QCheckBox*>(QStringLiteral("chkUseDates"))->setChecked(true);
        w.findChild<QDateEdit*>(QStringLiteral("dtpStartDate"))->setDate(QDate(2006, 3, 5));
        w.findChild<QDateEdit*>(QStringLiteral("dtpEndDate"))->setDate(QDate(2006, 3, 7));
        w.findChild<QComboBox*>(QStringLiteral("cboUserID"))->setCurrentText(QStringLiteral("SAM"));
        ok &= shoot(w, out + QStringLiteral("/report-audit-criteria.png"));
    }
    frmStatisticsCore stats(users);
    {
        frmStatistics w(stats);
        w.show();
        ok &= shoot(w, out + QStringLiteral("/report-statistics-criteria.png"));
    }

    AuditReport report({}, false, QDate(2006, 3, 8));
    report.load(madeUpAudit());
    previewReport(report, nullptr, [&](QPrintPreviewDialog& dialog) {
        dialog.resize(1200, 840);
        QTimer::singleShot(0, &dialog, [&] {
            ok &= shoot(dialog, out + QStringLiteral("/report-audit-preview.png"));
            dialog.close();
        });
    });
    return ok ? 0 : 1;
}
