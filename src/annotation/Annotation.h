// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGui/qrgb.h>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

namespace pagora {

// The ten tools of the annotation tool bars. Select, Brand and Layers are commands; the other
// seven draw a mark of the kind of the same name (AnnotationKind). The values are stored in
// the annotation block: never renumber them.
enum class AnnotationTool : uint8_t {
    None = 0,  // a layer without a current tool
    Select = 1,
    Highlight = 2,
    Freehand = 3,
    Line = 4,
    Rectangle = 5,
    Text = 6,
    Sticky = 7,
    RubberStamp = 8,
    Brand = 9,
    Layers = 10,
};

// The kinds of marks (the drawing tools' results). Same numbers as their tools.
enum class AnnotationKind : uint8_t {
    Highlight = 2,
    Freehand = 3,
    Line = 4,
    Rectangle = 5,
    Text = 6,
    Sticky = 7,
    RubberStamp = 8,
};

// Button key ("Select", "Highlight", ..., "Layers"); empty for None.
QString annotationToolKey(AnnotationTool tool);
// Caption / tool tip ("Select Annotation", "Highlight Pen", ...); empty for None.
QString annotationToolCaption(AnnotationTool tool);
// The tool of a button key (matched exactly); None when the key names no tool.
AnnotationTool annotationToolFromKey(const QString& key);
// Whether the tool draws marks (Highlight ... RubberStamp), and the kind it draws.
bool isDrawingTool(AnnotationTool tool);
AnnotationKind kindOfTool(AnnotationTool tool);  // only for drawing tools
AnnotationTool toolOfKind(AnnotationKind kind);
bool isValidKind(int value);
// Marks that are strokes through their points (Highlight, Freehand, Line) rather than boxes.
bool isStrokeKind(AnnotationKind kind);
// Marks that carry a text (Text, Sticky, RubberStamp).
bool isTextKind(AnnotationKind kind);

// How a pen stroke combines with the page (the raster-operation codes the settings keys store).
namespace fillstyle {
inline constexpr int Opaque = 13;      // copy pen
inline constexpr int Translucent = 9;  // mask pen: page AND pen
inline constexpr int Invert = 7;       // xor pen: page XOR pen
}  // namespace fillstyle

// The back of text, sticky notes, rectangles and stamps.
namespace backstyle {
inline constexpr int Transparent = 1;  // no back
inline constexpr int Opaque = 2;
inline constexpr int Translucent = 3;  // back colour masked onto the page (page AND colour)
}  // namespace backstyle

// Line pen styles.
namespace penstyle {
inline constexpr int Solid = 0;
inline constexpr int Dash = 1;
inline constexpr int Dot = 2;
inline constexpr int DashDot = 3;
inline constexpr int DashDotDot = 4;
}  // namespace penstyle

// Colours as the settings store them (a Windows colour value 0x00BBGGRR as a decimal number)
// and as the model holds them (QRgb, opaque).
QRgb colourFromBgr(quint32 bgr);
quint32 colourToBgr(QRgb colour);

// A mark's font. size is the stored size: four times the point size shown to the operator;
// the text is drawn at size / 4 points at the page's resolution.
struct AnnotationFont {
    QString name = QStringLiteral("Arial");
    int size = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    bool operator==(const AnnotationFont&) const = default;
};

// The font's height in page pixels on a page of the given vertical resolution (dpi; 0 or less
// counts as 300). At least 1.
double fontPixelSize(const AnnotationFont& font, double dpi);

// One mark on a page. Coordinates are page pixels (x right, y down) of the page as stored,
// whatever scale the viewer shows it at.
//  - Highlight, Freehand: points is the stroke (one point draws a dot).
//  - Line: points holds the two ends.
//  - Rectangle, Text, Sticky, RubberStamp: rect is the box (points empty).
// Every attribute is kept for every kind, so a value set through the settings round-trips
// even where a kind does not draw it.
struct Annotation {
    AnnotationKind kind = AnnotationKind::Freehand;
    QVector<QPoint> points;
    QRect rect;
    int penWidth = 1;  // page pixels as given to the drawing tool (the menu index already x10)
    QRgb penColour = qRgb(255, 0, 0);
    QRgb fillColour = qRgb(255, 255, 0);  // the rectangle's fill
    QRgb textColour = qRgb(0, 0, 255);
    QRgb backColour = qRgb(255, 255, 255);
    int fillStyle = fillstyle::Opaque;       // strokes and lines; any stored value is kept
    int backStyle = backstyle::Translucent;  // text, sticky, rectangle and stamp
    int penStyle = penstyle::Solid;
    QString text;
    AnnotationFont font;

    // Selection state of the editor; not stored and not compared.
    bool selected = false;

    bool operator==(const Annotation& other) const;
    bool operator!=(const Annotation& other) const { return !(*this == other); }
};

// The points the rectangle selection rule and hit testing walk: the stroke's points, or the
// box's corners in order top-left, top-right, bottom-right, bottom-left and top-left again.
// Empty for a mark with nothing to read (an empty stroke or an empty box).
QVector<QPoint> annotationPoints(const Annotation& mark);
// The mark's extent without its pen: the points' bounding rectangle, or the box.
QRect annotationBounds(const Annotation& mark);
// What drawing the mark can touch: the bounds grown by half the pen width (and a pixel).
QRect annotationPaintBounds(const Annotation& mark);
// Fits the mark to a new extent: a box takes it as its rect, a stroke's points are mapped
// from the old bounds onto it (a point stays a point). An empty or inverted rect is normalised.
void setAnnotationBounds(Annotation& mark, const QRect& bounds);
// Moves the mark by (dx, dy).
void translateAnnotation(Annotation& mark, const QPoint& delta);
// The rule for new marks: the right edge becomes 1.15 x its right coordinate and the bottom
// edge 1.01 x its bottom coordinate, both rounded to whole pixels; left and top stay.
QRect enlargedForNewAnnotation(const QRect& bounds);
void enlargeNewAnnotation(Annotation& mark);

// A layer of marks. handle identifies it while the page is open (a whole number above 0,
// given by PageAnnotations; not stored). name, visible, active, locked and tool are stored.
struct AnnotationLayer {
    int handle = 0;
    QString name;
    bool visible = true;
    bool active = true;   // marks can be drawn and edited
    bool locked = false;  // the layer may not be drawn on: annotation mode leaves the tools disabled
    AnnotationTool tool = AnnotationTool::None;
    std::vector<Annotation> annotations;  // in drawing order: the last is on top

    int selectedCount() const;
    void clearSelection();
    // Same name, flags, tool and marks (handle and selection not compared).
    bool sameContent(const AnnotationLayer& other) const;
};

// A page's layers in order (the first is drawn first) and the current layer.
class PageAnnotations {
  public:
    std::vector<AnnotationLayer>& layers() { return m_layers; }
    const std::vector<AnnotationLayer>& layers() const { return m_layers; }
    int layerCount() const { return int(m_layers.size()); }
    bool isEmpty() const { return m_layers.empty(); }
    // Marks in all layers.
    int annotationCount() const;
    bool hasVisibleAnnotations() const;

    // The layer of a handle; nullptr when there is none.
    AnnotationLayer* layer(int handle);
    const AnnotationLayer* layer(int handle) const;
    // Position of the layer in the order; -1 when there is none.
    int indexOfLayer(int handle) const;

    // Makes a layer at the end of the order; it becomes the current layer. Returns its handle.
    int addLayer(const QString& name);
    // Appends a layer as it is (a new handle is given); it does not become current.
    int appendLayer(AnnotationLayer layer);
    bool removeLayer(int handle);
    // 0 when there is none.
    int currentLayer() const { return m_current; }
    // false (and nothing changes) for a handle that is not there; 0 clears it.
    bool setCurrentLayer(int handle);
    void clear();

    // Same layers with the same content, in the same order (handles, current layer and
    // selection not compared).
    bool sameContent(const PageAnnotations& other) const;

  private:
    std::vector<AnnotationLayer> m_layers;
    int m_current = 0;
    int m_nextHandle = 1;
};

// Where a mark is: its layer's handle and its position in that layer.
struct AnnotationRef {
    int layer = 0;
    int index = -1;
    bool isValid() const { return layer > 0 && index >= 0; }
    bool operator==(const AnnotationRef&) const = default;
};

}  // namespace pagora
