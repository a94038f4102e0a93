// SPDX-License-Identifier: GPL-3.0-or-later
// The annotation tools in the viewer: annotation mode through "Tools", drawing on the page on
// view, the page written back with its marks, the marks found again on the way back, and the
// hooks of loads, saves and profiling.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationPageCommands.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffReader.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"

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
