// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintFixtures.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "annotation/AnnotationBlock.h"

namespace pagora::test {

// Colour index 0 is white and 1 is black, so fill(0) whitens the page. The block then covers
// width/10 by height/10 pixels; for example, 170 x 220 gives a 17 x 22 block.
PageImage cornerPage(int width, int height, double dpi) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < height / 10; ++y)
        for (int x = 0; x < width / 10; ++x)
            image.setPixel(x, y, 1);
    PageImage page = PageImage::fromQImage(image);
    page.setResolution(dpi, dpi);
    return page;
}

// Pen and fill share the colour and the back style is opaque, so the box renders as a solid block
// that colourShare can find.
AnnotationLayer boxLayer(const QString& name, const QRect& box, QRgb colour, bool visible) {
    AnnotationLayer layer;
    layer.name = name;
    layer.visible = visible;
    Annotation mark;
    mark.kind = AnnotationKind::Rectangle;
    mark.rect = box;
    mark.penColour = colour;
    mark.fillColour = colour;
    mark.backStyle = backstyle::Opaque;
    layer.annotations.push_back(mark);
    return layer;
}

// Layers are appended in the given order and encoded into the page's annotation block. The page is
// taken by value, so the caller's copy is left as it was.
PageImage withLayers(PageImage page, const std::vector<AnnotationLayer>& layers) {
    PageAnnotations marks;
    for (const AnnotationLayer& l : layers)
        marks.appendLayer(l);
    page.setAnnotations(AnnotationBlock::encode(marks));
    return page;
}

// On timeout the process is killed and waited for, and a run with exit code -1 and no output is
// returned. A crash also gives -1, so only a normal exit carries the real code.
ProcessRun runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Reads the count from pdfinfo's "Pages:" line; returns -1 if pdfinfo fails or prints no such
// line.
int pdfSheets(const QString& pdf) {
    const ProcessRun r = runProcess(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(r.out);
    return r.exitCode == 0 && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Returns the two size tokens, e.g. "595 x 842" for A4 in points; an unmatched output gives an
// empty string.
QString pdfPageSize(const QString& pdf) {
    const ProcessRun r = runProcess(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+(\\S+ x \\S+)")).match(r.out);
    return m.hasMatch() ? m.captured(1) : QString();
}

// -f and -l both name the sheet and -singlefile drops the page suffix, so the output is
// prefix.png. It is loaded before the temporary directory is removed, and is converted to RGB32 so
// pixel() yields colours.
QImage renderSheet(const QString& pdf, int sheet, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("sheet"));
    const ProcessRun r =
        runProcess(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                                QString::number(sheet), QStringLiteral("-l"), QString::number(sheet),
                                                QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
    if (r.exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

namespace {
// Fractions become a truncated pixel rectangle at least one pixel each way. For example, kTopLeft
// on a 170 x 220 sheet gives x 8, y 8, 10 x 11. The loops stop at the sheet's edge, and a region
// with no pixels counted yields 0.
template <typename Pred>
double share(const QImage& sheet, const QRectF& area, Pred pred) {
    const QRect r(int(area.left() * sheet.width()), int(area.top() * sheet.height()),
                  std::max(1, int(area.width() * sheet.width())), std::max(1, int(area.height() * sheet.height())));
    qint64 hits = 0, all = 0;
    for (int y = r.top(); y <= r.bottom() && y < sheet.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < sheet.width(); ++x, ++all)
            hits += pred(sheet.pixel(x, y)) ? 1 : 0;
    return all ? double(hits) / double(all) : 0;
}
}  // namespace

// Dark means a grey level below 96 of 255.
double darkShare(const QImage& sheet, const QRectF& area) {
    return share(sheet, area, [](QRgb c) { return qGray(c) < 96; });
}

// A pixel matches when each channel is within 59 of the target.
double colourShare(const QImage& sheet, const QRectF& area, QRgb colour) {
    return share(sheet, area, [colour](QRgb c) {
        return std::abs(qRed(c) - qRed(colour)) < 60 && std::abs(qGreen(c) - qGreen(colour)) < 60 &&
               std::abs(qBlue(c) - qBlue(colour)) < 60;
    });
}

// Unequal sizes or a null image count as entirely different (1.0). The pixel count is computed in
// 64 bits, and a pixel differs when any channel moves by more than 127.
double differentShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 diff = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 127 || std::abs(qGreen(p) - qGreen(q)) > 127 ||
                std::abs(qBlue(p) - qBlue(q)) > 127)
                ++diff;
        }
    return double(diff) / double(qint64(a.width()) * a.height());
}

}  // namespace pagora::test
