// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffFixtures.h"

#include <allheaders.h>
#include <tiffio.h>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "imaging/ImagingControl.h"
#include "imaging/TiffFormat.h"

namespace pagora::test {

namespace {
bool blackAt(int x, int y, int seed) {
    // Blocks and a diagonal, different for every seed, plus a speck-free border.
    return ((x / (3 + seed % 5)) + (y / (2 + seed % 7)) + seed) % 5 == 0 || (x + 2 * y + seed) % 37 == 0;
}
int greyAt(int x, int y, int seed) {
    return (x * 7 + y * 3 + seed * 31) & 0xff;
}
void rgbAt(int x, int y, int seed, int* r, int* g, int* b) {
    *r = (x * 5 + seed) & 0xff;
    *g = (y * 3 + seed * 11) & 0xff;
    *b = (x + y + seed * 17) & 0xff;
}
uint16_t paletteEntry(int i, int channel) {
    const int v = channel == 0 ? (i * 3) & 0xff : channel == 1 ? (255 - i) : (i * 7) & 0xff;
    return uint16_t(v * 257);
}

const TIFFFieldInfo kAnnotationField[] = {
    {tiff::PagoraAnnotations, -1, -1, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("PagoraAnnotations")}};
TIFFExtendProc g_parent = nullptr;
void extender(TIFF* tif) {
    TIFFMergeFieldInfo(tif, kAnnotationField, 1);
    if (g_parent)
        g_parent(tif);
}
}  // namespace

bool writeTiff(const QString& path, const std::vector<FixturePage>& pages, bool bigEndian) {
    static bool extended = false;
    if (!extended) {
        g_parent = TIFFSetTagExtender(extender);
        extended = true;
    }
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), bigEndian ? "wb" : "wl");
    if (!tif)
        return false;
    for (const FixturePage& p : pages) {
        const bool bitonal = p.bits == 1;
        const int spp = p.bits == 24 ? 3 : 1;
        const int bps = p.bits == 24 ? 8 : p.bits;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bps));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        if (p.compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        if ((p.compression == COMPRESSION_LZW || p.compression == COMPRESSION_ADOBE_DEFLATE) && p.bits >= 8)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        const uint16_t photometric = p.palette ? PHOTOMETRIC_PALETTE : p.bits == 24 ? PHOTOMETRIC_RGB : p.photometric;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        if (p.palette) {
            const int n = 1 << bps;
            std::vector<uint16_t> r(static_cast<size_t>(n)), g(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                if (bps == 1) {
                    r[size_t(i)] = g[size_t(i)] = b[size_t(i)] = i ? 0 : 0xffff;  // 0 white, 1 black
                } else {
                    r[size_t(i)] = paletteEntry(i, 0);
                    g[size_t(i)] = paletteEntry(i, 1);
                    b[size_t(i)] = paletteEntry(i, 2);
                }
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xres);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yres);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (p.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
        if (!p.annotations.isEmpty())
            TIFFSetField(tif, tiff::PagoraAnnotations, uint32_t(p.annotations.size()), p.annotations.constData());

        // Rows of the page as stored.
        const int rowBytes = bitonal ? (p.width + 7) / 8 : p.width * spp * (bps / 8);
        std::vector<uint8_t> image(size_t(rowBytes) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y) {
            uint8_t* row = image.data() + size_t(y) * size_t(rowBytes);
            for (int x = 0; x < p.width; ++x) {
                if (bitonal) {
                    const bool black = blackAt(x, y, p.seed);
                    const bool bit = p.palette ? black : (p.photometric == PHOTOMETRIC_MINISWHITE ? black : !black);
                    if (bit)
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                } else if (p.bits == 8) {
                    const int v = p.palette ? ((x + y + p.seed) & 0xff) : greyAt(x, y, p.seed);
                    row[x] = uint8_t(!p.palette && p.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v);
                } else if (p.bits == 16) {
                    // The low byte differs from the high one: a sample read in the wrong order shows.
                    const int v = greyAt(x, y, p.seed) * 256 + ((x * 7 + y) & 0xff);
                    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(p.photometric == 0 ? 65535 - v : v);
                } else {
                    int r, g, b;
                    rgbAt(x, y, p.seed, &r, &g, &b);
                    row[3 * x] = uint8_t(r);
                    row[3 * x + 1] = uint8_t(g);
                    row[3 * x + 2] = uint8_t(b);
                }
            }
        }
        if (p.tiled) {
            const uint32_t tile = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            std::vector<uint8_t> buf(size_t(TIFFTileSize(tif)));
            for (uint32_t y0 = 0; y0 < uint32_t(p.height); y0 += tile) {
                for (uint32_t x0 = 0; x0 < uint32_t(p.width); x0 += tile) {
                    std::fill(buf.begin(), buf.end(), 0);
                    const size_t at = bitonal ? x0 / 8 : size_t(x0) * spp * (bps / 8);
                    for (uint32_t r = 0; r < tile && y0 + r < uint32_t(p.height); ++r) {
                        const size_t n = std::min<size_t>(size_t(tileRow), size_t(rowBytes) - at);
                        std::memcpy(buf.data() + r * size_t(tileRow), image.data() + (y0 + r) * size_t(rowBytes) + at,
                                    n);
                    }
                    if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), buf.data(),
                                             tmsize_t(buf.size())) < 0) {
                        TIFFClose(tif);
                        return false;
                    }
                }
            }
        } else {
            const uint32_t rps = p.rowsPerStrip ? p.rowsPerStrip : uint32_t(p.height);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
            uint32_t strip = 0;
            for (uint32_t y0 = 0; y0 < uint32_t(p.height); y0 += rps, ++strip) {
                const uint32_t rows = std::min(rps, uint32_t(p.height) - y0);
                if (TIFFWriteEncodedStrip(tif, strip, image.data() + size_t(y0) * size_t(rowBytes),
                                          tmsize_t(rows) * rowBytes) < 0) {
                    TIFFClose(tif);
                    return false;
                }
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

PageImage expectedImage(const FixturePage& p) {
    const bool bitonal = p.bits == 1;
    const bool grey = (p.bits == 8 && !p.palette) || p.bits == 16;
    PIX* pix = pixCreate(p.width, p.height, bitonal ? 1 : grey ? 8 : 32);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (bitonal) {
                pixSetPixel(pix, x, y, blackAt(x, y, p.seed) ? 1 : 0);
            } else if (grey) {
                pixSetPixel(pix, x, y, l_uint32(greyAt(x, y, p.seed)));
            } else if (p.palette) {
                const int i = (x + y + p.seed) & 0xff;
                pixSetRGBPixel(pix, x, y, paletteEntry(i, 0) >> 8, paletteEntry(i, 1) >> 8, paletteEntry(i, 2) >> 8);
            } else {
                int r, g, b;
                rgbAt(x, y, p.seed, &r, &g, &b);
                pixSetRGBPixel(pix, x, y, r, g, b);
            }
        }
    }
    return PageImage(PixPtr(pix), p.xres, p.yres);
}

std::vector<FixturePage> bitonalPages(int n, int width, int height) {
    std::vector<FixturePage> pages;
    for (int i = 1; i <= n; ++i) {
        FixturePage p;
        p.width = width;
        p.height = height;
        p.seed = i;
        p.annotations = QByteArray("note ") + QByteArray::number(i);
        pages.push_back(p);
    }
    return pages;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

QStringList pageNames(const QString& file) {
    QStringList names;
    for (int i = 1; i <= ImagingControl::pageCount(file); ++i) {
        RawPage raw;
        QString error;
        names << (ImagingControl::rawPage(file, i, &raw, &error) ? QString::fromUtf8(raw.annotations()) : error);
    }
    return names;
}

QByteArray storedBytes(const QString& file, int page) {
    RawPage raw;
    QString error;
    if (!ImagingControl::rawPage(file, page, &raw, &error))
        return QByteArray("unreadable: ") + error.toUtf8();
    QByteArray all;
    for (size_t i = 0; i < raw.chunks.size(); ++i) {
        QByteArray c;
        raw.readChunk(i, &c);
        all += c;
    }
    return all;
}

bool damagePage(const QString& file, int page, PageDamage how) {
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    const bool found = TIFFSetDirectory(tif, tdir_t(page - 1)) && TIFFNumberOfStrips(tif) == 1 &&
                       TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) &&
                       TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint64_t directory = TIFFCurrentDirOffset(tif);
    const uint64_t offset = found ? offsets[0] : 0;
    const uint64_t count = found ? counts[0] : 0;
    TIFFClose(tif);
    QByteArray data = readAll(file);
    if (!found || !data.startsWith("II") || offset + count > uint64_t(data.size()))
        return false;
    if (how == PageDamage::ScrambledData) {
        for (uint64_t i = offset + count / 4; i < offset + count; ++i)
            data[qsizetype(i)] = char(data[qsizetype(i)] ^ 0x5a);
        writeAll(file, data);
        return true;
    }
    auto* d = reinterpret_cast<uchar*>(data.data());
    const int entries = qFromLittleEndian<uint16_t>(d + directory);
    for (int i = 0; i < entries; ++i) {
        uchar* e = d + directory + 2 + 12 * i;
        if (qFromLittleEndian<uint16_t>(e) != TIFFTAG_STRIPBYTECOUNTS)
            continue;
        const uint64_t past = uint64_t(data.size()) - offset + 1000;
        if (qFromLittleEndian<uint16_t>(e + 2) == TIFF_SHORT)
            qToLittleEndian<uint16_t>(uint16_t(std::min<uint64_t>(past, 65535)), e + 8);
        else
            qToLittleEndian<uint32_t>(uint32_t(past), e + 8);
        writeAll(file, data);
        return true;
    }
    return false;
}

int bitsPerSample(const QString& file, int page) {
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return 0;
    uint16_t bps = 0;
    if (!TIFFSetDirectory(tif, tdir_t(page - 1)) || !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps))
        bps = 0;
    TIFFClose(tif);
    return bps;
}

std::vector<uint16_t> samples16(const QString& file, int page) {
    std::vector<uint16_t> samples;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return samples;
    uint16_t bps = 0, spp = 1;
    uint32_t h = 0;
    if (TIFFSetDirectory(tif, tdir_t(page - 1)) && TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps) &&
        bps == 16 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        const tmsize_t line = TIFFScanlineSize(tif);
        std::vector<uint16_t> row(size_t(line) / 2);
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                samples.clear();
                break;
            }
            samples.insert(samples.end(), row.begin(), row.end());
        }
    }
    TIFFClose(tif);
    return samples;
}

}  // namespace pagora::test
