// SPDX-License-Identifier: GPL-3.0-or-later
// The annotation tools in the viewer: annotation mode through "Tools", drawing on the page on
// view, the page written back with its marks, the marks found again on the way back, and the
// hooks of loads, saves and profiling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "ViewerFixture.h"
#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationPageCommands.h"
#include "annotation/LayerNames.h"
#include "annotation/ViewerAnnotationWidgets.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffReader.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/PageView.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class AnnotationViewerTest : public ViewerFixture {
  protected:
    AnnotationViewerTest() {
        g().gcSessionMarker = QStringLiteral("<20270305140709>");
        core = std::make_unique<ViewerCore>(store, commands);
        commands.attachWithAnnotations(*core, home.store());
        core->setViewport(QSize(400, 300));
        core->load();
        const QString file = path("three.tif");
        EXPECT_TRUE(writePages(file, {whitePage(800, 1000, 0), whitePage(800, 1000, 0), whitePage(800, 1000, 0)}));
        EXPECT_TRUE(core->gxLoadImageFile(file, {}, 1));
    }
    ~AnnotationViewerTest() override { core.reset(); }

    ViewerAnnotations& annotations() { return *commands.annotations(); }
    PageAnnotations stored(int page) {
        RawPage raw;
        QString error;
        EXPECT_TRUE(ImagingControl::rawPage(store.workFile(), page, &raw, &error)) << error.toStdString();
        PageAnnotations out;
        EXPECT_TRUE(AnnotationBlock::decode(raw.annotations(), &out, &error)) << error.toStdString();
        return out;
    }

    PageStore store;
    AnnotationPageCommands commands;
    std::unique_ptr<ViewerCore> core;
};

}  // namespace

TEST_F(AnnotationViewerTest, DrawOnThePageThenFindItAgainAfterPaging) {
    ASSERT_EQ(core->viewPage(), 1);
    EXPECT_FALSE(annotations().toolbar().enabled(AnnotationTool::Select));
    core->trigger(Ctl::BtnTools);
    ASSERT_TRUE(annotations().annotationMode());
    EXPECT_TRUE(core->isChecked(Ctl::ShowToolPalette));
    EXPECT_FALSE(core->mbZoomMode);
    EXPECT_TRUE(annotations().toolbar().enabled(AnnotationTool::Brand));

    annotations().toolbar().buttonClicked(AnnotationTool::Rectangle);
    EXPECT_TRUE(annotations().mouse(0, QPointF(100, 100)));
    annotations().mouse(1, QPointF(200, 150));
    annotations().mouse(2, QPointF(300, 200));
    EXPECT_TRUE(store.mbChanged());
    EXPECT_TRUE(core->controls().enabled(Ctl::SaveAs));

    // Leaving the page writes it back with its marks in a layer of this run.
    core->trigger(Ctl::BtnNextPage);
    ASSERT_EQ(core->viewPage(), 2);
    PageAnnotations page1 = stored(1);
    ASSERT_EQ(page1.layerCount(), 1);
    EXPECT_TRUE(page1.layers()[0].name.startsWith("<20270305140709>[1] "));
    ASSERT_EQ(page1.layers()[0].annotations.size(), 1u);
    EXPECT_EQ(page1.layers()[0].annotations[0].rect, QRect(100, 100, 245, 102));
    EXPECT_TRUE(stored(2).isEmpty());
    // The tool stays chosen on the next page, in a layer of its own there.
    EXPECT_EQ(annotations().toolbar().mcCurrentTool(), "Rectangle");
    EXPECT_TRUE(annotations().mouse(0, QPointF(10, 10)));
    annotations().mouse(2, QPointF(50, 50));

    // Back on page 1 this run's layer is found again and drawn into.
    core->trigger(Ctl::BtnPrevPage);
    ASSERT_EQ(core->viewPage(), 1);
    EXPECT_EQ(stored(2).annotationCount(), 1);
    AnnotationSession& s = annotations().session();
    ASSERT_EQ(s.pageAnnotations().layerCount(), 1);
    EXPECT_EQ(s.mnCurrentLayer(), s.pageAnnotations().layers()[0].handle);
    EXPECT_TRUE(annotations().mouse(0, QPointF(400, 400)));
    annotations().mouse(2, QPointF(500, 500));
    EXPECT_EQ(s.pageAnnotations().annotationCount(), 2);

    // Tools off: the buttons go and drawing stops.
    core->trigger(Ctl::BtnTools);
    EXPECT_FALSE(annotations().annotationMode());
    EXPECT_TRUE(core->mbZoomMode);
    EXPECT_FALSE(annotations().toolbar().enabled(AnnotationTool::Select));
    EXPECT_FALSE(annotations().mouse(0, QPointF(600, 600)));
}

// Burn-in through the tool bar: the layer's marks go into the pixels, the page counts as changed.
TEST_F(AnnotationViewerTest, BrandBurnsTheLayerIntoThePage) {
    core->trigger(Ctl::BtnTools);
    annotations().toolbar().buttonClicked(AnnotationTool::Rectangle);
    annotations().mouse(0, QPointF(100, 100));
    annotations().mouse(2, QPointF(300, 300));
    fake->queueAnswer(MsgAnswer::Yes);
    annotations().toolbar().buttonClicked(AnnotationTool::Brand);
    EXPECT_TRUE(fake->saw("Permanently burn the most recent layer's annotations into the image?"));
    EXPECT_EQ(annotations().session().pageAnnotations().annotationCount(), 0);
    EXPECT_TRUE(store.mbChanged());
    EXPECT_GT(store.viewedImage().countPixels(qRgb(0, 0, 0)), 0);
    EXPECT_TRUE(annotations().toolbar().pressed(AnnotationTool::Select));
}

// The layer is dropped after a profiled document and the tools go off before a load.
TEST_F(AnnotationViewerTest, HooksOfTheOtherCommands) {
    core->trigger(Ctl::BtnTools);
    annotations().toolbar().buttonClicked(AnnotationTool::Line);
    ASSERT_NE(annotations().session().mnCurrentLayer(), 0);
    commands.dropAnnotationLayer();
    EXPECT_EQ(annotations().session().mnCurrentLayer(), 0);
    commands.annotationToolsOff();
    EXPECT_FALSE(annotations().annotationMode());
    EXPECT_FALSE(annotations().toolbar().enabled(AnnotationTool::Line));
}

// Ctrl+Z takes back the last mark while the tools are on, Ctrl+Y puts it back; with the tools
// off the keys are the viewer's again.
TEST_F(AnnotationViewerTest, UndoAndRedoOfMarks) {
    core->trigger(Ctl::BtnTools);
    annotations().toolbar().buttonClicked(AnnotationTool::Freehand);
    annotations().mouse(0, QPointF(10, 10));
    annotations().mouse(1, QPointF(60, 40));
    annotations().mouse(2, QPointF(90, 90));
    ASSERT_EQ(annotations().session().pageAnnotations().annotationCount(), 1);
    EXPECT_TRUE(core->handleKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(annotations().session().pageAnnotations().annotationCount(), 0);
    EXPECT_TRUE(core->handleKey(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(annotations().session().pageAnnotations().annotationCount(), 1);
    // Delete with the Select tool down deletes the selected marks, not pages.
    annotations().toolbar().buttonClicked(AnnotationTool::Select);
    EXPECT_TRUE(core->annotationSelectDown);
    EXPECT_EQ(annotations().session().selectArea(QRect(0, 0, 200, 200)), 1);
    EXPECT_TRUE(core->handleKey(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(annotations().session().pageAnnotations().annotationCount(), 0);
    EXPECT_EQ(core->pageCount(), 3);
    core->trigger(Ctl::BtnTools);
    EXPECT_FALSE(annotations().undoMarks(false));
}

namespace {

// Pixels of one shot with no pixel of close colour in the other within a pixel's distance
// (anti-aliasing and the page's place rounded to whole pixels aside).
int clearlyDiffering(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    auto close = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 48 && std::abs(qGreen(p) - qGreen(q)) <= 48 &&
               std::abs(qBlue(p) - qBlue(q)) <= 48;
    };
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.valid(x + dx, y + dy) && close(a.pixel(x, y), b.pixel(x + dx, y + dy));
            n += !found;
        }
    return n;
}

}  // namespace

// The page cache draws a page's stored marks into its image before the turn; the window shows
// that image only while those are the marks the page shows: after an edit, after the page was
// written back, after a zoom, the window shows what the view itself would draw.
TEST_F(ViewerFixture, MarksDrawnAheadShowTheMarksAsTheyAreNow) {
    g().gcSessionMarker = QStringLiteral("<20270305140709>");
    PageAnnotations marks;
    const int layer = marks.addLayer(
        makeLayerName(g().gcSessionMarker, 1, QDateTime(QDate(2027, 3, 5), QTime(14, 7, 9)), QStringLiteral("x")));
    Annotation box;
    box.kind = AnnotationKind::Rectangle;
    box.rect = QRect(200, 300, 400, 400);
    box.fillColour = box.backColour = qRgb(255, 0, 0);
    box.backStyle = backstyle::Opaque;
    Annotation note;
    note.kind = AnnotationKind::Text;
    note.rect = QRect(100, 80, 600, 150);
    note.text = QStringLiteral("Received 05/03/2027");
    marks.layer(layer)->annotations = {box, note};
    const QString file = path("marked.tif");
    ASSERT_TRUE(writePages(file, {whitePage(800, 1000, 0), whitePage(800, 1000, 0, AnnotationBlock::encode(marks)),
                                  whitePage(800, 1000, 0)}));

    AnnotationPageCommands commands;
    frmMain w(nullptr, nullptr, &commands);
    commands.attachWithAnnotations(w.core(), home.store());
    ViewerAnnotations& annotations = *commands.annotations();
    attachAnnotationWidgets(&w, annotations);
    ViewerCore& core = w.core();
    w.resize(700, 800);
    w.show();
    core.load();
    ASSERT_TRUE(core.gxLoadImageFile(file, {}, 1));

    auto shot = [&] {
        for (int i = 0; i < 3; ++i) {
            core.cache().waitForIdle();
            QCoreApplication::processEvents();
        }
        return w.pageView()->viewport()->grab().toImage();
    };
    // The page on view came with its marks drawn in, and they are the ones it shows.
    auto drawnAhead = [&] {
        const auto facts = core.factsOf(core.viewPage());
        const auto d = core.cache().decorated(core.viewPage(), PageImageCache::renderSize(*facts, core.zoom().factor()),
                                              core.scaleToGrey());
        return d.drawn && annotations.showsDrawn(*static_cast<const ViewerAnnotations::DrawnMarks*>(d.drawn.get()));
    };
    // The page on view with the marks drawn by the view itself.
    auto shotDrawnByView = [&] {
        core.cache().setDecorator({});
        const QImage s = shot();
        core.cache().setDecorator(&ViewerAnnotations::drawStoredMarks);
        return s;
    };
    auto boxCentre = [&](const QImage& s) {
        return s.pixel(w.pageView()->pageToView().map(QPointF(400, 500)).toPoint());
    };

    shot();  // the file loaded
    core.trigger(Ctl::BtnNextPage);
    ASSERT_EQ(core.viewPage(), 2);
    ASSERT_LT(core.zoom().factor(), PageImageCache::kWholePageBelow);
    const QImage turned = shot();
    EXPECT_TRUE(drawnAhead());
    EXPECT_EQ(boxCentre(turned), qRgb(255, 0, 0));

    // The box deleted: gone at once, and still gone after turning away and back.
    core.trigger(Ctl::BtnTools);
    annotations.toolbar().buttonClicked(AnnotationTool::Select);
    ASSERT_EQ(annotations.session().selectArea(QRect(150, 250, 500, 500)), 1);
    ASSERT_EQ(annotations.session().deleteSelected(), 1);
    core.trigger(Ctl::BtnTools);
    EXPECT_EQ(boxCentre(shot()), qRgb(255, 255, 255));
    core.trigger(Ctl::BtnNextPage);
    shot();
    core.trigger(Ctl::BtnPrevPage);
    ASSERT_EQ(core.viewPage(), 2);
    const QImage back = shot();
    EXPECT_TRUE(drawnAhead());
    EXPECT_EQ(boxCentre(back), qRgb(255, 255, 255));
    EXPECT_GT(clearlyDiffering(back, turned), 100);
    EXPECT_LT(clearlyDiffering(back, shotDrawnByView()), 20);

    // Another zoom: the marks drawn in again at the new size.
    core.trigger(Ctl::BtnZoomOut);
    ASSERT_LT(core.zoom().factor(), PageImageCache::kWholePageBelow);
    const QImage smaller = shot();
    EXPECT_TRUE(drawnAhead());
    EXPECT_LT(clearlyDiffering(smaller, shotDrawnByView()), 20);
    EXPECT_GT(clearlyDiffering(smaller, back), 100);
}
