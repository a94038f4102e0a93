// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PdfWriter.h"

// Use the plain smart pointers of the library.
#define POINTERHOLDER_TRANSITION 4
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"

namespace pagora {

namespace {

// Converts a pixel count to PDF points (72 per inch) at the given resolution. A missing or
// non-positive resolution counts as 72 dpi, so one pixel becomes one point. Example: 2480 pixels
// at 300 dpi give 2480 * 72 / 300 = 595.2 points.
double points(uint32_t pixels, double dpi) {
    return pixels * 72.0 / (dpi > 0 ? dpi : 72.0);
}

// A PDF number: up to four decimals, no trailing zeros.
QString number(double v) {
    // Fixed notation keeps exponents out of the PDF number syntax; rounding to four places is the
    // only loss.
    QString s = QString::number(v, 'f', 4);
    // Zeros come off only while they follow the decimal point, because the loop stops at the point
    // itself: 10 gives "10.0000", then "10.", then "10"; 1.5 gives "1.5".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// Page pixels to PDF points (origin bottom left).
struct PagePoints {
    // sx and sy are points per pixel (72 / dpi), and height is the page height in points, which is
    // needed to flip the y axis.
    double sx = 1, sy = 1, height = 0;
    double x(double px) const { return px * sx; }
    // Image rows count down from the top and PDF y counts up from the bottom, so pixel row 0 maps
    // to height.
    double y(double py) const { return height - py * sy; }
    QString xy(const QPointF& p) const { return number(x(p.x())) + QLatin1Char(' ') + number(y(p.y())); }
};

// Colour components as 0..1 fractions, ready for the rg and RG operators.
QString rgb(const QColor& c) {
    return number(c.redF()) + QLatin1Char(' ') + number(c.greenF()) + QLatin1Char(' ') + number(c.blueF());
}

// The same components as a PDF array, for the /C and /IC entries of an annotation.
QPDFObjectHandle colourArray(const QColor& c) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(QPDFObjectHandle::newReal(number(c.redF()).toStdString()));
    a.appendItem(QPDFObjectHandle::newReal(number(c.greenF()).toStdString()));
    a.appendItem(QPDFObjectHandle::newReal(number(c.blueF()).toStdString()));
    return a;
}

// Each real goes through number(), so the arrays hold the same rounded values as the content
// streams.
QPDFObjectHandle realArray(const std::vector<double>& values) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (double v : values)
        a.appendItem(QPDFObjectHandle::newReal(number(v).toStdString()));
    return a;
}

// Text in a content stream: Helvetica with WinAnsi covers Latin-1; other characters become "?".
QByteArray pdfLiteral(const QString& text) {
    // Each character becomes one byte. Codes 32 to 255 pass through as WinAnsi/Latin-1 bytes,
    // while control characters and anything above 255 become '?'.
    QByteArray out = "(";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const char b = u < 256 && u >= 32 ? char(u) : '?';
        // Parentheses and backslash are escaped so they neither end the string nor start an
        // escape: "a(b" becomes "(a\(b)".
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        out += b;
    }
    out += ')';
    return out;
}

// The appearance of text lines inside a box: top down, left aligned, clipped to the box.
QString textLines(const QStringList& lines, const QRectF& box, double size, const QColor& colour) {
    // The box is set as the clipping path (re W n) before the text object, so overlong lines are
    // cut at its edge; q...Q restores the graphics state afterwards.
    QString s = QStringLiteral("q %1 %2 %3 %4 re W n BT /Helv %5 Tf %6 rg ")
                    .arg(number(box.x()), number(box.y()), number(box.width()), number(box.height()), number(size),
                         rgb(colour));
    // The first baseline sits one font size below the box top: a box from y 100 with height 50 at
    // size 10 puts it at 140.
    double y = box.y() + box.height() - size;
    for (const QString& line : lines) {
        // Each line gets an absolute text matrix, indented a fifth of the font size from the box's
        // left edge.
        s += QStringLiteral("1 0 0 1 %1 %2 Tm ").arg(number(box.x() + size * 0.2), number(y));
        s += QString::fromLatin1(pdfLiteral(line)) + QStringLiteral(" Tj ");
        // Lines are 1.15 font sizes apart, so the second baseline of the example above is at
        // 128.5.
        y -= size * 1.15;
    }
    return s + QStringLiteral("ET Q ");
}

// One annotation with its appearance stream, or null when it has no area.
QPDFObjectHandle makeAnnotation(QPDF& pdf, const PdfAnnotation& a, const PagePoints& pt) {
    using Kind = PdfAnnotation::Kind;
    // The pen width is given in image pixels and is scaled to points with the horizontal factor; a
    // negative width counts as zero.
    const double pen = std::max(a.penWidth, 0.0) * pt.sx;
    // The area in points, grown by half a pen for strokes.
    QRectF px = a.rect.normalized();
    // A line's area is the rectangle spanned by its endpoints, which has no height for a
    // horizontal line; the grow below gives it one.
    if (a.kind == Kind::Line)
        px = QRectF(a.line.p1(), a.line.p2()).normalized();
    if (a.kind == Kind::Ink) {
        bool first = true;
        double l = 0, t = 0, r = 0, b = 0;
        for (const auto& path : a.paths)
            for (const QPointF& p : path) {
                // The first point seeds all four bounds, and every later point can only widen
                // them.
                l = first ? p.x() : std::min(l, p.x());
                r = first ? p.x() : std::max(r, p.x());
                t = first ? p.y() : std::min(t, p.y());
                b = first ? p.y() : std::max(b, p.y());
                first = false;
            }
        px = QRectF(QPointF(l, t), QPointF(r, b));
    }
    // A note's icon is 20 by 20 points at any resolution, hence the division by the
    // points-per-pixel factors.
    if (a.kind == Kind::Text)  // a note is shown as an icon at its corner
        px = QRectF(px.topLeft(), QSizeF(20 / pt.sx, 20 / pt.sy));
    // Stroked kinds get half a pen plus one point on each side, so the stroke is not cut at the
    // edge of the appearance box.
    const double grow = (a.kind == Kind::Line || a.kind == Kind::Ink || a.kind == Kind::Square) ? pen / 2 + 1 : 0;
    // The image bottom maps to the lower PDF y, so this QRectF's "top" is the lower edge in PDF
    // terms. Its left, top, right and bottom therefore give the lower-left and upper-right corners
    // that /Rect and /BBox take.
    QRectF box(QPointF(pt.x(px.left()) - grow, pt.y(px.bottom()) - grow),
               QPointF(pt.x(px.right()) + grow, pt.y(px.top()) + grow));
    // A box with no area has nothing to show, such as a highlight with an empty rectangle. The
    // caller skips null handles.
    if (box.width() <= 0 || box.height() <= 0)
        return QPDFObjectHandle::newNull();

    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    // The value stays /Square if the kind matches none of the cases below.
    const char* subtype = "/Square";
    switch (a.kind) {
        case Kind::Text:
            subtype = "/Text";
            break;
        case Kind::Highlight:
            subtype = "/Highlight";
            break;
        case Kind::Square:
            subtype = "/Square";
            break;
        case Kind::Line:
            subtype = "/Line";
            break;
        case Kind::Ink:
            subtype = "/Ink";
            break;
        case Kind::FreeText:
            subtype = "/FreeText";
            break;
        case Kind::Stamp:
            subtype = "/Stamp";
            break;
    }
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName(subtype));
    annot.replaceKey("/Rect", realArray({box.left(), box.top(), box.right(), box.bottom()}));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));  // printed
    annot.replaceKey("/C", colourArray(a.colour));
    // The clamped value serves both /CA and the /GS0 graphics state of the appearance.
    const double opacity = std::clamp(a.opacity, 0.0, 1.0);
    // Text stays solid: only the back of a text or stamp lets the page through.
    const bool textOnBack = a.kind == Kind::FreeText || a.kind == Kind::Stamp;
    // Free text and stamps keep /CA out of the annotation, so a reader does not fade their text.
    // Their transparency lives only in the fill drawn under /GS0.
    if (opacity < 1.0 && !textOnBack)
        annot.replaceKey("/CA", QPDFObjectHandle::newReal(number(opacity).toStdString()));
    if (!a.text.isEmpty())
        annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(a.text.toStdString()));
    if (!a.author.isEmpty())
        annot.replaceKey("/T", QPDFObjectHandle::newUnicodeString(a.author.toStdString()));
    QPDFObjectHandle border = QPDFObjectHandle::newDictionary();
    border.replaceKey("/W", QPDFObjectHandle::newReal(number(a.kind == Kind::Text ? 0 : pen).toStdString()));
    annot.replaceKey("/BS", border);

    // The appearance, drawn in page points (its box is the annotation's rectangle).
    QString draw = textOnBack ? QString() : QStringLiteral("/GS0 gs ");
    const QString stroke = rgb(a.colour);
    // Text uses its own colour when one is set, and otherwise the annotation colour.
    const QColor ink = a.textColour.isValid() ? a.textColour : a.colour;
    // r is the annotation rectangle in points without the stroke margin, while box is the grown
    // area used for /Rect and /BBox.
    const QRectF r(QPointF(pt.x(a.rect.normalized().left()), pt.y(a.rect.normalized().bottom())),
                   QPointF(pt.x(a.rect.normalized().right()), pt.y(a.rect.normalized().top())));
    // Any of the three newline conventions splits lines, and an empty text still yields one empty
    // line.
    const QStringList lines = a.text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // This is the font size that fits all lines into the height, kept between 4 and 24 points. A
    // box 50 points high with two lines gives 50 / (2 * 1.15 + 0.2) = 20.
    const double fitted = std::max(4.0, std::min(r.height() / (lines.size() * 1.15 + 0.2), 24.0));
    // A size set in pixels overrides the fitted size and is converted with the vertical factor.
    const double size = a.fontPixels > 0 ? a.fontPixels * pt.sy : fitted;
    switch (a.kind) {
        case Kind::Text:
            // The icon is a box inset one point, filled with the fill colour (or else the
            // annotation colour) and outlined in black. Three ruled lines then cross it at three
            // quarters, half and a quarter of its height.
            draw += QStringLiteral("%1 rg 0 0 0 RG 0.5 w %2 %3 %4 %5 re B ")
                        .arg(a.fill.isValid() ? rgb(a.fill) : stroke, number(box.x() + 1), number(box.y() + 1),
                             number(box.width() - 2), number(box.height() - 2));
            for (int i = 1; i <= 3; ++i) {
                const double y = box.y() + box.height() * (1 - i / 4.0);
                draw += QStringLiteral("%1 %2 m %3 %2 l ").arg(number(box.x() + 4), number(y), number(box.right() - 4));
            }
            draw += QStringLiteral("S ");
            annot.replaceKey("/Name", QPDFObjectHandle::newName("/Comment"));
            annot.replaceKey("/Open", QPDFObjectHandle::newBool(false));
            break;
        case Kind::Highlight:
            // r.bottom() is the higher PDF y here, so the quad lists the upper edge first, then
            // the lower edge, left before right.
            annot.replaceKey("/QuadPoints", realArray({r.left(), r.bottom(), r.right(), r.bottom(), r.left(), r.top(),
                                                       r.right(), r.top()}));
            // The rectangle is filled under /GS0, whose multiply blend keeps the marked image
            // readable.
            draw += QStringLiteral("%1 rg %2 %3 %4 %5 re f ")
                        .arg(stroke, number(r.x()), number(r.y()), number(r.width()), number(r.height()));
            break;
        case Kind::Square:
            // The interior colour is written and filled only when set. With neither fill nor pen,
            // the square's appearance paints nothing.
            if (a.fill.isValid()) {
                annot.replaceKey("/IC", colourArray(a.fill));
                draw += QStringLiteral("%1 rg %2 %3 %4 %5 re f ")
                            .arg(rgb(a.fill), number(r.x()), number(r.y()), number(r.width()), number(r.height()));
            }
            if (pen > 0)
                draw +=
                    QStringLiteral("%1 RG %2 w %3 %4 %5 %6 re S ")
                        .arg(stroke, number(pen), number(r.x()), number(r.y()), number(r.width()), number(r.height()));
            break;
        case Kind::Line:
            // The endpoints in points go into /L apart from the appearance, so a reader can
            // rebuild the line.
            annot.replaceKey("/L",
                             realArray({pt.x(a.line.x1()), pt.y(a.line.y1()), pt.x(a.line.x2()), pt.y(a.line.y2())}));
            // Round caps (1 J) are used, and a pen of zero is drawn at 0.1 points so the line
            // still shows.
            draw += QStringLiteral("%1 RG %2 w 1 J %3 m %4 l S ")
                        .arg(stroke, number(std::max(pen, 0.1)), pt.xy(a.line.p1()), pt.xy(a.line.p2()));
            break;
        case Kind::Ink: {
            QPDFObjectHandle ink = QPDFObjectHandle::newArray();
            // Round caps and joins keep strokes smooth and let a lone point show as a dot.
            draw += QStringLiteral("%1 RG %2 w 1 J 1 j ").arg(stroke, number(std::max(pen, 0.1)));
            for (const auto& path : a.paths) {
                // Empty paths appear neither in the drawing nor in /InkList.
                if (path.empty())
                    continue;
                std::vector<double> xy;
                for (size_t i = 0; i < path.size(); ++i) {
                    xy.push_back(pt.x(path[i].x()));
                    xy.push_back(pt.y(path[i].y()));
                    draw += pt.xy(path[i]) + (i == 0 ? QStringLiteral(" m ") : QStringLiteral(" l "));
                }
                // A single point gets a zero-length segment to itself, which round caps draw as a
                // dot.
                if (path.size() == 1)
                    draw += pt.xy(path[0]) + QStringLiteral(" l ");
                ink.appendItem(realArray(xy));
            }
            draw += QStringLiteral("S ");
            annot.replaceKey("/InkList", ink);
            break;
        }
        case Kind::FreeText:
        case Kind::Stamp:
            // Only the fill is wrapped in q...Q with /GS0, so only it takes the opacity; the
            // border and text after it are drawn at full strength.
            if (a.fill.isValid())
                draw += QStringLiteral("q /GS0 gs %1 rg %2 %3 %4 %5 re f Q ")
                            .arg(rgb(a.fill), number(r.x()), number(r.y()), number(r.width()), number(r.height()));
            if (pen > 0)
                draw +=
                    QStringLiteral("%1 RG %2 w %3 %4 %5 %6 re S ")
                        .arg(stroke, number(pen), number(r.x()), number(r.y()), number(r.width()), number(r.height()));
            // The text box is inset by the pen width on every side, so the lines stay inside the
            // border.
            draw += textLines(lines, r.adjusted(pen, pen, -pen, -pen), size, ink);
            // Free text also gets /DA, the default appearance a reader uses when it regenerates or
            // edits the text.
            if (a.kind == Kind::FreeText)
                annot.replaceKey("/DA",
                                 QPDFObjectHandle::newString(
                                     QStringLiteral("/Helv %1 Tf %2 rg").arg(number(size), rgb(ink)).toStdString()));
            else
                annot.replaceKey("/Name", QPDFObjectHandle::newName("/Approved"));
            break;
    }

    // The Helvetica font and the /GS0 state are built for every annotation, whether or not its
    // drawing uses them, so each appearance carries its own resources.
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", font);
    QPDFObjectHandle gs = QPDFObjectHandle::newDictionary();
    gs.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    // /CA is the stroking alpha and /ca the non-stroking alpha; both take the same opacity.
    gs.replaceKey("/CA", QPDFObjectHandle::newReal(number(opacity).toStdString()));
    gs.replaceKey("/ca", QPDFObjectHandle::newReal(number(opacity).toStdString()));
    // Multiply blending darkens the page under a highlight instead of covering it, so the text
    // beneath stays visible.
    if (a.kind == Kind::Highlight)
        gs.replaceKey("/BM", QPDFObjectHandle::newName("/Multiply"));
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/GS0", gs);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/ExtGState", states);

    // The content can be converted to Latin-1 because pdfLiteral has already mapped every
    // character to one byte.
    QPDFObjectHandle form = pdf.newStream(draw.toLatin1().toStdString());
    QPDFObjectHandle formDict = form.getDict();
    formDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    formDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // The form box equals /Rect and the drawing uses page coordinates, so the appearance sits
    // where it was drawn, without scaling.
    formDict.replaceKey("/BBox", realArray({box.left(), box.top(), box.right(), box.bottom()}));
    formDict.replaceKey("/Resources", resources);
    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", form);
    annot.replaceKey("/AP", appearance);
    // The annotation is made indirect so that the page's /Annots array refers to it.
    return pdf.makeIndirectObject(annot);
}

}  // namespace

// The strip's data and annotation block are moved in. Components and bits per component keep their
// defaults of one grey channel at 1 bit.
PdfPage PdfPage::fromG4(G4Strip strip) {
    PdfPage page;
    page.encoding = Encoding::G4;
    page.data = std::move(strip.data);
    page.width = strip.width;
    page.height = strip.height;
    page.xResolution = strip.xResolution;
    page.yResolution = strip.yResolution;
    page.photometric = strip.photometric;
    page.reencoded = strip.reencoded;
    page.annotations = std::move(strip.annotations);
    return page;
}

namespace {

// zlib data for a /FlateDecode stream (qCompress puts the length in front).
QByteArray flate(const QByteArray& data) {
    // Level 6 lies between zlib's fastest level 1 and smallest level 9.
    return qCompress(data, 6).mid(4);
}

// The image XObject of a page, its data as given.
QPDFObjectHandle pageImage(QPDF& pdf, const PdfPage& page) {
    // The data is set below together with its filter. It is stored already compressed and is not
    // decoded here.
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    // Only three components select RGB. Every other count, bitonal G4 pages included, is grey.
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(page.components == 3 ? "/DeviceRGB" : "/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(page.bitsPerComponent));
    const std::string data(page.data.constData(), size_t(page.data.size()));
    switch (page.encoding) {
        case PdfPage::Encoding::G4: {
            QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
            parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
            // Columns and Rows repeat the image size, which the decoder needs to lay out the Group
            // 4 runs.
            parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.width));
            parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.height));
            if (page.photometric == 1)
                parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
            image.replaceStreamData(data, QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);
            break;
        }
        case PdfPage::Encoding::Jpeg: {
            QPDFObjectHandle parms = QPDFObjectHandle::newNull();
            // A ColorTransform of 0 tells the decoder the three channels are RGB already, so no
            // YCbCr conversion is applied. Grey and YCbCr JPEGs keep null parameters and the
            // decoder's default.
            if (page.jpegRgb && page.components == 3) {
                parms = QPDFObjectHandle::newDictionary();
                parms.replaceKey("/ColorTransform", QPDFObjectHandle::newInteger(0));
            }
            image.replaceStreamData(data, QPDFObjectHandle::newName("/DCTDecode"), parms);
            break;
        }
        case PdfPage::Encoding::Flate:
            // The data is the zlib stream from flate() with no predictor, so no decode parameters
            // are needed.
            image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            break;
    }
    return image;
}

// The invisible text of a page's words (render mode 3): each word in Courier, whose glyphs
// are all 0.6 em wide, stretched to its box; the size and baseline of its line, so a reader
// takes the words of a line as one line and marks a found word over its image.
QByteArray textLayer(const std::vector<PdfWord>& words, const PagePoints& pt) {
    // Render mode 3 neither fills nor strokes, so the text can be found and selected but is never
    // seen.
    QByteArray s = "BT 3 Tr ";
    QString lastFont;
    for (const PdfWord& w : words) {
        // Words that are blank after trimming, or whose box has no area, are left out.
        const QString text = w.text.trimmed();
        if (text.isEmpty() || w.box.width() <= 0 || w.box.height() <= 0)
            continue;
        // A word without a usable line box takes its own box, so its size and baseline are its
        // own.
        const QRect line = w.lineBox.isValid() && w.lineBox.height() > 0 ? w.lineBox : w.box;
        // Courier reaches 0.629 em above its baseline and 0.157 em below: the line's height.
        const double size = std::max(1.0, (line.height() + 1) * pt.sy / 0.786);
        // The baseline lies 0.157 em above the point one pixel below the line box, so the
        // descenders end there.
        const double baseline = pt.y(line.y() + line.height() + 1) + size * 0.157;
        const double natural = 0.6 * size * text.size();
        // Tz sets the horizontal scale in percent so the word spans its box. A three-letter word
        // at size 10 is 18 points wide; a box 59 pixels wide is (59 + 1) * 0.24 = 14.4 points,
        // giving 80. A zero natural width keeps 100.
        const double stretch = natural > 0 ? (w.box.width() + 1) * pt.sx / natural * 100 : 100;
        const QString font = QStringLiteral("/F0 %1 Tf ").arg(number(size));
        // Tf is written only when the size changes, so the words of one line share it. lastFont
        // starts empty, so the first word always sets the font.
        if (font != lastFont) {
            s += font.toLatin1();
            lastFont = font;
        }
        s += QStringLiteral("%1 Tz 1 0 0 1 %2 %3 Tm ")
                 .arg(number(stretch), number(pt.x(w.box.x())), number(baseline))
                 .toLatin1();
        s += pdfLiteral(text) + " Tj ";  // WinAnsi: Latin-1 here, other characters "?"
    }
    // When no word is usable, the result is an empty text object, "BT 3 Tr ET".
    return s + "ET";
}

}  // namespace

QByteArray PdfWriter::build(const std::vector<PdfPage>& pages, QString* error, const AnnotationMaker& annotations) {
    // An empty list is refused before any PDF is started. error may be null, and then only the
    // empty result reports the failure.
    if (pages.empty()) {
        if (error)
            *error = QStringLiteral("a PDF needs at least one page");
        return {};
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        // Pages of the same size without text draw their image with the same content stream.
        std::map<std::pair<double, double>, QPDFObjectHandle> contents;
        // The Courier font is made once, as indirect objects, and every page with words refers to
        // the same dictionary.
        QPDFObjectHandle fonts = QPDFObjectHandle::newNull();  // made with the first page of text
        for (const PdfPage& page : pages) {
            // One page without size or data fails the whole document, and the pages already built
            // are dropped.
            if (page.width == 0 || page.height == 0 || page.data.isEmpty()) {
                if (error)
                    *error = QStringLiteral("a page has no image");
                return {};
            }
            const double w = points(page.width, page.xResolution);
            const double h = points(page.height, page.yResolution);
            // These are points per pixel in each direction (72 / 300 = 0.24 at 300 dpi) and the
            // page height for the y flip.
            const PagePoints pt{w / page.width, h / page.height, h};
            QPDFObjectHandle image = pageImage(pdf, page);
            // An image fills the unit square, so scaling by the page size in points makes it cover
            // the page exactly.
            const QByteArray draw = QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q").arg(number(w), number(h)).toLatin1();

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle content;
            if (page.words.empty()) {
                auto key = std::make_pair(w, h);
                auto it = contents.find(key);
                if (it == contents.end())
                    it = contents.emplace(key, pdf.newStream(draw.toStdString())).first;
                content = it->second;
            } else {
                if (fonts.isNull()) {
                    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
                    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
                    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
                    font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Courier"));
                    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
                    fonts = QPDFObjectHandle::newDictionary();
                    fonts.replaceKey("/F0", pdf.makeIndirectObject(font));
                    fonts = pdf.makeIndirectObject(fonts);
                }
                resources.replaceKey("/Font", fonts);
                // The text first, the image over it.
                const QByteArray text = flate(textLayer(page.words, pt) + '\n' + draw);
                content = pdf.newStream();
                content.replaceStreamData(std::string(text.constData(), size_t(text.size())),
                                          QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
            }

            QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
            pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            // The media box runs from the origin to the page size in points, so each pixel covers
            // 72 / dpi points.
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(number(w).toStdString()));
            box.appendItem(QPDFObjectHandle::newReal(number(h).toStdString()));
            pageDict.replaceKey("/MediaBox", box);
            pageDict.replaceKey("/Resources", resources);
            pageDict.replaceKey("/Contents", content);
            // The maker is called only when it is set and the page has an annotation block. It
            // receives the page's geometry and block, but no image data.
            if (annotations && !page.annotations.isEmpty()) {
                G4Strip described;
                described.width = page.width;
                described.height = page.height;
                described.xResolution = page.xResolution;
                described.yResolution = page.yResolution;
                described.photometric = page.photometric;
                described.annotations = page.annotations;
                QPDFObjectHandle annots = QPDFObjectHandle::newArray();
                // Annotations without area come back null and are left out. /Annots is set only
                // when at least one remains.
                for (const PdfAnnotation& a : annotations(described)) {
                    QPDFObjectHandle annot = makeAnnotation(pdf, a, pt);
                    if (!annot.isNull())
                        annots.appendItem(annot);
                }
                if (annots.getArrayNItems() > 0)
                    pageDict.replaceKey("/Annots", annots);
            }
            // false appends the page at the end, keeping the input order.
            document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The ID is derived from the content, so the same pages give the same bytes.
        writer.setDeterministicID(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(false);  // the images are compressed; the rest is in object streams
        // With no decoding, the library does not decode and re-encode the image streams, which
        // stay as given.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

PageResult PdfWriter::write(const std::vector<PdfPage>& pages,
                            const QString& pdfPath,
                            StagedFiles* staged,
                            const AnnotationMaker& annotations) {
    QString error;
    const QByteArray data = build(pages, &error, annotations);
    // An empty result is the only sign that build failed, and its error text is passed on.
    if (data.isEmpty())
        return PageResult::failed(
            QStringLiteral("Could not make %1: %2").arg(QDir::toNativeSeparators(pdfPath), error));
    // A new file beside the final name, flushed to disk and renamed into place: the PDF
    // appears complete or not at all. Its folder entry is left to the file system's own
    // commit, as the PDF is a copy of a document that is already stored for good.
    static std::atomic<unsigned> counter{0};
    // The temporary name starts with a dot and carries the target name, the process id and a
    // per-process counter, so writers in other threads or processes get different names.
    const QFileInfo fi(pdfPath);
    const QString temp = fi.absoluteDir().filePath(
        QStringLiteral(".%1.pagora-%2-%3.tmp").arg(fi.fileName()).arg(::getpid()).arg(counter.fetch_add(1)));
    // O_EXCL makes creation fail rather than reuse an existing file of that name.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return PageResult::failed(QStringLiteral("Could not create a file in %1: %2")
                                      .arg(QDir::toNativeSeparators(fi.absolutePath()), SafeFile::systemError(errno)));
    // With staged, the flush is skipped. The descriptor is closed in every case before the file is
    // renamed or handed over.
    bool ok = SafeFile::writeAt(fd, temp, data.constData(), size_t(data.size()), 0, &error) &&
              (staged || SafeFile::sync(fd, temp, &error));
    ::close(fd);
    // staged->add receives both names, and no rename is done here.
    if (ok && staged) {
        staged->add(temp, pdfPath);
        return PageResult::done();
    }
    // rename replaces an existing PDF in one step. errno is read straight away for the message.
    if (ok && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(pdfPath).constData()) != 0) {
        error = QStringLiteral("Could not replace %1: %2")
                    .arg(QDir::toNativeSeparators(pdfPath), SafeFile::systemError(errno));
        ok = false;
    }
    // Any failure removes the temporary file, so no partial file is left beside the target.
    if (!ok) {
        ::unlink(QFile::encodeName(temp).constData());
        return PageResult::failed(error);
    }
    return PageResult::done();
}

bool PdfWriter::readPage(const QString& tiffPath, int page, PdfPage* out, QString* error) {
    PageInfo info;
    // The page's description decides the path: bitonal pages go in as their Group 4 strip, other
    // pages as stored JPEG where possible, and the rest are decoded and recompressed.
    if (!ImagingControl::pageInfo(tiffPath, page, &info, error))
        return false;
    if (info.isBitonal()) {
        G4Strip strip;
        if (!ImagingControl::g4Strip(tiffPath, page, &strip, error))
            return false;
        *out = PdfPage::fromG4(std::move(strip));
        return true;
    }
    RawPage raw;
    if (!ImagingControl::rawPage(tiffPath, page, &raw, error))
        return false;
    PdfPage pdfPage;
    pdfPage.width = raw.info.width;
    pdfPage.height = raw.info.height;
    pdfPage.xResolution = raw.info.xResolution;
    pdfPage.yResolution = raw.info.yResolution;
    pdfPage.annotations = raw.annotations();
    pdfPage.bitsPerComponent = 8;
    const uint16_t photometric = raw.info.photometric;
    // A JPEG page in one strip goes in as it is stored (its tables put in front when the
    // file keeps them apart).
    const bool jpegAsStored =
        raw.passThrough && raw.info.compression == tiff::Jpeg && !raw.info.tiled && raw.chunks.size() == 1 &&
        raw.info.bitsPerSample == 8 && raw.info.planarConfig == 1 &&
        ((raw.info.samplesPerPixel == 1 && photometric == tiff::MinIsBlack) ||
         (raw.info.samplesPerPixel == 3 && (photometric == tiff::Rgb || photometric == tiff::YCbCr)));
    // Only one untiled strip of contiguous 8-bit samples, grey or RGB/YCbCr, is taken as a
    // complete JPEG stream. Anything else is decoded below.
    if (jpegAsStored) {
        QByteArray data;
        // A chunk shorter than four bytes cannot hold both a start and an end marker, so it is
        // refused.
        if (!raw.readChunk(0, &data) || data.size() < 4) {
            if (error)
                *error =
                    QStringLiteral("Could not read page %1 of %2").arg(page).arg(QDir::toNativeSeparators(tiffPath));
            return false;
        }
        const QByteArray tables = raw.directory.bytes(tiff::JPEGTables);
        // The last two bytes of the tables and the first two of the data are the JPEG end and
        // start markers. Dropping both joins the tables and the scan data into one stream.
        if (tables.size() > 4 && tables.endsWith("\xff\xd9") && data.startsWith("\xff\xd8"))
            data = tables.left(tables.size() - 2) + data.mid(2);
        pdfPage.encoding = PdfPage::Encoding::Jpeg;
        pdfPage.data = std::move(data);
        pdfPage.components = raw.info.samplesPerPixel;
        // YCbCr and grey JPEGs leave jpegRgb false, so the decoder's default colour handling
        // applies.
        pdfPage.jpegRgb = photometric == tiff::Rgb;
        *out = std::move(pdfPage);
        return true;
    }
    PageImage image;
    if (!PageCodec::decode(raw, &image, error))
        return false;
    const QImage pixels = image.toQImage();
    // Any format other than 8-bit grey is converted to packed RGB, one byte per channel.
    const bool colour = pixels.format() != QImage::Format_Grayscale8;
    const QImage samples = colour ? pixels.convertToFormat(QImage::Format_RGB888) : pixels;
    // QImage pads each scan line to 32 bits, so only the sample bytes are copied. A 1001-pixel
    // grey row copies 1001 of its 1004 bytes.
    const qsizetype rowBytes = qsizetype(samples.width()) * (colour ? 3 : 1);
    QByteArray bytes;
    bytes.reserve(rowBytes * samples.height());
    for (int y = 0; y < samples.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(samples.constScanLine(y)), rowBytes);
    pdfPage.encoding = PdfPage::Encoding::Flate;
    pdfPage.components = colour ? 3 : 1;
    pdfPage.data = flate(bytes);
    // The page is marked as not going in as it was stored in the TIFF.
    pdfPage.reencoded = true;
    *out = std::move(pdfPage);
    return true;
}

PageResult PdfWriter::writeFromTiff(const QString& tiffPath,
                                    const QString& pdfPath,
                                    StagedFiles* staged,
                                    const AnnotationMaker& annotations,
                                    const std::vector<std::vector<PdfWord>>& words) {
    const int n = ImagingControl::pageCount(tiffPath);
    // Word lists, when given, must match the page count one to one. This is checked before any
    // page is read.
    if (!words.empty() && words.size() != size_t(n))
        return PageResult::failed(QStringLiteral("%1 has %2 pages, but words were given for %3")
                                      .arg(QDir::toNativeSeparators(tiffPath))
                                      .arg(n)
                                      .arg(words.size()));
    if (n == 0)
        return PageResult::failed(QStringLiteral("%1 has no pages").arg(QDir::toNativeSeparators(tiffPath)));
    std::vector<PdfPage> pages;
    pages.reserve(size_t(n));
    // Every page is read into memory before the PDF is built, and the first page that fails ends
    // the whole write with its error.
    for (int p = 1; p <= n; ++p) {
        PdfPage page;
        QString error;
        if (!readPage(tiffPath, p, &page, &error))
            return PageResult::failed(error);
        if (!words.empty())
            page.words = words[size_t(p - 1)];
        pages.push_back(std::move(page));
    }
    return write(pages, pdfPath, staged, annotations);
}

}  // namespace pagora
