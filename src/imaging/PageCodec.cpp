// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PageCodec.h"

#include <allheaders.h>
#include <tiffio.h>
#include <QtEndian>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/TiffFormat.h"

namespace pagora {

namespace {

// Passed to libtiff as its largest single allocation, and used below to turn down any tile or
// strip buffer above 256 MiB before it is allocated.
constexpr tmsize_t kMaxBuffer = 256 << 20;
// Pixel limits for decoding, kept atomic because setPixelLimits can store them while other threads
// decode. Bitonal pages get a larger budget than grey or colour pages: 400 million pixels against
// 120 million.
std::atomic<qint64> g_maxBitonal{400ll * 1000 * 1000};
std::atomic<qint64> g_maxColour{120ll * 1000 * 1000};

// --- libtiff over a ByteSource (reading) or a growing buffer (writing) ---

struct Stream {
    // Exactly one of source and data is set. source is used when reading a page from its file or
    // from memory. data is the encoder's output buffer, which grows as libtiff writes. pos is the
    // single cursor that reads, writes and seeks all share.
    const ByteSource* source = nullptr;  // reading
    QByteArray* data = nullptr;          // writing
    uint64_t pos = 0;
    // When reading, the size is the source's length. When writing, it is the number of bytes in
    // the buffer so far, which streamWrite extends.
    uint64_t size() const { return source ? source->size() : uint64_t(data->size()); }
};

// Reads are clamped to what is left. Reading at or past the end gives 0 bytes, and a short tail
// gives fewer bytes than asked. If readAt fails, -1 is returned so that libtiff reports an I/O
// error. For example, with size 100, pos 90 and len 32, n is 10.
tmsize_t streamRead(thandle_t h, void* buf, tmsize_t len) {
    auto* s = static_cast<Stream*>(h);
    if (len <= 0 || s->pos >= s->size())
        return 0;
    const size_t n = size_t(std::min<uint64_t>(uint64_t(len), s->size() - s->pos));
    if (s->source) {
        if (!s->source->readAt(s->pos, buf, n))
            return -1;
    } else {
        std::memcpy(buf, s->data->constData() + s->pos, n);
    }
    s->pos += n;
    return tmsize_t(n);
}

tmsize_t streamWrite(thandle_t h, void* buf, tmsize_t len) {
    auto* s = static_cast<Stream*>(h);
    // A stream opened for reading has no buffer, so any write on it fails.
    if (!s->data || len < 0)
        return -1;
    const uint64_t end = s->pos + uint64_t(len);
    // Keeps the buffer's end within INT32_MAX, so one encoded page can reach about 2 GiB at most.
    if (end > uint64_t(INT32_MAX))
        return -1;
    // A write that reaches past the current end grows the buffer to the new end. libtiff can also
    // seek back and overwrite earlier bytes, such as the header's pointer to the first directory;
    // those writes copy in place.
    if (end > uint64_t(s->data->size()))
        s->data->resize(qsizetype(end));
    std::memcpy(s->data->data() + s->pos, buf, size_t(len));
    s->pos = end;
    return len;
}

// Any other whence is treated as SEEK_SET, with base 0. Positions past the end are accepted: a
// read there returns 0 bytes and a write there grows the buffer.
toff_t streamSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->size();
    s->pos = base + off;
    return s->pos;
}

// Nothing is released here, because the Stream and its buffer belong to the caller and outlive the
// TIFF handle.
int streamClose(thandle_t) {
    return 0;
}

toff_t streamSize(thandle_t h) {
    return static_cast<Stream*>(h)->size();
}

// Mapping is refused by returning 0, so libtiff reads everything through streamRead.
int streamMap(thandle_t, void**, toff_t*) {
    return 0;
}

void streamUnmap(thandle_t, void*, toff_t) {}

struct Messages {
    QString error;
};

// Only the first error is kept, and later ones are dropped. vsnprintf cuts the message at 511
// bytes. Returning 1 tells libtiff the message was handled.
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<Messages*>(user);
    if (m->error.isEmpty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        m->error = QString::fromLocal8Bit(buf);
    }
    return 1;
}

// Warnings are dropped without being recorded.
int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// TIFFClose also flushes any pending writes through the stream callbacks. This is why the writers
// below reset the handle before they read the buffer.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Mode "rh" reads the header but not the first directory. Mode "wl" writes a little-endian file.
// Errors go to this handle's own Messages, so threads decoding at once never share error state.
// The result is null when the open fails.
TiffPtr openStream(const char* mode, Stream* stream, Messages* messages) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxBuffer);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, messages);
    TIFF* tif = TIFFClientOpenExt("page", mode, stream, streamRead, streamWrite, streamSeek, streamClose, streamSize,
                                  streamMap, streamUnmap, opts);
    // The options are only needed while opening, so they are freed once the handle exists.
    TIFFOpenOptionsFree(opts);
    return TiffPtr(tif);
}

// Builds the message "what: libtiff's message" when libtiff reported something, and otherwise uses
// what alone. It always returns false, so callers can return its result directly.
bool fail(QString* error, const QString& what, const Messages& m) {
    if (error)
        *error = m.error.isEmpty() ? what : what + QStringLiteral(": ") + m.error;
    return false;
}

// --- decoding ---

// Reads the strips or tiles of a page whose samples are whole rows of bytes
// (1 bit or 8 bits, one sample) into the PIX's memory as bytes in file order.
bool readRowsInto(TIFF* tif, PIX* pix, size_t rowBytes, size_t bitsPerPixel) {
    // Leptonica rows are whole 32-bit words, so the byte stride can be larger than rowBytes. For
    // example, a 1-bit row 100 pixels wide has rowBytes 13, wpl 4 and stride 16.
    const uint32_t w = pixGetWidth(pix), h = pixGetHeight(pix);
    const size_t stride = size_t(pixGetWpl(pix)) * 4;
    auto* base = reinterpret_cast<uchar*>(pixGetData(pix));
    std::vector<uchar> buf;
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        // Each tile row must be a whole number of bytes at this depth, so that tile data can be
        // copied at a byte offset. At 1 bit, a tile width of 16 passes and a width of 12 fails.
        if (tw == 0 || th == 0 || tileSize <= 0 || tileSize > kMaxBuffer || tileRow <= 0 || (tw * bitsPerPixel) % 8)
            return false;
        buf.resize(size_t(tileSize));
        for (uint32_t y0 = 0; y0 < h; y0 += th) {
            for (uint32_t x0 = 0; x0 < w; x0 += tw) {
                if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), buf.data(), tileSize) < 0)
                    return false;
                // at is the tile's starting byte within the row. n stops the copy at the image's
                // right edge, because edge tiles reach past it. For example, with an 8-bit page
                // 100 wide and tw 64, the second tile starts at byte 64 and copies 36 bytes.
                const size_t at = size_t(x0) * bitsPerPixel / 8;
                const size_t n = std::min<size_t>(size_t(tileRow), rowBytes - at);
                // In the last row of tiles, rows below the image's bottom edge are skipped.
                for (uint32_t r = 0; r < th && y0 + r < h; ++r)
                    std::memcpy(base + size_t(y0 + r) * stride + at, buf.data() + size_t(r) * size_t(tileRow), n);
            }
        }
        return true;
    }
    // RowsPerStrip defaults to the whole height. A value of 0, or one larger than the height, also
    // means a single strip.
    uint32_t rps = h;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    if (rps == 0 || rps > h)
        rps = h;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    // Each scanline must hold rowBytes. A buffer of rps scanlines must also stay within
    // kMaxBuffer; dividing instead of multiplying keeps that test from overflowing.
    if (scanline <= 0 || size_t(scanline) < rowBytes || tmsize_t(rps) > kMaxBuffer / scanline)
        return false;
    buf.resize(size_t(scanline) * rps);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
        // Strips past the image's height are ignored, and the last strip can be short. For
        // example, with h 100 and rps 32, the strips hold 32, 32, 32 and 4 rows.
        const uint64_t row0 = uint64_t(s) * rps;
        if (row0 >= h)
            break;
        const uint32_t rows = uint32_t(std::min<uint64_t>(rps, h - row0));
        // Each read asks for exactly the rows this strip holds. A negative return means the strip
        // could not be decoded.
        if (TIFFReadEncodedStrip(tif, s, buf.data(), tmsize_t(rows) * scanline) < 0)
            return false;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(base + size_t(row0 + r) * stride, buf.data() + size_t(r) * size_t(scanline), rowBytes);
    }
    return true;
}

// Pages of any other kind go through libtiff's RGBA reader, which handles palettes, colour spaces
// and depths that readRowsInto does not. The result is a 32-bit PIX with R, G and B in the top
// three bytes and the low byte left 0, so any alpha is dropped.
PIX* decodeRgba(TIFF* tif, uint32_t w, uint32_t h, Messages& m) {
    char emsg[1024] = {};
    // emsg explains why libtiff cannot give this page as RGBA. It is kept only when no earlier
    // error was recorded.
    if (!TIFFRGBAImageOK(tif, emsg)) {
        if (m.error.isEmpty())
            m.error = QString::fromLocal8Bit(emsg);
        return nullptr;
    }
    std::vector<uint32_t> raster;
    // The raster takes 4 bytes per pixel, about 480 MB at the default colour limit. If that
    // allocation fails, null is returned instead of an exception.
    try {
        raster.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // ORIENTATION_TOPLEFT puts the top row first, matching the PIX. The final 0 makes libtiff go
    // on past damaged data. Any error it reports still lands in Messages, and decode checks that
    // later.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return nullptr;
    PIX* pix = pixCreate(int(w), int(h), 32);
    if (!pix)
        return nullptr;
    const int wpl = int(pixGetWpl(pix));
    l_uint32* data = pixGetData(pix);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* in = raster.data() + size_t(y) * w;
        l_uint32* line = data + size_t(y) * wpl;
        for (uint32_t x = 0; x < w; ++x)
            line[x] = (TIFFGetR(in[x]) << 24) | (TIFFGetG(in[x]) << 16) | (TIFFGetB(in[x]) << 8);
    }
    return pix;
}

// A palette counts as grey only when every entry has equal red, green and blue. It counts as black
// and white only when, in addition, the depth is 1 bit and each entry is 0 or 0xffff. Palettes
// deeper than 8 bits are rejected before n = 1 << bps entries are read; at 1 bit, n is 2.
bool paletteIsGrey(TIFF* tif, uint16_t bps, bool* blackAndWhite) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    *blackAndWhite = false;
    if (bps > 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
        return false;
    const int n = 1 << bps;
    bool onlyExtremes = true;
    for (int i = 0; i < n; ++i) {
        if (r[i] != g[i] || g[i] != b[i])
            return false;
        onlyExtremes = onlyExtremes && (r[i] == 0 || r[i] == 0xffff);
    }
    *blackAndWhite = bps == 1 && onlyExtremes;
    return true;
}

// Descriptive text fields copied from the stored page onto the decoded image, so that encode can
// write them back when the changed page is stored again.
const uint16_t kCarriedTags[] = {tiff::DocumentName, tiff::ImageDescription, tiff::Make,     tiff::Model,
                                 tiff::PageName,     tiff::Software,         tiff::DateTime, tiff::Artist,
                                 tiff::HostComputer, tiff::Copyright};

// --- encoding ---

// A PIX of 1, 8 or 32 bits without a colour map.
PixPtr writablePix(PIX* pix) {
    // A colour map is removed and the pixels are converted to a depth chosen from its colours.
    // Depths other than 1, 8 and 32, such as 2, 4 or 16, become 8-bit grey. pixClone only adds a
    // reference, so unchanged pixels are not copied. A null result stands for out of memory.
    PIX* p = pixGetColormap(pix) ? pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC) : pixClone(pix);
    const int d = p ? int(pixGetDepth(p)) : 0;
    if (p && d != 1 && d != 8 && d != 32) {
        PIX* c = pixConvertTo8(p, 0);
        pixDestroy(&p);
        p = c;
    }
    return PixPtr(p);
}

}  // namespace

bool PageCodec::decode(const RawPage& page, PageImage* out, QString* error) {
    Messages m;
    if (!page.source)
        return fail(error, QStringLiteral("No page data"), m);
    // libtiff would show what there is of a cut-off strip and fill the rest with white: a page
    // changed and written from that would lose its end for good.
    if (page.truncated)
        return fail(error,
                    QStringLiteral("A page of %1 is cut off (%2)").arg(page.source->name(), page.whyNotPassThrough), m);
    // The stream is opened with "rh", so no first directory is read. TIFFSetSubDirectory then
    // jumps straight to this page's directory by its offset.
    Stream stream{page.source.get(), nullptr, 0};
    TiffPtr tif = openStream("rh", &stream, &m);
    if (!tif)
        return fail(error, QStringLiteral("Could not read %1").arg(page.source->name()), m);
    if (!TIFFSetSubDirectory(tif.get(), page.directory.offset))
        return fail(error, QStringLiteral("Could not read a page of %1").arg(page.source->name()), m);
    uint32_t w = 0, h = 0;
    // Missing tags default to 1 bit and 1 sample. A missing photometric means white is zero for
    // 1-bit pages and black is zero for others.
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = bps == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    const qint64 pixels = qint64(w) * h;
    const bool bitonal =
        bps == 1 && spp == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    // Each side may be at most 2^20 pixels, and the area must fit the limit for its kind. For
    // example, A4 at 600 dpi in bitonal is 4960 x 7016, about 34.8 million pixels, well under 400
    // million.
    if (w == 0 || h == 0 || w > (1u << 20) || h > (1u << 20) ||
        pixels > (bitonal ? maxBitonalPixels() : maxColourPixels()))
        return fail(
            error, QStringLiteral("A page of %1 has an unusable size (%2 x %3)").arg(page.source->name()).arg(w).arg(h),
            m);

    // From here on an error is the page's data: libtiff reports a damaged strip (a bad code word
    // in Group 4 data, say) and goes on with white rows, which would pass for the page.
    m.error.clear();
    PIX* pix = nullptr;
    const bool grey8 =
        bps == 8 && spp == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    // Bitonal and 8-bit grey pages are copied straight into a PIX of their own depth. This avoids
    // the RGBA path's 4 bytes per pixel.
    if (bitonal || grey8) {
        pix = pixCreate(int(w), int(h), bitonal ? 1 : 8);
        if (!pix)
            return fail(error, QStringLiteral("Not enough memory for a page of %1").arg(page.source->name()), m);
        if (!readRowsInto(tif.get(), pix, bitonal ? (w + 7) / 8 : w, bitonal ? 1 : 8)) {
            pixDestroy(&pix);
            return fail(error, QStringLiteral("A page of %1 is damaged").arg(page.source->name()), m);
        }
        // The rows were copied as bytes in file order. Leptonica reads pixels from 32-bit words in
        // the host's byte order, so the swap moves each row's first byte into the most significant
        // position on little-endian hosts.
        pixEndianByteSwap(pix);
        // Leptonica: 1 = black for bitonal, 0 = black for grey.
        if ((bitonal && photometric == PHOTOMETRIC_MINISBLACK) || (grey8 && photometric == PHOTOMETRIC_MINISWHITE))
            pixInvert(pix, pix);
        // Clears the bits past the right edge in each row's last word, so that the inversion above
        // cannot leave them black.
        if (bitonal)
            pixSetPadBits(pix, 0);
    } else {
        pix = decodeRgba(tif.get(), w, h, m);
        if (!pix)
            return fail(error, QStringLiteral("A page of %1 is damaged or of an unknown kind").arg(page.source->name()),
                        m);
        bool blackAndWhite = false;
        // Grey pages at other depths, and grey palettes, come out of the RGBA reader with equal
        // channels. Their red channel is therefore the 8-bit grey image.
        const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                          (photometric == PHOTOMETRIC_PALETTE && paletteIsGrey(tif.get(), bps, &blackAndWhite));
        if (grey) {
            PIX* g = pixGetRGBComponent(pix, COLOR_RED);
            pixDestroy(&pix);
            pix = g;
            // A black-and-white palette is made 1-bit again with a threshold of 128, so the page
            // stays bitonal.
            if (pix && blackAndWhite) {
                PIX* b = pixConvertTo1(pix, 128);
                pixDestroy(&pix);
                pix = b;
            }
            if (!pix)
                return fail(error, QStringLiteral("Not enough memory for a page of %1").arg(page.source->name()), m);
        }
    }
    // Any libtiff error recorded after the clear marks the data as damaged, even though every read
    // call returned success.
    if (!m.error.isEmpty()) {
        pixDestroy(&pix);
        return fail(error, QStringLiteral("A page of %1 is damaged").arg(page.source->name()), m);
    }
    // The stored bits per sample are kept so that a later rewrite can tell that deeper samples
    // came down to 8 bits. The annotations and carried fields are kept so encode can store them
    // again.
    PageImage image(PixPtr(pix), page.info.xResolution, page.info.yResolution);
    image.setStoredBitsPerSample(bps);
    image.setAnnotations(page.annotations());
    std::vector<TiffEntry> carried;
    for (uint16_t tag : kCarriedTags)
        if (const TiffEntry* e = page.directory.find(tag))
            carried.push_back(*e);
    image.setCarriedFields(std::move(carried));
    *out = std::move(image);
    return true;
}

// Writes the page again as a little-endian TIFF at the same depth, sample format and layout.
// libtiff does the byte-order change between reading and writing, while the compression and the
// other fields are carried over.
bool PageCodec::toLittleEndian(const RawPage& page, RawPage* out, QString* error) {
    Messages m;
    if (!page.source)
        return fail(error, QStringLiteral("No page data"), m);
    Stream inStream{page.source.get(), nullptr, 0};
    TiffPtr in = openStream("rh", &inStream, &m);
    if (!in || !TIFFSetSubDirectory(in.get(), page.directory.offset))
        return fail(error, QStringLiteral("Could not read a page of %1").arg(page.source->name()), m);
    TIFF* t = in.get();
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, compression = 1,
             predictor = PREDICTOR_NONE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &predictor);
    if (w == 0 || h == 0 || w > (1u << 20) || h > (1u << 20) || qint64(w) * h > maxColourPixels())
        return fail(error, QStringLiteral("A page of %1 has an unusable size").arg(page.source->name()), m);
    // These compressions are written again as they were stored. Any other compression becomes LZW.
    const bool keepCompression = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                                 compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE ||
                                 compression == COMPRESSION_PACKBITS;
    const uint16_t newCompression = keepCompression ? compression : uint16_t(COMPRESSION_LZW);
    uint16_t newPredictor = PREDICTOR_NONE;
    // For a compression that was kept, the predictor stays as stored; NONE and PackBits get no
    // predictor. A page switched to LZW gets horizontal differencing, except for floating-point
    // samples, which get none.
    if (newCompression == COMPRESSION_LZW || newCompression == COMPRESSION_ADOBE_DEFLATE ||
        newCompression == COMPRESSION_DEFLATE)
        newPredictor =
            keepCompression ? predictor : (format == SAMPLEFORMAT_IEEEFP ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL);

    auto data = std::make_shared<QByteArray>();
    Stream outStream{nullptr, data.get(), 0};
    TiffPtr outTif = openStream("wl", &outStream, &m);
    if (!outTif)
        return fail(error, QStringLiteral("Could not write a page"), m);
    TIFF* o = outTif.get();
    TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(o, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(o, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(o, TIFFTAG_COMPRESSION, newCompression);
    if (newPredictor != PREDICTOR_NONE)
        TIFFSetField(o, TIFFTAG_PREDICTOR, newPredictor);
    // Photometric is written only if the page stores it. The default value here matters only for
    // the palette test below.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        TIFFSetField(o, TIFFTAG_PHOTOMETRIC, photometric);
    // Extra samples and, for palette pages, the colour map are copied, so the new page describes
    // its samples the way the stored one did.
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        TIFFSetField(o, TIFFTAG_EXTRASAMPLES, extraCount, extra);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue))
        TIFFSetField(o, TIFFTAG_COLORMAP, red, green, blue);

    // The new page keeps the stored tile or strip layout, so chunk c read from the input is
    // written as chunk c of the output.
    const bool tiled = TIFFIsTiled(t);
    tmsize_t chunkSize = 0;
    uint32_t chunks = 0;
    if (tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
        TIFFSetField(o, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(o, TIFFTAG_TILELENGTH, th);
        chunkSize = TIFFTileSize(t);
        chunks = TIFFNumberOfTiles(t);
    } else {
        uint32_t rps = h;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
        TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, std::min(rps, h));
        chunkSize = TIFFStripSize(t);
        chunks = TIFFNumberOfStrips(t);
    }
    // A chunk of no size, a chunk larger than kMaxBuffer, or a page with no chunks is treated as
    // damage.
    if (chunkSize <= 0 || chunkSize > kMaxBuffer || chunks == 0)
        return fail(error, QStringLiteral("A page of %1 is damaged").arg(page.source->name()), m);
    // libtiff hands the samples over in this machine's order and writes them in the new file's.
    std::vector<uchar> buf(static_cast<size_t>(chunkSize));
    for (uint32_t c = 0; c < chunks; ++c) {
        // Each chunk is written back with n, the exact number of bytes decoded from it.
        const tmsize_t n = tiled ? TIFFReadEncodedTile(t, c, buf.data(), chunkSize)
                                 : TIFFReadEncodedStrip(t, c, buf.data(), chunkSize);
        if (n < 0)
            return fail(error, QStringLiteral("A page of %1 is damaged").arg(page.source->name()), m);
        const tmsize_t written =
            tiled ? TIFFWriteEncodedTile(o, c, buf.data(), n) : TIFFWriteEncodedStrip(o, c, buf.data(), n);
        if (written < 0)
            return fail(error, QStringLiteral("Could not encode a page"), m);
    }
    if (!TIFFWriteDirectory(o))
        return fail(error, QStringLiteral("Could not encode a page"), m);
    // Closing the output flushes the rest of the new page into data, which must happen before it
    // is read back below.
    outTif.reset();
    in.reset();

    QString readError;
    // The new bytes must open with TiffReader as a pass-through page. If they do not, the
    // conversion counts as failed.
    auto source = std::make_shared<MemorySource>(*data, page.source->name());
    auto reader = TiffReader::open(source, &readError);
    RawPage converted;
    if (!reader || !reader->rawPage(0, &converted, &readError) || !converted.passThrough)
        return fail(error, QStringLiteral("Could not encode a page: %1").arg(readError), m);
    // Every other field of the page comes along (resolutions, names, the annotation block, ...).
    for (const TiffEntry& e : page.directory.entries) {
        // Tags that describe the stored layout and compression belong to the new encoding and are
        // skipped. Every other tag is copied only when the new directory lacks it, so any value
        // libtiff wrote for the new page is kept.
        switch (e.tag) {
            case tiff::Compression:
            case tiff::Predictor:
            case tiff::StripOffsets:
            case tiff::StripByteCounts:
            case tiff::RowsPerStrip:
            case tiff::TileOffsets:
            case tiff::TileByteCounts:
            case tiff::TileWidth:
            case tiff::TileLength:
            case tiff::JPEGTables:
            case tiff::FillOrder:
                continue;
            default:
                if (!converted.directory.has(e.tag))
                    converted.directory.set(e);
        }
    }
    // The page info is derived again from the merged directory, so it matches the fields the page
    // will be written with.
    converted.info = converted.directory.pageInfo();
    *out = std::move(converted);
    return true;
}

qint64 PageCodec::maxBitonalPixels() {
    return g_maxBitonal.load();
}

qint64 PageCodec::maxColourPixels() {
    return g_maxColour.load();
}

// Each limit is stored separately. It applies to pages decoded afterwards, on any thread.
void PageCodec::setPixelLimits(qint64 bitonal, qint64 colour) {
    g_maxBitonal.store(bitonal);
    g_maxColour.store(colour);
}

// A bitonal image gets the bitonal code, which encode turns into Group 4. Any other image gets
// LZW, or no compression when uncompressedColour is set.
int PageCodec::compressionFor(const PageImage& image, bool uncompressedColour) {
    if (image.isBitonal())
        return kCompressBitonal;
    return uncompressedColour ? kCompressNone : kCompressGreyColour;
}

bool PageCodec::encode(const PageImage& image, int code, RawPage* out, QString* error) {
    Messages m;
    if (image.isNull())
        return fail(error, QStringLiteral("No page image to write"), m);
    if (code != kCompressNone && code != kCompressBitonal && code != kCompressGreyColour)
        return fail(error, QStringLiteral("Unknown compression code %1").arg(code), m);
    // The image is reduced to a 1, 8 or 32-bit PIX without a colour map, which are the only depths
    // written below.
    PixPtr pix = writablePix(image.pix());
    if (!pix)
        return fail(error, QStringLiteral("Not enough memory to write a page"), m);
    const int d = int(pixGetDepth(pix.get()));
    const uint32_t w = pixGetWidth(pix.get()), h = pixGetHeight(pix.get());
    // If the bitonal code is asked for with a deeper image, LZW is used instead of failing.
    if (code == kCompressBitonal && d != 1)
        code = kCompressGreyColour;

    auto data = std::make_shared<QByteArray>();
    Stream stream{nullptr, data.get(), 0};
    TiffPtr tif = openStream("wl", &stream, &m);
    if (!tif)
        return fail(error, QStringLiteral("Could not write a page"), m);
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A 1-bit PIX becomes a white-is-zero page, matching Leptonica's rule that 1 is black. An
    // 8-bit PIX becomes a black-is-zero page, and a 32-bit PIX becomes three RGB samples.
    const uint16_t spp = d == 32 ? 3 : 1;
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(d == 1 ? 1 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 d == 1 ? PHOTOMETRIC_MINISWHITE : (d == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    // The bits are written most significant first, as G4Strip and PDF writers expect.
    if (d == 1)
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (code == kCompressBitonal) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    } else if (code == kCompressGreyColour) {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        if (d != 1)
            TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    }
    // Resolution is written, in inches, only when both values are positive.
    if (image.xResolution() > 0 && image.yResolution() > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(image.xResolution()));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(image.yResolution()));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Bitonal pages in one strip (what a PDF writer passes through); others in strips of about 64 KB.
    const tmsize_t rowBytes = d == 1 ? tmsize_t((w + 7) / 8) : tmsize_t(w) * spp;
    // A bitonal page is one strip. For other pages, rps is the number of rows that fit in 64 KB.
    // For example, RGB 2480 wide has rowBytes 7440, so 65536 / 7440 gives 8 rows per strip.
    uint32_t rps = d == 1 ? h : uint32_t(std::max<tmsize_t>(1, (64 << 10) / std::max<tmsize_t>(rowBytes, 1)));
    rps = std::min(rps, h);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);

    std::vector<uchar> strip;
    strip.resize(size_t(rowBytes) * rps);
    const int wpl = int(pixGetWpl(pix.get()));
    const l_uint32* src = pixGetData(pix.get());
    // Keeps only the bits of real pixels in the last byte of a 1-bit row. For example, w = 100
    // leaves 4 pixels in the last byte, so the mask is 0xF0. Deeper pages use 0xff, which changes
    // nothing.
    const uchar lastMask = d == 1 && (w % 8) ? uchar(0xff << (8 - w % 8)) : uchar(0xff);
    std::vector<uchar> row(size_t(wpl) * 4);
    uint32_t stripIndex = 0;
    for (uint32_t y0 = 0; y0 < h; y0 += rps, ++stripIndex) {
        const uint32_t rows = std::min(rps, h - y0);
        for (uint32_t r = 0; r < rows; ++r) {
            const l_uint32* line = src + size_t(y0 + r) * wpl;
            uchar* dst = strip.data() + size_t(r) * size_t(rowBytes);
            // Each 32-bit word holds R, G and B from the top byte down. They are written as three
            // bytes per pixel, and the low byte is dropped.
            if (d == 32) {
                for (uint32_t x = 0; x < w; ++x) {
                    dst[3 * x] = uchar(line[x] >> 24);
                    dst[3 * x + 1] = uchar(line[x] >> 16);
                    dst[3 * x + 2] = uchar(line[x] >> 8);
                }
            } else {
                // Writing each word big-endian puts the leftmost pixel first in the byte row. Only
                // rowBytes bytes are then copied, which drops the padding of the last word.
                for (int i = 0; i < wpl; ++i)
                    qToBigEndian<l_uint32>(line[i], row.data() + i * 4);
                std::memcpy(dst, row.data(), size_t(rowBytes));
                dst[rowBytes - 1] &= lastMask;
            }
        }
        // The last strip is shorter when the height is not a multiple of rps, so the byte count is
        // computed from this strip's rows.
        if (TIFFWriteEncodedStrip(t, stripIndex, strip.data(), tmsize_t(rows) * rowBytes) < 0)
            return fail(error, QStringLiteral("Could not encode a page"), m);
    }
    if (!TIFFWriteDirectory(t))
        return fail(error, QStringLiteral("Could not encode a page"), m);
    // Closing the handle flushes the last data and the directory into the buffer, which must
    // happen before the read-back.
    tif.reset();

    QString readError;
    // The encoded page is read back with TiffReader and has to pass as a pass-through page, the
    // same check toLittleEndian makes.
    auto source = std::make_shared<MemorySource>(*data, QStringLiteral("new page"));
    auto reader = TiffReader::open(source, &readError);
    RawPage page;
    if (!reader || !reader->rawPage(0, &page, &readError) || !page.passThrough)
        return fail(error, QStringLiteral("Could not encode a page: %1").arg(readError), m);
    // The carried fields go onto the new directory. Annotations are stored as the program's own
    // tag, with type Undefined, and only when there are any.
    for (const TiffEntry& e : image.carriedFields())
        page.directory.set(e);
    if (!image.annotations().isEmpty())
        page.directory.set(TiffEntry::bytes(tiff::PagoraAnnotations, tiff::Undefined, image.annotations()));
    // The page info is derived again, so it reflects the added fields.
    page.info = page.directory.pageInfo();
    *out = std::move(page);
    return true;
}

}  // namespace pagora
