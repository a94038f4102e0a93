// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPrintPreviewDialog;

namespace pagora {

class ReportContent;
class ReportDates;
class frmAuditCriteriaCore;
class frmStatisticsCore;

// The two criteria windows and the report preview. Installs the windows' runners and the
// preview (once; calling it again does nothing).
void registerReportWindows();

// The preview of a loaded report: print (the desktop's printers) and "Export PDF" in its tool
// bar; modal over the parent. `prepared` sees the dialog before it runs (screenshots).
void previewReport(ReportContent& report,
                   QWidget* parent,
                   const std::function<void(QPrintPreviewDialog&)>& prepared = {});

// The date range controls of a criteria window, bound to the core's ReportDates.
class ReportDateRange : public QObject {
    Q_OBJECT
  public:
    ReportDateRange(ReportDates& dates, QWidget* parent);
    QCheckBox* useDates = nullptr;
    QLabel* startLabel = nullptr;
    QLabel* endLabel = nullptr;
    QDateEdit* start = nullptr;
    QDateEdit* end = nullptr;

  private:
    void showDates();
    ReportDates& m_dates;
};

// frmAuditCriteria ("Pagora - Audit Report Criteria").
class frmAuditCriteria : public QDialog {
    Q_OBJECT
  public:
    frmAuditCriteria(frmAuditCriteriaCore& core, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    frmAuditCriteriaCore& m_core;
    ReportDateRange* m_range = nullptr;
    bool m_placed = false;
};

// frmStatistics ("Pagora - Statistics Report").
class frmStatistics : public QDialog {
    Q_OBJECT
  public:
    frmStatistics(frmStatisticsCore& core, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    frmStatisticsCore& m_core;
    ReportDateRange* m_range = nullptr;
    bool m_placed = false;
};

}  // namespace pagora
