// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationSelection.h"

#include <algorithm>
#include <cmath>

namespace pagora {

namespace {

// Inclusive overlap of range a, given in either order, with [b1, b2]. Example: a = 5..2 and b =
// 3..10 give max(2,3) = 3 ≤ min(5,10) = 5, so they overlap.
bool rangesOverlap(int a1, int a2, int b1, int b2) {
    return std::max(std::min(a1, a2), b1) <= std::min(std::max(a1, a2), b2);
}

// Projects p onto the segment and clamps the projection to its ends. A zero-length segment gives t
// = 0, which is the distance to a.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Box kinds hit within their normalized box grown by the tolerance, and an empty box never hits.
// Strokes hit within half the pen width plus the tolerance of any segment. Example: pen 4 and
// tolerance 3 give a reach of 5.
bool hits(const Annotation& mark, const QPoint& position, int tolerance) {
    if (!isStrokeKind(mark.kind)) {
        const QRect r = mark.rect.normalized();
        return !r.isEmpty() && r.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(position);
    }
    if (mark.points.isEmpty())
        return false;
    const double reach = std::max(0, mark.penWidth) / 2.0 + tolerance;
    if (mark.points.size() == 1)
        return distanceToSegment(position, mark.points[0], mark.points[0]) <= reach;
    for (qsizetype i = 1; i < mark.points.size(); ++i)
        if (distanceToSegment(position, mark.points[i - 1], mark.points[i]) <= reach)
            return true;
    return false;
}

// A single clipboard for the whole process, created on first use and shared by every
// AnnotationClipboard call.
std::vector<Annotation>& clipboard() {
    static std::vector<Annotation> marks;
    return marks;
}

}  // namespace

// A mark matches if any of its points lies in the area. Otherwise a segment matches when its
// bounding box overlaps the area; the segment itself is not tested against it.
bool AnnotationSelection::matchesRect(const Annotation& mark, const QRect& rect) {
    const QRect area = rect.normalized();
    const QVector<QPoint> points = annotationPoints(mark);
    if (points.isEmpty() || area.isEmpty())
        return false;
    for (const QPoint& p : points)
        if (area.contains(p))
            return true;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPoint& a = points[i - 1];
        const QPoint& b = points[i];
        if (rangesOverlap(a.x(), b.x(), area.left(), area.right()) &&
            rangesOverlap(a.y(), b.y(), area.top(), area.bottom()))
            return true;
    }
    return false;
}

int AnnotationSelection::selectInRect(AnnotationLayer& layer, const QRect& area) {
    // An empty area returns 0 and leaves the current selection as it was; any other area replaces
    // the selection.
    if (area.normalized().isEmpty())
        return 0;
    layer.clearSelection();
    int n = 0;
    for (Annotation& a : layer.annotations)
        if (matchesRect(a, area)) {
            a.selected = true;
            ++n;
        }
    return n;
}

int AnnotationSelection::hitTest(const AnnotationLayer& layer, const QPoint& position, int tolerance) {
    // Scans from the last mark to the first, so the mark drawn on top wins.
    for (int i = int(layer.annotations.size()) - 1; i >= 0; --i)
        if (hits(layer.annotations[size_t(i)], position, tolerance))
            return i;
    return -1;
}

AnnotationRef AnnotationSelection::hitTest(const PageAnnotations& annotations,
                                           const QPoint& position,
                                           int tolerance,
                                           bool activeOnly) {
    const auto& layers = annotations.layers();
    // Layers are checked from the last, skipping hidden ones and, when activeOnly is set, inactive
    // ones. A miss returns a default reference.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!it->visible || (activeOnly && !it->active))
            continue;
        const int i = hitTest(*it, position, tolerance);
        if (i >= 0)
            return {it->handle, i};
    }
    return {};
}

// Handles sit at the corners and edge midpoints, and the centre is never one. The grid is checked
// row by row, so on a small box where tolerances overlap, the earlier handle wins. Example: box
// 0..4 with tolerance 3 gives TopLeft at (2,0).
AnnotationSelection::Handle AnnotationSelection::handleAt(const QRect& rect, const QPoint& p, int tolerance) {
    const QRect b = rect.normalized();
    if (b.isEmpty())
        return Handle::None;
    const int xs[3] = {b.left(), (b.left() + b.right()) / 2, b.right()};
    const int ys[3] = {b.top(), (b.top() + b.bottom()) / 2, b.bottom()};
    static const Handle grid[3][3] = {{Handle::TopLeft, Handle::Top, Handle::TopRight},
                                      {Handle::Left, Handle::None, Handle::Right},
                                      {Handle::BottomLeft, Handle::Bottom, Handle::BottomRight}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (grid[row][col] != Handle::None && std::abs(p.x() - xs[col]) <= tolerance &&
                std::abs(p.y() - ys[row]) <= tolerance)
                return grid[row][col];
    return Handle::None;
}

// Moves only the edges belonging to the handle. Rebuilding from min and max turns a drag past the
// opposite edge into a flip rather than a negative size. Example: l = 10, r = 20, Left with d.x =
// 15 gives 20..25.
QRect AnnotationSelection::resized(const QRect& rect, Handle handle, const QPoint& d) {
    int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    switch (handle) {
        case Handle::TopLeft:
            l += d.x(), t += d.y();
            break;
        case Handle::Top:
            t += d.y();
            break;
        case Handle::TopRight:
            r += d.x(), t += d.y();
            break;
        case Handle::Right:
            r += d.x();
            break;
        case Handle::BottomRight:
            r += d.x(), b += d.y();
            break;
        case Handle::Bottom:
            b += d.y();
            break;
        case Handle::BottomLeft:
            l += d.x(), b += d.y();
            break;
        case Handle::Left:
            l += d.x();
            break;
        case Handle::None:
            break;
    }
    return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r), std::max(t, b)));
}

std::vector<int> AnnotationSelection::selectedIndexes(const AnnotationLayer& layer) {
    std::vector<int> out;
    for (size_t i = 0; i < layer.annotations.size(); ++i)
        if (layer.annotations[i].selected)
            out.push_back(int(i));
    return out;
}

// An index out of range only clears the selection.
void AnnotationSelection::selectOnly(AnnotationLayer& layer, int index) {
    layer.clearSelection();
    if (index >= 0 && size_t(index) < layer.annotations.size())
        layer.annotations[size_t(index)].selected = true;
}

// Stored copies are unselected, so the selection flags of the source layer do not travel with
// them.
void AnnotationClipboard::copy(const std::vector<Annotation>& marks) {
    clipboard() = marks;
    for (Annotation& a : clipboard())
        a.selected = false;
}

// Nothing selected returns false and leaves the clipboard as it was.
bool AnnotationClipboard::copySelected(const AnnotationLayer& layer) {
    std::vector<Annotation> marks;
    for (const Annotation& a : layer.annotations)
        if (a.selected)
            marks.push_back(a);
    if (marks.empty())
        return false;
    copy(marks);
    return true;
}

bool AnnotationClipboard::isEmpty() {
    return clipboard().empty();
}

std::vector<Annotation> AnnotationClipboard::contents() {
    return clipboard();
}

// Returns shifted, selected copies and leaves the clipboard unchanged, so repeated pastes with the
// same offset land in the same place.
std::vector<Annotation> AnnotationClipboard::pasted(const QPoint& offset) {
    std::vector<Annotation> marks = clipboard();
    for (Annotation& a : marks) {
        translateAnnotation(a, offset);
        a.selected = true;
    }
    return marks;
}

void AnnotationClipboard::clear() {
    clipboard().clear();
}

}  // namespace pagora
