// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QProcessEnvironment>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "annotation/Annotation.h"
#include "imaging/PageImage.h"

namespace pagora::test {

// A white bitonal page with a black block in its top left corner (a tenth of each side).
PageImage cornerPage(int width, int height, double dpi = 100);
// A layer of one filled rectangle of `colour` over `box` (page pixels).
AnnotationLayer boxLayer(const QString& name, const QRect& box, QRgb colour, bool visible = true);
// The page with these layers in its annotation block.
PageImage withLayers(PageImage page, const std::vector<AnnotationLayer>& layers);

// pdfinfo's page count (-1 when it cannot read the file) and its first page size in points.
int pdfSheets(const QString& pdf);
QString pdfPageSize(const QString& pdf);
// One sheet rendered by pdftoppm at `dpi`, in colour.
QImage renderSheet(const QString& pdf, int sheet, int dpi = 20);
// The share of pixels in `area` (fractions of the sheet) that are dark, or of a colour.
double darkShare(const QImage& sheet, const QRectF& area);
double colourShare(const QImage& sheet, const QRectF& area, QRgb colour);
// The share of pixels that differ by more than half the scale in any channel.
double differentShare(const QImage& a, const QImage& b);

struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};
ProcessRun runProcess(const QString& program,
                      const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);

}  // namespace pagora::test
