// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/ProfilingFixtures.h"

#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <allheaders.h>
#include <tiffio.h>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace pagora::test {

PixPtr pageWithWhite(int width, int height, int64_t white) {
    PixPtr pix(pixCreate(width, height, 1));
    pixSetAll(pix.get());
    for (int64_t i = 0; i < white; ++i)
        pixSetPixel(pix.get(), int(i % width), int(i / width), 0);
    return pix;
}

PixPtr textPage(int width, int height, int seed) {
    PixPtr pix(pixCreate(width, height, 1));
    uint32_t state = uint32_t(seed) * 2654435761u + 12345u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int line = 8; line + 10 < height; line += 14) {
        for (int x = 6; x + 4 < width;) {
            const int w = 3 + int(next() % 12);
            if (next() % 4 != 0)
                pixRasterop(pix.get(), x, line, std::min(w, width - x - 1), 6 + int(next() % 4), PIX_SET, nullptr, 0,
                            0);
            x += w + 2 + int(next() % 6);
        }
    }
    return pix;
}

PixPtr patchSheet(const char* bars, int dpi) {
    PixPtr page(pixCreate(6 * dpi, 8 * dpi, 1));
    int y = dpi / 2;
    const int narrow = int(std::lround(0.08 * dpi)), wide = int(std::lround(0.2 * dpi));
    for (int i = 0; bars[i]; ++i) {
        const int h = bars[i] == 'W' ? wide : narrow;
        pixRasterop(page.get(), dpi, y, int(2.5 * dpi), h, PIX_SET, nullptr, 0, 0);
        y += h + narrow;
    }
    return page;
}

PixPtr code128Page(const std::string& text, int width, int height, int seed, int top) {
    PixPtr pix = textPage(width, height, seed);
    pixRasterop(pix.get(), 0, std::max(0, top - 20), width, 140, PIX_CLR, nullptr, 0, 0);
    const ZXing::BitMatrix bars =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(10).encode(text, 500, 100);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            if (bars.get(x, y))
                pixSetPixel(pix.get(), 100 + x, top + y, 1);
    return pix;
}

PixPtr blackPage(int width, int height) {
    PixPtr pix(pixCreate(width, height, 1));
    pixSetAll(pix.get());
    return pix;
}

PixPtr blackGreyPage(int width, int height) {
    return PixPtr(pixCreate(width, height, 8));  // 0 is black in grey
}

PixPtr blackColourPage(int width, int height) {
    PixPtr pix(pixCreate(width, height, 32));
    pixSetAllArbitrary(pix.get(), 0x000000ff);  // black, opaque
    return pix;
}

bool writePages(const QString& path, const std::vector<Pix*>& pages, int xdpi, int ydpi, bool minIsBlack) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    uint16_t index = 0;
    for (Pix* pix : pages) {
        const int w = int(pixGetWidth(pix)), h = int(pixGetHeight(pix)), d = int(pixGetDepth(pix));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, index++, uint16_t(pages.size()));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xdpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(ydpi));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        std::vector<uint8_t> row;
        if (d == 1) {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
            row.resize(size_t((w + 7) / 8));
        } else if (d == 8) {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            row.resize(size_t(w));
        } else {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            row.resize(size_t(w) * 3);
        }
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = pixGetData(pix) + size_t(y) * pixGetWpl(pix);
            for (int x = 0; x < w; ++x) {
                if (d == 1) {
                    if (x % 8 == 0)
                        row[size_t(x / 8)] = 0;
                    if (bool(GET_DATA_BIT(line, x)) != minIsBlack)
                        row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                } else if (d == 8) {
                    row[size_t(x)] = uint8_t(GET_DATA_BYTE(line, x));
                } else {
                    const l_uint32 v = line[x];
                    row[size_t(x) * 3] = uint8_t(v >> 24);
                    row[size_t(x) * 3 + 1] = uint8_t(v >> 16);
                    row[size_t(x) * 3 + 2] = uint8_t(v >> 8);
                }
            }
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
                TIFFClose(tif);
                return false;
            }
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

bool writeBatch(const QString& path, int pages, const std::vector<int>& separatorPages, int width, int height) {
    std::vector<PixPtr> owned;
    std::vector<Pix*> list;
    for (int p = 1; p <= pages; ++p) {
        const bool sep = std::find(separatorPages.begin(), separatorPages.end(), p) != separatorPages.end();
        owned.push_back(sep ? blackPage(width, height) : textPage(width, height, p));
        list.push_back(owned.back().get());
    }
    return writePages(path, list);
}

QByteArray storedData(const QString& path, int page) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    QByteArray out;
    if (TIFFSetDirectory(tif, tdir_t(page - 1))) {
        uint32_t w = 0, h = 0;
        uint16_t c = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
        out = QByteArray::number(w) + 'x' + QByteArray::number(h) + '/' + QByteArray::number(c) + ':';
        for (tstrile_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            const tmsize_t size = tmsize_t(TIFFGetStrileByteCount(tif, s));
            QByteArray strip(size, Qt::Uninitialized);
            if (TIFFReadRawStrip(tif, s, strip.data(), size) != size)
                return {};
            out += strip;
        }
    }
    TIFFClose(tif);
    return out;
}

QList<QPair<int, int>> pageNumbers(const QString& path) {
    QList<QPair<int, int>> out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return out;
    do {
        uint16_t page = 0, total = 0;
        if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &total))
            out.append({int(page), int(total)});
        else
            out.append({-1, -1});
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

int pagesIn(const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return 0;
    const int n = int(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return n;
}

}  // namespace pagora::test
