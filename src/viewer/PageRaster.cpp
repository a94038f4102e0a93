// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageRaster.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace pagora::raster {

namespace {

// True when a set bit of the mono image is a black pixel.
bool onesAreBlack(const QImage& mono) {
    return mono.colorCount() >= 2 ? qGray(mono.color(1)) < qGray(mono.color(0)) : true;
}

quint64 loadBigEndian64(const uchar* p) {
    quint64 v;
    std::memcpy(&v, p, 8);
    return qFromBigEndian(v);
}

// Calls f(x) for every pixel of the row whose bit equals `one` (x < width).
template <typename F>
void forEachBit(const uchar* line, int width, bool wantOnes, F&& f) {
    const int bytes = (width + 7) / 8;
    int i = 0;
    for (; i + 8 <= bytes; i += 8) {
        quint64 v = loadBigEndian64(line + i);
        if (!wantOnes)
            v = ~v;
        while (v) {
            const int k = std::countl_zero(v);
            const int x = i * 8 + k;
            if (x >= width)
                break;
            f(x);
            v &= ~(quint64(1) << (63 - k));
        }
    }
    for (; i < bytes; ++i) {
        unsigned v = line[i];
        if (!wantOnes)
            v = ~v & 0xffu;
        while (v) {
            const int k = std::countl_zero(static_cast<unsigned char>(v));
            const int x = i * 8 + k;
            if (x >= width)
                break;
            f(x);
            v &= ~(0x80u >> k);
        }
    }
}

}  // namespace

namespace {

// The reduction itself, writing grey bytes or opaque RGB32 pixels (what the screen takes without conversion).
template <typename Pixel>
QImage reduce(const QImage& mono, QSize out, QImage::Format format) {
    const int w = mono.width(), h = mono.height();
    // Average down to at most the page's own size; a larger output is smoothed up afterwards.
    const int rw = std::min(out.width(), w), rh = std::min(out.height(), h);
    std::vector<int> colOf(static_cast<size_t>(w));
    std::vector<int> colWidth(static_cast<size_t>(rw), 0);
    for (int x = 0; x < w; ++x) {
        const int c = int(qint64(x) * rw / w);
        colOf[size_t(x)] = c;
        ++colWidth[size_t(c)];
    }
    // Output rows count the source pixels that are NOT white: set bits when ones are black.
    const bool countOnes = onesAreBlack(mono);
    QImage img(rw, rh, format);
    if (img.isNull())
        return {};
    std::vector<quint32> acc(static_cast<size_t>(rw), 0);
    // 255 / area per column in 16.16 fixed point, for the number of source rows in the current output row.
    std::vector<quint32> scale(static_cast<size_t>(rw), 0);
    int scaleRows = -1;
    int rowsInBox = 0;
    int currentRow = 0;
    auto flushRow = [&](int r) {
        if (rowsInBox != scaleRows) {
            for (int c = 0; c < rw; ++c)
                scale[size_t(c)] = colWidth[size_t(c)] != 0 && rowsInBox != 0
                                       ? quint32((255u << 16) / quint32(colWidth[size_t(c)] * rowsInBox))
                                       : 0u;
            scaleRows = rowsInBox;
        }
        auto* dst = reinterpret_cast<Pixel*>(img.scanLine(r));
        for (int c = 0; c < rw; ++c) {
            const quint32 black = acc[size_t(c)];
            const int v = 255 - int(std::min<quint64>(255, (quint64(black) * scale[size_t(c)] + 0x8000) >> 16));
            if constexpr (sizeof(Pixel) == 1)
                dst[c] = uchar(v);
            else
                dst[c] = 0xff000000u | (quint32(v) * 0x010101u);
            acc[size_t(c)] = 0;
        }
        rowsInBox = 0;
    };
    for (int y = 0; y < h; ++y) {
        const int r = int(qint64(y) * rh / h);
        if (r != currentRow) {
            flushRow(currentRow);
            currentRow = r;
        }
        forEachBit(mono.constScanLine(y), w, countOnes, [&](int x) { ++acc[size_t(colOf[size_t(x)])]; });
        ++rowsInBox;
    }
    flushRow(currentRow);
    if (rw != out.width() || rh != out.height())
        return img.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

}  // namespace

QImage scaleToGrey(const QImage& mono, QSize out) {
    if (mono.isNull() || out.width() < 1 || out.height() < 1)
        return {};
    if (mono.format() != QImage::Format_Mono)
        return renderPage(mono, out, true);
    return reduce<uchar>(mono, out, QImage::Format_Grayscale8);
}

QImage scaleToGreyForScreen(const QImage& mono, QSize out) {
    if (mono.isNull() || out.width() < 1 || out.height() < 1)
        return {};
    if (mono.format() != QImage::Format_Mono)
        return renderPage(mono, out, true);
    return reduce<quint32>(mono, out, QImage::Format_RGB32);
}

QImage sampleNearest(const QImage& mono, QSize out) {
    if (mono.isNull() || out.width() < 1 || out.height() < 1)
        return {};
    if (mono.format() != QImage::Format_Mono)
        return renderPage(mono, out, false);
    const int w = mono.width(), h = mono.height();
    const bool onesBlack = onesAreBlack(mono);
    QImage grey(out, QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    std::vector<int> srcX(static_cast<size_t>(out.width()));
    for (int x = 0; x < out.width(); ++x)
        srcX[size_t(x)] = int(qint64(x) * w / out.width());
    for (int y = 0; y < out.height(); ++y) {
        const uchar* line = mono.constScanLine(int(qint64(y) * h / out.height()));
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int sx = srcX[size_t(x)];
            const bool one = (line[sx >> 3] >> (7 - (sx & 7))) & 1;
            dst[x] = one == onesBlack ? 0 : 255;
        }
    }
    return grey;
}

QImage renderPage(const QImage& page, QSize out, bool grey) {
    if (page.isNull() || out.width() < 1 || out.height() < 1)
        return {};
    if (page.format() == QImage::Format_Mono)
        return grey ? scaleToGreyForScreen(page, out) : sampleNearest(page, out).convertToFormat(QImage::Format_RGB32);
    const QImage scaled = page.size() == out ? page
                                             : page.scaled(out, Qt::IgnoreAspectRatio,
                                                           grey ? Qt::SmoothTransformation : Qt::FastTransformation);
    return scaled.convertToFormat(QImage::Format_RGB32);
}

QImage cutOut(const QImage& page, QRect source) {
    source = source.intersected(page.rect());
    if (source.isEmpty())
        return {};
    if (page.format() != QImage::Format_Mono)
        return page.copy(source);
    const bool onesBlack = onesAreBlack(page);
    QImage grey(source.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    for (int y = 0; y < source.height(); ++y) {
        const uchar* line = page.constScanLine(source.y() + y);
        uchar* dst = grey.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const int sx = source.x() + x;
            const bool one = (line[sx >> 3] >> (7 - (sx & 7))) & 1;
            dst[x] = one == onesBlack ? 0 : 255;
        }
    }
    return grey;
}

qint64 countBlack(const QImage& mono) {
    if (mono.format() != QImage::Format_Mono)
        return 0;
    const bool onesBlack = onesAreBlack(mono);
    const int w = mono.width();
    const int fullBytes = w / 8, tailBits = w % 8;
    qint64 ones = 0;
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* line = mono.constScanLine(y);
        for (int i = 0; i < fullBytes; ++i)
            ones += std::popcount(unsigned(line[i]));
        if (tailBits)
            ones += std::popcount(unsigned(line[fullBytes]) & (0xffu << (8 - tailBits)) & 0xffu);
    }
    return onesBlack ? ones : qint64(w) * mono.height() - ones;
}

}  // namespace pagora::raster
