// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "reports/BandPainter.h"
#include "reports/ReportContent.h"
#include "reports/frmAuditCriteriaCore.h"
#include "reports/frmStatisticsCore.h"
#include "startup/ShellWindows.h"

namespace pagora {

// --- the preview -------------------------------------------------------------------------------

void previewReport(ReportContent& report, QWidget* parent, const std::function<void(QPrintPreviewDialog&)>& prepared) {
    // One painter serves both the print handler and the export action; the lambdas below hold it,
    // the report and the printer by reference, which holds because dialog.exec() runs to its end
    // inside this function.
    BandPainter painter(report);
    QPrinter printer(QPrinter::HighResolution);
    // The printer takes BandPainter's page layout, so the preview shows the pages as the painter
    // lays them out.
    printer.setPageLayout(BandPainter::pageLayout());
    printer.setDocName(QStringLiteral("Pagora ") + report.reportName());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("frmReportPreview"));
    dialog.setWindowTitle(report.reportName());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        QString error;
        // Only a chosen page range passes its first and last page; every other print range passes
        // 0 for both.
        const bool all = p->printRange() != QPrinter::PageRange;
        // A failed paint is reported, and the preview stays open.
        if (!painter.paint(*p, all ? 0 : p->fromPage(), all ? 0 : p->toPage(), &error))
            ui().critical(QStringLiteral("The report could not be printed: ") + error);
    });
    // The export action goes into the preview dialog's own tool bar; if none is found, the preview
    // works without it.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* exportPdf = bar->addAction(QStringLiteral("Export PDF"));
        exportPdf->setObjectName(QStringLiteral("actExportPdf"));
        exportPdf->setToolTip(QStringLiteral("Write the report to a PDF file"));
        QObject::connect(exportPdf, &QAction::triggered, &dialog, [&] {
            // The suggested file name is the report name with its spaces removed, so a name "Audit
            // Report" would suggest "AuditReport.pdf".
            const QString path =
                ui().saveFileName(QStringLiteral("Export Report"), QString(), QStringLiteral("PDF files (*.pdf)"),
                                  report.reportName().remove(QLatin1Char(' ')) + QStringLiteral(".pdf"));
            // An empty path means the file dialog was cancelled.
            if (path.isEmpty())
                return;
            QString error;
            // The wait cursor covers only the writing and is restored before any message box
            // appears.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool ok = painter.writePdf(path, QDateTime::currentDateTime(), &error);
            QApplication::restoreOverrideCursor();
            if (!ok)
                ui().critical(QStringLiteral("The report could not be exported.\r\n\r\n") + error);
        });
    }
    // The hook runs after the tool bar is extended, so it sees the Export PDF action.
    if (prepared)
        prepared(dialog);
    dialog.exec();
}

// --- the date range ----------------------------------------------------------------------------

ReportDateRange::ReportDateRange(ReportDates& dates, QWidget* parent) : QObject(parent), m_dates(dates) {
    // The widgets are parented to the window, not to this object, so the window's layout places
    // them through the public pointers; this object only keeps them in step with m_dates.
    useDates = new QCheckBox(QStringLiteral("Use Date Range"), parent);
    useDates->setObjectName(QStringLiteral("chkUseDates"));
    startLabel = new QLabel(QStringLiteral("Start Date:"), parent);
    endLabel = new QLabel(QStringLiteral("End Date:"), parent);
    start = new QDateEdit(parent);
    start->setObjectName(QStringLiteral("dtpStartDate"));
    end = new QDateEdit(parent);
    end->setObjectName(QStringLiteral("dtpEndDate"));
    for (QDateEdit* d : {start, end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    startLabel->setBuddy(start);
    endLabel->setBuddy(end);
    // The first showDates runs before the connections below, so setting the widgets from m_dates
    // here does not write back into it.
    showDates();
    connect(useDates, &QCheckBox::toggled, this, [this](bool on) {
        m_dates.setUseDates(on);
        showDates();
    });
    // Each edit reports its own picker. Whatever changed() returns, showDates then rewrites both
    // edits from m_dates, and a false result puts focus back on the edit.
    auto changed = [this](QDateEdit* edit, ReportDates::Picker which) {
        connect(edit, &QDateEdit::dateChanged, this, [this, edit, which](const QDate& d) {
            const bool ok = m_dates.changed(which, d);
            showDates();
            if (!ok)
                edit->setFocus();
        });
    };
    changed(start, ReportDates::Picker::Start);
    changed(end, ReportDates::Picker::End);
}

// Copies m_dates into the widgets: the checkbox, the enabled state, the bounds and the two dates.
void ReportDateRange::showDates() {
    const bool on = m_dates.useDates();
    useDates->setChecked(on);
    for (QWidget* w : std::initializer_list<QWidget*>{start, end, startLabel, endLabel})
        w->setEnabled(on);
    // Both edits' signals are blocked, so the bounds and dates set here do not re-enter the
    // dateChanged handlers and call m_dates.changed again.
    const QSignalBlocker a(start), b(end);
    // An invalid bound from m_dates leaves the edit open up to 31 December 9999 or down to 14
    // September 1752. The bounds are set before the dates, so each date is checked against the new
    // limits.
    start->setMaximumDate(m_dates.startMaximum().isValid() ? m_dates.startMaximum() : QDate(9999, 12, 31));
    end->setMinimumDate(m_dates.endMinimum().isValid() ? m_dates.endMinimum() : QDate(1752, 9, 14));
    start->setDate(m_dates.start());
    end->setDate(m_dates.end());
}

namespace {

QPushButton* button(const QString& caption, const QString& name, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    // With autoDefault off, neither button becomes the dialog's default button when it takes
    // focus.
    b->setAutoDefault(false);
    return b;
}

QComboBox* list(const QStringList& entries, const QString& name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    // The first entry added becomes the current one.
    c->addItems(entries);
    return c;
}

}  // namespace

// --- frmAuditCriteria --------------------------------------------------------------------------

frmAuditCriteria::frmAuditCriteria(frmAuditCriteriaCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmAuditCriteria"));
    setWindowTitle(frmAuditCriteriaCore::title());
    m_range = new ReportDateRange(m_core.dates, this);
    // The field starts from the core's batch name and is held to kBatchNameLength (12) characters.
    auto* batch = new QLineEdit(m_core.batchName, this);
    batch->setObjectName(QStringLiteral("txtBatchName"));
    batch->setMaxLength(frmAuditCriteriaCore::kBatchNameLength);
    auto* users = list(m_core.userList(), QStringLiteral("cboUserID"), this);
    auto* actions = list(frmAuditCriteriaCore::actionList(), QStringLiteral("cboAction"), this);
    // Each field writes straight into the core; generate() reads these fields when Generate is
    // pressed.
    connect(batch, &QLineEdit::textChanged, this, [this](const QString& t) { m_core.batchName = t; });
    connect(users, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_core.userText = t; });
    connect(actions, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_core.actionText = t; });
    // The combo boxes chose their first entry before these connections existed, so the core takes
    // those texts here: " " from the user list and the blank action entry's empty text.
    m_core.userText = users->currentText();
    m_core.actionText = actions->currentText();

    auto* grid = new QGridLayout;
    // The date range fills rows 0 to 2, with its checkbox across both columns.
    grid->addWidget(m_range->useDates, 0, 0, 1, 2);
    grid->addWidget(m_range->startLabel, 1, 0);
    grid->addWidget(m_range->start, 1, 1);
    grid->addWidget(m_range->endLabel, 2, 0);
    grid->addWidget(m_range->end, 2, 1);
    auto addRow = [&](int row, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(3, QStringLiteral("Batch Name:"), batch);
    addRow(4, QStringLiteral("User ID:"), users);
    addRow(5, QStringLiteral("Action:"), actions);

    auto* generate =
        button(QStringLiteral("&Generate"), QStringLiteral("cmdGenerate"), QStringLiteral("Generate the report"), this);
    auto* exit = button(QStringLiteral("E&xit"), QStringLiteral("cmdExit"), QStringLiteral("Close this screen"), this);
    connect(generate, &QPushButton::clicked, this, [this] { m_core.generate(); });
    // Exit rejects, which passes through done() and so saves the placement.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(generate);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void frmAuditCriteria::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Placement is restored on the first show only; m_placed keeps later shows where the user left
    // the window.
    if (!m_placed) {
        m_placed = true;
        restoreWindowPlacement(this, QStringLiteral("AuditCriteria"));
    }
}

void frmAuditCriteria::done(int result) {
    // Saved before the base class finishes the dialog; Exit and Escape both reject and so pass
    // through here.
    saveWindowPlacement(this, QStringLiteral("AuditCriteria"));
    QDialog::done(result);
}

// --- frmStatistics -----------------------------------------------------------------------------

frmStatistics::frmStatistics(frmStatisticsCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmStatistics"));
    // Built like the audit window, but with only the user list, all inside a "Report Criteria"
    // group box, and with its Generate button named cmdPrint.
    setWindowTitle(frmStatisticsCore::title());
    m_range = new ReportDateRange(m_core.dates, this);
    auto* users = list(m_core.userList(), QStringLiteral("cboUser"), this);
    connect(users, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_core.userText = t; });
    // As in the audit window, the first entry (here an empty one) was chosen before the
    // connection, so it is copied now.
    m_core.userText = users->currentText();

    auto* frame = new QGroupBox(QStringLiteral("Report Criteria"), this);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_range->useDates, 0, 0, 1, 2);
    grid->addWidget(m_range->startLabel, 1, 0);
    grid->addWidget(m_range->start, 1, 1);
    grid->addWidget(m_range->endLabel, 2, 0);
    grid->addWidget(m_range->end, 2, 1);
    auto* userLabel = new QLabel(QStringLiteral("User ID:"), frame);
    userLabel->setBuddy(users);
    grid->addWidget(userLabel, 3, 0);
    grid->addWidget(users, 3, 1);

    auto* generate =
        button(QStringLiteral("&Generate"), QStringLiteral("cmdPrint"), QStringLiteral("Generate the report"), this);
    auto* exit = button(QStringLiteral("E&xit"), QStringLiteral("cmdExit"), QStringLiteral("Close this screen"), this);
    connect(generate, &QPushButton::clicked, this, [this] { m_core.generate(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(generate);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

void frmStatistics::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_placed) {
        m_placed = true;
        // Stored under "Statistics", apart from the audit window's "AuditCriteria" placement.
        restoreWindowPlacement(this, QStringLiteral("Statistics"));
    }
}

void frmStatistics::done(int result) {
    saveWindowPlacement(this, QStringLiteral("Statistics"));
    QDialog::done(result);
}

// --- registration ------------------------------------------------------------------------------

void registerReportWindows() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each runner builds its dialog on the stack over the core, runs it modally and hands its
    // exec() result back to the core's execWidget.
    frmAuditCriteriaCore::setRunner([](frmAuditCriteriaCore& core, QWidget* parent) {
        frmAuditCriteria w(core, parent);
        return w.exec();
    });
    frmStatisticsCore::setRunner([](frmStatisticsCore& core, QWidget* parent) {
        frmStatistics w(core, parent);
        return w.exec();
    });
    // The preview is parented to whichever window is active when a report is shown.
    setReportPreview([](ReportContent& report) { previewReport(report, QApplication::activeWindow()); });
}

}  // namespace pagora
