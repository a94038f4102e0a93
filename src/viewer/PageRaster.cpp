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

// One output row from its dark-pixel counts (the counts are cleared for the next row). The
// pointers do not overlap: the loop runs several columns at a time.
template <typename Pixel>
void writeGreyRow(quint32* __restrict acc, const quint32* __restrict scale, Pixel* __restrict out, int n) {
    for (int c = 0; c < n; ++c) {
        // count × (255 << 16) / area is at most 255 << 16: 32 bits hold it.
        quint32 dark = (acc[c] * scale[c] + 0x8000u) >> 16;
        dark = dark > 255u ? 255u : dark;
        acc[c] = 0;
        const quint32 grey = 255u - dark;
        if constexpr (sizeof(Pixel) == 1)
            out[c] = uchar(grey);
        else
            out[c] = 0xff000000u | (grey * 0x010101u);
    }
}

// The reduction itself, writing grey bytes or opaque RGB32 pixels (what the screen takes without conversion).
//
// When an output row takes many source rows (a thumbnail), they are first added up bit by bit,
// 64 pixels at a time, into bit planes (plane j holds bit j of each pixel's count of dark pixels
// so far: a carry-save adder), and once per output row the planes are split into the output
// columns by table look-up. With only a few source rows to an output row (the page view), each
// row's bytes go into the columns directly. Either way a page of text is mostly paper, and paper
// costs one comparison per 64 pixels.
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

    // Enough planes for the most source rows an output row takes.
    const int maxRows = (h + rh - 1) / rh;
    const bool direct = maxRows <= 4;
    const int planeCount = direct ? 0 : std::bit_width(unsigned(maxRows));
    const int words = (bytes + 7) / 8;
    // Plane j of word i at planes[i * planeCount + j]: one word's planes lie together.
    std::vector<quint64> planes(size_t(words) * size_t(planeCount), 0);
    std::vector<uchar> wordInked(static_cast<size_t>(words), 0);
    std::vector<uchar> padded(static_cast<size_t>(words) * 8, 0);

    std::vector<quint32> acc(static_cast<size_t>(rw), 0);
    // 255 / area per column in 16.16 fixed point, for the number of source rows in the output row
    // (32-bit arithmetic the compiler can run several columns at a time). Output rows take one of
    // two row counts, so each table is worked out once rather than a division per pixel.
    std::vector<std::vector<quint32>> scaleByRows(static_cast<size_t>(maxRows) + 1);
    int rowsInBox = 0;
    int currentRow = 0;
    bool inked = false;  // a source row of the current output row has a dark pixel

    auto flushRow = [&](int r) {
        auto* dst = reinterpret_cast<Pixel*>(img.scanLine(r));
        if (!inked) {
            // Paper only (margins, the space between lines): white, which is all ones in either format.
            std::memset(dst, 0xff, size_t(rw) * sizeof(Pixel));
            rowsInBox = 0;
            return;
        }
        // The planes into the columns: each byte's dark pixels counted once per output row.
        for (int i = 0; i < words; ++i) {
            if (!wordInked[size_t(i)])
                continue;
            wordInked[size_t(i)] = 0;
            quint64* pw = &planes[size_t(i) * size_t(planeCount)];
            const int firstByte = i * 8, lastByte = std::min(bytes, firstByte + 8);
            for (int b = firstByte; b < lastByte; ++b) {
                const int shift = (b - firstByte) * 8;  // the words were read in memory order
                uchar bits[32];
                bool any = false;
                for (int j = 0; j < planeCount; ++j) {
                    bits[j] = uchar(qFromLittleEndian(pw[j]) >> shift);
                    any |= bits[j] != 0;
                }
                if (!any)
                    continue;
                for (int k = firstRun[size_t(b)]; k < firstRun[size_t(b) + 1]; ++k) {
                    const uchar mask = runs[size_t(k)].mask;
                    quint32 n = 0;
                    for (int j = 0; j < planeCount; ++j)
                        n += quint32(kBitsSet[bits[j] & mask]) << j;
                    acc[size_t(runs[size_t(k)].column)] += n;
                }
            }
            for (int j = 0; j < planeCount; ++j)
                pw[j] = 0;
        }
        std::vector<quint32>& scale = scaleByRows[size_t(rowsInBox)];
        if (scale.empty()) {
            scale.resize(size_t(rw));
            for (int c = 0; c < rw; ++c)
                scale[size_t(c)] = colWidth[size_t(c)] != 0 && rowsInBox != 0
                                       ? quint32((255u << 16) / quint32(colWidth[size_t(c)] * rowsInBox))
                                       : 0u;
        }
        writeGreyRow(acc.data(), scale.data(), dst, rw);
        rowsInBox = 0;
        inked = false;
    };

    const int fullWords = bytes / 8;
    quint64 tailBytes = 0;  // the bytes of the last word that belong to the row, in memory order
    {
        uchar m[8] = {};
        std::fill(m, m + (bytes - fullWords * 8), uchar(0xff));
        std::memcpy(&tailBytes, m, 8);
    }
    for (int y = 0; y < h; ++y) {
        const int r = int(qint64(y) * rh / h);
        if (r != currentRow) {
            flushRow(currentRow);
            currentRow = r;
        }
        const uchar* line = mono.constScanLine(y);
        if (direct) {
            for (int b = 0; b < bytes; b += 8) {
                const int end = std::min(bytes, b + 8);
                if (end - b == 8) {
                    quint64 v;
                    std::memcpy(&v, line + b, 8);
                    if (countOnes ? v == 0 : v == ~quint64(0))
                        continue;
                }
                for (int i = b; i < end; ++i) {
                    const unsigned byte = countOnes ? line[i] : unsigned(~line[i]) & 0xffu;
                    if (!byte)
                        continue;
                    inked = true;
                    for (int k = firstRun[size_t(i)]; k < firstRun[size_t(i) + 1]; ++k)
                        acc[size_t(runs[size_t(k)].column)] += kBitsSet[byte & runs[size_t(k)].mask];
                }
            }
            ++rowsInBox;
            continue;
        }
        if (fullWords < words) {
            // The row's last bytes, in a word of their own (bits past the width are never counted).
            std::memcpy(padded.data() + size_t(fullWords) * 8, line + size_t(fullWords) * 8,
                        size_t(bytes - fullWords * 8));
        }
        for (int i = 0; i < words; ++i) {
            quint64 v;
            std::memcpy(&v, i < fullWords ? line + size_t(i) * 8 : padded.data() + size_t(i) * 8, 8);
            if (!countOnes)
                v = ~v;
            if (i >= fullWords)
                v &= tailBytes;  // inverted, the padding would count as dark
            if (!v)
                continue;
            inked = true;
            wordInked[size_t(i)] = 1;
            // Add the row's bits to the planes (carry-save).
            quint64* pw = &planes[size_t(i) * size_t(planeCount)];
            for (int j = 0; j < planeCount && v; ++j) {
                const quint64 carry = pw[j] & v;
                pw[j] ^= v;
                v = carry;
            }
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
