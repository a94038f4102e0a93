// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotatedPages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationRenderer.h"
#include "annotation/LayerNames.h"
#include "annotation/StampText.h"
#include "annotation/ToolSettings.h"
#include "imaging/PageImage.h"

namespace pagora {

bool changePageMarks(PageImage& page, const std::function<void(PageAnnotations&)>& change, QString* error) {
    // An empty block is treated as no marks. change is not called, no block is made, and the call
    // counts as a success.
    if (page.annotations().isEmpty())
        return true;
    PageAnnotations marks;
    if (!AnnotationBlock::decode(page.annotations(), &marks, error))
        return false;
    // change runs only on marks that decoded. A failed decode returns before it, so the page's
    // block stays as stored.
    change(marks);
    AnnotationBlock::write(page, marks);
    return true;
}

namespace {

// The next layer number of a page: one above the highest number its layer names carry.
int nextLayerNumber(const PageAnnotations& marks) {
    // Layers whose names parseLayerName does not mark as listed are skipped. A page with no listed
    // layers gets 1.
    int highest = 0;
    for (const AnnotationLayer& layer : marks.layers()) {
        const LayerNameParts parts = parseLayerName(layer.name);
        if (parts.listed())
            highest = std::max(highest, parts.numberValue());
    }
    return highest + 1;
}

// The box the stamp's text needs at its font, with a small margin inside the frame.
QSize stampSize(const QString& text, const AnnotationFont& font, double dpi, int pen) {
    QFont f(font.name);
    // The pixel size is rounded and kept at least 1, because QFont ignores a pixel size of zero or
    // less.
    f.setPixelSize(std::max(1, int(std::lround(fontPixelSize(font, dpi)))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    const QFontMetricsF metrics(f);
    double width = 0;
    // CRLF is turned into LF before splitting, so a CRLF break counts as one line and its CR adds
    // no width. The width is that of the widest line.
    const QStringList lines =
        QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const double margin = metrics.height() / 2 + pen;
    return QSize(int(std::ceil(width + 2 * margin)), int(std::ceil(metrics.lineSpacing() * lines.size() + 2 * margin)));
}

}  // namespace

QByteArray blockWithStamp(const QByteArray& block,
                          const StampRequest& request,
                          const SettingsStore& store,
                          QString* error) {
    PageAnnotations marks;
    // Decoding first means an unreadable block fails before any settings are read. decode leaves
    // the reason in error.
    if (!AnnotationBlock::decode(block, &marks, error))
        return {};
    const ToolDefaults tool = readToolDefaults(store, AnnotationTool::RubberStamp, SettingsPlace::Viewer);
    Annotation stamp;
    stamp.kind = AnnotationKind::RubberStamp;
    stamp.text = fillStampTokens(request.text, request.now);
    stamp.penWidth = tool.penWidth;
    stamp.penColour = colourFromBgr(tool.penColour);
    stamp.textColour = colourFromBgr(tool.textColour);
    stamp.backColour = colourFromBgr(tool.backColour);
    stamp.fillColour = colourFromBgr(tool.fillColour);
    stamp.backStyle = tool.backStyle;
    stamp.fillStyle = tool.fillStyle;
    stamp.penStyle = tool.penStyle;
    stamp.font = tool.font;
    // The box is measured from the text after the tokens are filled in, so it fits the date and
    // time as they are drawn.
    const QSize size = stampSize(stamp.text, stamp.font, request.dpi, stamp.penWidth);
    const QSize page = request.pageSize;
    // Without a position, the stamp goes one twentieth in from the top left. For example, a 2480 x
    // 3508 page puts it at 124,175.
    const QPoint at = request.at.value_or(QPoint(page.width() / 20, page.height() / 20));
    // Only the top left corner is checked. The stamp's box may still run past the right or bottom
    // edge.
    if (at.x() < 0 || at.y() < 0 || at.x() >= page.width() || at.y() >= page.height()) {
        if (error)
            *error = QStringLiteral("%1,%2 is not on the page (%3 x %4 pixels)")
                         .arg(at.x())
                         .arg(at.y())
                         .arg(page.width())
                         .arg(page.height());
        return {};
    }
    stamp.rect = QRect(at, size);
    // The number is taken before addLayer, so the new layer is not counted in its own number. The
    // name joins the session marker, that number, the time and a tail that ends in the user's full
    // name in DMS mode and in the time otherwise.
    const QString name = makeLayerName(request.sessionMarker, nextLayerNumber(marks), request.now,
                                       layerNameTail(request.dmsMode, request.now, request.userFullName));
    // addLayer makes the new layer current, and layer(handle) finds that layer, which was just
    // appended.
    const int handle = marks.addLayer(name);
    marks.layer(handle)->annotations.push_back(stamp);
    return AnnotationBlock::encode(marks);
}

bool flattenPage(PageImage& page, bool* burnt, QString* error) {
    *burnt = false;
    if (page.annotations().isEmpty())
        return true;
    PageAnnotations marks;
    if (!AnnotationBlock::decode(page.annotations(), &marks, error))
        return false;
    // Only visible layers that hold marks count. A block with only hidden or empty layers is left
    // as it is.
    if (!marks.hasVisibleAnnotations())
        return true;
    // When burning fails, the block is not rewritten, so the marks stay in the block.
    if (!AnnotationRenderer::burnInVisible(page, marks, error))
        return false;
    // What was burnt in leaves the block; hidden layers stay for whoever shows them later.
    PageAnnotations hidden;
    // Visible layers are dropped whether or not they are empty. appendLayer gives each kept layer
    // a new handle.
    for (const AnnotationLayer& layer : marks.layers())
        if (!layer.visible)
            hidden.appendLayer(layer);
    AnnotationBlock::write(page, hidden);
    *burnt = true;
    return true;
}

}  // namespace pagora
