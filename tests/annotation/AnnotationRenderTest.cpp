// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing marks on the display and burning them into pages of 1, 8 and 24 bits per pixel.
#include <gtest/gtest.h>

#include <allheaders.h>
#include <QPainter>

#include "annotation/AnnotationRenderer.h"
#include "imaging/PageImage.h"

using namespace pagora;

namespace {

// A white page with a black bar across rows 40-59 (the "text" a mark lies over).
PageImage pageWithBar(int depth) {
    PIX* pix = pixCreate(200, 100, depth);
    if (depth != 1)
        pixSetAll(pix);  // white
    else
        pixClearAll(pix);
    BOX* bar = boxCreate(0, 40, 200, 20);
    pixSetInRectArbitrary(pix, bar, depth == 1 ? 1 : depth == 8 ? 0 : 0x000000ff);
    boxDestroy(&bar);
    return PageImage(PixPtr(pix), 300, 300);
}

QRgb pixelAt(const PageImage& page, int x, int y) {
    l_uint32 v = 0;
    pixGetPixel(page.pix(), x, y, &v);
    switch (page.bitsPerPixel()) {
        case 1:
            return v ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        case 8:
            return qRgb(int(v), int(v), int(v));
        default: {
            l_int32 r, g, b;
            extractRGBValues(v, &r, &g, &b);
            return qRgb(r, g, b);
        }
    }
}

// A vertical stroke through x = 100 from y = 10 to y = 90 (over white, the bar, white).
Annotation strokeMark(int fillStyle, QRgb colour) {
    Annotation a;
    a.kind = AnnotationKind::Freehand;
    a.points = {QPoint(100, 10), QPoint(100, 90)};
    a.penWidth = 9;
    a.penColour = colour;
    a.fillStyle = fillStyle;
    return a;
}

QRgb grey(QRgb c) {
    const int g = qGray(c);
    return qRgb(g, g, g);
}

}  // namespace

TEST(AnnotationBurnIn, OpaqueTranslucentAndInvertingPensAtEachDepth) {
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), yellow = qRgb(255, 255, 0), red = qRgb(255, 0, 0),
               cyan = qRgb(0, 255, 255);
    struct Case {
        int depth;
        int fillStyle;
        QRgb pen;
        QRgb onWhite;  // the stroke's pixel where the page was white
        QRgb onBlack;  // ... and where it crossed the bar
    };
    const Case cases[] = {
        // Colour: copy, mask (page AND pen: black text stays black), xor.
        {32, fillstyle::Opaque, red, red, red},
        {32, fillstyle::Translucent, yellow, yellow, black},
        {32, fillstyle::Invert, red, cyan, red},
        // Grey: the same drawn in colour, kept as grey.
        {8, fillstyle::Opaque, red, grey(red), grey(red)},
        {8, fillstyle::Translucent, yellow, grey(yellow), black},
        {8, fillstyle::Invert, red, grey(cyan), grey(red)},
        // Bitonal: black and white rule; an inverting pen inverts.
        {1, fillstyle::Opaque, red, black, black},
        {1, fillstyle::Translucent, yellow, black, black},
        {1, fillstyle::Invert, red, black, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " fill style " << c.fillStyle);
        PageImage page = pageWithBar(c.depth);
        QString error;
        ASSERT_TRUE(AnnotationRenderer::burnIn(page, {strokeMark(c.fillStyle, c.pen)}, &error)) << error.toStdString();
        EXPECT_EQ(page.bitsPerPixel(), c.depth == 32 ? 24 : c.depth);
        EXPECT_EQ(pixelAt(page, 100, 20), c.onWhite);
        EXPECT_EQ(pixelAt(page, 100, 50), c.onBlack);
        // Outside the stroke the page is as it was.
        EXPECT_EQ(pixelAt(page, 20, 20), white);
        EXPECT_EQ(pixelAt(page, 20, 50), black);
        EXPECT_EQ(pixelAt(page, 110, 20), white);
        EXPECT_EQ(pixelAt(page, 70, 50), black) << "beside the mark, in the same 32-pixel column";
    }
}

TEST(AnnotationBurnIn, AMarkOverTheRightEdgeLeavesTheRowPaddingClear) {
    PageImage page = pageWithBar(1);  // 200 pixels: the last word of a row has 24 bits of padding
    Annotation line;
    line.kind = AnnotationKind::Line;
    line.points = {QPoint(150, 20), QPoint(400, 20)};
    line.penWidth = 5;
    ASSERT_TRUE(AnnotationRenderer::burnIn(page, {line}));
    EXPECT_EQ(pixelAt(page, 199, 20), qRgb(0, 0, 0));
    EXPECT_EQ(pixelAt(page, 149, 10), qRgb(255, 255, 255));
    const l_uint32* row = pixGetData(page.pix()) + 20 * pixGetWpl(page.pix());
    EXPECT_EQ(row[pixGetWpl(page.pix()) - 1] & 0x00FFFFFFu, 0u);
}

TEST(AnnotationBurnIn, EachMarkIsBurntOnceWhateverItsPlaceInTheLayer) {
    // Three inverting marks: burnt once each they invert their pixels; a mark burnt twice would vanish.
    PageImage page = pageWithBar(1);
    std::vector<Annotation> marks;
    for (int x : {30, 100, 170}) {
        Annotation a = strokeMark(fillstyle::Invert, qRgb(0, 0, 0));
        a.points = {QPoint(x, 10), QPoint(x, 90)};
        marks.push_back(a);
    }
    ASSERT_TRUE(AnnotationRenderer::burnIn(page, marks));
    for (int x : {30, 100, 170}) {
        EXPECT_EQ(pixelAt(page, x, 20), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(pixelAt(page, x, 50), qRgb(255, 255, 255)) << x;
    }
}

TEST(AnnotationBurnIn, TextMarksOnABitonalPageTakeTheBlackAndWhiteRule) {
    PageImage page = pageWithBar(1);
    Annotation note;
    note.kind = AnnotationKind::Sticky;
    note.rect = QRect(20, 30, 120, 40);  // over the bar
    note.backStyle = backstyle::Opaque;
    note.backColour = qRgb(255, 255, 0);
    note.penColour = qRgb(0, 0, 255);
    note.penWidth = 2;
    note.textColour = qRgb(255, 0, 0);
    note.text = QStringLiteral("il");
    note.font.size = 48;
    const Annotation bw = AnnotationRenderer::blackAndWhite(note);
    EXPECT_EQ(bw.backColour, qRgb(255, 255, 255));
    EXPECT_EQ(bw.penColour, qRgb(255, 255, 255));
    EXPECT_EQ(bw.textColour, qRgb(0, 0, 0));
    ASSERT_TRUE(AnnotationRenderer::burnIn(page, {note}));
    // The white back covers the bar where no text is; the text is black.
    EXPECT_EQ(pixelAt(page, 135, 50), qRgb(255, 255, 255));
    BOX* box = boxCreate(20, 30, 120, 40);
    PIX* inside = pixClipRectangle(page.pix(), box, nullptr);
    l_int32 black = 0;
    pixCountPixels(inside, &black, nullptr);
    EXPECT_GT(black, 20) << "the text is drawn";
    EXPECT_LT(black, 120 * 20) << "the bar under the note is covered";
    pixDestroy(&inside);
    boxDestroy(&box);
}

TEST(AnnotationBurnIn, RectangleBackStylesAtTwentyFourBits) {
    struct Case {
        int backStyle;
        QRgb onWhite;
        QRgb onBlack;
    };
    const Case cases[] = {
        {backstyle::Opaque, qRgb(0, 255, 0), qRgb(0, 255, 0)},
        {backstyle::Translucent, qRgb(0, 255, 0), qRgb(0, 0, 0)},
        {backstyle::Transparent, qRgb(255, 255, 255), qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        PageImage page = pageWithBar(32);
        Annotation r;
        r.kind = AnnotationKind::Rectangle;
        r.rect = QRect(50, 10, 100, 80);
        r.penWidth = 0;
        r.fillColour = qRgb(0, 255, 0);
        r.backStyle = c.backStyle;
        ASSERT_TRUE(AnnotationRenderer::burnIn(page, {r}));
        EXPECT_EQ(pixelAt(page, 100, 20), c.onWhite) << c.backStyle;
        EXPECT_EQ(pixelAt(page, 100, 50), c.onBlack) << c.backStyle;
        EXPECT_EQ(pixelAt(page, 40, 20), qRgb(255, 255, 255)) << c.backStyle;
    }
}

TEST(AnnotationBurnIn, OnlyVisibleLayersAreBurnt) {
    PageImage page = pageWithBar(8);
    PageAnnotations annotations;
    const int shown = annotations.addLayer(QStringLiteral("shown"));
    annotations.layer(shown)->annotations.push_back(strokeMark(fillstyle::Opaque, qRgb(0, 0, 0)));
    const int hidden = annotations.addLayer(QStringLiteral("hidden"));
    Annotation other = strokeMark(fillstyle::Opaque, qRgb(0, 0, 0));
    other.points = {QPoint(30, 10), QPoint(30, 90)};
    annotations.layer(hidden)->annotations.push_back(other);
    annotations.layer(hidden)->visible = false;
    ASSERT_TRUE(AnnotationRenderer::burnInVisible(page, annotations));
    EXPECT_EQ(pixelAt(page, 100, 20), qRgb(0, 0, 0));
    EXPECT_EQ(pixelAt(page, 30, 20), qRgb(255, 255, 255));
}

TEST(AnnotationBurnIn, ANullPageIsRefused) {
    PageImage none;
    QString error;
    EXPECT_FALSE(AnnotationRenderer::burnIn(none, {strokeMark(fillstyle::Opaque, 0)}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AnnotationDisplay, MarksAreDrawnAtTheDisplayScaleWithTheirFillStyle) {
    PageAnnotations annotations;
    const int layer = annotations.addLayer(QStringLiteral("L"));
    annotations.layer(layer)->annotations.push_back(strokeMark(fillstyle::Translucent, qRgb(255, 255, 0)));
    // A grey display image of the page at half size: the stroke lands at x = 50.
    PageImage page = pageWithBar(8);
    QImage display = page.toDisplayImage(0.5, false);
    ASSERT_EQ(display.width(), 100);
    AnnotationRenderer::paintOnto(display, annotations, 0.5, 300);
    EXPECT_EQ(display.format(), QImage::Format_RGB32);
    EXPECT_EQ(display.pixel(50, 10), qRgb(255, 255, 0));
    EXPECT_EQ(display.pixel(50, 25), qRgb(0, 0, 0)) << "masked: the bar stays black";
    EXPECT_EQ(display.pixel(70, 10), qRgb(255, 255, 255));
    // Hidden layers are not drawn.
    QImage again = page.toDisplayImage(0.5, false);
    annotations.layer(layer)->visible = false;
    AnnotationRenderer::paintOnto(again, annotations, 0.5, 300);
    EXPECT_EQ(again.pixelColor(50, 10).rgb(), qRgb(255, 255, 255));
}
