// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageRaster.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace pagora::raster {

namespace {

// True when a set bit of the mono image is a black pixel.
bool onesAreBlack(const QImage& mono) {
    return mono.colorCount() >= 2 ? qGray(mono.color(1)) < qGray(mono.color(0)) : true;
}

// Set bits of every byte value: a table look-up is cheaper than the generic bit count
// the compiler calls when the processor's own instruction cannot be assumed.
constexpr auto kBitsSet = [] {
    std::array<uchar, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uchar(std::popcount(unsigned(i)));
    return t;
}();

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
    // 255 / area per column in 24.8 fixed point, for the number of source rows in the output row
    // (32-bit arithmetic the compiler can run several columns at a time). Output rows take one of
    // two row counts, so each table is worked out once rather than a division per pixel.
    std::vector<std::vector<quint32>> scaleByRows(static_cast<size_t>(h / std::max(rh, 1) + 2));
    std::vector<uchar> greyRow(static_cast<size_t>(rw), 255);
    int rowsInBox = 0;
    int currentRow = 0;
    auto flushRow = [&](int r) {
        std::vector<quint32>& scale = scaleByRows[size_t(rowsInBox)];
        if (scale.empty()) {
            scale.resize(size_t(rw));
            for (int c = 0; c < rw; ++c)
                scale[size_t(c)] = colWidth[size_t(c)] != 0 && rowsInBox != 0
                                       ? quint32((255u << 8) / quint32(colWidth[size_t(c)] * rowsInBox))
                                       : 0u;
        }
        const quint32* a = acc.data();
        const quint32* f = scale.data();
        uchar* g = greyRow.data();
        for (int c = 0; c < rw; ++c) {
            const quint32 dark = (a[c] * f[c] + 0x80u) >> 8;  // at most 255: a column never has more black than pixels
            g[c] = uchar(255u - (dark > 255u ? 255u : dark));
        }
        auto* dst = reinterpret_cast<Pixel*>(img.scanLine(r));
        if constexpr (sizeof(Pixel) == 1) {
            std::memcpy(dst, g, size_t(rw));
        } else {
            for (int c = 0; c < rw; ++c)
                dst[c] = 0xff000000u | (quint32(g[c]) * 0x010101u);
        }
        std::fill(acc.begin(), acc.end(), 0u);
        rowsInBox = 0;
    };
    // Each source byte splits into runs of bits that fall into one output column: a byte
    // position's runs (mask, column) are the same on every row.
    struct Run {
        uchar mask;
        int column;
    };
    const int bytes = (w + 7) / 8;
    std::vector<Run> runs;
    std::vector<int> firstRun(static_cast<size_t>(bytes) + 1);
    for (int b = 0; b < bytes; ++b) {
        firstRun[size_t(b)] = int(runs.size());
        for (int k = 0; k < 8 && b * 8 + k < w; ++k) {
            const int c = colOf[size_t(b * 8 + k)];
            if (runs.size() > size_t(firstRun[size_t(b)]) && runs.back().column == c)
                runs.back().mask |= uchar(0x80u >> k);
            else
                runs.push_back({uchar(0x80u >> k), c});
        }
    }
    firstRun[size_t(bytes)] = int(runs.size());
    const int fullWords = bytes / 8;
    for (int y = 0; y < h; ++y) {
        const int r = int(qint64(y) * rh / h);
        if (r != currentRow) {
            flushRow(currentRow);
            currentRow = r;
        }
        const uchar* line = mono.constScanLine(y);
        int b = 0;
        // Text pages are mostly paper: whole words of it are passed over at once.
        for (int word = 0; word < fullWords; ++word, b += 8) {
            quint64 v;
            std::memcpy(&v, line + b, 8);
            if (countOnes ? v == 0 : v == ~quint64(0))
                continue;
            for (int i = b; i < b + 8; ++i) {
                const unsigned byte = countOnes ? line[i] : unsigned(~line[i]) & 0xffu;
                if (!byte)
                    continue;
                for (int k = firstRun[size_t(i)]; k < firstRun[size_t(i) + 1]; ++k)
                    acc[size_t(runs[size_t(k)].column)] += kBitsSet[byte & runs[size_t(k)].mask];
            }
        }
        for (; b < bytes; ++b) {
            const unsigned byte = countOnes ? line[b] : unsigned(~line[b]) & 0xffu;
            if (!byte)
                continue;
            for (int k = firstRun[size_t(b)]; k < firstRun[size_t(b) + 1]; ++k)
                acc[size_t(runs[size_t(k)].column)] += kBitsSet[byte & runs[size_t(k)].mask];
        }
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
