// SPDX-License-Identifier: GPL-3.0-or-later
// The annotation tool bars, the layer rules across runs and the layers window's list, driven
// through their cores as the widgets drive them.
#include <gtest/gtest.h>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationSession.h"
#include "annotation/AnnotationToolbarCore.h"
#include "annotation/frmInputRubberStampTextCore.h"
#include "annotation/frmLayersCore.h"
#include "settings/SettingsStore.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

const QSize kPage(2480, 3508);
const QDateTime kNow(QDate(2027, 3, 5), QTime(14, 7, 9));

AnnotationRunContext standAloneRun(const QString& marker) {
    AnnotationRunContext c;
    c.sessionMarker = marker;
    c.standAlone = true;
    c.clock = [] { return kNow; };
    return c;
}

// A rectangle dragged from a to b with the tool that is chosen.
void drag(AnnotationSession& s, QPoint a, QPoint b) {
    ASSERT_TRUE(s.press(a));
    s.move((a + b) / 2);
    s.release(b);
}

QStringList rowNumbers(const frmLayersCore& layers) {
    QStringList n;
    for (const frmLayersCore::Row& r : layers.rows())
        n << QString::number(r.number);
    return n;
}

class AnnotationTools : public ::testing::Test {
  protected:
    AnnotationTools() { session.context() = standAloneRun("<m1>"); }
    // Annotation mode on a page without marks, the tool bar's buttons enabled.
    void annotationModeOn(AnnotationToolbarCore& bar) {
        session.enterPage(1, {}, kPage, 300, false);
        bar.enableTools(true);
        session.setInteractive(true);
    }
    TestHome home;
    ScopedFakeUi fake;
    AnnotationSession session;
    AnnotationToolbarCore viewer{AnnotationToolbarCore::Place::Viewer, session, home.store()};
    AnnotationToolbarCore palette{AnnotationToolbarCore::Place::Palette, session, home.store()};
};

}  // namespace

TEST_F(AnnotationTools, ButtonsComeOnWithAnnotationModeAndGoOffReleased) {
    for (AnnotationTool t : toolBarButtons()) {
        EXPECT_FALSE(viewer.enabled(t));
        EXPECT_FALSE(palette.enabled(t));
    }
    annotationModeOn(viewer);
    palette.enableTools(true);
    for (AnnotationTool t : toolBarButtons())
        EXPECT_TRUE(viewer.enabled(t)) << annotationToolKey(t).toStdString();
    EXPECT_FALSE(palette.enabled(AnnotationTool::Layers));  // the palette has no Layers button
    EXPECT_TRUE(palette.enabled(AnnotationTool::Brand));

    viewer.buttonClicked(AnnotationTool::Line);
    EXPECT_TRUE(viewer.pressed(AnnotationTool::Line));
    EXPECT_EQ(viewer.mcCurrentTool(), "Line");
    EXPECT_EQ(session.currentTool(), AnnotationTool::Line);
    EXPECT_NE(session.mnCurrentLayer(), 0);  // choosing a tool makes a layer when there is none
    viewer.buttonClicked(AnnotationTool::Select);
    EXPECT_FALSE(viewer.pressed(AnnotationTool::Line));
    EXPECT_TRUE(viewer.pressed(AnnotationTool::Select));
    EXPECT_FALSE(viewer.mbAwaitingSelect());
    viewer.buttonClicked(AnnotationTool::Text);
    EXPECT_TRUE(viewer.mbAwaitingSelect());

    viewer.enableTools(false);
    for (AnnotationTool t : toolBarButtons()) {
        EXPECT_FALSE(viewer.enabled(t));
        EXPECT_FALSE(viewer.pressed(t));
    }
    EXPECT_EQ(session.currentTool(), AnnotationTool::None);
    // A disabled button does nothing.
    viewer.buttonClicked(AnnotationTool::Rectangle);
    EXPECT_FALSE(viewer.pressed(AnnotationTool::Rectangle));
}

// The shared text tool: Text then Sticky leaves the sticky settings on it; Text again restores them.
TEST_F(AnnotationTools, SharedDrawingToolsTakeTheSettingsOfTheToolChosenLast) {
    home.store().save("Settings", "TextTool_TextColour", "255");
    home.store().save("Settings", "Sticky_TextColour", "65280");
    home.store().save("Settings", "Sticky_PenSize", "3");
    annotationModeOn(viewer);
    viewer.buttonClicked(AnnotationTool::Text);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).textColour, 255u);
    viewer.buttonClicked(AnnotationTool::Sticky);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).textColour, 65280u);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).penWidth, 3);  // no factor 10 for notes
    viewer.buttonClicked(AnnotationTool::Text);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).textColour, 255u);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).penWidth, 1);
}

// A menu item applies its value, writes its key, chooses its tool again and moves its check mark.
TEST_F(AnnotationTools, MenuItemsWriteTheirKeysAndChooseTheirTool) {
    annotationModeOn(viewer);
    viewer.buttonClicked(AnnotationTool::Select);
    // Freehand > Pen Size > "2".
    viewer.menuItemChosen(AnnotationTool::Freehand, 0, 2);
    EXPECT_EQ(home.store().get("Settings", "Freehand_PenSize"), "2");
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Freehand).penWidth, 20);
    EXPECT_TRUE(viewer.pressed(AnnotationTool::Freehand));
    EXPECT_EQ(viewer.checkedItem(AnnotationTool::Freehand, 0), 2);

    // Text > Back Colour: the dialog's colour, and the back made translucent.
    home.store().save("Settings", "TextTool_BackStyle", "2");
    viewer.host().chooseColour = [](BgrColour) { return std::optional<BgrColour>(0x123456); };
    viewer.menuItemChosen(AnnotationTool::Text, 3);
    EXPECT_EQ(home.store().get("Settings", "TextTool_BackColour"), QString::number(0x123456));
    EXPECT_EQ(home.store().get("Settings", "TextTool_BackStyle"), "3");
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).backColour, 0x123456u);
    // A cancelled dialog changes nothing.
    viewer.host().chooseColour = [](BgrColour) { return std::optional<BgrColour>(); };
    viewer.menuItemChosen(AnnotationTool::Text, 3);
    EXPECT_EQ(home.store().get("Settings", "TextTool_BackColour"), QString::number(0x123456));

    // Font: 12 points chosen are stored as 48 and shown as 12 the next time.
    int shown = 0;
    viewer.host().chooseFont = [&shown](const AnnotationFont& f) {
        shown = f.size;
        AnnotationFont chosen = f;
        chosen.size = 12;
        chosen.bold = true;
        return std::optional<AnnotationFont>(chosen);
    };
    viewer.menuItemChosen(AnnotationTool::Text, 4);
    EXPECT_EQ(shown, 6);  // the default 24 / 4
    EXPECT_EQ(home.store().get("Settings", "TextTool_FontSize"), "48");
    EXPECT_EQ(home.store().get("Settings", "TextTool_FontBold"), "True");
    viewer.menuItemChosen(AnnotationTool::Text, 4);
    EXPECT_EQ(shown, 12);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).font.size, 48);
}

// The palette gives every tool its keys when it first opens (the shared tools end with the
// highlighter's and the note's values) and its own defaults when a tool is chosen on it.
TEST_F(AnnotationTools, PaletteDefaults) {
    palette.applyAllTools();
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Freehand).tool, AnnotationTool::Highlight);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Freehand).penColour, 65280u);  // green when it opens
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).tool, AnnotationTool::Sticky);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Stamp).stampText, "Stamp");

    annotationModeOn(palette);
    palette.buttonClicked(AnnotationTool::Highlight);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Freehand).penColour, 65535u);  // yellow
    palette.buttonClicked(AnnotationTool::Text);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).textColour, 255u);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).font.size, 48);
    palette.buttonClicked(AnnotationTool::Sticky);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Text).penColour, 16711680u);
    // Stored values win over the palette's defaults.
    home.store().save("Settings", "Highlight_PenColour", "255");
    palette.buttonClicked(AnnotationTool::Highlight);
    EXPECT_EQ(session.drawingDefaults(DrawingTool::Freehand).penColour, 255u);
}

// New, the recent entries and the tokens, in the viewer and on the palette.
TEST_F(AnnotationTools, RubberStampTexts) {
    viewer.setClock([] { return kNow; });
    annotationModeOn(viewer);
    fake->onModal("frmInputRubberStampText", [](ModalWindow& w) {
        auto& input = static_cast<frmInputRubberStampTextCore&>(w);
        input.setText("Approved ");
        input.setCaret(9);
        input.insertDate();
        input.ok();
        return 1;
    });
    viewer.stampTextNew();
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text"), "Approved %d%");
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text1"), "   Approved %d%");
    EXPECT_EQ(session.stampText(), "Approved 5/3/2027");
    EXPECT_TRUE(viewer.pressed(AnnotationTool::RubberStamp));
    EXPECT_TRUE(viewer.recentVisible(1));
    EXPECT_EQ(viewer.recentCaption(1), "   Approved <dd/mm/yyyy>");
    EXPECT_FALSE(viewer.recentChecked(1));  // the entry has the three blanks, the key has not

    // Cancelling the window uses the most recent text.
    fake->onModal("frmInputRubberStampText", [](ModalWindow&) { return 0; });
    viewer.stampTextNew();
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text"), "   Approved %d%");
    // The viewer puts three more blanks before it in the list; the entry below it matches the key.
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text1"), "      Approved %d%");
    EXPECT_FALSE(viewer.recentChecked(1));
    EXPECT_TRUE(viewer.recentChecked(2));

    // A recent entry from place 3 moves to place 1.
    writeRecentStampTexts(home.store(), {"a", "b", "c", "d", "", "", "", ""});
    viewer.stampTextRecent(3);
    EXPECT_EQ(readRecentStampTexts(home.store()), (QStringList{"c", "a", "b", "d", "", "", "", ""}));
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text"), "c");
    EXPECT_TRUE(viewer.recentChecked(1));
    EXPECT_FALSE(viewer.recentVisible(5));

    // The palette does not write StampTool_Text and checks no entry.
    palette.setClock([] { return kNow; });
    palette.enableTools(true);
    palette.stampTextRecent(2);
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text"), "c");
    EXPECT_EQ(session.stampText(), "a");
    EXPECT_FALSE(palette.recentChecked(1));
}

TEST_F(AnnotationTools, BrandWithoutMarksOnlyTellsTheUser) {
    annotationModeOn(viewer);
    palette.enableTools(true);
    bool asked = false;
    viewer.host().showLastLayerOnly = [&asked] { asked = true; };
    viewer.buttonClicked(AnnotationTool::Brand);
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_EQ(fake->messages[0].text, "There are no new active annotations, please add an annotation first!");
    EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
    palette.buttonClicked(AnnotationTool::Brand);
    EXPECT_EQ(fake->last(), "There are no active annotations, please add an annotoation first!");
    EXPECT_FALSE(asked);
}

// A mark drawn with the mouse gets the tool's attributes and is enlarged as new marks are.
TEST_F(AnnotationTools, DrawingWithEveryTool) {
    annotationModeOn(viewer);
    fake->queueInput(QString("a note"));
    fake->queueInput(QString("a box"));
    session.askText = [this](AnnotationTool) { return ui().inputText("Text", "Text"); };
    viewer.setClock([] { return kNow; });
    home.store().save("Settings", "StampTool_Text", "PAID %D%");
    const AnnotationTool tools[] = {AnnotationTool::Highlight,  AnnotationTool::Freehand, AnnotationTool::Line,
                                    AnnotationTool::Rectangle,  AnnotationTool::Sticky,   AnnotationTool::Text,
                                    AnnotationTool::RubberStamp};
    int y = 100;
    for (AnnotationTool t : tools) {
        viewer.buttonClicked(t);
        drag(session, QPoint(100, y), QPoint(500, y + 200));
        y += 300;
    }
    const AnnotationLayer* layer = session.pageAnnotations().layer(session.mnCurrentLayer());
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->annotations.size(), 7u);
    EXPECT_EQ(layer->annotations[0].kind, AnnotationKind::Highlight);
    EXPECT_EQ(layer->annotations[0].penWidth, 40);
    EXPECT_EQ(layer->annotations[0].fillStyle, fillstyle::Translucent);
    EXPECT_EQ(layer->annotations[3].kind, AnnotationKind::Rectangle);
    // Right edge x 1.15, bottom edge x 1.01 (of their coordinates), left and top kept.
    EXPECT_EQ(layer->annotations[3].rect, QRect(QPoint(100, 1000), QPoint(574, 1211)));
    EXPECT_EQ(layer->annotations[4].text, "a note");
    EXPECT_EQ(layer->annotations[4].kind, AnnotationKind::Sticky);
    EXPECT_EQ(layer->annotations[5].text, "a box");
    EXPECT_EQ(layer->annotations[6].text, "PAID 5/3/2027");
    EXPECT_TRUE(session.mbLayerVisible());

    // The block written for the page holds them all, in a layer named for this run.
    PageAnnotations written;
    ASSERT_TRUE(AnnotationBlock::decode(session.blockForWrite(), &written));
    ASSERT_EQ(written.layerCount(), 1);
    EXPECT_TRUE(written.layers()[0].name.startsWith("<m1>[1] 05/03/27 | 14:07:09"));
    EXPECT_EQ(written.layers()[0].annotations.size(), 7u);

    // Select with a rectangle over the line only, then delete it.
    viewer.buttonClicked(AnnotationTool::Select);
    EXPECT_EQ(session.selectArea(QRect(QPoint(90, 690), QPoint(120, 720))), 1);
    EXPECT_EQ(session.deleteSelected(), 1);
    EXPECT_EQ(session.moDeletedAnnotations().size(), 1);
    EXPECT_EQ(layer->annotations.size(), 6u);
}

// Layers across runs: earlier runs' layers are locked, this run draws into a layer of its own,
// listed once it holds a mark.
TEST_F(AnnotationTools, OwnAndOlderLayersAcrossRuns) {
    QByteArray block;
    {
        AnnotationSession run1;
        run1.context() = standAloneRun("<m1>");
        AnnotationToolbarCore bar(AnnotationToolbarCore::Place::Viewer, run1, home.store());
        run1.enterPage(1, {}, kPage, 300, false);
        bar.enableTools(true);
        run1.setInteractive(true);
        bar.buttonClicked(AnnotationTool::Rectangle);
        drag(run1, QPoint(10, 10), QPoint(200, 100));
        block = run1.blockForWrite();
    }
    for (const char* marker : {"<m2>", "<m3>"}) {
        SCOPED_TRACE(marker);
        AnnotationSession run;
        run.context() = standAloneRun(marker);
        frmLayersCore layers(run);
        AnnotationToolbarCore bar(AnnotationToolbarCore::Place::Viewer, run, home.store());
        run.enterPage(1, block, kPage, 300, true);  // the layers window is open
        const int layerCount = run.pageAnnotations().layerCount();
        const AnnotationLayer* own = run.pageAnnotations().layer(run.mnCurrentLayer());
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->name.startsWith(QString(marker) + "[" + QString::number(layerCount) + "] "));
        for (const AnnotationLayer& l : run.pageAnnotations().layers()) {
            if (l.handle != own->handle) {
                EXPECT_FALSE(l.active);
                EXPECT_EQ(l.tool, AnnotationTool::None);
                EXPECT_TRUE(l.visible);
            }
        }
        layers.lxRefreshLayers();
        EXPECT_EQ(rowNumbers(layers).size(), layerCount - 1);  // the empty own layer is not listed
        bar.enableTools(true);
        run.setInteractive(true);
        bar.buttonClicked(AnnotationTool::Line);
        drag(run, QPoint(300, 300), QPoint(600, 400));
        EXPECT_EQ(rowNumbers(layers).size(), layerCount);  // listed once it holds a mark
        EXPECT_EQ(rowNumbers(layers).last(), QString::number(layerCount));
        block = run.blockForWrite();
    }

    // Third run's window: three rows. Ticking an older layer shows it but leaves it inactive;
    // Show Last Only leaves only the last one shown.
    AnnotationSession run4;
    run4.context() = standAloneRun("<m4>");
    frmLayersCore layers(run4);
    run4.enterPage(1, block, kPage, 300, true);
    layers.lxRefreshLayers();
    ASSERT_EQ(rowNumbers(layers), (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(layers.showAllEnabled());
    EXPECT_TRUE(layers.hideAllEnabled());
    layers.hideAll();
    EXPECT_EQ(layers.tickedCount(), 0);
    EXPECT_TRUE(layers.showAllEnabled());
    EXPECT_FALSE(layers.hideAllEnabled());
    layers.rowClicked(0);
    const AnnotationLayer* first = run4.pageAnnotations().layer(layers.rows()[0].handle);
    EXPECT_TRUE(first->visible);
    EXPECT_FALSE(first->active);
    EXPECT_TRUE(layers.showAllEnabled());
    EXPECT_TRUE(layers.hideAllEnabled());
    layers.showAll();
    layers.showLastOnly();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run4.pageAnnotations().layer(layers.rows()[i].handle)->visible, i == 2);
    EXPECT_EQ(layers.tickedCount(), 1);
    EXPECT_FALSE(layers.hideAllEnabled());
}

// Edit mode: the record of shown layers of each page, the layer named with the user's full name.
TEST_F(AnnotationTools, EditModeRecordsTheShownLayersPerPage) {
    PageAnnotations older;
    for (int n = 1; n <= 2; ++n) {
        older.addLayer(QString("<old>[%1] 01/02/26 | Someone").arg(n));
        Annotation a;
        a.kind = AnnotationKind::Rectangle;
        a.rect = QRect(10 * n, 10, 50, 50);
        older.layers().back().annotations.push_back(a);
    }
    const QByteArray block = AnnotationBlock::encode(older);

    AnnotationRunContext c;
    c.sessionMarker = "<m1>";
    c.editMode = c.dmsMode = true;
    c.userFullName = "Ann Example";
    c.clock = [] { return kNow; };
    session.context() = c;
    frmLayersCore layers(session);
    session.fileOpened(3);
    session.enterPage(2, block, kPage, 300, false);
    const AnnotationLayer* own = session.pageAnnotations().layer(session.mnCurrentLayer());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "<m1>[3] 05/03/27 | Ann Example");
    layers.lxRefreshLayers();
    ASSERT_EQ(rowNumbers(layers), (QStringList{"1", "2"}));
    EXPECT_EQ(layers.rows()[0].userId, "Someone");
    layers.setTicked(0, false);  // hide layer 1

    session.leavePage();
    session.enterPage(3, {}, kPage, 300, false);
    session.leavePage();
    session.enterPage(2, block, kPage, 300, false);
    // Layer 3, this run's, was shown too (empty, it is made again on the way back).
    EXPECT_EQ(session.moLayers(), (QStringList{"2", "3"}));
    layers.lxRefreshLayers();
    ASSERT_EQ(layers.rows().size(), 2);
    EXPECT_FALSE(layers.rows()[0].ticked);
    EXPECT_TRUE(layers.rows()[1].ticked);
    EXPECT_FALSE(session.pageAnnotations().layer(layers.rows()[0].handle)->visible);

    QStringList record;
    EXPECT_TRUE(session.lbGetCurrentLayerInfo(&record, 2));
    EXPECT_EQ(record, (QStringList{"2", "3"}));
    EXPECT_TRUE(session.lbGetCurrentLayerInfo(&record, 3));
    EXPECT_FALSE(session.lbGetCurrentLayerInfo(&record, 4));
    // Outside edit mode there are no records.
    session.context().editMode = false;
    EXPECT_FALSE(session.lbGetCurrentLayerInfo(&record, 2));
}

// A block the engine cannot read is kept as it is and the page is not drawn on.
TEST_F(AnnotationTools, AnUnreadableBlockIsKept) {
    QString error;
    EXPECT_FALSE(session.enterPage(1, "note 1", kPage, 300, false, &error));
    EXPECT_FALSE(error.isEmpty());
    viewer.enableTools(true);
    session.setInteractive(true);
    viewer.buttonClicked(AnnotationTool::Rectangle);
    EXPECT_FALSE(session.press(QPoint(10, 10)));
    EXPECT_EQ(session.blockForWrite(), QByteArray("note 1"));
}

// Dragging selected marks: each drag is one step of Undo.
TEST_F(AnnotationTools, EachDragOfMarksIsOneUndoStep) {
    annotationModeOn(viewer);
    viewer.buttonClicked(AnnotationTool::Rectangle);
    drag(session, QPoint(100, 100), QPoint(200, 200));
    const AnnotationLayer* layer = session.pageAnnotations().layer(session.mnCurrentLayer());
    ASSERT_EQ(layer->annotations.size(), 1u);
    const QRect drawn = layer->annotations[0].rect;
    viewer.buttonClicked(AnnotationTool::Select);
    drag(session, QPoint(150, 150), QPoint(170, 170));
    drag(session, QPoint(170, 170), QPoint(200, 200));
    EXPECT_EQ(layer->annotations[0].rect, drawn.translated(50, 50));
    session.undoStack().undo();
    EXPECT_EQ(layer->annotations[0].rect, drawn.translated(20, 20));
}
