// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationPdf.h"

#include "annotation/AnnotationBlock.h"

namespace pagora {

namespace {

// Keeps only the red, green and blue of the stored value, so the colour is always fully opaque;
// any transparency comes from the annotation's opacity field instead.
QColor colour(QRgb rgb) {
    return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// A translucent pen or back shows the page through it; in a PDF that is the mark's opacity.
double opacityOf(int style, bool back) {
    if (back)
        return style == backstyle::Translucent ? 0.5 : 1.0;
    return style == fillstyle::Opaque ? 1.0 : 0.5;
}

// Sets the fields every kind shares, with the stored box as the default rectangle, then the kind's
// own fields.
PdfAnnotation convert(const Annotation& mark, const QString& author, double dpi) {
    using K = PdfAnnotation::Kind;
    PdfAnnotation a;
    a.author = author;
    a.text = mark.text;
    a.colour = colour(mark.penColour);
    a.penWidth = mark.penWidth;
    a.rect = QRectF(mark.rect);
    // True for any back style except Transparent, whether it is opaque or translucent.
    const bool back = mark.backStyle != backstyle::Transparent;
    switch (mark.kind) {
        case AnnotationKind::Sticky:
            a.kind = K::Text;
            a.fill = colour(mark.backColour);
            break;
        case AnnotationKind::Highlight:
            a.kind = K::Highlight;
            a.rect = QRectF(annotationPaintBounds(mark));
            a.opacity = opacityOf(mark.fillStyle, false);
            break;
        case AnnotationKind::Line:
            a.kind = K::Line;
            // Only the first and last points are used and middle points are dropped; one point
            // gives a zero-length line, and no points leave the line at its default.
            if (mark.points.size() >= 2)
                a.line = QLineF(mark.points.front(), mark.points.back());
            else if (mark.points.size() == 1)
                a.line = QLineF(mark.points.front(), mark.points.front());
            a.rect = QRectF(annotationBounds(mark));
            a.opacity = opacityOf(mark.fillStyle, false);
            break;
        // All the stroke's points go into a single ink path, converted to floating point.
        case AnnotationKind::Freehand: {
            a.kind = K::Ink;
            std::vector<QPointF> path;
            for (const QPoint& p : mark.points)
                path.emplace_back(p);
            a.paths.push_back(std::move(path));
            a.rect = QRectF(annotationBounds(mark));
            a.opacity = opacityOf(mark.fillStyle, false);
            break;
        }
        case AnnotationKind::Rectangle:
            a.kind = K::Square;
            if (back)
                a.fill = colour(mark.fillColour);
            // Without a back, the square is fully opaque whatever its back style.
            a.opacity = back ? opacityOf(mark.backStyle, true) : 1.0;
            break;
        case AnnotationKind::Text:
        case AnnotationKind::RubberStamp:
            a.kind = mark.kind == AnnotationKind::Text ? K::FreeText : K::Stamp;
            if (back)
                a.fill = colour(mark.backColour);
            a.textColour = colour(mark.textColour);
            // The font's pixel size depends on the page's resolution passed in as dpi.
            a.fontPixels = fontPixelSize(mark.font, dpi);
            a.opacity = back ? opacityOf(mark.backStyle, true) : 1.0;
            break;
    }
    return a;
}

}  // namespace

// Marks come out layer by layer in the layers' order, then in each layer's order; each mark's
// author is its layer's name.
std::vector<PdfAnnotation> pdfAnnotations(const PageAnnotations& annotations, double dpi) {
    std::vector<PdfAnnotation> out;
    for (const AnnotationLayer& layer : annotations.layers()) {
        if (!layer.visible)
            continue;
        for (const Annotation& mark : layer.annotations)
            out.push_back(convert(mark, layer.name, dpi));
    }
    return out;
}

std::vector<PdfAnnotation> pdfAnnotations(const QByteArray& block, double dpi) {
    PageAnnotations annotations;
    // An empty block gives none without trying to decode it; a failed decode also gives none,
    // never a partial list.
    if (block.isEmpty() || !AnnotationBlock::decode(block, &annotations))
        return {};
    return pdfAnnotations(annotations, dpi);
}

PdfWriter::AnnotationMaker pdfAnnotationMaker() {
    // The lambda captures nothing; each page's vertical resolution serves as its dpi.
    return [](const G4Strip& page) { return pdfAnnotations(page.annotations, page.yResolution); };
}

}  // namespace pagora
