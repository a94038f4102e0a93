// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextStream>

#include "common/PageMemory.h"
#include "imaging/ImagingControl.h"
#include "imaging/SecuredTif.h"
#include "printing/PagePrinter.h"
#include "printing/SheetPdf.h"
#include "printing/frmPrintDialogCore.h"

namespace {

const char* kUsage =
    "Usage: pagora-batch print FILE [--pages RANGE] [--printer NAME | --pdf OUT.pdf] [--annotations]\n"
    "\n"
    "Prints the pages of the TIFF file FILE, each on a sheet of its own, as the print dialog\n"
    "prints them with \"Full Page\": turned when landscape and stretched over the printable area.\n"
    "\n"
    "  --pages RANGE  N or N-M (counted from 1); all pages when not given\n"
    "  --printer NAME a printer of the desktop (CUPS); the default printer when neither\n"
    "                 --printer nor --pdf is given\n"
    "  --pdf OUT.pdf  a PDF file of the sheets instead of a printer (written under a temporary\n"
    "                 name and renamed into place)\n"
    "  --annotations  every annotation layer drawn over its page (none without it)\n"
    "\n"
    "A secured file is not printed. Prints the printer or OUT, a tab and the sheets printed.\n"
    "Exit status: 0 done, 1 failed (the reason and the pages printed before it), 2 wrong use.\n";

// Same exits as the other commands: wrongUse gives 2 with a --help hint, failed gives 1.
struct Console {
    QTextStream out{stdout};
    QTextStream err{stderr};
    int wrongUse(const QString& why) {
        err << "pagora-batch print: " << why << "\nTry 'pagora-batch print --help'.\n";
        return 2;
    }
    int failed(const QString& why) {
        err << "pagora-batch print: " << why << '\n';
        return 1;
    }
};

}  // namespace

// Parses the options, refuses secured or page-less files, and checks the range with the print
// dialog's own checks. It then builds a PrintJob of consecutive pages and sends it either to
// SheetPdf with the printer's page layout or to PagePrinter on a named or default printer.
int runPrintCommand(const QStringList& args) {
    using namespace pagora;
    // Each page's strip is a buffer of tens of kilobytes and the PDF writer copies it: kept in the
    // heap, they are not mapped and unmapped page by page.
    keepPageBuffersInHeap();
    Console con;
    QString file, pages, printerName, pdf;
    bool annotations = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            con.out << kUsage;
            return 0;
        }
        // --annotations takes no value: it switches on every annotation layer, and without it no
        // layer is drawn.
        if (a == QLatin1String("--annotations")) {
            annotations = true;
        } else if (a == QLatin1String("--pages") || a == QLatin1String("--printer") || a == QLatin1String("--pdf")) {
            if (i + 1 >= args.size())
                return con.wrongUse(QStringLiteral("%1 needs a value").arg(a));
            // A reference to the one string that this option fills, so the same value-taking code
            // serves all three options.
            QString& target = a == QLatin1String("--pages")     ? pages
                              : a == QLatin1String("--printer") ? printerName
                                                                : pdf;
            target = args[++i];
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return con.wrongUse(QStringLiteral("unknown option '%1'").arg(a));
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return con.wrongUse(QStringLiteral("one file at a time ('%1' is one too many)").arg(a));
        }
    }
    if (file.isEmpty())
        return con.wrongUse(QStringLiteral("no file named"));
    // Both may be empty (default printer), but giving both is wrong use.
    if (!printerName.isEmpty() && !pdf.isEmpty())
        return con.wrongUse(QStringLiteral("--printer and --pdf exclude each other"));

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return con.failed(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
    // Only the first 64 bytes are given to the secured-file check, which runs before the page
    // count is read.
    if (SecuredTif::isSecured(in.read(64)))
        return con.failed(QStringLiteral("%1 is a secured file and cannot be printed").arg(file));
    in.close();
    const int count = ImagingControl::pageCount(file);
    if (count < 1)
        return con.failed(QStringLiteral("%1 is not a TIFF file with pages").arg(file));

    // The range as the dialog's boxes take it, with the dialog's checks and messages.
    QString start = QStringLiteral("1"), end = QString::number(count);
    // Splits at the first dash into the dialog's start and end boxes. "5" gives 5..5, "3-7" gives
    // 3..7 and "3-" leaves end empty. Any non-digit in either box is refused here, and empty or
    // out-of-range boxes are left to rangeError.
    if (!pages.isEmpty()) {
        const qsizetype dash = pages.indexOf(QLatin1Char('-'));
        start = dash < 0 ? pages : pages.left(dash);
        end = dash < 0 ? pages : pages.mid(dash + 1);
        for (const QString& box : {start, end})
            for (QChar c : box)
                if (!c.isDigit())
                    return con.wrongUse(QStringLiteral("--pages takes N or N-M, not '%1'").arg(pages));
    }
    // Uses the dialog's own messages for bad ranges; any of them is wrong use (2).
    const QString rangeError = frmPrintDialogCore::rangeError(start, end, count);
    if (!rangeError.isEmpty())
        return con.wrongUse(rangeError);

    PrintJob job;
    job.file = file;
    // Every page from start to end, both included, in ascending order.
    for (int p = start.toInt(); p <= end.toInt(); ++p)
        job.pages << p;
    job.annotations = annotations ? PrintAnnotations::All : PrintAnnotations::None;

    // Created in both branches: for --pdf only its default page layout is used, and for printing
    // it is bound to the chosen printer.
    QPrinter printer(QPrinter::HighResolution);
    PrintOutcome outcome;
    if (!pdf.isEmpty()) {
        // The printer's page layout, with pages as stored where nothing is drawn on them.
        if (!QFileInfo(pdf).absoluteDir().exists())
            return con.failed(QStringLiteral("the folder of %1 does not exist").arg(pdf));
        outcome = SheetPdf::write(job, pdf, printer.pageLayout());
    } else {
        const QPrinterInfo info =
            printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
        // An unknown name and a missing default printer are both failures (1), with different
        // messages.
        if (info.isNull())
            return con.failed(printerName.isEmpty()
                                  ? QStringLiteral("there is no default printer")
                                  : QStringLiteral("there is no printer named '%1'").arg(printerName));
        printer.setPrinterName(info.printerName());
        outcome = PagePrinter::print(job, printer);
    }
    if (!outcome.ok())
        return con.failed(outcome.report().replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    // Prints the printer's name, or the PDF path, then a tab and the number of pages actually
    // printed.
    con.out << (pdf.isEmpty() ? printer.printerName() : pdf) << '\t' << outcome.printed.size() << '\n';
    return 0;
}
