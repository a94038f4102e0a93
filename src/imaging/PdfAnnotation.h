// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace pagora {

// One mark of a PDF page as a standard PDF annotation, so that PDF readers show it and
// can edit it. Everything is in the page's own pixels (origin top left, y down); the
// writer turns it into points on the page. The page image itself is not touched.
struct PdfAnnotation {
    enum class Kind {
        Text,       // a sticky note: a note icon at the top left of rect, the text in its pop-up
        Highlight,  // a text-markup highlight over rect
        Square,     // a rectangle, filled with `fill` when that is valid
        Line,       // the straight line `line`
        Ink,        // freehand strokes
        FreeText,   // text written on the page inside rect
        Stamp,      // a rubber stamp: text in a frame inside rect
    };
    Kind kind = Kind::Square;
    QRectF rect;                              // the area the mark covers
    QColor colour = Qt::black;                // pen, border or text colour
    QColor fill;                              // inside colour; invalid: none
    QColor textColour;                        // FreeText, Stamp; invalid: colour
    double opacity = 1.0;                     // 0 ... 1
    double penWidth = 1.0;                    // pixels
    QString text;                             // the note, text or stamp text
    QString author;                           // who made it (the layer's name)
    QLineF line;                              // Line
    std::vector<std::vector<QPointF>> paths;  // Ink: one point list a stroke
    double fontPixels = 0;                    // FreeText, Stamp: the text's height in pixels (0: fitted)
};

}  // namespace pagora
