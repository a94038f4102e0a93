// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/frmPrintDialogCore.h"

#include <QPrinter>

#include "common/Log.h"

namespace pagora {

namespace {

// Function-local statics are shared by every core, built on first use, and replaced whenever the
// window layer installs new ones.
frmPrintDialogCore::Runner& runner() {
    static frmPrintDialogCore::Runner r;
    return r;
}
frmPrintDialogCore::PrinterDialog& printDialog() {
    static frmPrintDialogCore::PrinterDialog d;
    return d;
}
frmPrintDialogCore::PrinterDialog& pageSetupDialog() {
    static frmPrintDialogCore::PrinterDialog d;
    return d;
}

// The value of a box of digits; the boxes take no other keys, but pasted text is checked too.
std::optional<qint64> boxValue(const QString& text) {
    // Trimmed text that is empty or holds anything but a number fails toLongLong and gives
    // nullopt; six digits always fit a qint64.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

}  // namespace

void frmPrintDialogCore::setRunner(Runner r) {
    runner() = std::move(r);
}

void frmPrintDialogCore::setPrinterDialogs(PrinterDialog print, PrinterDialog pageSetup) {
    printDialog() = std::move(print);
    pageSetupDialog() = std::move(pageSetup);
}

bool frmPrintDialogCore::runPrintDialog(QPrinter& printer, QWidget* parent) {
    // With no printer dialog installed the job goes straight on to the printer as it is set up.
    return printDialog() ? printDialog()(printer, parent) : true;
}

bool frmPrintDialogCore::runPageSetup(QPrinter& printer, QWidget* parent) {
    return pageSetupDialog() ? pageSetupDialog()(printer, parent) : true;
}

int frmPrintDialogCore::execWidget(QWidget* parent) {
    // With no window installed nothing is shown and the result is 0, not printed.
    return runner() ? runner()(*this, parent) : 0;
}

frmPrintDialogCore::frmPrintDialogCore(Context context, QPrinter& printer)
    : m_context(std::move(context)), m_printer(printer) {
    // A page count of 0 still opens the dialog; its check then refuses every range.
    if (m_context.viewedPage < 1)
        m_context.viewedPage = 1;
    // The compact form has no range frame, so it always starts at All Pages whatever range was
    // preselected.
    chooseRange(m_context.compact ? AllPages : m_context.range);
}

// With 12 pages and page 5 on view: All Pages sets "1" to "12" with locked boxes, Current Page "5"
// to "5", and Pages "1" to "12" with editable boxes.
void frmPrintDialogCore::chooseRange(Range range) {
    m_range = range;
    const QString last = QString::number(m_context.pageCount);
    switch (range) {
        case AllPages:
            startText = QStringLiteral("1");
            endText = last;
            m_boxesEnabled = false;
            m_sizeEnabled = false;
            break;
        case CurrentPage:
            startText = endText = QString::number(m_context.viewedPage);
            m_boxesEnabled = false;
            m_sizeEnabled = true;
            break;
        case Pages:
            startText = QStringLiteral("1");
            endText = last;
            m_boxesEnabled = true;
            m_sizeEnabled = true;
            break;
    }
    // A view still fitted to the window (not zoomed since the file was loaded) prints the full page.
    if (!m_context.zoomed || m_context.compact)
        m_sizeEnabled = false;
    // Forcing Full Page whenever the size options are disabled keeps an earlier As Zoomed choice
    // from reaching the job.
    if (!m_sizeEnabled)
        size = PrintSize::FullPage;
}

bool frmPrintDialogCore::acceptsKey(int key, const QString& text) {
    if (key == Qt::Key_Backspace)
        return true;
    return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}

// The checks run in order: blank, not a number, not positive, reversed, beyond the last page. "3"
// to "2" of 10 names the start; "4" to "4" passes; with 0 pages every range fails the last check.
QString frmPrintDialogCore::rangeError(const QString& start, const QString& end, int pageCount) {
    const QString head = QStringLiteral("Invalid Page Range Specified! ");
    if (start.trimmed().isEmpty() || end.trimmed().isEmpty())
        return head + QStringLiteral("Must not be blank");
    const std::optional<qint64> s = boxValue(start), e = boxValue(end);
    if (!s || !e)  // only digits are typed; anything else is not a page number
        return head + QStringLiteral("Must not be blank");
    if (*s <= 0 || *e <= 0)
        return head + QStringLiteral("Page numbers must be > 0");
    if (*s > *e)
        return head + QStringLiteral("Start page must be < end page");
    if (*s > pageCount || *e > pageCount)
        return head + QStringLiteral("Page numbers must be <= total number of pages");
    return {};
}

QList<int> frmPrintDialogCore::pageList() const {
    QList<int> pages;
    switch (m_range) {
        case AllPages:
            for (int p = 1; p <= m_context.pageCount; ++p)
                pages << p;
            break;
        case CurrentPage:
            pages << m_context.viewedPage;
            break;
        case Pages: {
            // Only reached with texts rangeError has passed, so both values are present.
            const qint64 s = boxValue(startText).value_or(0), e = boxValue(endText).value_or(0);
            for (qint64 p = s; p <= e; ++p)
                pages << int(p);
            break;
        }
    }
    return pages;
}

bool frmPrintDialogCore::print() {
    const QString error = rangeError(startText, endText, m_context.pageCount);
    if (!error.isEmpty()) {
        ui().message(error, MsgIcon::Critical);
        return false;
    }
    // The printer dialog opens only after the range check passes, and a cancel leaves the dialog
    // open with nothing printed.
    if (!runPrintDialog(m_printer, nullptr)) {
        logLine(LogKind::Info, QStringLiteral("print: the printer dialog was cancelled"));
        return false;
    }
    PrintJob job;
    job.file = m_context.file;
    job.pages = pageList();
    job.annotations = annotations;
    job.size = size;
    job.displayedMarks = m_context.displayedMarks;
    job.zoomedArea = m_context.zoomedArea;
    ui().setBusy(true);
    m_outcome = PagePrinter::print(job, m_printer);
    ui().setBusy(false);
    // On failure the report names the failed page and those printed before it, the result stays 0
    // and the dialog remains open.
    if (!m_outcome.ok()) {
        ui().message(m_outcome.report(), MsgIcon::Critical);
        m_result = 0;
        return false;
    }
    logLine(LogKind::Info, QStringLiteral("print: %1 sheet(s) of %2").arg(m_outcome.printed.size()).arg(job.file));
    m_result = 1;
    return true;
}

void frmPrintDialogCore::selectPrinter() {
    // The dialog's result is ignored; any choice made is kept in the shared printer for the next
    // job.
    runPrintDialog(m_printer, nullptr);
}

void frmPrintDialogCore::printerSetup() {
    runPageSetup(m_printer, nullptr);
}

}  // namespace pagora
