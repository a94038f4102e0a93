// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SampleTiff.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QRandomGenerator>
#include <vector>

#include <tiffio.h>

namespace pagora::test {

namespace {

const char* const kWords[] = {"invoice",  "account", "the",       "of",   "payment", "received", "and",    "to",
                              "customer", "order",   "number",    "date", "please",  "note",     "that",   "your",
                              "balance",  "due",     "reference", "we",   "thank",   "you",      "for",    "service",
                              "document", "records", "office",    "copy", "signed",  "total",    "amount", "period"};

void drawText(QImage& img, const SamplePage& page) {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const double dpiY = page.yres > 0 ? page.yres : 300;
    const double dpiX = page.xres > 0 ? page.xres : 300;
    // Work in points so that text has the same size on paper at any resolution.
    p.scale(dpiX / 72.0, dpiY / 72.0);
    const double widthPt = img.width() * 72.0 / dpiX, heightPt = img.height() * 72.0 / dpiY;
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPointSizeF(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRectF(50, 40, widthPt - 100, 40), Qt::AlignLeft,
               page.title.isEmpty() ? QStringLiteral("Page %1").arg(page.number) : page.title);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(50, 86), QPointF(widthPt - 50, 86));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPointSizeF(10.5);
    p.setFont(body);
    QRandomGenerator rng(quint32(page.number * 7919 + 17));
    const QFontMetricsF metrics(body, &img);
    double y = 110;
    while (y < heightPt - 60) {
        QString line;
        for (;;) {
            const QString word = QString::fromLatin1(kWords[rng.bounded(int(std::size(kWords)))]);
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(longer) > widthPt - 100)
                break;
            line = longer;
        }
        p.drawText(QPointF(50, y), line);
        y += rng.bounded(10) == 0 ? 30 : 15;
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(QRectF(widthPt - 180, heightPt - 50, 130, 30));
    p.drawText(QRectF(widthPt - 180, heightPt - 50, 130, 30), Qt::AlignCenter,
               QStringLiteral("No. %1").arg(page.number));
}

QImage toMono(const QImage& grey) {
    // White must be 0 and black 1 (min-is-white, as scanners write G4 pages).
    QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    if (qGray(mono.color(0)) < qGray(mono.color(1))) {
        mono.invertPixels();
        mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    }
    return mono;
}

bool setError(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool writePage(TIFF* tif, const QImage& img, const SamplePage& page) {
    const int w = img.width(), h = img.height();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.xres));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.yres));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    std::vector<uchar> row;
    if (img.format() == QImage::Format_Mono) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        for (int y = 0; y < h; ++y) {
            row.assign(img.constScanLine(y), img.constScanLine(y) + (w + 7) / 8);
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
    } else if (img.format() == QImage::Format_Grayscale8) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        for (int y = 0; y < h; ++y) {
            row.assign(img.constScanLine(y), img.constScanLine(y) + w);
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
    } else {
        const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        for (int y = 0; y < h; ++y) {
            row.assign(rgb.constScanLine(y), rgb.constScanLine(y) + size_t(w) * 3);
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
                return false;
        }
    }
    return TIFFWriteDirectory(tif) == 1;
}

}  // namespace

QImage samplePageImage(const SamplePage& page) {
    QImage img(page.width, page.height, page.bitsPerPixel == 24 ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    img.fill(Qt::white);
    if (page.bitsPerPixel == 24) {
        QPainter p(&img);
        p.fillRect(QRect(0, 0, img.width(), img.height() / 8), QColor(210, 230, 250));
    }
    drawText(img, page);
    if (page.bitsPerPixel == 1)
        return toMono(img);
    return img;
}

bool writeSampleTiff(const QString& path, const QList<SamplePage>& pages, QString* error) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return setError(error, QStringLiteral("cannot write ") + path);
    for (const SamplePage& page : pages) {
        if (!writePage(tif, samplePageImage(page), page)) {
            TIFFClose(tif);
            return setError(error, QStringLiteral("cannot write page %1").arg(page.number));
        }
    }
    TIFFClose(tif);
    return true;
}

bool writeLargeBatch(const QString& path, int count, QString* error, int distinctPages) {
    // Encode the distinct pages once, in memory through a scratch file.
    const QString scratch = path + QStringLiteral(".pages");
    QList<SamplePage> distinct;
    for (int i = 0; i < distinctPages; ++i) {
        SamplePage p;
        p.number = i + 1;
        distinct << p;
    }
    if (!writeSampleTiff(scratch, distinct, error))
        return false;
    std::vector<std::vector<uchar>> strips;
    TIFF* in = TIFFOpen(QFile::encodeName(scratch).constData(), "r");
    if (!in)
        return setError(error, QStringLiteral("cannot read ") + scratch);
    do {
        const tmsize_t size = TIFFRawStripSize(in, 0);
        std::vector<uchar> data(static_cast<size_t>(size));
        TIFFReadRawStrip(in, 0, data.data(), size);
        strips.push_back(std::move(data));
    } while (TIFFReadDirectory(in));
    TIFFClose(in);
    QFile::remove(scratch);
    TIFF* out = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!out)
        return setError(error, QStringLiteral("cannot write ") + path);
    const SamplePage a4;
    for (int i = 0; i < count; ++i) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(a4.width));
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(a4.height));
        TIFFSetField(out, TIFFTAG_XRESOLUTION, float(a4.xres));
        TIFFSetField(out, TIFFTAG_YRESOLUTION, float(a4.yres));
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(a4.height));
        auto& strip = strips[size_t(i) % strips.size()];
        if (TIFFWriteRawStrip(out, 0, strip.data(), tmsize_t(strip.size())) < 0 || !TIFFWriteDirectory(out)) {
            TIFFClose(out);
            return setError(error, QStringLiteral("cannot write page %1").arg(i + 1));
        }
    }
    TIFFClose(out);
    return true;
}

QList<SamplePage> mixedSixPages(int dpi) {
    QList<SamplePage> pages;
    for (int i = 1; i <= 6; ++i) {
        SamplePage p;
        p.number = i;
        // A4: 8.27 x 11.69 inches.
        p.width = int(8.27 * dpi + 0.5);
        p.height = int(11.69 * dpi + 0.5);
        p.xres = p.yres = dpi;
        if (i == 3) {  // landscape
            std::swap(p.width, p.height);
            p.title = QStringLiteral("Landscape page 3");
        }
        if (i == 5) {  // a fax page: 204 x 98 dpi, A4 wide and half as many rows
            p.width = 1728;
            p.height = 1143;
            p.xres = 204;
            p.yres = 98;
            p.title = QStringLiteral("Fax page 5 (204 x 98 dpi)");
        }
        pages << p;
    }
    return pages;
}

QImage bandPage(int width, int height, int blackRows) {
    QImage img(width, height, QImage::Format_Mono);
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    img.fill(0);
    for (int y = 0; y < blackRows && y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, 1);
    return img;
}

}  // namespace pagora::test
