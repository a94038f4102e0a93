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

QImage scaleToGrey(const QImage& mono, QSize out) {
    if (mono.isNull() || out.width() < 1 || out.height() < 1)
        return {};
    if (mono.format() != QImage::Format_Mono)
        return renderPage(mono, out, true);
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
    QImage grey(rw, rh, QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    std::vector<quint32> acc(static_cast<size_t>(rw), 0);
    int rowsInBox = 0;
    int currentRow = 0;
    auto flushRow = [&](int r) {
        uchar* dst = grey.scanLine(r);
        for (int c = 0; c < rw; ++c) {
            const quint64 area = quint64(colWidth[size_t(c)]) * quint64(rowsInBox);
            const quint64 black = acc[size_t(c)];
            dst[c] = area ? uchar(255 - (black * 255 + area / 2) / area) : 255;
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
        return grey.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return grey;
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
        return grey ? scaleToGrey(page, out) : sampleNearest(page, out);
    if (page.size() == out)
        return page;
    return page.scaled(out, Qt::IgnoreAspectRatio, grey ? Qt::SmoothTransformation : Qt::FastTransformation);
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
