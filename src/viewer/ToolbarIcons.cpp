// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace pagora {

namespace {

// The shared palette: kInk outlines shapes, kPaper fills sheets, and the four bright colours mark
// the action each icon stands for.
const QColor kInk(40, 48, 60);
const QColor kPaper(255, 255, 255);
const QColor kBlue(38, 110, 200);
const QColor kGreen(30, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kYellow(250, 210, 40);

// A sheet of paper with a folded corner in the 24 x 24 grid.
void page(QPainter& p, QRectF r = QRectF(5, 2.5, 14, 19)) {
    // The outline runs clockwise from the top-left corner and cuts the top-right corner off
    // diagonally. With the default rect, right() is 19 and bottom() is 21.5, so the cut runs from
    // (15, 2.5) to (19, 6.5).
    QPainterPath path;
    const double fold = 4;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawPath(path);
    // These two strokes draw the turned-down flap as a small right-angled triangle inside the cut
    // corner.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Grey strokes sit 3 units apart, and every odd line is 3 units shorter so the block looks like
// ragged text. For example, left 8.5, width 7 and two lines give 8.5–15.5 at top and 8.5–12.5 at
// top + 3.
void textLines(QPainter& p, double left, double top, double width, int lines) {
    p.setPen(QPen(QColor(120, 128, 140), 1.2));
    for (int i = 0; i < lines; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(left + width - (i % 2) * 3, top + i * 3));
}

// Draws a filled triangle pointing along angleDeg in painter coordinates, where 0 points right and
// 90 points down. Its two back corners lie size units behind the tip, 0.5 rad to either side. For
// tip (23, 15) at angle 0 with size 5, they land near (18.6, 17.4) and (18.6, 12.6).
void arrowHead(QPainter& p, QPointF tip, double angleDeg, const QColor& c, double size = 4.5) {
    const double a = angleDeg * M_PI / 180.0;
    const QPointF back1 = tip - QPointF(std::cos(a - 0.5), std::sin(a - 0.5)) * size;
    const QPointF back2 = tip - QPointF(std::cos(a + 0.5), std::sin(a + 0.5)) * size;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip, back1, back2}));
}

// An arc arrow around the centre; span in degrees (positive: counter-clockwise).
void turnArrow(QPainter& p, double startDeg, double spanDeg, const QColor& c) {
    // The arc lies on a circle of radius 8 around (12, 12). Qt arc angles are in sixteenths of a
    // degree, counted counter-clockwise from three o'clock, so each angle is multiplied by 16.
    const QRectF r(4, 4, 16, 16);
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, int(startDeg * 16), int(spanDeg * 16));
    const double end = (startDeg + spanDeg) * M_PI / 180.0;
    // Screen y grows downward, so the sine is subtracted to find the arc's end on screen.
    const QPointF tip(12 + 8 * std::cos(end), 12 - 8 * std::sin(end));
    // The tangent at the end, in screen coordinates.
    const double dir = spanDeg > 0 ? end + M_PI / 2 : end - M_PI / 2;
    // The head is pushed 2 units further along the direction of travel so it starts past the
    // stroke's flat cap. Its y-up angle is negated into arrowHead's y-down convention. For a start
    // of 0 and span of 180, the tip is (4, 12) and moves to (4, 14), and the head points down.
    arrowHead(p, tip + QPointF(std::cos(dir), -std::sin(dir)) * 2.0, -dir * 180.0 / M_PI, c, 5.5);
}

// The lens has its centre at (9.5, 9.5) and radius 6.5, and the handle leaves it toward the lower
// right. A horizontal blue bar gives the minus sign, and plus adds a crossing vertical bar.
void magnifier(QPainter& p, bool plus) {
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(3, 3, 13, 13));
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
    p.setPen(QPen(kBlue, 2.0));
    p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
    if (plus)
        p.drawLine(QPointF(9.5, 6), QPointF(9.5, 13));
}

// The up triangle has its apex at (12, 5), and the down triangle mirrors it with its apex at (12,
// 19).
void triangle(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    if (up)
        p.drawPolygon(QPolygonF({QPointF(12, 5), QPointF(20, 17), QPointF(4, 17)}));
    else
        p.drawPolygon(QPolygonF({QPointF(12, 19), QPointF(20, 7), QPointF(4, 7)}));
}

// Keys are matched exactly and with case sensitivity, and any unmatched key falls through to a
// plain sheet. Antialiasing is set here so that toolbarIcon needs no setting of its own.
void draw(QPainter& p, const QString& key) {
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("Open")) {
        p.setPen(QPen(kInk, 1.2));
        // The folder's back is a slightly darker yellow and is drawn first so the open front flap
        // covers its lower part.
        p.setBrush(kYellow.darker(110));
        p.drawRect(QRectF(2.5, 6.5, 19, 13));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF({QPointF(2.5, 19.5), QPointF(6, 10.5), QPointF(22.5, 10.5), QPointF(19, 19.5)}));
    } else if (key == QLatin1String("Save")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3.5, 10, 6));
        p.setBrush(QColor(220, 224, 230));
        p.drawRect(QRectF(6.5, 13, 11, 7.5));
    } else if (key == QLatin1String("Scan")) {
        // A flatbed scanner with its lid raised and the light bar across the glass.
        p.setPen(QPen(kInk, 1.2));
        // The body is drawn first, and then the raised lid is drawn sharing its top edge at y =
        // 14.5.
        p.setBrush(QColor(200, 205, 215));
        p.drawPolygon(QPolygonF({QPointF(2.5, 14.5), QPointF(21.5, 14.5), QPointF(21.5, 20.5), QPointF(2.5, 20.5)}));
        p.setBrush(QColor(170, 178, 190));
        p.drawPolygon(QPolygonF({QPointF(2.5, 14.5), QPointF(6.5, 4.0), QPointF(23, 4.0), QPointF(21.5, 14.5)}));
        p.setPen(QPen(kGreen, 2.2));
        p.drawLine(QPointF(4, 17.5), QPointF(20, 17.5));
    } else if (key == QLatin1String("Print")) {
        // The drawing order layers the parts: the input sheet, then the printer body over it, then
        // the output sheet with text over the body.
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3.5, 10, 6));
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(3, 9.5, 18, 8), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 14.5, 10, 6.5));
        textLines(p, 8.5, 17, 7, 2);
    } else if (key == QLatin1String("Rotate-90")) {
        // This starts at 330° and turns 240° counter-clockwise to end at 210°, lower left.
        // Rotate+90 mirrors it, turning clockwise from 210° to end at 330°, lower right.
        turnArrow(p, 330, 240, kBlue);
    } else if (key == QLatin1String("Rotate+90")) {
        turnArrow(p, 210, -240, kBlue);
    } else if (key == QLatin1String("Rotate180")) {
        turnArrow(p, 0, 180, kBlue);
        p.setPen(QPen(kInk, 1.4));
        // The label uses the painter's current font and sits in the lower half, under the
        // half-circle arc.
        p.drawText(QRectF(0, 11, 24, 12), Qt::AlignCenter, QStringLiteral("180"));
    } else if (key == QLatin1String("RemoveBorder")) {
        page(p);
        p.setPen(QPen(kRed, 1.4, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 6, 8, 12));
    } else if (key == QLatin1String("Deskew")) {
        // The translate–rotate–translate sequence tilts the sheet and its text 12°
        // counter-clockwise around the centre. Restoring the painter afterwards keeps the green
        // baseline level.
        p.save();
        p.translate(12, 12);
        p.rotate(-12);
        p.translate(-12, -12);
        page(p);
        textLines(p, 7.5, 8, 9, 4);
        p.restore();
        p.setPen(QPen(kGreen, 1.6));
        p.drawLine(QPointF(2, 21.5), QPointF(22, 21.5));
    } else if (key == QLatin1String("DespeckleFine") || key == QLatin1String("DespeckleRough")) {
        page(p);
        const bool rough = key == QLatin1String("DespeckleRough");
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Both variants use the same five specks, and only their radius differs.
        const double r = rough ? 1.4 : 0.8;
        for (QPointF c : {QPointF(8.5, 7.5), QPointF(13, 10), QPointF(9.5, 13.5), QPointF(15, 15.5), QPointF(11, 18)})
            p.drawEllipse(c, r, r);
    } else if (key == QLatin1String("Invert")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        p.setBrush(kInk);
        // The pie starts at twelve o'clock and spans a half turn counter-clockwise, so the left
        // half of the disc is filled dark.
        p.drawPie(QRectF(3.5, 3.5, 17, 17), 90 * 16, 180 * 16);
    } else if (key == QLatin1String("Undo") || key == QLatin1String("UndoAll")) {
        const bool all = key == QLatin1String("UndoAll");
        // UndoAll reuses the undo arrow in red and adds the label "All".
        p.setPen(QPen(all ? kRed : kBlue, 2.2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(6, 11);
        path.cubicTo(QPointF(11, 5), QPointF(21, 7), QPointF(19, 17));
        p.drawPath(path);
        // The head sits just beyond the curve's start at (6, 11), and 140° points it down and to
        // the left.
        arrowHead(p, QPointF(4.5, 12.5), 140, all ? kRed : kBlue, 6);
        if (all) {
            p.setPen(QPen(kRed, 1.4));
            p.drawText(QRectF(2, 13, 14, 11), Qt::AlignCenter, QStringLiteral("All"));
        }
    } else if (key == QLatin1String("QA")) {
        page(p);
        p.setPen(QPen(kGreen, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(11, 16.5), QPointF(17.5, 7.5)}));
    } else if (key == QLatin1String("Tools") || key == QLatin1String("Freehand") || key == QLatin1String("Annotate")) {
        // The pencil body is drawn first, and then its tip is painted dark over the same corner.
        // Freehand adds a red stroke beneath it.
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(6, 15), QPointF(17, 4), QPointF(20, 7), QPointF(9, 18)}));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(6, 15), QPointF(9, 18)}));
        if (key == QLatin1String("Freehand")) {
            p.setPen(QPen(kRed, 1.4));
            p.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.moveTo(3, 22);
            path.cubicTo(QPointF(8, 18), QPointF(12, 24), QPointF(21, 20));
            p.drawPath(path);
        }
    } else if (key == QLatin1String("PrevPage")) {
        triangle(p, true);
    } else if (key == QLatin1String("NextPage")) {
        triangle(p, false);
    } else if (key == QLatin1String("Zoomin")) {
        magnifier(p, true);
    } else if (key == QLatin1String("Zoomout")) {
        magnifier(p, false);
    } else if (key == QLatin1String("Profile")) {
        // The second sheet overlaps the first. The arrow's head tip at x = 23 extends past the
        // line's end at 21, so its back corners near x = 18.6 cover that end.
        page(p, QRectF(3, 2.5, 12, 16));
        page(p, QRectF(8, 5.5, 12, 16));
        p.setPen(QPen(kGreen, 2.2));
        p.drawLine(QPointF(11, 15), QPointF(21, 15));
        arrowHead(p, QPointF(23, 15), 0, kGreen, 5);
    } else if (key == QLatin1String("Email")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 5.5, 19, 13));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(2.5, 5.5), QPointF(12, 13), QPointF(21.5, 5.5)}));
    } else if (key == QLatin1String("OCR") || key == QLatin1String("Text")) {
        if (key == QLatin1String("OCR"))
            page(p);
        QFont f = p.font();
        f.setBold(true);
        // Pixel sizes are given in units of the 24-unit grid, because the painter is already
        // scaled. As a result, the text grows with the pixmap just like the shapes do.
        f.setPixelSize(key == QLatin1String("OCR") ? 9 : 15);
        p.setFont(f);
        p.setPen(kBlue);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter,
                   key == QLatin1String("OCR") ? QStringLiteral("abc") : QStringLiteral("T"));
    } else if (key == QLatin1String("Select")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(6, 19), QPointF(10, 15), QPointF(13, 21), QPointF(15.5, 20),
                                 QPointF(12.5, 14), QPointF(18, 14)}));
    } else if (key == QLatin1String("Highlight")) {
        p.setPen(Qt::NoPen);
        // An alpha of 200 lets the single text line, drawn at y = 12.5, show through the band's
        // middle.
        p.setBrush(QColor(250, 230, 60, 200));
        p.drawRect(QRectF(3, 9, 18, 7));
        textLines(p, 4, 12.5, 16, 1);
    } else if (key == QLatin1String("Line")) {
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
    } else if (key == QLatin1String("Rectangle")) {
        p.setPen(QPen(kRed, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 6, 16, 12));
    } else if (key == QLatin1String("Sticky")) {
        p.setPen(QPen(kInk, 1.0));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF(
            {QPointF(3.5, 3.5), QPointF(20.5, 3.5), QPointF(20.5, 15), QPointF(15, 20.5), QPointF(3.5, 20.5)}));
        textLines(p, 6, 8, 11, 3);
    } else if (key == QLatin1String("RubberStamp")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(160, 110, 70));
        p.drawRoundedRect(QRectF(9, 3, 6, 9), 2, 2);
        p.setBrush(kRed);
        p.drawRect(QRectF(4, 12, 16, 5));
        p.setPen(QPen(kRed, 1.6));
        p.drawLine(QPointF(4, 21), QPointF(20, 21));
    } else if (key == QLatin1String("Brand")) {
        page(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 120, 20));
        QPainterPath flame;
        flame.moveTo(12, 19);
        flame.cubicTo(QPointF(6, 17), QPointF(8, 11), QPointF(12, 6));
        flame.cubicTo(QPointF(13, 11), QPointF(17, 13), QPointF(12, 19));
        p.drawPath(flame);
    } else if (key == QLatin1String("Layers")) {
        p.setPen(QPen(kInk, 1.2));
        // The loop counts down so the lowest diamond is painted first and the tinted top layer, i
        // = 0, ends up over the others. Each layer sits 4 units lower than the one above it.
        for (int i = 2; i >= 0; --i) {
            p.setBrush(i == 0 ? QColor(200, 220, 250) : kPaper);
            p.drawPolygon(QPolygonF(
                {QPointF(12, 4 + i * 4), QPointF(21, 8.5 + i * 4), QPointF(12, 13 + i * 4), QPointF(3, 8.5 + i * 4)}));
        }
    } else {
        page(p);
    }
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    // Drawing happens in the 24-unit grid, scaled by size / 24, so at size 48 each unit is 2
    // pixels. QIcon then chooses among the pixmaps added here.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        // A new pixmap's contents are undefined, so it is filled first to keep everything outside
        // the drawing see-through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        // The three sheets step 2.5 units left and 2 units down each time. The last one drawn ends
        // up in front and carries the text lines and the blue bar.
        page(p, QRectF(8, 1.5, 13, 17));
        page(p, QRectF(5.5, 3.5, 13, 17));
        page(p, QRectF(3, 5.5, 13, 17));
        textLines(p, 5, 10, 8, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(3.6, 6.6, 7.5, 2.2));
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon toolbarIcon(const QString& key) {
    QIcon icon;
    // Toolbar icons are rendered only at these four sizes.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.scale(size / 24.0, size / 24.0);
        draw(p, key);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace pagora
