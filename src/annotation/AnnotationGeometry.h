// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QSize>

#include "annotation/Annotation.h"

namespace pagora {

// A page's marks follow its geometry: the page operations call these with the page's size
// before the operation, so the marks stay on what they were drawn on. Points are taken at
// pixel centres; results are rounded to whole pixels. Angles follow PageImage::rotate:
// degrees, positive counter-clockwise on the screen.
class AnnotationGeometry {
  public:
    // Rotation of the whole page (PageImage::rotate). A quarter turn (90, 180, 270, any
    // multiple) maps the page onto its turned size exactly: boxes turn with it (width and
    // height swap). Any other angle turns about the page's centre keeping the page's size
    // (Leptonica's rotation): strokes and lines turn, boxes move with their centre and keep
    // their size, so text stays upright.
    static void rotate(PageAnnotations& annotations, double degrees, const QSize& pageSize);
    // Deskew: the page turned by `degrees` (counter-clockwise positive) about its centre,
    // its size kept. The same as rotate with an angle that is not a quarter turn.
    static void deskew(PageAnnotations& annotations, double degrees, const QSize& pageSize);
    // Crop and remove border: the page becomes the part `kept` of the old one; every mark
    // moves by -kept.topLeft(). Marks outside the new page are kept (moved likewise).
    static void crop(PageAnnotations& annotations, const QRect& kept);
    // Resize of the page from oldSize to newSize: positions scale on each axis, pen widths
    // and font sizes with the mean of the two factors (a width of at least 1 stays so).
    static void resize(PageAnnotations& annotations, const QSize& oldSize, const QSize& newSize);
    // Moves every mark by delta.
    static void translate(PageAnnotations& annotations, const QPoint& delta);

    // The same on one mark.
    static void rotate(Annotation& mark, double degrees, const QSize& pageSize);
    static void crop(Annotation& mark, const QRect& kept);
    static void resize(Annotation& mark, const QSize& oldSize, const QSize& newSize);
};

}  // namespace pagora
