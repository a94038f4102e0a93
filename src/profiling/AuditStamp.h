// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QRect>
#include <QString>

#include "imaging/PageResult.h"
#include "imaging/TiffReader.h"

namespace pagora {

class PageImage;

// The audit stamp of stand-alone profiling: one line naming who profiled a document
// and when, burnt into the document's first page as black text on an opaque white box.
//
// Its size follows the page: a page of up to an A4 page at 200 dpi (1650 x 2335 pixels)
// gets whole scale factors a = 1650 / width and b = 2335 / height, so an A4 page at
// 100 dpi has a stamp of half the size. A page larger than that in either direction is
// scaled by the exact factors, so that pages at 300, 400 or 600 dpi carry a stamp of
// the same size on paper as a 200 dpi page (a 12-point line), never one that rounds
// away to nothing.
class AuditStamp {
  public:
    struct Geometry {
        QRect box;             // in page pixels, left/top/right/bottom edges included
        double pointSize = 0;  // 12 on an A4 page at 200 dpi
        int pixelSize = 0;     // the font's height in page pixels (a point is 200/72 pixels)
    };
    static Geometry geometry(int pageWidth, int pageHeight);

    // "Scanned By: " + user + "   On: " + date and time.
    static QString text(const QString& user, const QDateTime& when);
    static QString text();  // the logon user, now

    static QString fontFamily() { return QStringLiteral("Liberation Serif"); }

    // Draws the stamp onto a page of any depth; the page keeps its depth. False with
    // the reason when the stamp cannot be drawn (no font, an empty page).
    static bool draw(PageImage& page, const QString& text, QString* error);

    // A stored page stamped, as a page to be written in its place; the page itself is
    // not touched. A bitonal page keeps Group 4, any other its depth (LZW). A page stored
    // as one Group 4 strip has only its rows down to just below the stamp decoded and
    // coded again: the codes of the rows after them are kept bit for bit. False with the
    // reason when the page cannot be stamped.
    static bool stampedPage(const RawPage& page, const QString& text, RawPage* out, QString* error);

    // Stamps a page of a file and puts it in the page's place in one step: the file
    // never lacks the page, and a failure leaves it as it was.
    static PageResult stampPage(const QString& file, int page, const QString& text);
};

}  // namespace pagora
