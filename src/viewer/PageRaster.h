// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

namespace pagora {

// Raster helpers for showing pages: scaling bitonal pages to grey, cutting out
// the visible part of a page, counting black pixels.
namespace raster {

// A bitonal page (Format_Mono) reduced to out by averaging every source pixel
// that falls into each output pixel: text stays readable at small sizes.
// Out may be larger than the page in one direction (a fax page shown at full height).
QImage scaleToGrey(const QImage& mono, QSize out);

// The same, as opaque RGB32 pixels that the screen takes without converting them.
QImage scaleToGreyForScreen(const QImage& mono, QSize out);

// The same reduction by picking one source pixel per output pixel (Scale To Grey off).
QImage sampleNearest(const QImage& mono, QSize out);

// The whole page at the given size for the screen (RGB32): bitonal pages through the grey
// reduction (grey on) or sampleNearest, other pages smoothed or not.
QImage renderPage(const QImage& page, QSize out, bool grey);

// A part of a page in grey or colour, unscaled (for views of 100 % and more).
QImage cutOut(const QImage& page, QRect source);

// Black pixels (RGB 0, 0, 0) of a bitonal page.
qint64 countBlack(const QImage& mono);

}  // namespace raster
}  // namespace pagora
