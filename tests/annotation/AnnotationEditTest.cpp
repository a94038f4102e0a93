// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing marks (the rectangle rule, hit testing), the rule for new marks, the clipboard, undo
// and redo of every edit, and marks following the page's geometry.
#include <gtest/gtest.h>

#include <allheaders.h>
#include <QUndoStack>

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationSelection.h"
#include "imaging/PageImage.h"

using namespace pagora;

namespace {

// A freehand mark through the given points. The pen width defaults to 1, which makes it a thin
// line for hit tests.
Annotation stroke(QVector<QPoint> points, int width = 1) {
    Annotation a;
    a.kind = AnnotationKind::Freehand;
    a.points = std::move(points);
    a.penWidth = width;
    return a;
}

// A mark of the given kind that has only a rectangle set, the form used by box-shaped kinds.
Annotation box(AnnotationKind kind, QRect rect) {
    Annotation a;
    a.kind = kind;
    a.rect = rect;
    return a;
}

}  // namespace

TEST(AnnotationSelection, RectangleRule) {
    // QRect's right() is left + width - 1, so a width of 101 makes 200 the last pixel inside.
    const QRect area(100, 100, 101, 101);  // 100..200 on both axes
    struct Case {
        const char* name;
        Annotation mark;
        bool taken;
    };
    const Case cases[] = {
        {"a point inside", stroke({QPoint(150, 150), QPoint(500, 500)}), true},
        {"a point on the left edge", stroke({QPoint(100, 300), QPoint(100, 200)}), true},
        {"a point on the far corner", stroke({QPoint(200, 200), QPoint(400, 400)}), true},
        {"a segment crossing with both ends outside", stroke({QPoint(0, 150), QPoint(500, 150)}), true},
        // Only the ranges count: a diagonal whose box overlaps the area is taken though the line misses it.
        {"a diagonal passing the corner", stroke({QPoint(0, 190), QPoint(190, 0)}), true},
        {"ranges overlap on one axis only", stroke({QPoint(0, 50), QPoint(500, 50)}), false},
        {"beyond the edge by one", stroke({QPoint(201, 0), QPoint(201, 500)}), false},
        {"no points", stroke({}), false},
        // Only the corners and edges count: a box around the whole area is not taken.
        {"a box around the area", box(AnnotationKind::Rectangle, QRect(50, 50, 300, 300)), false},
        {"a box with a corner in the area", box(AnnotationKind::Rectangle, QRect(150, 150, 300, 300)), true},
        {"a box whose edge crosses the area", box(AnnotationKind::Rectangle, QRect(150, 0, 300, 300)), true},
        {"a box inside the area", box(AnnotationKind::Text, QRect(120, 120, 20, 20)), true},
        {"a box beside the area", box(AnnotationKind::Sticky, QRect(300, 100, 50, 50)), false},
        {"an empty box", box(AnnotationKind::RubberStamp, QRect()), false},
    };
    // The case name is streamed into the failure message, so a failing row is named.
    for (const Case& c : cases)
        EXPECT_EQ(AnnotationSelection::matchesRect(c.mark, area), c.taken) << c.name;
}

// Mark 0 starts selected but lies outside the area. After the call, only marks 1 and 2 (the stroke
// inside and the box whose edge crosses the area) are selected, so the earlier selection is
// dropped, not added to.
TEST(AnnotationSelection, SelectInRectReplacesTheSelection) {
    AnnotationLayer layer;
    layer.annotations = {stroke({QPoint(10, 10), QPoint(20, 20)}), stroke({QPoint(150, 150), QPoint(160, 160)}),
                         box(AnnotationKind::Rectangle, QRect(140, 100, 30, 30))};
    layer.annotations[0].selected = true;
    EXPECT_EQ(AnnotationSelection::selectInRect(layer, QRect(100, 100, 100, 100)), 2);
    EXPECT_EQ(AnnotationSelection::selectedIndexes(layer), (std::vector<int>{1, 2}));
    // A rectangle without area changes nothing.
    EXPECT_EQ(AnnotationSelection::selectInRect(layer, QRect(5, 5, 0, 10)), 0);
    // The zero-width call returned 0 yet left the previous two selected.
    EXPECT_EQ(layer.selectedCount(), 2);
}

// The upper layer is added later and lies on top. Within a layer the later mark wins: at (50, 50)
// the text box, index 1, beats the stroke under it.
TEST(AnnotationSelection, HitTestFindsTheTopmostMarkOfAVisibleActiveLayer) {
    PageAnnotations page;
    const int lower = page.addLayer(QStringLiteral("lower"));
    const int upper = page.addLayer(QStringLiteral("upper"));
    page.layer(lower)->annotations = {box(AnnotationKind::Rectangle, QRect(0, 0, 100, 100))};
    page.layer(upper)->annotations = {stroke({QPoint(0, 50), QPoint(100, 50)}, 20),
                                      box(AnnotationKind::Text, QRect(40, 40, 20, 20))};
    EXPECT_EQ(AnnotationSelection::hitTest(page, QPoint(50, 50)), (AnnotationRef{upper, 1}));
    // The stroke runs along y = 50 with pen 20, so y = 58 lies within half the pen.
    EXPECT_EQ(AnnotationSelection::hitTest(page, QPoint(10, 58)), (AnnotationRef{upper, 0})) << "within the pen";
    EXPECT_EQ(AnnotationSelection::hitTest(page, QPoint(10, 90)), (AnnotationRef{lower, 0}));
    EXPECT_FALSE(AnnotationSelection::hitTest(page, QPoint(300, 300)).isValid());
    // An inactive layer is passed over even though it is visible; an invisible layer is passed
    // over as well.
    page.layer(upper)->active = false;
    EXPECT_EQ(AnnotationSelection::hitTest(page, QPoint(50, 50)), (AnnotationRef{lower, 0}));
    page.layer(lower)->visible = false;
    EXPECT_FALSE(AnnotationSelection::hitTest(page, QPoint(50, 50)).isValid());
}

TEST(AnnotationSelection, HandlesResizeTheBounds) {
    // A point one pixel past the corner still lands on the BottomRight handle, so handles reach
    // slightly beyond the bounds.
    const QRect b(100, 100, 101, 51);  // right 200, bottom 150
    EXPECT_EQ(AnnotationSelection::handleAt(b, QPoint(201, 149)), AnnotationSelection::Handle::BottomRight);
    EXPECT_EQ(AnnotationSelection::handleAt(b, QPoint(150, 100)), AnnotationSelection::Handle::Top);
    EXPECT_EQ(AnnotationSelection::handleAt(b, QPoint(150, 125)), AnnotationSelection::Handle::None);
    // BottomRight moves only the bottom-right corner: (200, 150) plus (10, -20) gives (210, 130),
    // and the top-left stays.
    EXPECT_EQ(AnnotationSelection::resized(b, AnnotationSelection::Handle::BottomRight, QPoint(10, -20)),
              QRect(QPoint(100, 100), QPoint(210, 130)));
    // Dragging an edge past the opposite one turns the box over instead of making it negative.
    EXPECT_EQ(AnnotationSelection::resized(b, AnnotationSelection::Handle::Left, QPoint(150, 0)),
              QRect(QPoint(200, 100), QPoint(250, 150)));
}

// The scaling uses the exclusive right and bottom edges (left + width), not QRect's right().
TEST(AnnotationEdits, NewMarksAreEnlargedToTheRightAndBottom) {
    // Right 1.15 x 200 = 230, bottom 1.01 x 300 = 303; left and top stay.
    EXPECT_EQ(enlargedForNewAnnotation(QRect(100, 200, 100, 100)), QRect(100, 200, 130, 103));
    Annotation text = box(AnnotationKind::Text, QRect(100, 200, 100, 100));
    enlargeNewAnnotation(text);
    EXPECT_EQ(text.rect, QRect(100, 200, 130, 103));
    // A stroke is stretched over the enlarged extent.
    Annotation line = stroke({QPoint(0, 0), QPoint(99, 99)});
    enlargeNewAnnotation(line);
    EXPECT_EQ(line.points, (QVector<QPoint>{QPoint(0, 0), QPoint(114, 100)}));
}

// The clipboard is static state shared across tests, so it is cleared first. With nothing
// selected, copySelected returns false and the clipboard stays empty.
TEST(AnnotationEdits, ClipboardPastesCopiesSelectedAndMoved) {
    AnnotationLayer layer;
    layer.annotations = {box(AnnotationKind::Sticky, QRect(10, 10, 50, 50)), stroke({QPoint(1, 1), QPoint(5, 5)})};
    AnnotationClipboard::clear();
    EXPECT_FALSE(AnnotationClipboard::copySelected(layer));
    EXPECT_TRUE(AnnotationClipboard::isEmpty());
    layer.annotations[0].selected = true;
    ASSERT_TRUE(AnnotationClipboard::copySelected(layer));
    layer.annotations[0].rect = QRect();  // the original changes afterwards; the copy does not
    // Pasting shifts each copy by the offset, so (10, 10) becomes (30, 40), and marks the copy
    // selected. The stored contents keep the original position, so pasting again starts from the
    // same place.
    const auto pasted = AnnotationClipboard::pasted(QPoint(20, 30));
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].rect, QRect(30, 40, 50, 50));
    EXPECT_TRUE(pasted[0].selected);
    EXPECT_EQ(AnnotationClipboard::contents()[0].rect, QRect(10, 10, 50, 50));
}

// states[0] is the page before any edit, and states[k] the page after the k-th pushed command.
// Undo is checked against them in reverse and redo forwards, so each command must restore exactly
// the page it found.
TEST(AnnotationUndo, EveryEditUndoesAndRedoes) {
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {stroke({QPoint(0, 0), QPoint(10, 10)}),
                                      box(AnnotationKind::Rectangle, QRect(100, 100, 50, 50)),
                                      box(AnnotationKind::Text, QRect(300, 300, 80, 40))};
    const PageAnnotations original = page;
    QUndoStack stack;
    std::vector<PageAnnotations> states{original};
    // push() runs the command's redo and then records the page it left.
    auto push = [&](QUndoCommand* c) {
        stack.push(c);
        states.push_back(page);
    };
    push(new AddAnnotationsCommand(&page, layer, {stroke({QPoint(7, 7), QPoint(8, 8)})}));
    EXPECT_EQ(page.layer(layer)->annotations.size(), 4u);
    // Indexes 0 and 2 move by (5, -5): the text at (300, 300) goes to (305, 295).
    push(new MoveAnnotationsCommand(&page, layer, {0, 2}, QPoint(5, -5)));
    EXPECT_EQ(page.layer(layer)->annotations[2].rect, QRect(305, 295, 80, 40));
    push(new ResizeAnnotationCommand(&page, {layer, 1}, QRect(90, 90, 10, 10)));
    EXPECT_EQ(page.layer(layer)->annotations[1].rect, QRect(90, 90, 10, 10));
    Annotation recoloured = page.layer(layer)->annotations[1];
    recoloured.penColour = qRgb(1, 2, 3);
    recoloured.backStyle = backstyle::Opaque;
    push(new ChangeAnnotationCommand(&page, {layer, 1}, recoloured));
    EXPECT_EQ(page.layer(layer)->annotations[1].penColour, qRgb(1, 2, 3));
    // The indexes are given unsorted. Once the stroke at 0 and the text at 2 are gone, the
    // rectangle and the stroke added first remain, in that order.
    push(new DeleteAnnotationsCommand(&page, layer, {2, 0}));
    ASSERT_EQ(page.layer(layer)->annotations.size(), 2u);
    EXPECT_EQ(page.layer(layer)->annotations[0].kind, AnnotationKind::Rectangle);

    // Back through every state, then forward again.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        stack.undo();
        EXPECT_TRUE(page.sameContent(states[size_t(i)])) << "after undo to state " << i;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        stack.redo();
        EXPECT_TRUE(page.sameContent(states[i])) << "after redo to state " << i;
    }
}

// Moves of the same marks in the same layer, with no drag number given, merge into one undo step.
// The step's offsets add up: 5 x (1, 2) = (5, 10), and a single undo returns to (0, 0).
TEST(AnnotationUndo, SuccessiveMovesOfTheSameMarksAreOneStep) {
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {box(AnnotationKind::Rectangle, QRect(0, 0, 10, 10))};
    QUndoStack stack;
    for (int i = 0; i < 5; ++i)
        stack.push(new MoveAnnotationsCommand(&page, layer, {0}, QPoint(1, 2)));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(page.layer(layer)->annotations[0].rect.topLeft(), QPoint(5, 10));
    stack.undo();
    EXPECT_EQ(page.layer(layer)->annotations[0].rect.topLeft(), QPoint(0, 0));
}

// The drag number keeps moves apart: three moves in drag 1 and three in drag 2 make two steps.
// Undoing once takes back only the second drag, leaving 3 x (1, 0).
TEST(AnnotationUndo, TwoDragsOfTheSameMarksAreTwoSteps) {
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {box(AnnotationKind::Rectangle, QRect(0, 0, 10, 10))};
    QUndoStack stack;
    for (int drag : {1, 2})
        for (int i = 0; i < 3; ++i)
            stack.push(new MoveAnnotationsCommand(&page, layer, {0}, QPoint(1, 0), drag));
    EXPECT_EQ(stack.count(), 2);
    stack.undo();
    EXPECT_EQ(page.layer(layer)->annotations[0].rect.topLeft(), QPoint(3, 0));
}

// After the layer is removed behind the stack's back, undoing and redoing the delete, moving an
// index that does not exist and resizing a mark all leave the page empty.
TEST(AnnotationUndo, AnEditOfAVanishedLayerDoesNothing) {
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {box(AnnotationKind::Rectangle, QRect(0, 0, 10, 10))};
    QUndoStack stack;
    stack.push(new DeleteAnnotationsCommand(&page, layer, {0}));
    page.removeLayer(layer);
    stack.undo();
    stack.redo();
    stack.push(new MoveAnnotationsCommand(&page, layer, {3}, QPoint(1, 1)));
    stack.push(new ResizeAnnotationCommand(&page, {layer, 0}, QRect(0, 0, 1, 1)));
    stack.undo();
    stack.undo();
    EXPECT_TRUE(page.isEmpty());
}

// A 100 x 100 white 1-bit page; in Leptonica a 1 bit is black. Burning mark 0, the 5-pixel stroke
// along y = 50, blackens pixel (50, 50) and removes that mark from the layer. Undo must restore
// the pixels, the page's raw annotation bytes and both marks.
TEST(AnnotationUndo, BurnInChangesThePageAndUndoPutsPixelsAndMarksBack) {
    PageImage image(PixPtr(pixCreate(100, 100, 1)), 300, 300);
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {stroke({QPoint(10, 50), QPoint(90, 50)}, 5),
                                      box(AnnotationKind::Rectangle, QRect(0, 0, 20, 20))};
    image.setAnnotations(QByteArray("block"));
    const PageImage before = image;
    QUndoStack stack;
    auto* burn = new BurnInCommand(&image, &page, layer, {0});
    stack.push(burn);
    ASSERT_TRUE(burn->ok()) << burn->error().toStdString();
    l_uint32 v = 0;
    pixGetPixel(image.pix(), 50, 50, &v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(page.layer(layer)->annotations.size(), 1u);
    EXPECT_EQ(page.layer(layer)->annotations[0].kind, AnnotationKind::Rectangle);
    stack.undo();
    EXPECT_TRUE(image.samePixels(before));
    EXPECT_EQ(image.annotations(), QByteArray("block"));
    ASSERT_EQ(page.layer(layer)->annotations.size(), 2u);
    EXPECT_EQ(page.layer(layer)->annotations[0].kind, AnnotationKind::Freehand);
    stack.redo();
    EXPECT_FALSE(image.samePixels(before));
    EXPECT_EQ(page.layer(layer)->annotations.size(), 1u);
}

// For 90° the pixel (x, y) goes to (y, 199 - x): points use width - 1. A box (x, y, w, h) goes to
// (y, 200 - x - w, h, w) = (20, 160, 40, 30): boxes use the full width. Turning by -90 must equal
// 270, and 360 must change nothing.
TEST(AnnotationGeometry, MarksFollowQuarterTurns) {
    // A 200 x 100 page; a box at (10, 20) 30 x 40 and a stroke point on pixel (10, 20).
    const QSize size(200, 100);
    struct Case {
        double degrees;
        QRect box;
        QPoint point;
    };
    const Case cases[] = {
        // Counter-clockwise: the top edge goes to the left; the page becomes 100 x 200.
        {90, QRect(20, 160, 40, 30), QPoint(20, 189)}, {180, QRect(160, 40, 30, 40), QPoint(189, 79)},
        {270, QRect(40, 10, 40, 30), QPoint(79, 10)},  {-90, QRect(40, 10, 40, 30), QPoint(79, 10)},
        {360, QRect(10, 20, 30, 40), QPoint(10, 20)},
    };
    for (const Case& c : cases) {
        PageAnnotations page;
        const int layer = page.addLayer(QStringLiteral("L"));
        page.layer(layer)->annotations = {box(AnnotationKind::Text, QRect(10, 20, 30, 40)), stroke({QPoint(10, 20)})};
        AnnotationGeometry::rotate(page, c.degrees, size);
        EXPECT_EQ(page.layer(layer)->annotations[0].rect, c.box) << c.degrees;
        EXPECT_EQ(page.layer(layer)->annotations[1].points[0], c.point) << c.degrees;
    }
}

TEST(AnnotationGeometry, MarksFollowTheImageWhenItTurns) {
    // A black spot under a mark's point stays under it when page and marks turn together.
    PageImage image(PixPtr(pixCreate(200, 100, 1)), 300, 300);
    // A 5 x 5 spot from (28, 18) to (32, 22) centred on the mark's point. It leaves room for
    // rounding at the 10° and -15° turns, where the page grows to hold the turned image.
    BOX* spot = boxCreate(28, 18, 5, 5);
    pixSetInRectArbitrary(image.pix(), spot, 1);
    boxDestroy(&spot);
    PageAnnotations page;
    page.layer(page.addLayer(QStringLiteral("L")))->annotations = {stroke({QPoint(30, 20)})};
    for (double degrees : {90.0, 180.0, 270.0, 10.0, -15.0}) {
        PageImage turned = image;
        PageAnnotations marks = page;
        AnnotationGeometry::rotate(marks, degrees, QSize(image.width(), image.height()));
        ASSERT_TRUE(turned.rotate(degrees));
        const QPoint p = marks.layers()[0].annotations[0].points[0];
        l_uint32 v = 0;
        pixGetPixel(turned.pix(), p.x(), p.y(), &v);
        EXPECT_EQ(v, 1u) << degrees;
    }
}

// On a 1000 x 2000 page the pixel centre is (499.5, 999.5), so the point (499, 999) is fixed. The
// point at (899, 999) lies 400 to the right: 400 cos 2° = 399.8 keeps x at 899, and 400 sin 2° =
// 14 lifts y to 985.
TEST(AnnotationGeometry, DeskewTurnsAboutTheCentreKeepingBoxesUpright) {
    const QSize size(1000, 2000);
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    page.layer(layer)->annotations = {stroke({QPoint(499, 999), QPoint(899, 999)}),
                                      box(AnnotationKind::RubberStamp, QRect(800, 950, 200, 100))};
    AnnotationGeometry::deskew(page, 2.0, size);
    const auto& marks = page.layer(layer)->annotations;
    // The centre stays; a point 400 to the right rises by 400 sin 2 = 14 pixels.
    EXPECT_EQ(marks[0].points[0], QPoint(499, 999));
    EXPECT_EQ(marks[0].points[1], QPoint(899, 985));
    // A box is not turned. It keeps its 200 x 100 size and only its centre (899, 999) moves,
    // rising by the same 14 pixels as the point beside it.
    EXPECT_EQ(marks[1].rect.size(), QSize(200, 100));
    EXPECT_EQ(marks[1].rect.center().y(), 985);
}

TEST(AnnotationGeometry, CropAndResizeMoveAndScale) {
    PageAnnotations page;
    const int layer = page.addLayer(QStringLiteral("L"));
    Annotation text = box(AnnotationKind::Text, QRect(100, 200, 50, 60));
    text.penWidth = 10;
    text.font.size = 48;
    page.layer(layer)->annotations = {text, stroke({QPoint(30, 40)}, 20)};
    PageAnnotations cropped = page;
    // Cropping subtracts the crop's top-left (20, 30) from every position and leaves sizes alone.
    AnnotationGeometry::crop(cropped, QRect(20, 30, 500, 500));
    EXPECT_EQ(cropped.layer(layer)->annotations[0].rect, QRect(80, 170, 50, 60));
    EXPECT_EQ(cropped.layer(layer)->annotations[1].points[0], QPoint(10, 10));

    // Going from 1000 x 1000 to 500 x 2000 scales x by 0.5 and y by 2, so the box (100, 200, 50,
    // 60) becomes (50, 400, 25, 120).
    AnnotationGeometry::resize(page, QSize(1000, 1000), QSize(500, 2000));
    const auto& marks = page.layer(layer)->annotations;
    EXPECT_EQ(marks[0].rect, QRect(50, 400, 25, 120));
    EXPECT_EQ(marks[1].points[0], QPoint(15, 81));  // pixel centres: 30.5 / 2, 40.5 x 2
    // The mean of 0.5 and 2 is 1.25: pen 10 x 1.25 = 12.5 rounds to 13, and font 48 x 1.25 = 60.
    EXPECT_EQ(marks[0].penWidth, 13);               // the mean factor 1.25
    EXPECT_EQ(marks[0].font.size, 60);
}
