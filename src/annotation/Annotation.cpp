// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/Annotation.h"

#include <algorithm>
#include <cmath>

namespace pagora {

namespace {

struct ToolName {
    AnnotationTool tool;
    const char* key;
    const char* caption;
};

// Lookups walk this table in order. None has no row, so findTool returns nullptr for it and its
// key and caption are empty.
constexpr ToolName kTools[] = {
    {AnnotationTool::Select, "Select", "Select Annotation"},
    {AnnotationTool::Highlight, "Highlight", "Highlight Pen"},
    {AnnotationTool::Freehand, "Freehand", "Freehand Pen"},
    {AnnotationTool::Line, "Line", "Line"},
    {AnnotationTool::Rectangle, "Rectangle", "Rectangle"},
    {AnnotationTool::Text, "Text", "Text"},
    {AnnotationTool::Sticky, "Sticky", "Sticky Note"},
    {AnnotationTool::RubberStamp, "RubberStamp", "Rubber Stamp"},
    {AnnotationTool::Brand, "Brand", "Burn Annotation Into Image"},
    {AnnotationTool::Layers, "Layers", "Show Layers"},
};

const ToolName* findTool(AnnotationTool tool) {
    for (const auto& t : kTools)
        if (t.tool == tool)
            return &t;
    return nullptr;
}

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundToInt(double v) {
    return int(std::lround(v));
}

}  // namespace

QString annotationToolKey(AnnotationTool tool) {
    const ToolName* t = findTool(tool);
    return t ? QString::fromLatin1(t->key) : QString();
}

QString annotationToolCaption(AnnotationTool tool) {
    const ToolName* t = findTool(tool);
    return t ? QString::fromLatin1(t->caption) : QString();
}

AnnotationTool annotationToolFromKey(const QString& key) {
    for (const auto& t : kTools)
        if (key == QLatin1String(t.key))
            return t.tool;
    return AnnotationTool::None;
}

bool isDrawingTool(AnnotationTool tool) {
    // This relies on the drawing tools being numbered 2 to 8 with no gaps, Highlight first and
    // RubberStamp last.
    return tool >= AnnotationTool::Highlight && tool <= AnnotationTool::RubberStamp;
}

AnnotationKind kindOfTool(AnnotationTool tool) {
    // The cast works because AnnotationKind shares the tools' numbers. Any tool that does not draw
    // gets Freehand.
    return isDrawingTool(tool) ? AnnotationKind(uint8_t(tool)) : AnnotationKind::Freehand;
}

AnnotationTool toolOfKind(AnnotationKind kind) {
    // There is no range check: the value is cast straight to the tool of the same number.
    return AnnotationTool(uint8_t(kind));
}

bool isValidKind(int value) {
    // Only 2 to 8 are kinds. Stored values outside that range are rejected here.
    return value >= int(AnnotationKind::Highlight) && value <= int(AnnotationKind::RubberStamp);
}

bool isStrokeKind(AnnotationKind kind) {
    return kind == AnnotationKind::Highlight || kind == AnnotationKind::Freehand || kind == AnnotationKind::Line;
}

bool isTextKind(AnnotationKind kind) {
    return kind == AnnotationKind::Text || kind == AnnotationKind::Sticky || kind == AnnotationKind::RubberStamp;
}

QRgb colourFromBgr(quint32 bgr) {
    // The low byte is red. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF. The
    // top byte is ignored and the colour is opaque.
    return qRgb(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

quint32 colourToBgr(QRgb colour) {
    // Alpha is dropped, so colourFromBgr followed by this function returns any value below
    // 0x01000000 unchanged.
    return quint32(qRed(colour)) | (quint32(qGreen(colour)) << 8) | (quint32(qBlue(colour)) << 16);
}

double fontPixelSize(const AnnotationFont& font, double dpi) {
    // The negated test also catches NaN, which counts as 300 as well.
    if (!(dpi > 0))
        dpi = 300;
    // The stored size is four times the points. For example, size 24 at 300 dpi is 6 points, and 6
    // x 300 / 72 gives 25 pixels.
    const double px = font.size / 4.0 * dpi / 72.0;
    return std::max(1.0, px);
}

bool Annotation::operator==(const Annotation& o) const {
    // selected is left out, so selecting a mark does not make it differ from its copy.
    return kind == o.kind && points == o.points && rect == o.rect && penWidth == o.penWidth &&
           penColour == o.penColour && fillColour == o.fillColour && textColour == o.textColour &&
           backColour == o.backColour && fillStyle == o.fillStyle && backStyle == o.backStyle &&
           penStyle == o.penStyle && text == o.text && font == o.font;
}

QVector<QPoint> annotationPoints(const Annotation& mark) {
    if (isStrokeKind(mark.kind))
        return mark.points;
    // A null rect (zero width and height) gives no points. A stroke returns its points even when
    // it has none.
    if (mark.rect.isNull())
        return {};
    const QRect r = mark.rect.normalized();
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
}

QRect annotationBounds(const Annotation& mark) {
    // Boxes use their rect normalised, so an inverted rect still has a positive size.
    if (!isStrokeKind(mark.kind))
        return mark.rect.normalized();
    if (mark.points.isEmpty())
        return {};
    // The bounds start at the first point and grow. QRect made from two corners includes both, so
    // a single point gives a 1 x 1 rect.
    int l = mark.points.front().x(), r = l, t = mark.points.front().y(), b = t;
    for (const QPoint& p : mark.points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

QRect annotationPaintBounds(const Annotation& mark) {
    const QRect b = annotationBounds(mark);
    if (b.isNull() && !isStrokeKind(mark.kind))
        return {};
    // A negative pen counts as 0. For example, pen 10 grows each side by 5 + 2 = 7 pixels.
    const int grow = std::max(0, mark.penWidth) / 2 + 2;
    return b.adjusted(-grow, -grow, grow, grow);
}

void setAnnotationBounds(Annotation& mark, const QRect& bounds) {
    const QRect target = bounds.normalized();
    if (!isStrokeKind(mark.kind)) {
        mark.rect = target;
        return;
    }
    // The old extent is needed before any point moves. A stroke without points is left empty.
    const QRect old = annotationBounds(mark);
    if (mark.points.isEmpty())
        return;
    // Map each point from the old extent onto the new one; a zero extent on an axis
    // puts the points at the new extent's start on that axis.
    const double sx = old.width() > 1 ? double(target.width() - 1) / (old.width() - 1) : 0.0;
    // Widths count pixels, hence the -1, so the end points land on the target's edges. For
    // example, x 0..10 onto a target 21 wide gives sx = 20 / 10 = 2, and x 5 maps to left + 10.
    const double sy = old.height() > 1 ? double(target.height() - 1) / (old.height() - 1) : 0.0;
    for (QPoint& p : mark.points) {
        p.setX(target.left() + roundToInt((p.x() - old.left()) * sx));
        p.setY(target.top() + roundToInt((p.y() - old.top()) * sy));
    }
}

void translateAnnotation(Annotation& mark, const QPoint& delta) {
    for (QPoint& p : mark.points)
        p += delta;
    // The rect moves only when it is set, so a stroke's null rect stays null and still compares
    // equal.
    if (!mark.rect.isNull())
        mark.rect.translate(delta);
}

QRect enlargedForNewAnnotation(const QRect& bounds) {
    const QRect b = bounds.normalized();
    // Right and bottom as coordinates of the far edge (left + width, top + height).
    const int right = roundToInt(1.15 * (b.left() + b.width()));
    const int bottom = roundToInt(1.01 * (b.top() + b.height()));
    // Width and height are kept at least 1, for far edges at or below zero, where scaling moves
    // the edge left.
    return QRect(b.left(), b.top(), std::max(1, right - b.left()), std::max(1, bottom - b.top()));
}

void enlargeNewAnnotation(Annotation& mark) {
    setAnnotationBounds(mark, enlargedForNewAnnotation(annotationBounds(mark)));
}

int AnnotationLayer::selectedCount() const {
    return int(std::count_if(annotations.begin(), annotations.end(), [](const Annotation& a) { return a.selected; }));
}

void AnnotationLayer::clearSelection() {
    for (Annotation& a : annotations)
        a.selected = false;
}

bool AnnotationLayer::sameContent(const AnnotationLayer& o) const {
    return name == o.name && visible == o.visible && active == o.active && locked == o.locked && tool == o.tool &&
           annotations == o.annotations;
}

int PageAnnotations::annotationCount() const {
    int n = 0;
    for (const auto& l : m_layers)
        n += int(l.annotations.size());
    return n;
}

bool PageAnnotations::hasVisibleAnnotations() const {
    for (const auto& l : m_layers)
        if (l.visible && !l.annotations.empty())
            return true;
    return false;
}

// The pointer goes into m_layers, so adding or removing a layer can invalidate it.
AnnotationLayer* PageAnnotations::layer(int handle) {
    const int i = indexOfLayer(handle);
    return i < 0 ? nullptr : &m_layers[size_t(i)];
}

const AnnotationLayer* PageAnnotations::layer(int handle) const {
    const int i = indexOfLayer(handle);
    return i < 0 ? nullptr : &m_layers[size_t(i)];
}

int PageAnnotations::indexOfLayer(int handle) const {
    // Handles start at 1, so zero and negative handles are never looked up.
    if (handle <= 0)
        return -1;
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].handle == handle)
            return int(i);
    return -1;
}

int PageAnnotations::addLayer(const QString& name) {
    AnnotationLayer l;
    l.name = name;
    const int h = appendLayer(std::move(l));
    // The new layer becomes current here; appendLayer on its own leaves the current layer alone.
    m_current = h;
    return h;
}

int PageAnnotations::appendLayer(AnnotationLayer layer) {
    // Any handle the layer already carried is replaced. m_nextHandle only grows, so handles are
    // not reused after a removal.
    layer.handle = m_nextHandle++;
    m_layers.push_back(std::move(layer));
    return m_layers.back().handle;
}

bool PageAnnotations::removeLayer(int handle) {
    const int i = indexOfLayer(handle);
    if (i < 0)
        return false;
    m_layers.erase(m_layers.begin() + i);
    // Removing the current layer leaves no current layer rather than picking another one.
    if (m_current == handle)
        m_current = 0;
    return true;
}

bool PageAnnotations::setCurrentLayer(int handle) {
    // 0 is always accepted and clears the current layer.
    if (handle != 0 && indexOfLayer(handle) < 0)
        return false;
    m_current = handle;
    return true;
}

void PageAnnotations::clear() {
    // m_nextHandle is not reset, so layers added after clear get handles that differ from the
    // earlier ones.
    m_layers.clear();
    m_current = 0;
}

bool PageAnnotations::sameContent(const PageAnnotations& o) const {
    // Layers are compared pair by pair in order, so the same layers in another order differ.
    if (m_layers.size() != o.m_layers.size())
        return false;
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (!m_layers[i].sameContent(o.m_layers[i]))
            return false;
    return true;
}

}  // namespace pagora
