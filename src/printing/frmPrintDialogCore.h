// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "common/UserInterface.h"
#include "printing/PagePrinter.h"

class QPrinter;

namespace pagora {

// The rules of the print dialog frmPrintDialog ("Pagora - Print"): the page range, the
// annotation and image size options, their enabling, the range checks and the job.
class frmPrintDialogCore : public ModalWindow {
  public:
    enum Range { AllPages = 0, CurrentPage = 1, Pages = 2 };

    static QString title() { return QStringLiteral("Pagora - Print"); }
    QString windowName() const override { return QStringLiteral("frmPrintDialog"); }
    int execWidget(QWidget* parent) override;

    // What the dialog is opened over.
    struct Context {
        QString file;          // the working file
        int pageCount = 0;     // E
        int viewedPage = 1;    // the page on view
        bool zoomed = false;   // the view was zoomed since the file was loaded
        bool compact = false;  // the print request of start-up: annotation options and buttons only
        bool batchMode = false;
        Range range = AllPages;  // preselected
        // The job's annotation and zoom sources (Displayed, As Zoomed).
        std::function<std::optional<PageAnnotations>(int page)> displayedMarks;
        std::function<QRectF(int page)> zoomedArea;
    };
    frmPrintDialogCore(Context context, QPrinter& printer);

    // --- the controls ---
    Range range() const { return m_range; }
    QString startText;
    QString endText;
    PrintAnnotations annotations = PrintAnnotations::All;
    PrintSize size = PrintSize::FullPage;
    bool pageBoxesEnabled() const { return m_boxesEnabled; }
    bool sizeOptionsEnabled() const { return m_sizeEnabled; }
    bool annotationOptionsEnabled() const { return !m_context.batchMode; }
    bool compact() const { return m_context.compact; }
    int pageCount() const { return m_context.pageCount; }

    // An option of the "Print Range" frame chosen: the boxes and size options follow.
    void chooseRange(Range range);
    // The page boxes take digits and Backspace; other keys beep.
    static bool acceptsKey(int key, const QString& text);

    // The range check of "&Print": the message, or empty when the range can be printed.
    static QString rangeError(const QString& start, const QString& end, int pageCount);
    // The pages the range names, in order.
    QList<int> pageList() const;

    // "&Print": range check (message, dialog stays), the printer dialog (cancelled: the dialog
    // stays), then the job. True when the dialog closes: every page printed. A failed page is
    // reported with the pages printed before it, and the dialog stays open.
    bool print();
    // 1 printed, 0 not printed (closed, cancelled or failed).
    int result() const { return m_result; }
    const PrintOutcome& lastOutcome() const { return m_outcome; }

    // "&Select Printer" and "Printer Setup": the desktop's printer and page set-up dialogs.
    void selectPrinter();
    void printerSetup();

    // The desktop's dialogs, installed by the window layer: the printer dialog (false: cancelled)
    // and the page set-up dialog. Unset: the printer is used as it is set up.
    using PrinterDialog = std::function<bool(QPrinter&, QWidget*)>;
    static void setPrinterDialogs(PrinterDialog printDialog, PrinterDialog pageSetup);
    static bool runPrintDialog(QPrinter& printer, QWidget* parent);
    static bool runPageSetup(QPrinter& printer, QWidget* parent);

    // The widget that shows this core; installed by the window layer.
    using Runner = std::function<int(frmPrintDialogCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    Context m_context;
    QPrinter& m_printer;
    Range m_range = AllPages;
    bool m_boxesEnabled = false;
    bool m_sizeEnabled = false;
    int m_result = 0;
    PrintOutcome m_outcome;
};

}  // namespace pagora
