// SPDX-License-Identifier: GPL-3.0-or-later
// The print dialog in its two forms, for screenshots (scripts/screenshot-print):
//   pagora-print-dialog-demo FULL.png COMPACT.png
// The full form as "Print" on a zoomed view opens it with "Pages" chosen; the compact form as a
// print request shows it.
#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <cstdio>

#include "printing/frmPrintDialog.h"
#include "printing/frmPrintDialogCore.h"

using namespace pagora;

namespace {

bool shoot(const QString& out, bool compact) {
    QPrinter printer;
    frmPrintDialogCore::Context c;
    c.pageCount = 12;
    c.viewedPage = 4;
    c.zoomed = true;
    c.compact = compact;
    frmPrintDialogCore core(c, printer);
    if (!compact) {
        core.chooseRange(frmPrintDialogCore::Pages);
        core.startText = QStringLiteral("9");
        core.endText = QStringLiteral("10");
    }
    frmPrintDialog w(core);
    w.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    return w.grab().save(out);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("Usage: pagora-print-dialog-demo FULL.png COMPACT.png\n", stderr);
        return 2;
    }
    return shoot(QString::fromLocal8Bit(argv[1]), false) && shoot(QString::fromLocal8Bit(argv[2]), true) ? 0 : 1;
}
