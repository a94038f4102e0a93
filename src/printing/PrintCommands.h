// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

#include "printing/frmPrintDialogCore.h"

class QPrinter;

namespace pagora {

class ViewerAnnotations;
class ViewerCore;

// The viewer's print commands: File "&Print" and the toolbar's "Print" (all pages), the page
// pop-up's "Print" and Ctrl+P (the page on view), the thumbnail pop-up's "Print All",
// File "Print Set&up", and the print request of start-up. One printer for the run, so the
// choices of the printer and page set-up dialogs stay for the next job.
class PrintCommands {
  public:
    PrintCommands();
    ~PrintCommands();

    void attach(ViewerCore* core, ViewerAnnotations* annotations);

    // Each returns the dialog's result: 1 printed, 0 not printed (refused, cancelled, failed).
    int print();
    int printPage(int page);
    int printAll();
    void printSetup();

    // The print request of start-up: the file is opened (edit mode has opened it already),
    // the dialog shown in its compact form. The program's exit code: 0 printed or cancelled,
    // 1 refused or failed.
    int printRequest(const QString& file);

    QPrinter& printer() { return *m_printer; }

    // A secured file opened outside batch and edit mode is never printed, whichever
    // command asks; the user is told.
    bool refusedAsSecured() const;
    static QString securedText() { return QStringLiteral("This file is secured and cannot be printed."); }

  private:
    int openDialog(frmPrintDialogCore::Range range, int viewedPage, bool compact);

    ViewerCore* m_core = nullptr;
    ViewerAnnotations* m_annotations = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_lastFailed = false;
};

}  // namespace pagora
