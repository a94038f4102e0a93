// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationGeometry.h"

#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <functional>

namespace pagora {

namespace {

using MapF = std::function<QPointF(const QPointF&)>;

int roundToInt(double v) {
    return int(std::lround(v));
}

// A pixel position through a map of continuous page coordinates (pixel centres at +0.5).
QPoint mapPixel(const QPoint& p, const MapF& map) {
    // Maps the pixel centre and floors the result. For example, with the quarter-turn map on a
    // page 100 wide, pixel (3,5) becomes centre (3.5,5.5), then (5.5,96.5), then pixel (5,96).
    const QPointF q = map(QPointF(p.x() + 0.5, p.y() + 0.5));
    return QPoint(int(std::floor(q.x())), int(std::floor(q.y())));
}

// A box through a map that keeps boxes boxes (quarter turns, scaling): its corners' extent.
QRect mapBox(const QRect& r, const MapF& map) {
    const QRect n = r.normalized();
    const QPointF a = map(QPointF(n.left(), n.top()));
    const QPointF b = map(QPointF(n.left() + n.width(), n.top() + n.height()));
    // For example, with the quarter-turn map and w = 100, the box (10,20,30,40) has corners
    // mapping to (20,90) and (60,60), giving QRect(20,60,40,30). Width and height are at least 1.
    const int l = roundToInt(std::min(a.x(), b.x())), rt = roundToInt(std::max(a.x(), b.x()));
    const int t = roundToInt(std::min(a.y(), b.y())), bt = roundToInt(std::max(a.y(), b.y()));
    return QRect(l, t, std::max(1, rt - l), std::max(1, bt - t));
}

// A box moved with its centre, size kept.
QRect moveBoxCentre(const QRect& r, const MapF& map) {
    const QRect n = r.normalized();
    // Used for arbitrary angles, where a turned box would no longer be axis-aligned. The size is
    // kept and only the centre follows the map.
    const QPointF c = map(QPointF(n.left() + n.width() / 2.0, n.top() + n.height() / 2.0));
    return QRect(roundToInt(c.x() - n.width() / 2.0), roundToInt(c.y() - n.height() / 2.0), n.width(), n.height());
}

void mapMark(Annotation& mark, const MapF& map, bool boxesTurn) {
    for (QPoint& p : mark.points)
        p = mapPixel(p, map);
    // A null rect is left as it is, so marks that are only points keep no box.
    if (!mark.rect.isNull())
        mark.rect = boxesTurn ? mapBox(mark.rect, map) : moveBoxCentre(mark.rect, map);
}

// Quarter turns counter-clockwise (0-3) of an angle, or -1 when it is not one.
int quarterTurns(double degrees) {
    if (!std::isfinite(degrees))
        return -1;
    // For example, -90 gives fmod -90, then 270, which is 3 turns. 360 gives 0. Checking q up to 4
    // maps an angle just under 360 to 0.
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    for (int q = 0; q <= 4; ++q)
        if (std::fabs(a - 90.0 * q) < 1e-9)
            return q % 4;
    return -1;
}

void forEachMark(PageAnnotations& annotations, const std::function<void(Annotation&)>& fn) {
    for (AnnotationLayer& layer : annotations.layers())
        for (Annotation& a : layer.annotations)
            fn(a);
}

// Non-positive values pass through unchanged. Otherwise the result is rounded and at least 1: 3
// scaled by 0.5 gives lround(1.5) = 2, and 1 scaled by 0.2 gives 0, raised to 1.
int scaledSize(int value, double factor) {
    if (value <= 0)
        return value;
    return std::max(1, roundToInt(value * factor));
}

}  // namespace

void AnnotationGeometry::rotate(Annotation& mark, double degrees, const QSize& pageSize) {
    const double w = pageSize.width(), h = pageSize.height();
    const int q = quarterTurns(degrees);
    // Zero quarter turns, or a non-finite angle, leave the mark unchanged. q is -1 for any other
    // angle, which takes the general path below.
    if (q == 0 || !std::isfinite(degrees))
        return;
    if (q > 0) {
        // Counter-clockwise on the screen (y down): the top edge goes to the left edge.
        MapF map;
        if (q == 1)
            map = [w](const QPointF& p) { return QPointF(p.y(), w - p.x()); };
        else if (q == 2)
            map = [w, h](const QPointF& p) { return QPointF(w - p.x(), h - p.y()); };
        else
            map = [h](const QPointF& p) { return QPointF(h - p.y(), p.x()); };
        mapMark(mark, map, true);
        return;
    }
    // Rotates about the page centre, keeping the page size. With 90 degrees, c = 0 and s = 1, so
    // the top-centre point goes to the left of centre, matching a single quarter turn.
    const double rad = degrees * M_PI / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const double cx = w / 2.0, cy = h / 2.0;
    const MapF map = [=](const QPointF& p) {
        const double dx = p.x() - cx, dy = p.y() - cy;
        return QPointF(cx + dx * c + dy * s, cy - dx * s + dy * c);
    };
    mapMark(mark, map, false);
}

void AnnotationGeometry::crop(Annotation& mark, const QRect& kept) {
    // Shifts marks so the kept area's top-left becomes the origin. Marks outside the area stay,
    // with coordinates that may be negative.
    translateAnnotation(mark, -kept.normalized().topLeft());
}

void AnnotationGeometry::resize(Annotation& mark, const QSize& oldSize, const QSize& newSize) {
    // Empty sizes are skipped so the divisions below never divide by zero.
    if (oldSize.isEmpty() || newSize.isEmpty() || oldSize == newSize)
        return;
    const double sx = double(newSize.width()) / oldSize.width();
    const double sy = double(newSize.height()) / oldSize.height();
    const MapF map = [=](const QPointF& p) { return QPointF(p.x() * sx, p.y() * sy); };
    mapMark(mark, map, true);
    // Pen width and font size use the mean of the two factors, so a 2x by 1x resize scales them by
    // 1.5.
    const double mean = (sx + sy) / 2.0;
    mark.penWidth = scaledSize(mark.penWidth, mean);
    mark.font.size = scaledSize(mark.font.size, mean);
}

void AnnotationGeometry::rotate(PageAnnotations& annotations, double degrees, const QSize& pageSize) {
    forEachMark(annotations, [&](Annotation& a) { rotate(a, degrees, pageSize); });
}

void AnnotationGeometry::deskew(PageAnnotations& annotations, double degrees, const QSize& pageSize) {
    // A zero or non-finite skew returns before any mark is touched.
    if (!std::isfinite(degrees) || std::fabs(degrees) < 1e-9)
        return;
    rotate(annotations, degrees, pageSize);
}

void AnnotationGeometry::crop(PageAnnotations& annotations, const QRect& kept) {
    forEachMark(annotations, [&](Annotation& a) { crop(a, kept); });
}

void AnnotationGeometry::resize(PageAnnotations& annotations, const QSize& oldSize, const QSize& newSize) {
    forEachMark(annotations, [&](Annotation& a) { resize(a, oldSize, newSize); });
}

void AnnotationGeometry::translate(PageAnnotations& annotations, const QPoint& delta) {
    forEachMark(annotations, [&](Annotation& a) { translateAnnotation(a, delta); });
}

}  // namespace pagora
