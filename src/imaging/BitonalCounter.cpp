// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BitonalCounter.h"

#include <tiffio.h>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ByteSource.h"
#include "imaging/TiffReader.h"

namespace pagora {

namespace {

// libtiff reading straight from the page's source.
struct Stream {
    const ByteSource* source;
    uint64_t pos = 0;
};

tmsize_t streamRead(thandle_t h, void* buf, tmsize_t len) {
    auto* s = static_cast<Stream*>(h);
    const uint64_t size = s->source->size();
    if (len <= 0 || s->pos >= size)
        return 0;
    const size_t n = size_t(std::min<uint64_t>(uint64_t(len), size - s->pos));
    if (!s->source->readAt(s->pos, buf, n))
        return -1;
    s->pos += n;
    return tmsize_t(n);
}
tmsize_t streamWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t streamSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    const uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->source->size() : 0;
    s->pos = base + off;
    return s->pos;
}
int streamClose(thandle_t) {
    return 0;
}
toff_t streamSize(thandle_t h) {
    return static_cast<Stream*>(h)->source->size();
}
int streamMap(thandle_t, void**, toff_t*) {
    return 0;
}
void streamUnmap(thandle_t, void*, toff_t) {}
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

BitonalCounter::Outcome BitonalCounter::countBlack(const RawPage& page, qint64 limit, qint64* black) {
    qint64 white = 0;
    return countRows(page, -1, limit, &white, black);
}

BitonalCounter::Outcome BitonalCounter::countRows(const RawPage& page,
                                                  qint64 maxWhite,
                                                  qint64 maxBlack,
                                                  qint64* white,
                                                  qint64* black) {
    *black = 0;
    *white = 0;
    const PageInfo& info = page.info;
    if (!page.source || !info.isBitonal() || info.tiled || info.width == 0 || info.height == 0 ||
        (info.hasPhotometric && info.photometric != 0 && info.photometric != 1))
        return Outcome::Unsupported;
    Stream stream{page.source.get()};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("page", "rh", &stream, streamRead, streamWrite, streamSeek,
                                                            streamClose, streamSize, streamMap, streamUnmap, opts));
    TIFFOpenOptionsFree(opts);
    if (!tif || !TIFFSetSubDirectory(tif.get(), page.directory.offset) || TIFFIsTiled(tif.get()))
        return Outcome::Unsupported;
    uint32_t w = 0, h = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const tmsize_t scanline = TIFFScanlineSize(tif.get());
    const size_t full = w / 8;
    const int rest = int(w % 8);
    if (w != info.width || h != info.height || scanline < tmsize_t((w + 7) / 8))
        return Outcome::Unsupported;
    // Bits set are black for min-is-white pages, white for min-is-black ones.
    const bool setIsBlack = photometric != PHOTOMETRIC_MINISBLACK;
    const uint8_t lastMask = rest ? uint8_t(0xff << (8 - rest)) : 0;
    std::vector<uint8_t> row(static_cast<size_t>(scanline));
    qint64 count = 0;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0)
            return Outcome::Unsupported;
        qint64 set = 0;
        size_t i = 0;
        for (; i + 8 <= full; i += 8) {
            uint64_t word;
            std::memcpy(&word, row.data() + i, 8);
            set += std::popcount(word);
        }
        for (; i < full; ++i)
            set += std::popcount(unsigned(row[i]));
        if (rest)
            set += std::popcount(unsigned(row[full] & lastMask));
        count += setIsBlack ? set : qint64(w) - set;
        const qint64 whiteSoFar = qint64(y + 1) * w - count;
        if ((maxBlack >= 0 && count > maxBlack) || (maxWhite >= 0 && whiteSoFar > maxWhite)) {
            *black = count;
            *white = whiteSoFar;
            return Outcome::OverLimit;
        }
    }
    *black = count;
    *white = qint64(h) * w - count;
    return Outcome::Counted;
}

}  // namespace pagora
