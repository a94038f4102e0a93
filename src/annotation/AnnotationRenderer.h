// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>
#include <QTransform>
#include <vector>

#include "annotation/Annotation.h"

class QPainter;

namespace pagora {

class PageImage;

// Drawing marks with QPainter: onto the viewer's display at any scale, and into the page image
// itself (burn-in).
//
// Fill styles: 13 draws the pen as it is, 9 masks it onto the page (page AND pen: a yellow
// highlighter leaves black text black), 7 inverts (page XOR pen). The two raster operations
// need a 32-bit device (a widget's backing store, an RGB32/ARGB32 image); on other devices
// they are drawn opaque. Back styles: 2 opaque back, 1 none, 3 back colour masked (AND).
class AnnotationRenderer {
  public:
    struct Options {
        // Page pixels to device coordinates (the viewer's scale and scroll offset).
        QTransform pageToDevice;
        // The page's vertical resolution, for the font sizes (0: 300 dpi).
        double dpi = 300;
        // Draw the selection frame of selected marks.
        bool showSelection = false;
        // On a bitonal page: the black-and-white rule (lines, rectangles and strokes a black pen
        // and rectangles a black fill; text, notes and stamps a white border and back and black
        // text; an inverting pen inverts).
        bool blackAndWhite = false;
    };

    // One mark.
    static void paint(QPainter& painter, const Annotation& mark, const Options& options);
    // The visible layers' marks, layer by layer, each in its order.
    static void paint(QPainter& painter, const PageAnnotations& annotations, const Options& options);
    // The visible marks onto a display image of the page shown at `scale` (page pixels x scale);
    // the image is made 32-bit first when it is not (so every fill style draws as it should).
    static void paintOnto(QImage& display, const PageAnnotations& annotations, double scale, double dpi);

    // Burn-in: draws the marks into the page's pixels, each exactly once, in order. The page
    // keeps its bits per pixel (1, 8 or 24); a bitonal page takes the black-and-white rule.
    // Only the pixels the marks can touch are converted. false with the reason when the page
    // has no image.
    static bool burnIn(PageImage& page, const std::vector<Annotation>& marks, QString* error = nullptr);
    // The visible marks of all visible layers.
    static bool burnInVisible(PageImage& page, const PageAnnotations& annotations, QString* error = nullptr);
    // The black-and-white form of a mark (what burnIn draws on a bitonal page).
    static Annotation blackAndWhite(const Annotation& mark);
};

}  // namespace pagora
