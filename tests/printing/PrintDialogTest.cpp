// SPDX-License-Identifier: GPL-3.0-or-later
// The print dialog's rules: the range checks, the pages a range names, which options are
// available, the page boxes' keys, and what Print does before any page is printed.
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "printing/frmPrintDialogCore.h"
#include "support/FakeUserInterface.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Builds a dialog context from just the page count, the viewed page and the zoom flag, leaving
// every other field (compact, batch mode, range, file) at its default.
frmPrintDialogCore::Context context(int pages, int viewed, bool zoomed) {
    frmPrintDialogCore::Context c;
    c.pageCount = pages;
    c.viewedPage = viewed;
    c.zoomed = zoomed;
    return c;
}

// One row of the range table: the two box texts, the document's page count, and the tail expected
// after the common message prefix, with an empty tail marking a range that must pass.
struct RangeCase {
    const char* start;
    const char* end;
    int pageCount;
    const char* error;  // the message's tail; "" when the range is printed
};

}  // namespace

// The rows fix the order of the checks: blank first, then zero, then start after end, then beyond
// the page count. So "3"-"0" reports zero, and "14"-"13" reports the order rather than the bound.
// Leading zeros are read as numbers ("009" is 9, "00" is 0), and an eleven-digit end is reported
// as beyond the total.
TEST(PrintDialogTest, RangeChecksCompareNumbersInTheMessagesOrder) {
    const RangeCase cases[] = {
        {"9", "10", 12, ""},  // as text "9" > "10"; as numbers it is a range of two pages
        {"5", "5", 12, ""},
        {"12", "12", 12, ""},
        {"009", "010", 12, ""},
        {"", "3", 12, "Must not be blank"},
        {"3", "", 12, "Must not be blank"},
        {"", "", 12, "Must not be blank"},
        {"0", "3", 12, "Page numbers must be > 0"},
        {"3", "0", 12, "Page numbers must be > 0"},  // zero is named before the order
        {"00", "00", 12, "Page numbers must be > 0"},
        {"10", "9", 12, "Start page must be < end page"},
        {"3", "13", 12, "Page numbers must be <= total number of pages"},
        {"13", "13", 12, "Page numbers must be <= total number of pages"},
        {"14", "13", 12, "Start page must be < end page"},
        {"1", "99999999999", 12, "Page numbers must be <= total number of pages"},
    };
    for (const RangeCase& c : cases) {
        const QString error = frmPrintDialogCore::rangeError(c.start, c.end, c.pageCount);
        // Every refusal shares the "Invalid Page Range Specified! " prefix; a passing row expects
        // a null QString instead.
        const QString expected =
            *c.error ? QStringLiteral("Invalid Page Range Specified! ") + QString::fromLatin1(c.error) : QString();
        EXPECT_EQ(error, expected) << c.start << " to " << c.end << " of " << c.pageCount;
    }
}

TEST(PrintDialogTest, EachRangeNamesItsPages) {
    QPrinter printer;
    // With no range chosen the dialog prints all pages and shows 1 and the page count in the
    // boxes.
    frmPrintDialogCore all(context(3, 2, false), printer);
    EXPECT_EQ(all.pageList(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(all.startText, "1");
    EXPECT_EQ(all.endText, "3");

    // Current Page takes the viewed page (12 here) as both the list and the two box texts.
    frmPrintDialogCore d(context(12, 12, true), printer);
    d.chooseRange(frmPrintDialogCore::CurrentPage);
    EXPECT_EQ(d.pageList(), QList<int>{12});
    EXPECT_EQ(d.startText, "12");
    EXPECT_EQ(d.endText, "12");

    // Choosing Pages refills the boxes with 1 to the page count rather than keeping the 12-12 left
    // by Current Page.
    d.chooseRange(frmPrintDialogCore::Pages);
    EXPECT_EQ(d.startText, "1");
    EXPECT_EQ(d.endText, "12");
    // The boxes are compared as numbers, so 9 to 10 lists two pages.
    d.startText = QStringLiteral("9");
    d.endText = QStringLiteral("10");
    EXPECT_EQ(d.pageList(), (QList<int>{9, 10}));
}

// The page boxes follow the range alone (Pages only). The size options need both a zoomed view and
// a range other than All Pages.
TEST(PrintDialogTest, RangeAndZoomDecideTheBoxesAndSizeOptions) {
    QPrinter printer;
    struct Row {
        bool zoomed;
        frmPrintDialogCore::Range range;
        bool boxes;
        bool size;
    };
    const Row rows[] = {
        {false, frmPrintDialogCore::AllPages, false, false},  {false, frmPrintDialogCore::CurrentPage, false, false},
        {false, frmPrintDialogCore::Pages, true, false},      {true, frmPrintDialogCore::AllPages, false, false},
        {true, frmPrintDialogCore::CurrentPage, false, true}, {true, frmPrintDialogCore::Pages, true, true},
    };
    for (const Row& r : rows) {
        frmPrintDialogCore d(context(12, 4, r.zoomed), printer);
        // Size is set to As Zoomed before chooseRange so each row shows whether chooseRange falls
        // back to Full Page when the size options are off.
        d.size = PrintSize::AsZoomed;
        d.chooseRange(r.range);
        EXPECT_EQ(d.pageBoxesEnabled(), r.boxes) << r.zoomed << " " << r.range;
        EXPECT_EQ(d.sizeOptionsEnabled(), r.size) << r.zoomed << " " << r.range;
        // Without the size options the page is printed whole.
        EXPECT_EQ(d.size, r.size ? PrintSize::AsZoomed : PrintSize::FullPage) << r.zoomed << " " << r.range;
    }

    // In batch mode the annotation choice is locked and set to All, even on a zoomed view.
    frmPrintDialogCore::Context batch = context(12, 4, true);
    batch.batchMode = true;
    frmPrintDialogCore b(batch, printer);
    EXPECT_FALSE(b.annotationOptionsEnabled());
    EXPECT_EQ(b.annotations, PrintAnnotations::All);

    // A compact request lists every page and offers no size options, even though Current Page is
    // asked for on a zoomed view.
    frmPrintDialogCore::Context request = context(5, 3, true);
    request.compact = true;
    request.range = frmPrintDialogCore::CurrentPage;
    frmPrintDialogCore c(request, printer);
    EXPECT_TRUE(c.compact());
    EXPECT_EQ(c.pageList(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(c.sizeOptionsEnabled());
}

// The decision rests on the key's text: Key_A is paired with each non-digit text, and Backspace
// passes with no text at all.
TEST(PrintDialogTest, PageBoxesTakeDigitsAndBackspaceOnly) {
    EXPECT_TRUE(frmPrintDialogCore::acceptsKey(Qt::Key_0, QStringLiteral("0")));
    EXPECT_TRUE(frmPrintDialogCore::acceptsKey(Qt::Key_9, QStringLiteral("9")));
    EXPECT_TRUE(frmPrintDialogCore::acceptsKey(Qt::Key_Backspace, QString()));
    for (const char* t : {"-", "+", "a", " ", ".", ","})
        EXPECT_FALSE(frmPrintDialogCore::acceptsKey(Qt::Key_A, QString::fromLatin1(t))) << t;
}

// A refused range is said with the error icon before the printer dialog; a cancelled printer
// dialog prints nothing; both leave the dialog open.
TEST(PrintDialogTest, RefusedRangeAndCancelledPrinterDialogKeepTheDialogOpen) {
    // Captures the dialog's messages so their text and icon can be checked.
    ScopedFakeUi fake;
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    int asked = 0;
    bool answer = false;
    // Replaces the printer dialog with a stub that counts its calls and returns answer, where
    // false acts as a cancel.
    frmPrintDialogCore::setPrinterDialogs(
        [&](QPrinter&, QWidget*) {
            ++asked;
            return answer;
        },
        {});

    frmPrintDialogCore d(context(12, 1, false), printer);
    d.chooseRange(frmPrintDialogCore::Pages);
    // A start of "0" is refused before the printer dialog is reached, so asked stays 0.
    d.startText = QStringLiteral("0");
    EXPECT_FALSE(d.print());
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(fake->messages[0].text, "Invalid Page Range Specified! Page numbers must be > 0");
    EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(asked, 0);

    // The range 2 to 12 now passes, the stub cancels, and the dialog reports result 0 with no PDF
    // written.
    d.startText = QStringLiteral("2");
    EXPECT_FALSE(d.print());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.result(), 0);
    EXPECT_FALSE(QFile::exists(printer.outputFileName()));
    // Restores the default printer dialogs so later tests in the same process do not use this
    // stub.
    frmPrintDialogCore::setPrinterDialogs({}, {});
}
