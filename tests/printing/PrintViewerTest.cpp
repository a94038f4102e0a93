// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's print commands: every way to print refuses a secured file, "Displayed
// Annotations" follows the layers the viewer shows (edit mode: each page's record), and the
// print request opens the compact dialog and ends with an exit code.
#include <gtest/gtest.h>

#include <QPrinter>

#include "PrintFixtures.h"
#include "ViewerFixture.h"
#include "annotation/AnnotationPageCommands.h"
#include "annotation/AnnotationSession.h"
#include "imaging/SecuredTif.h"
#include "printing/PrintCommands.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The workstation's wiring of the print commands over the annotation tools.
class PrintingViewerCommands : public AnnotationPageCommands {
  public:
    void print() override { printing.print(); }
    void printSetup() override { printing.printSetup(); }
    void printPage(int page) override { printing.printPage(page); }
    void printAll() override { printing.printAll(); }
    PrintCommands printing;
};

class PrintViewerTest : public ViewerFixture {
  protected:
    void start(bool editMode) {
        g().gcSessionMarker = QStringLiteral("<20270305140709>");
        g().gbEditMode = editMode;
        g().gbStandAlone = !editMode;
        core = std::make_unique<ViewerCore>(store, commands);
        commands.attachWithAnnotations(*core, home.store());
        commands.printing.attach(core.get(), commands.annotations());
        core->setViewport(QSize(400, 300));
        core->load();
        QPrinter& p = commands.printing.printer();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(path("out.pdf"));
        frmPrintDialogCore::setPrinterDialogs([](QPrinter&, QWidget*) { return true; }, {});
    }
    ~PrintViewerTest() override {
        frmPrintDialogCore::setPrinterDialogs({}, {});
        core.reset();
    }
    // The dialog answered with these options and Print.
    void answerDialog(PrintAnnotations annotations, bool* compact = nullptr) {
        fake->onModal(QStringLiteral("frmPrintDialog"), [annotations, compact](ModalWindow& w) {
            auto& d = dynamic_cast<frmPrintDialogCore&>(w);
            if (compact)
                *compact = d.compact();
            d.annotations = annotations;
            return d.print() ? 1 : 0;
        });
    }

    PageStore store;
    PrintingViewerCommands commands;
    std::unique_ptr<ViewerCore> core;
};

}  // namespace

TEST_F(PrintViewerTest, SecuredFileIsRefusedByEveryPrintPath) {
    start(false);
    const QString plain = path("plain.tif");
    ASSERT_TRUE(writePages(plain, {cornerPage(170, 220, 20), cornerPage(170, 220, 20)}));
    writeAll(path("secured.tif"), SecuredTif::prefix() + readAll(plain));
    ASSERT_TRUE(core->gxLoadImageFile(path("secured.tif"), {}, 1));
    ASSERT_TRUE(store.mbSecured());
    answerDialog(PrintAnnotations::None);

    const auto refused = [&](const char* how) {
        EXPECT_TRUE(fake->saw(PrintCommands::securedText())) << how;
        EXPECT_TRUE(fake->modalShown.isEmpty()) << how;
        EXPECT_FALSE(QFile::exists(path("out.pdf"))) << how;
        fake->clear();
    };
    commands.print();
    refused("File Print");
    core->trigger(Ctl::BtnPrint);
    refused("toolbar");
    core->handleKey(Qt::Key_P, Qt::ControlModifier);
    refused("Ctrl+P");
    commands.printPage(1);
    refused("page pop-up");
    commands.printAll();
    refused("Print All");
    commands.printSetup();
    refused("Print Setup");
    EXPECT_EQ(commands.printing.printRequest(path("secured.tif")), 1);
    refused("print request");

    // The same pages unsecured print.
    ASSERT_TRUE(core->gxLoadImageFile(plain, {}, 1));
    core->trigger(Ctl::BtnPrint);
    EXPECT_EQ(fake->modalShown, QStringList{"frmPrintDialog"});
    EXPECT_EQ(pdfSheets(path("out.pdf")), 2);
}

// Edit mode: the page on view prints the layers it shows, another page the layers its record
// holds (those shown when it was left); "All Annotations" prints every layer.
TEST_F(PrintViewerTest, DisplayedAnnotationsFollowTheLayerRecordInEditMode) {
    start(true);
    const QRect redBox(300, 400, 250, 300), blueBox(300, 750, 250, 200);
    const auto page = [&] {
        return withLayers(cornerPage(850, 1100), {boxLayer("<old>[1] 01/02/26 | Ann", redBox, qRgb(255, 0, 0)),
                                                  boxLayer("<old>[2] 01/02/26 | Ann", blueBox, qRgb(0, 0, 255))});
    };
    ASSERT_TRUE(writePages(path("doc.tif"), {page(), page()}));
    ASSERT_TRUE(core->gxLoadImageFile(path("doc.tif"), {}, 1));

    // Page 2: layer 1 hidden, then back to page 1 (page 2's record now holds layer 2 only).
    core->trigger(Ctl::BtnNextPage);
    ASSERT_EQ(core->viewPage(), 2);
    AnnotationSession& s = commands.annotations()->session();
    s.setLayerShown(s.pageAnnotations().layers()[0].handle, false);
    core->trigger(Ctl::BtnPrevPage);
    ASSERT_EQ(core->viewPage(), 1);

    const QRectF red(0.40, 0.40, 0.15, 0.2), blue(0.40, 0.72, 0.15, 0.1);
    answerDialog(PrintAnnotations::Displayed);
    ASSERT_EQ(commands.printing.print(), 1);
    ASSERT_EQ(pdfSheets(path("out.pdf")), 2);
    QImage one = renderSheet(path("out.pdf"), 1, 30), two = renderSheet(path("out.pdf"), 2, 30);
    EXPECT_GT(colourShare(one, red, qRgb(255, 0, 0)), 0.9);
    EXPECT_GT(colourShare(one, blue, qRgb(0, 0, 255)), 0.9);
    EXPECT_LT(colourShare(two, red, qRgb(255, 0, 0)), 0.05);
    EXPECT_GT(colourShare(two, blue, qRgb(0, 0, 255)), 0.9);

    // On page 1 now: hiding its layer 2 leaves it off the sheet of the page on view.
    s.setLayerShown(s.pageAnnotations().layers()[1].handle, false);
    ASSERT_EQ(commands.printing.print(), 1);
    one = renderSheet(path("out.pdf"), 1, 30);
    EXPECT_GT(colourShare(one, red, qRgb(255, 0, 0)), 0.9);
    EXPECT_LT(colourShare(one, blue, qRgb(0, 0, 255)), 0.05);

    answerDialog(PrintAnnotations::All);
    ASSERT_EQ(commands.printing.print(), 1);
    two = renderSheet(path("out.pdf"), 2, 30);
    EXPECT_GT(colourShare(two, red, qRgb(255, 0, 0)), 0.9);
    EXPECT_GT(colourShare(two, blue, qRgb(0, 0, 255)), 0.9);
}

TEST_F(PrintViewerTest, PrintRequestShowsTheCompactDialogThenEnds) {
    start(false);
    ASSERT_TRUE(writePages(path("request.tif"),
                           {cornerPage(170, 220, 20), cornerPage(220, 170, 20), cornerPage(170, 220, 20)}));
    bool compact = false;
    answerDialog(PrintAnnotations::All, &compact);
    EXPECT_EQ(commands.printing.printRequest(path("request.tif")), 0);
    EXPECT_TRUE(compact);
    EXPECT_EQ(pdfSheets(path("out.pdf")), 3);

    // Cancelled: nothing printed, still a normal end.
    QFile::remove(path("out.pdf"));
    fake->onModal(QStringLiteral("frmPrintDialog"), [](ModalWindow&) { return 0; });
    EXPECT_EQ(commands.printing.printRequest(path("request.tif")), 0);
    EXPECT_FALSE(QFile::exists(path("out.pdf")));
    // A file that cannot be opened ends with a failure.
    EXPECT_EQ(commands.printing.printRequest(path("missing.tif")), 1);
}
