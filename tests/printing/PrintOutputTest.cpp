// SPDX-License-Identifier: GPL-3.0-or-later
// Pages on sheets, checked on PDF output with pdfinfo and pdftoppm: sheet counts, landscape
// pages turned, the size options, the annotation options, a failed page, and pagora-batch print.
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "PrintFixtures.h"
#include "ViewerFixture.h"
#include "imaging/SecuredTif.h"
#include "imaging/TiffFixtures.h"
#include "printing/PagePrinter.h"
#include "printing/SheetPdf.h"
#include "printing/frmPrintDialogCore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Regions of a portrait sheet (fractions of its width and height).
const QRectF kTopLeft(0.05, 0.04, 0.06, 0.05);
const QRectF kBottomLeft(0.05, 0.91, 0.06, 0.05);
const QRectF kTopRight(0.89, 0.04, 0.06, 0.05);
const QRectF kMiddle(0.4, 0.4, 0.2, 0.2);

class PrintOutputTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString pages(const QString& name, const std::vector<PageImage>& images) {
        const QString file = path(name);
        EXPECT_TRUE(writePages(file, images));
        return file;
    }
    // A QPrinter writing a PDF, as the printer dialog's "Print to File" sets it up.
    std::unique_ptr<QPrinter> pdfPrinter(const QString& name) {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(path(name));
        return p;
    }
    ProcessRun batch(const QStringList& args) {
        return runProcess(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
                          QStringList{QStringLiteral("print")} + args);
    }

    QTemporaryDir dir;
    ScopedFakeUi fake;
};

}  // namespace

// The dialog's ranges give one sheet per page, through the printer path.
TEST_F(PrintOutputTest, TheDialogsRangesGiveOneSheetPerPage) {
    std::vector<PageImage> twelve(12, cornerPage(170, 220, 20));
    const QString file = pages("twelve.tif", twelve);
    frmPrintDialogCore::setPrinterDialogs([](QPrinter&, QWidget*) { return true; }, {});
    struct Case {
        frmPrintDialogCore::Range range;
        const char* start;
        const char* end;
        int viewed;
        int sheets;
    };
    const Case cases[] = {
        {frmPrintDialogCore::Pages, "9", "10", 1, 2},
        {frmPrintDialogCore::Pages, "5", "5", 1, 1},
        {frmPrintDialogCore::CurrentPage, "", "", 12, 1},
        {frmPrintDialogCore::AllPages, "", "", 1, 12},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString out = QStringLiteral("range%1.pdf").arg(++n);
        std::unique_ptr<QPrinter> printer = pdfPrinter(out);
        frmPrintDialogCore::Context context;
        context.file = file;
        context.pageCount = 12;
        context.viewedPage = c.viewed;
        frmPrintDialogCore d(context, *printer);
        d.chooseRange(c.range);
        if (c.range == frmPrintDialogCore::Pages) {
            d.startText = QString::fromLatin1(c.start);
            d.endText = QString::fromLatin1(c.end);
        }
        EXPECT_TRUE(d.print()) << out.toStdString();
        EXPECT_EQ(d.result(), 1);
        EXPECT_EQ(pdfSheets(path(out)), c.sheets) << out.toStdString();
    }
    frmPrintDialogCore::setPrinterDialogs({}, {});
}

// A landscape page is turned a quarter turn counter-clockwise onto a portrait sheet, its top
// left corner going to the sheet's bottom left; the printer path and the PDF file path lay the
// sheets out alike.
TEST_F(PrintOutputTest, LandscapePageIsTurnedOnBothPaths) {
    const QString file = pages("turn.tif", {cornerPage(850, 1100), cornerPage(1100, 850)});
    PrintJob job;
    job.file = file;
    job.pages = {1, 2};
    std::unique_ptr<QPrinter> printer = pdfPrinter(QStringLiteral("printer.pdf"));
    ASSERT_TRUE(PagePrinter::print(job, *printer).ok());
    ASSERT_TRUE(SheetPdf::write(job, path("file.pdf"), printer->pageLayout()).ok());

    for (const QString& pdf : {path("printer.pdf"), path("file.pdf")}) {
        ASSERT_EQ(pdfSheets(pdf), 2) << pdf.toStdString();
        EXPECT_EQ(pdfPageSize(pdf), "595 x 842") << pdf.toStdString();
        const QImage portrait = renderSheet(pdf, 1), landscape = renderSheet(pdf, 2);
        EXPECT_GT(darkShare(portrait, kTopLeft), 0.9) << pdf.toStdString();
        EXPECT_LT(darkShare(portrait, kBottomLeft), 0.05) << pdf.toStdString();
        EXPECT_GT(darkShare(landscape, kBottomLeft), 0.9) << pdf.toStdString();
        EXPECT_LT(darkShare(landscape, kTopLeft), 0.05) << pdf.toStdString();
        EXPECT_LT(darkShare(landscape, kTopRight), 0.05) << pdf.toStdString();
    }
    for (int sheet : {1, 2})
        EXPECT_LT(differentShare(renderSheet(path("printer.pdf"), sheet, 30), renderSheet(path("file.pdf"), sheet, 30)),
                  0.002)
            << sheet;
}

// Full Page stretches a page over the printable area; As Zoomed maps the part shown into it
// with its aspect ratio kept; a page of unequal resolutions is made square-pixelled first.
TEST_F(PrintOutputTest, SheetLayoutStretchesFullPagesAndKeepsTheZoomedAspect) {
    const QRectF sheet(0, 0, 500, 800);
    // A 204 x 98 dpi fax page of 1728 x 1100 pixels is 830 x 1100 square: portrait, stretched.
    QTransform t = PagePrinter::pageToSheet(QSizeF(1728, 1100), 204, 98, sheet, PrintSize::FullPage);
    EXPECT_EQ(t.mapRect(QRectF(0, 0, 1728, 1100)), sheet);
    // A landscape page is turned: its top right corner lands at the sheet's top left.
    t = PagePrinter::pageToSheet(QSizeF(1100, 850), 100, 100, sheet, PrintSize::FullPage);
    EXPECT_EQ(t.map(QPointF(1100, 0)), QPointF(0, 0));
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(0, 800));
    // As Zoomed: the area fills the sheet's width (the narrower fit) at its top left, aspect kept.
    const QRectF area(200, 100, 400, 200);
    t = PagePrinter::pageToSheet(QSizeF(850, 1100), 100, 100, sheet, PrintSize::AsZoomed, area);
    EXPECT_EQ(t.mapRect(area), QRectF(0, 0, 500, 250));
    // The fax page's area keeps its square-pixelled proportions.
    t = PagePrinter::pageToSheet(QSizeF(1728, 1100), 204, 98, sheet, PrintSize::AsZoomed, QRectF(0, 0, 1728, 1100));
    const QRectF laid = t.mapRect(QRectF(0, 0, 1728, 1100));
    EXPECT_NEAR(laid.width() / laid.height(), 1728.0 * 98 / 204 / 1100, 1e-9);
    EXPECT_EQ(laid.topLeft(), QPointF(0, 0));
}

// The annotation options on a page with a shown red layer and a hidden blue one.
TEST_F(PrintOutputTest, AnnotationOptionsDrawTheChosenLayers) {
    const QRect redBox(300, 400, 250, 300), blueBox(300, 750, 250, 200);
    const QString file =
        pages("marks.tif", {withLayers(cornerPage(850, 1100),
                                       {boxLayer("<old>[1] 01/02/26 | 10:00:00", redBox, qRgb(255, 0, 0)),
                                        boxLayer("<old>[2] 01/02/26 | 10:05:00", blueBox, qRgb(0, 0, 255), false)})});
    // Sheet fractions of the two boxes (the page fills the sheet).
    const QRectF red(0.40, 0.40, 0.15, 0.2), blue(0.40, 0.72, 0.15, 0.1);
    struct Case {
        PrintAnnotations option;
        bool red;
        bool blue;
    };
    const Case cases[] = {
        {PrintAnnotations::None, false, false},
        {PrintAnnotations::All, true, true},
        {PrintAnnotations::Displayed, true, false},
    };
    for (const Case& c : cases) {
        PrintJob job;
        job.file = file;
        job.pages = {1};
        job.annotations = c.option;
        const QString out = QStringLiteral("marks%1.pdf").arg(int(c.option));
        std::unique_ptr<QPrinter> printer = pdfPrinter(out);
        ASSERT_TRUE(PagePrinter::print(job, *printer).ok());
        const QImage sheet = renderSheet(path(out), 1, 30);
        EXPECT_EQ(colourShare(sheet, red, qRgb(255, 0, 0)) > 0.9, c.red) << int(c.option);
        EXPECT_EQ(colourShare(sheet, blue, qRgb(0, 0, 255)) > 0.9, c.blue) << int(c.option);
        // The page itself is under the marks.
        EXPECT_GT(darkShare(sheet, kTopLeft), 0.9);
    }
    // pagora-batch: without --annotations the page as stored, with it every layer.
    ASSERT_EQ(batch({file, QStringLiteral("--pdf"), path("plain.pdf")}).exitCode, 0);
    ASSERT_EQ(batch({file, QStringLiteral("--annotations"), QStringLiteral("--pdf"), path("all.pdf")}).exitCode, 0);
    const QImage plain = renderSheet(path("plain.pdf"), 1, 30), all = renderSheet(path("all.pdf"), 1, 30);
    EXPECT_LT(colourShare(plain, red, qRgb(255, 0, 0)), 0.05);
    EXPECT_GT(colourShare(all, red, qRgb(255, 0, 0)), 0.9);
    EXPECT_GT(colourShare(all, blue, qRgb(0, 0, 255)), 0.9);
    EXPECT_LT(darkShare(plain, kMiddle), 0.05);
}

// A page that cannot be read stops the job there: the sheets before it are printed, the user is
// told which page failed and which went out, and the dialog stays open.
TEST_F(PrintOutputTest, FailedPageIsReportedWithThePagesPrintedBeforeIt) {
    std::vector<PageImage> five(5, cornerPage(170, 220, 20));
    const QString file = pages("five.tif", five);
    ASSERT_TRUE(damagePage(file, 3, PageDamage::StripPastEnd));
    frmPrintDialogCore::setPrinterDialogs([](QPrinter&, QWidget*) { return true; }, {});
    std::unique_ptr<QPrinter> printer = pdfPrinter(QStringLiteral("five.pdf"));
    frmPrintDialogCore::Context context;
    context.file = file;
    context.pageCount = 5;
    frmPrintDialogCore d(context, *printer);
    EXPECT_FALSE(d.print());
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->messages[0].text.startsWith("Page 3 could not be printed: ")) << fake->last().toStdString();
    EXPECT_TRUE(fake->messages[0].text.endsWith("Printed before it: pages 1-2.")) << fake->last().toStdString();
    EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(pdfSheets(path("five.pdf")), 2);
    frmPrintDialogCore::setPrinterDialogs({}, {});

    // pagora-batch fails with the same report and leaves no PDF behind.
    const ProcessRun r = batch({file, QStringLiteral("--pdf"), path("batch.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Page 3 could not be printed")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("pages 1-2")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("batch.pdf")));
}

TEST_F(PrintOutputTest, BatchPrintCommandLine) {
    std::vector<PageImage> twelve(12, cornerPage(170, 220, 20));
    const QString file = pages("twelve.tif", twelve);
    QByteArray secured = SecuredTif::prefix() + readAll(file);
    writeAll(path("secured.tif"), secured);
    const QString out = path("out.pdf");
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;  // in stdout for 0, in stderr otherwise
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: pagora-batch print FILE"},
        {{}, 2, "no file named"},
        {{file, "--pages", "0-3", "--pdf", out}, 2, "Page numbers must be > 0"},
        {{file, "--pages", "3-13", "--pdf", out}, 2, "Page numbers must be <= total number of pages"},
        {{file, "--pages", "10-9", "--pdf", out}, 2, "Start page must be < end page"},
        {{file, "--pages", "3-", "--pdf", out}, 2, "Must not be blank"},
        {{file, "--pages", "a-b", "--pdf", out}, 2, "--pages takes N or N-M"},
        {{file, "--printer", "x", "--pdf", out}, 2, "exclude each other"},
        {{file, "--colour"}, 2, "unknown option"},
        {{path("missing.tif"), "--pdf", out}, 1, "cannot read"},
        {{path("secured.tif"), "--pdf", out}, 1, "secured file and cannot be printed"},
        {{file, "--printer", "no-such-printer-here"}, 1, "there is no printer named"},
        {{file, "--pages", "9-10", "--pdf", out}, 0, "\t2"},
    };
    for (const Case& c : cases) {
        const ProcessRun r = batch(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(QString::fromLatin1(c.says)))
            << c.args.join(' ').toStdString() << "\n"
            << r.out.toStdString() << r.err.toStdString();
    }
    EXPECT_EQ(pdfSheets(out), 2);
}
