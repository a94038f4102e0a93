// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationRenderer.h"

#include <allheaders.h>
#include <QFont>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/PageImage.h"

namespace pagora {

namespace {

// Limits that keep a hostile or mistaken value from making drawing take forever.
constexpr int kMaxPenWidth = 2000;
// Caps the computed font size before rounding, so a huge point size or dpi cannot make text
// drawing take too long.
constexpr double kMaxFontPixels = 4000;

// Raster operations are used only when the paint engine reports them; a painter with no engine
// counts as having none.
bool supportsRasterOps(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->hasFeature(QPaintEngine::RasterOpModes);
}

// The composition of a pen or back style on this painter.
QPainter::CompositionMode modeForFill(int fillStyle, bool rasterOps) {
    if (rasterOps && fillStyle == fillstyle::Translucent)
        return QPainter::RasterOp_SourceAndDestination;
    if (rasterOps && fillStyle == fillstyle::Invert)
        return QPainter::RasterOp_SourceXorDestination;
    return QPainter::CompositionMode_SourceOver;
}

// Only the translucent back is masked (AND); every other style, and any back without raster
// operations, is painted over the page.
QPainter::CompositionMode modeForBack(int backStyle, bool rasterOps) {
    if (rasterOps && backStyle == backstyle::Translucent)
        return QPainter::RasterOp_SourceAndDestination;
    return QPainter::CompositionMode_SourceOver;
}

// Any style value not listed here falls back to a solid line.
Qt::PenStyle qtPenStyle(int style) {
    switch (style) {
        case penstyle::Dash:
            return Qt::DashLine;
        case penstyle::Dot:
            return Qt::DotLine;
        case penstyle::DashDot:
            return Qt::DashDotLine;
        case penstyle::DashDotDot:
            return Qt::DashDotDotLine;
        default:
            return Qt::SolidLine;
    }
}

// Negative widths become 0, and widths over the cap are cut to it. In Qt a pen width of 0 is a
// cosmetic one-pixel pen, so a stroke with width 0 still draws.
int penWidthOf(const Annotation& mark) {
    return std::clamp(mark.penWidth, 0, kMaxPenWidth);
}

void paintStroke(QPainter& p, const Annotation& mark, bool rasterOps) {
    if (mark.points.isEmpty())
        return;
    QPen pen(QColor(mark.penColour), penWidthOf(mark));
    // Only straight lines take the dash style; freehand strokes and highlights are always solid.
    pen.setStyle(mark.kind == AnnotationKind::Line ? qtPenStyle(mark.penStyle) : Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setCompositionMode(modeForFill(mark.fillStyle, rasterOps));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    // With round caps, a lone point draws as a dot of the pen's width.
    if (mark.points.size() == 1) {
        p.drawPoint(mark.points.front());
        return;
    }
    // One path, so that a stroke crossing itself combines with the page once.
    QPainterPath path(mark.points.front());
    for (qsizetype i = 1; i < mark.points.size(); ++i)
        path.lineTo(mark.points[i]);
    p.drawPath(path);
}

// A box: its back, then its border (a width of 0 draws none).
void paintBox(QPainter& p, const QRect& box, QRgb back, int backStyle, QRgb border, int width, bool rasterOps) {
    if (backStyle != backstyle::Transparent) {
        p.setCompositionMode(modeForBack(backStyle, rasterOps));
        p.fillRect(box, QColor(back));
    }
    if (width > 0) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPen pen(QColor(border), width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The border lies inside the box.
        const double inset = width / 2.0;
        // A pen is centred on the edge it strokes, so insetting by half the width keeps the border
        // inside the box. Example: box (0,0,100,100) with width 4 is stroked at (2,2,96,96),
        // covering 0 to 100.
        p.drawRect(QRectF(box).adjusted(inset, inset, -inset, -inset));
    }
}

void paintText(QPainter& p, const Annotation& mark, const QRect& box, double dpi) {
    if (mark.text.isEmpty())
        return;
    QFont font(mark.font.name);
    // The size is capped at the limit, rounded, and kept at least 1. Example: 2.4 pixels becomes
    // 2, and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(std::min(fontPixelSize(mark.font, dpi), kMaxFontPixels)))));
    font.setBold(mark.font.bold);
    font.setItalic(mark.font.italic);
    font.setUnderline(mark.font.underline);
    font.setStrikeOut(mark.font.strikethrough);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(font);
    p.setPen(QColor(mark.textColour));
    // The margin is the pen width, but at least 2, plus 2. Example: pen 5 gives 7, and pen 0 gives
    // 4.
    const int margin = std::max(2, penWidthOf(mark)) + 2;
    const QRect inner = box.adjusted(margin, margin, -margin, -margin);
    // Rubber stamps are centred; text marks and sticky notes start at the top left.
    const int align = mark.kind == AnnotationKind::RubberStamp ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop);
    p.save();
    // Word-wrapped text that does not fit is cut off at the box; save and restore undo the clip
    // for the marks drawn after this one.
    p.setClipRect(box, Qt::IntersectClip);
    p.drawText(inner, align | Qt::TextWordWrap, mark.text);
    p.restore();
}

// Stroke kinds draw from their points. Every other kind needs a non-empty normalized box. A
// rectangle's back is its fill colour; text kinds use their back colour and then draw their text
// over it.
void paintMark(QPainter& p, const Annotation& mark, double dpi, bool rasterOps) {
    if (isStrokeKind(mark.kind)) {
        paintStroke(p, mark, rasterOps);
        return;
    }
    const QRect box = mark.rect.normalized();
    if (box.isEmpty())
        return;
    if (mark.kind == AnnotationKind::Rectangle) {
        paintBox(p, box, mark.fillColour, mark.backStyle, mark.penColour, penWidthOf(mark), rasterOps);
        return;
    }
    paintBox(p, box, mark.backColour, mark.backStyle, mark.penColour, penWidthOf(mark), rasterOps);
    paintText(p, mark, box, dpi);
}

// Maps the bounds to device pixels and resets the transform, so the dashed frame and the eight
// 7-by-7 handles keep the same size at any zoom. The centre cell of the 3×3 grid is skipped.
void paintSelection(QPainter& p, const Annotation& mark, const QTransform& toDevice) {
    const QRect bounds = toDevice.mapRect(QRectF(annotationPaintBounds(mark))).toAlignedRect();
    p.save();
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen pen(Qt::black, 0, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(bounds);
    const int s = 3;
    const int xs[3] = {bounds.left(), bounds.center().x(), bounds.right()};
    const int ys[3] = {bounds.top(), bounds.center().y(), bounds.bottom()};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != 1 || c != 1)
                p.fillRect(QRect(xs[c] - s, ys[r] - s, 2 * s + 1, 2 * s + 1), Qt::black);
    p.restore();
}

// A bitonal page's rows as whole words: the region widened to 32-pixel columns.
QRect wordAligned(const QRect& r, PIX* pix) {
    // Example: left 37 and width 10 give left 32, and end (47+31)&~31 = 64, so the region is 32
    // wide. The end is capped at the row's last word.
    const int left = r.left() & ~31;
    const int end = std::min((r.left() + r.width() + 31) & ~31, int(pixGetWpl(pix)) * 32);
    return QRect(left, r.top(), end - left, r.height());
}

// A word-aligned region of a bitonal page as RGB32 and back, word by word (1 = black). Under the
// black-and-white rule every mark draws pure black or white, so one channel tells the colour.
QImage bitonalRegionToImage(PIX* pix, const QRect& r) {
    // An allocation failure returns the null image unchanged, and the caller checks for it.
    QImage image(r.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Eight pixels of each byte value.
    static const auto table = [] {
        std::array<std::array<QRgb, 8>, 256> t{};
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b)
                t[size_t(v)][size_t(b)] = (v >> (7 - b)) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        return t;
    }();
    const int wpl = pixGetWpl(pix);
    // The width is a multiple of 32 because of wordAligned, so only whole words are read.
    const int words = r.width() / 32;
    const l_uint32* data = pixGetData(pix);
    for (int y = 0; y < r.height(); ++y) {
        const l_uint32* line = data + qsizetype(r.top() + y) * wpl + r.left() / 32;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int k = 0; k < words; ++k) {
            const l_uint32 w = line[k];
            for (int byte = 0; byte < 4; ++byte) {
                // Byte 0 is the word's most significant byte, which Leptonica uses for the
                // leftmost eight pixels.
                const auto& eight = table[(w >> (24 - 8 * byte)) & 0xff];
                std::memcpy(out + k * 32 + byte * 8, eight.data(), sizeof(eight));
            }
        }
    }
    return image;
}

void imageToBitonalRegion(const QImage& image, PIX* pix, const QRect& r) {
    const int wpl = pixGetWpl(pix);
    const int words = r.width() / 32;
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < r.height(); ++y) {
        l_uint32* line = data + qsizetype(r.top() + y) * wpl + r.left() / 32;
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int k = 0; k < words; ++k) {
            l_uint32 w = 0;
            const QRgb* px = in + k * 32;
            for (int b = 0; b < 32; ++b)
                w = (w << 1) | l_uint32(((px[b] >> 8) & 0xff) < 128);
            line[k] = w;
        }
    }
}

// The part of a page as RGB32 pixels, and back at the page's depth.
QImage regionToImage(PIX* pix, const QRect& r) {
    if (pixGetDepth(pix) == 1)
        return bitonalRegionToImage(pix, r);
    QImage image(r.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int depth = pixGetDepth(pix);
    const int wpl = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < r.height(); ++y) {
        const l_uint32* line = data + qsizetype(r.top() + y) * wpl;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const int px = r.left() + x;
            if (depth == 1) {
                out[x] = GET_DATA_BIT(line, px) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            } else if (depth == 8) {
                const int g = GET_DATA_BYTE(line, px);
                out[x] = qRgb(g, g, g);
            } else {
                const l_uint32 v = line[px];
                out[x] = qRgb(int((v >> L_RED_SHIFT) & 0xff), int((v >> L_GREEN_SHIFT) & 0xff),
                              int((v >> L_BLUE_SHIFT) & 0xff));
            }
        }
    }
    return image;
}

void imageToRegion(const QImage& image, PIX* pix, const QRect& r) {
    const int depth = pixGetDepth(pix);
    if (depth == 1) {
        imageToBitonalRegion(image, pix, r);
        return;
    }
    const int wpl = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < r.height(); ++y) {
        l_uint32* line = data + qsizetype(r.top() + y) * wpl;
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < r.width(); ++x) {
            const int px = r.left() + x;
            const QRgb c = in[x];
            if (depth == 1) {
                if (qGray(c) < 128)
                    SET_DATA_BIT(line, px);
                else
                    CLEAR_DATA_BIT(line, px);
            } else if (depth == 8) {
                // Grey pages store the luminance that qGray computes from the drawn colour.
                SET_DATA_BYTE(line, px, qGray(c));
            } else {
                // The three channels are replaced, and the word's low byte is carried over from
                // the page unchanged.
                line[px] = (l_uint32(qRed(c)) << L_RED_SHIFT) | (l_uint32(qGreen(c)) << L_GREEN_SHIFT) |
                           (l_uint32(qBlue(c)) << L_BLUE_SHIFT) | (line[px] & 0xff);
            }
        }
    }
}

}  // namespace

// Text marks get a white pen and back with black text. Other marks get a black pen, except
// inverting pens, which get white. Rectangles get a black fill.
Annotation AnnotationRenderer::blackAndWhite(const Annotation& mark) {
    Annotation bw = mark;
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    if (isTextKind(mark.kind)) {
        bw.penColour = white;
        bw.backColour = white;
        bw.textColour = black;
        return bw;
    }
    // On a page of black and white an inverting pen must be all ones to invert (a black pen
    // xor-ed onto the page would change nothing).
    bw.penColour = mark.fillStyle == fillstyle::Invert ? white : black;
    if (mark.kind == AnnotationKind::Rectangle)
        bw.fillColour = black;
    return bw;
}

void AnnotationRenderer::paint(QPainter& painter, const Annotation& mark, const Options& options) {
    // Save and restore keep the caller's painter state. The page transform is combined with the
    // transform already set rather than replacing it.
    painter.save();
    painter.setWorldTransform(options.pageToDevice, true);
    // Antialiasing is off so edges are hard pixels, which AND and XOR combine cleanly with the
    // page.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const bool rasterOps = supportsRasterOps(painter);
    paintMark(painter, options.blackAndWhite ? blackAndWhite(mark) : mark, options.dpi, rasterOps);
    if (options.showSelection && mark.selected)
        paintSelection(painter, mark, painter.worldTransform());
    painter.restore();
}

void AnnotationRenderer::paint(QPainter& painter, const PageAnnotations& annotations, const Options& options) {
    for (const AnnotationLayer& layer : annotations.layers()) {
        if (!layer.visible)
            continue;
        for (const Annotation& mark : layer.annotations)
            paint(painter, mark, options);
    }
}

void AnnotationRenderer::paintOnto(QImage& display, const PageAnnotations& annotations, double scale, double dpi) {
    // With nothing visible, the display is left untouched and not converted.
    if (display.isNull() || !annotations.hasVisibleAnnotations())
        return;
    const QImage::Format f = display.format();
    // Other formats are converted to RGB32 so raster operations are available to masking and
    // inverting fill styles.
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        display = display.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&display);
    Options options;
    options.pageToDevice = QTransform::fromScale(scale, scale);
    options.dpi = dpi;
    paint(painter, annotations, options);
}

bool AnnotationRenderer::burnIn(PageImage& page, const std::vector<Annotation>& marks, QString* error) {
    if (page.isNull()) {
        if (error)
            *error = QStringLiteral("There is no page image to burn the annotations into");
        return false;
    }
    PIX* pix = page.pix();
    const int depth = pixGetDepth(pix);
    if (depth != 1 && depth != 8 && depth != 32) {
        if (error)
            *error = QStringLiteral("Annotations cannot be burnt into a page of %1 bits per pixel").arg(depth);
        return false;
    }
    // A colour-mapped page is replaced by a copy without a colour map, so pixels can be read and
    // written directly; a failed removal aborts before any mark is drawn.
    if (pixGetColormap(pix)) {
        PIX* plain = pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC);
        if (!plain) {
            if (error)
                *error = QStringLiteral("The page's colours cannot be read");
            return false;
        }
        page.setPix(PixPtr(plain));
        pix = page.pix();
    }
    const QRect pageRect(0, 0, page.width(), page.height());
    const double dpi = page.yResolution();
    const bool bitonal = depth == 1;
    // Each mark once, in order, on the pixels it can touch (later marks see the earlier ones).
    for (const Annotation& original : marks) {
        const Annotation mark = bitonal ? blackAndWhite(original) : original;
        // Each mark works only on its paint bounds clipped to the page; a mark wholly off the page
        // is skipped.
        QRect region = annotationPaintBounds(mark).intersected(pageRect);
        if (region.isEmpty())
            continue;
        // Bitonal regions are widened to whole words, so the converters never split a word.
        if (bitonal)
            region = wordAligned(region, pix);
        QImage image = regionToImage(pix, region);
        if (image.isNull()) {
            if (error)
                *error = QStringLiteral("Not enough memory to burn in an annotation");
            return false;
        }
        {
            // The painter is scoped so it ends before the image is written back.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            // A bitonal page takes no grey edges.
            painter.setRenderHint(QPainter::TextAntialiasing, !bitonal);
            // Shifts page coordinates into the region image, so the mark draws at its page
            // position.
            painter.translate(-region.topLeft());
            // Raster operations are passed as true because the region image is always RGB32.
            paintMark(painter, mark, dpi, true);
        }
        // Writing back before the next mark lets later marks see the pixels of earlier ones.
        imageToRegion(image, pix, region);
    }
    if (bitonal)
        pixSetPadBits(pix, 0);  // whole words were written: the bits past the page's edge are 0 again
    return true;
}

bool AnnotationRenderer::burnInVisible(PageImage& page, const PageAnnotations& annotations, QString* error) {
    // Visible layers are flattened in order, so a later layer's marks are drawn over an earlier
    // layer's.
    std::vector<Annotation> marks;
    for (const AnnotationLayer& layer : annotations.layers())
        if (layer.visible)
            marks.insert(marks.end(), layer.annotations.begin(), layer.annotations.end());
    return burnIn(page, marks, error);
}

}  // namespace pagora
