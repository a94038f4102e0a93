// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPoint>
#include <QRect>
#include <vector>

#include "annotation/Annotation.h"

namespace pagora {

// Finding and choosing marks on a page (page pixel coordinates throughout).
class AnnotationSelection {
  public:
    // The rectangle rule: a mark is taken when one of its points lies inside the rectangle
    // (edges included), or when for two consecutive points the range of their x values
    // overlaps the rectangle's x range and the range of their y values its y range. A mark
    // without points is never taken.
    static bool matchesRect(const Annotation& mark, const QRect& area);
    // Dragging a rectangle over the page: the layer's selection is cleared, then each mark is
    // tested with matchesRect. Nothing happens for a rectangle without width or height.
    // Returns the number of marks selected.
    static int selectInRect(AnnotationLayer& layer, const QRect& area);

    // The topmost mark of the layer under a page position: near a stroke or line (within half
    // its pen width + tolerance), or inside a box. -1 when none.
    static int hitTest(const AnnotationLayer& layer, const QPoint& position, int tolerance = 3);
    // The topmost mark of the visible layers (later layers are on top); invalid when none.
    // activeOnly: only layers that can be edited.
    static AnnotationRef hitTest(const PageAnnotations& annotations,
                                 const QPoint& position,
                                 int tolerance = 3,
                                 bool activeOnly = true);

    // Resize handles of a selected mark's bounds: the four corners and the four edge middles.
    enum class Handle { None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };
    static Handle handleAt(const QRect& bounds, const QPoint& position, int tolerance = 4);
    // The bounds after dragging a handle by delta (normalised; at least 1 x 1).
    static QRect resized(const QRect& bounds, Handle handle, const QPoint& delta);

    // Positions of the selected marks in a layer, ascending.
    static std::vector<int> selectedIndexes(const AnnotationLayer& layer);
    static void selectOnly(AnnotationLayer& layer, int index);
};

// The clipboard of marks: copy the selected marks of a layer, paste them into a layer.
// One clipboard for the whole program (like the system's), so marks move between pages.
class AnnotationClipboard {
  public:
    static void copy(const std::vector<Annotation>& marks);
    // The selected marks of the layer; false when none is selected.
    static bool copySelected(const AnnotationLayer& layer);
    static bool isEmpty();
    static std::vector<Annotation> contents();
    // The marks to add for a paste, moved by offset and selected (the caller adds them, usually
    // through an undoable command).
    static std::vector<Annotation> pasted(const QPoint& offset = QPoint());
    static void clear();
};

}  // namespace pagora
