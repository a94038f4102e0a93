// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/PagePrinter.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationRenderer.h"
#include "common/Log.h"
#include "imaging/ImagingControl.h"

namespace pagora {

namespace {

// Qt's PDF and printer paths keep a 1-bit image as a 1-bit image only when its colours are
// exactly black then white; any other two-colour table goes out as a full-colour image.
QImage printerImage(const PageImage& page) {
    // For a white-then-black table, the bits are inverted and the table swapped, so the page looks
    // the same. A white pixel stored as bit 0 becomes bit 1, which the new black-then-white table
    // maps to white. Other formats pass through unchanged.
    QImage image = page.toQImage();
    if (image.format() == QImage::Format_Mono && image.colorCount() == 2 && image.color(0) == qRgb(255, 255, 255) &&
        image.color(1) == qRgb(0, 0, 0)) {
        image.invertPixels();
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    }
    return image;
}

// The marks to draw on a page for the chosen option; nullopt: none.
std::optional<PageAnnotations> marksFor(const PrintJob& job, int page, const QByteArray& block) {
    if (job.annotations == PrintAnnotations::None)
        return std::nullopt;
    // A hook result of nullopt falls through to the page's own block, keeping that block's layer
    // visibility.
    if (job.annotations == PrintAnnotations::Displayed && job.displayedMarks) {
        if (std::optional<PageAnnotations> shown = job.displayedMarks(page))
            return shown;
    }
    if (block.isEmpty())
        return std::nullopt;
    PageAnnotations marks;
    QString why;
    if (!AnnotationBlock::decode(block, &marks, &why)) {
        // The viewer shows such a page without marks; it prints the same way.
        logLine(LogKind::Warning, QStringLiteral("print: the annotations of page %1 cannot be read (%2); the page is "
                                                 "printed without them")
                                      .arg(page)
                                      .arg(why));
        return std::nullopt;
    }
    // For All, every layer is forced visible; Displayed without a hook result keeps the visibility
    // flags stored in the block.
    if (job.annotations == PrintAnnotations::All)
        for (AnnotationLayer& layer : marks.layers())
            layer.visible = true;
    return marks;
}

// Consecutive pages collapse into runs: [1,2,3,5,7,8] gives "1-3, 5, 7-8" (i=0 runs to j=2, i=3
// stays alone, i=4 runs to j=5). Duplicates are not merged, so [2,2] gives "2, 2".
QString pageRuns(const QList<int>& pages) {
    QStringList parts;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        parts << (j == i ? QString::number(pages[i]) : QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// With failedPage 0 the message names no page. Otherwise lines are joined with CRLF, e.g. printed
// [1,2] and failedPage 3 gives "Page 3 could not be printed: …" followed by "Printed before it:
// pages 1-2.".
QString PrintOutcome::report() const {
    if (ok())
        return {};
    if (failedPage == 0)
        return QStringLiteral("Nothing was printed: %1").arg(error);
    QString text = QStringLiteral("Page %1 could not be printed: %2").arg(failedPage).arg(error);
    text += printed.isEmpty() ? QStringLiteral("\r\nNo page was printed before it.")
                              : QStringLiteral("\r\nPrinted before it: page%1 %2.")
                                    .arg(printed.size() == 1 ? QString() : QStringLiteral("s"), pageRuns(printed));
    return text;
}

// Only the width changes. At 200 dpi across and 100 dpi down, 1700x1100 pixels becomes 850x1100.
// Equal or non-positive resolutions return the size unchanged.
QSizeF PagePrinter::normalisedSize(QSizeF pagePixels, double xResolution, double yResolution) {
    if (xResolution > 0 && yResolution > 0 && xResolution != yResolution)
        return {pagePixels.width() * yResolution / xResolution, pagePixels.height()};
    return pagePixels;
}

QTransform PagePrinter::pageToSheet(QSizeF pagePixels,
                                    double xResolution,
                                    double yResolution,
                                    const QRectF& printable,
                                    PrintSize size,
                                    const QRectF& area) {
    const QSizeF n = normalisedSize(pagePixels, xResolution, yResolution);
    if (pagePixels.isEmpty() || printable.isEmpty())
        return {};
    // `square` scales x by yResolution / xResolution, turning page pixels into square pixels.
    const QTransform square = QTransform::fromScale(n.width() / pagePixels.width(), 1.0);
    if (size == PrintSize::AsZoomed) {
        // The area is clipped to the page, and an empty area or an empty intersection falls back
        // to the whole page.
        const QRectF shown =
            (area.isEmpty() ? QRectF(QPointF(0, 0), pagePixels) : area).intersected(QRectF(QPointF(0, 0), pagePixels));
        const QRectF a = square.mapRect(shown.isEmpty() ? QRectF(QPointF(0, 0), pagePixels) : shown);
        // The smaller ratio keeps the aspect ratio: a 1000x500 area on a 4000x6000 printable area
        // gives k=min(4,12)=4, so it fills 4000x2000 from the top left.
        const double k = std::min(printable.width() / a.width(), printable.height() / a.height());
        return square * QTransform::fromTranslate(-a.left(), -a.top()) * QTransform::fromScale(k, k) *
               QTransform::fromTranslate(printable.left(), printable.top());
    }
    QTransform turn;
    QSizeF laid = n;
    if (n.width() > n.height()) {
        // A quarter turn counter-clockwise: the top edge becomes the left edge.
        turn = QTransform(0, -1, 1, 0, 0, n.width());
        laid = n.transposed();
    }
    // Width and height are stretched separately, so Full Page does not keep the aspect ratio.
    return square * turn * QTransform::fromScale(printable.width() / laid.width(), printable.height() / laid.height()) *
           QTransform::fromTranslate(printable.left(), printable.top());
}

PrintOutcome PagePrinter::print(const PrintJob& job, QPrinter& printer) {
    PrintOutcome outcome;
    if (job.pages.isEmpty()) {
        outcome.error = QStringLiteral("there is no page to print");
        return outcome;
    }
    // The job's name in the printer's queue.
    if (printer.docName().isEmpty())
        printer.setDocName(QFileInfo(job.file).completeBaseName());
    QPainter painter;
    if (!painter.begin(&printer)) {
        // When painting cannot start, failedPage stays 0 and printed stays empty.
        outcome.error = printer.outputFormat() == QPrinter::PdfFormat
                            ? QStringLiteral("the file %1 could not be written").arg(printer.outputFileName())
                            : QStringLiteral("the printer %1 could not be started").arg(printer.printerName());
        return outcome;
    }
    const QRectF printable = printer.pageLayout().paintRectPixels(printer.resolution());
    // The sheet's origin is the printable area's top left.
    const QRectF sheet(QPointF(0, 0), printable.size());
    for (qsizetype i = 0; i < job.pages.size(); ++i) {
        const int page = job.pages[i];
        PageImage image;
        QString why;
        // A page that cannot be read stops the loop; earlier pages are already on their sheets.
        if (!ImagingControl::loadPage(job.file, page, &image, &why)) {
            outcome.failedPage = page;
            outcome.error = why.isEmpty() ? QStringLiteral("the page cannot be read") : why;
            break;
        }
        // A new sheet is requested only after the page loads, so an unreadable page leaves no
        // blank sheet.
        if (i > 0 && !printer.newPage()) {
            outcome.failedPage = page;
            outcome.error = QStringLiteral("the printer took no further sheet");
            break;
        }
        const QSizeF pixels(image.width(), image.height());
        // The hook is consulted only for As Zoomed; its rectangle is clipped to the page, and an
        // empty result means the whole page.
        const QRectF area = job.size == PrintSize::AsZoomed && job.zoomedArea
                                ? job.zoomedArea(page).intersected(QRectF(QPointF(0, 0), pixels))
                                : QRectF();
        const QRectF source = area.isEmpty() ? QRectF(QPointF(0, 0), pixels) : area;
        const QTransform toSheet =
            pageToSheet(pixels, image.xResolution(), image.yResolution(), sheet, job.size, source);
        // save and restore keep one page's transform and clip from carrying over to the next.
        painter.save();
        painter.setTransform(toSheet);
        // The clip keeps annotations outside the printed part off the sheet.
        painter.setClipRect(source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !image.isBitonal());
        // Source and target are the same page rectangle; the painter's transform does all the
        // scaling.
        painter.drawImage(source, printerImage(image), source);
        if (std::optional<PageAnnotations> marks = marksFor(job, page, image.annotations())) {
            AnnotationRenderer::Options options;
            // Annotations use 300 dpi when the page has no vertical resolution.
            options.dpi = image.yResolution() > 0 ? image.yResolution() : 300;
            AnnotationRenderer::paint(painter, *marks, options);
        }
        painter.restore();
        outcome.printed << page;
    }
    // Ended in every case, so the sheets before a failed page reach the printer.
    if (!painter.end() && outcome.ok())
        outcome.error = QStringLiteral("the printer did not take the document");
    return outcome;
}

}  // namespace pagora
