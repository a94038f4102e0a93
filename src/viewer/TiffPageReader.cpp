// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/TiffPageReader.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

namespace pagora {

QSizeF PageFacts::displaySize() const {
    if (unequalResolutions())
        return QSizeF(width, height * xres / yres);
    return QSizeF(width, height);
}

int PageFacts::correctedWidth() const {
    if (!unequalResolutions())
        return width;
    return int(std::lround(width * yres / xres));
}

// --- the page index ---

namespace {

constexpr int kMaxPages = 1'000'000;
// Directories are read a few at a time between turns of the lock, so that a thread that
// needs a nearby page does not wait for another walking a long chain.
constexpr int kStepsPerLock = 32;

bool preadAll(int fd, void* buf, size_t len, quint64 at) {
    size_t got = 0;
    while (got < len) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buf) + got, len - got, off_t(at + got));
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

quint64 value(const uchar* p, int bytes, bool bigEndian) {
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i) {
        const quint64 b = p[i];
        v |= bigEndian ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return v;
}

}  // namespace

std::shared_ptr<const TiffPageIndex> TiffPageIndex::open(const QString& path, QString* error) {
    std::shared_ptr<TiffPageIndex> index(new TiffPageIndex);
    index->m_path = path;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        index->m_next = 0;
        return index;
    };
    index->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (index->m_fd < 0)
        return fail(QStringLiteral("cannot open %1").arg(path));
    struct stat st {};
    if (::fstat(index->m_fd, &st) != 0)
        return fail(QStringLiteral("cannot read %1").arg(path));
    index->m_size = qint64(st.st_size);
    uchar head[16] = {};
    const size_t headLen = size_t(std::min<qint64>(16, index->m_size));
    if (headLen < 8 || !preadAll(index->m_fd, head, headLen, 0))
        return fail(QStringLiteral("%1 is not a TIFF file").arg(path));
    const bool be = head[0] == 'M' && head[1] == 'M';
    if (!be && !(head[0] == 'I' && head[1] == 'I'))
        return fail(QStringLiteral("%1 is not a TIFF file").arg(path));
    index->m_bigEndian = be;
    const quint64 version = value(head + 2, 2, be);
    if (version == 42) {
        index->m_next = value(head + 4, 4, be);
    } else if (version == 43 && headLen >= 16 && value(head + 4, 2, be) == 8) {
        index->m_bigTiff = true;
        index->m_next = value(head + 8, 8, be);
    } else {
        return fail(QStringLiteral("%1 is not a TIFF file").arg(path));
    }
    if (error)
        error->clear();
    return index;
}

std::shared_ptr<const TiffPageIndex> TiffPageIndex::build(const QString& path, QString* error) {
    auto index = open(path, error);
    if (index->count() == 0 && error && error->isEmpty())
        *error = QStringLiteral("%1 holds no readable page").arg(path);
    else if (error && error->isEmpty())
        *error = index->warning();
    return index;
}

TiffPageIndex::~TiffPageIndex() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TiffPageIndex::walkTo(int page) const {
    const int countBytes = m_bigTiff ? 8 : 2;
    const int entryBytes = m_bigTiff ? 20 : 12;
    const int offsetBytes = m_bigTiff ? 8 : 4;
    std::vector<uchar> buf;
    for (;;) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int step = 0; step < kStepsPerLock; ++step) {
            if (int(m_offsets.size()) >= page)
                return true;
            if (m_next == 0)
                return false;
            const quint64 at = m_next;
            m_next = 0;  // ends the walk unless this directory reads well
            // Usually one read holds the whole directory: its count, its entries and the next offset.
            const quint64 room = at < quint64(m_size) ? quint64(m_size) - at : 0;
            size_t len =
                size_t(std::min<quint64>(room, quint64(countBytes) + 24u * quint64(entryBytes) + quint64(offsetBytes)));
            buf.resize(len);
            if (len < size_t(countBytes) || !preadAll(m_fd, buf.data(), len, at)) {
                m_warning = QStringLiteral("the chain of pages breaks after page %1").arg(m_offsets.size());
                return false;
            }
            const quint64 entries = value(buf.data(), countBytes, m_bigEndian);
            const quint64 nextAt = quint64(countBytes) + entries * quint64(entryBytes);
            if (entries == 0 || entries > 65535 || nextAt + quint64(offsetBytes) > room) {
                m_warning = QStringLiteral("page %1 is damaged").arg(m_offsets.size() + 1);
                return false;
            }
            if (nextAt + quint64(offsetBytes) > len) {
                len = size_t(nextAt) + size_t(offsetBytes);
                buf.resize(len);
                if (!preadAll(m_fd, buf.data(), len, at)) {
                    m_warning = QStringLiteral("page %1 is damaged").arg(m_offsets.size() + 1);
                    return false;
                }
            }
            if (!m_seen.insert(at).second) {
                m_warning = QStringLiteral("the chain of pages loops after page %1").arg(m_offsets.size());
                return false;
            }
            m_offsets.push_back(at);
            m_entries.emplace_back(buf.begin() + countBytes, buf.begin() + std::ptrdiff_t(nextAt));
            if (m_offsets.size() < size_t(kMaxPages))
                m_next = value(buf.data() + nextAt, offsetBytes, m_bigEndian);
        }
    }
}

int TiffPageIndex::count() const {
    walkTo(kMaxPages);
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_offsets.size());
}

bool TiffPageIndex::has(int page) const {
    return page >= 1 && walkTo(page);
}

quint64 TiffPageIndex::offset(int page) const {
    if (!has(page))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offsets[size_t(page - 1)];
}

int TiffPageIndex::knownCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_offsets.size());
}

bool TiffPageIndex::readValue(const uchar* entry, int index, double* out) const {
    // One value of a field: inline when it fits the entry's value field, else where the field points.
    const int type = int(value(entry + 2, 2, m_bigEndian));
    const int typeSize = type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : type == 16 ? 8 : type == 1 ? 1 : 0;
    if (typeSize == 0)
        return false;
    const int countSize = m_bigTiff ? 8 : 4;
    const int fieldSize = m_bigTiff ? 8 : 4;
    const quint64 count = value(entry + 4, countSize, m_bigEndian);
    if (quint64(index) >= count)
        return false;
    const uchar* field = entry + 4 + countSize;
    uchar data[8];
    const quint64 bytes = count * quint64(typeSize);
    if (bytes <= quint64(fieldSize)) {
        std::memcpy(data, field + index * typeSize, size_t(typeSize));
    } else {
        const quint64 at = value(field, fieldSize, m_bigEndian) + quint64(index) * quint64(typeSize);
        if (at > quint64(m_size) || quint64(typeSize) > quint64(m_size) - at ||
            !preadAll(m_fd, data, size_t(typeSize), at))
            return false;
    }
    if (type == 5) {
        const double num = double(value(data, 4, m_bigEndian)), den = double(value(data + 4, 4, m_bigEndian));
        *out = den > 0 ? num / den : 0.0;
    } else {
        *out = double(value(data, typeSize, m_bigEndian));
    }
    return true;
}

bool TiffPageIndex::facts(int page, PageFacts* out) const {
    if (!has(page))
        return false;
    std::vector<uchar> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries = m_entries[size_t(page - 1)];
    }
    const size_t entryBytes = m_bigTiff ? 20 : 12;
    double width = 0, height = 0, bps = 1, spp = 1, xres = 0, yres = 0, unit = 2;
    for (size_t at = 0; at + entryBytes <= entries.size(); at += entryBytes) {
        const uchar* e = entries.data() + at;
        switch (int(value(e, 2, m_bigEndian))) {
            case 256:
                readValue(e, 0, &width);
                break;
            case 257:
                readValue(e, 0, &height);
                break;
            case 258:
                readValue(e, 0, &bps);
                break;
            case 277:
                readValue(e, 0, &spp);
                break;
            case 282:
                readValue(e, 0, &xres);
                break;
            case 283:
                readValue(e, 0, &yres);
                break;
            case 296:
                readValue(e, 0, &unit);
                break;
            default:
                break;
        }
    }
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const double toDpi = unit == 3 ? 2.54 : 1.0;  // centimetres
    auto dpi = [&](double r) { return std::isfinite(r) && r > 0 ? std::round(r * toDpi * 100.0) / 100.0 : 0.0; };
    out->width = int(width);
    out->height = int(height);
    out->bitsPerPixel = int(bps) * int(spp);
    out->xres = dpi(xres);
    out->yres = dpi(yres);
    return true;
}

QByteArray TiffPageIndex::fieldBytes(int page, int tag) const {
    if (!has(page))
        return {};
    std::vector<uchar> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries = m_entries[size_t(page - 1)];
    }
    const size_t entryBytes = m_bigTiff ? 20 : 12;
    const int countSize = m_bigTiff ? 8 : 4;
    const int fieldSize = m_bigTiff ? 8 : 4;
    for (size_t at = 0; at + entryBytes <= entries.size(); at += entryBytes) {
        const uchar* e = entries.data() + at;
        if (int(value(e, 2, m_bigEndian)) != tag)
            continue;
        const int type = int(value(e + 2, 2, m_bigEndian));
        // Sizes of the TIFF field types 1 to 18 (0: unknown).
        static constexpr int kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
        const int typeSize = type > 0 && type < int(std::size(kTypeSize)) ? kTypeSize[type] : 0;
        const quint64 count = value(e + 4, countSize, m_bigEndian);
        if (typeSize == 0 || count == 0 || count > quint64(m_size))
            return {};
        const quint64 bytes = count * quint64(typeSize);
        const uchar* field = e + 4 + countSize;
        if (bytes <= quint64(fieldSize))
            return QByteArray(reinterpret_cast<const char*>(field), qsizetype(bytes));
        const quint64 where = value(field, fieldSize, m_bigEndian);
        if (where > quint64(m_size) || bytes > quint64(m_size) - where)
            return {};
        QByteArray out(qsizetype(bytes), Qt::Uninitialized);
        if (!preadAll(m_fd, out.data(), size_t(bytes), where))
            return {};
        return out;
    }
    return {};
}

QString TiffPageIndex::warning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warning;
}

// --- decoding ---

namespace {

struct TiffHandle {
    TIFF* tif = nullptr;
    QString error;
    ~TiffHandle() {
        if (tif)
            TIFFClose(tif);
    }
};

int collectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* h = static_cast<TiffHandle*>(user);
    if (h->error.isEmpty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        h->error = QString::fromLocal8Bit(buf);
        Q_UNUSED(module);
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool openAt(TiffHandle& h, const TiffPageIndex& index, int page) {
    const quint64 offset = index.offset(page);
    if (offset == 0) {
        h.error = QStringLiteral("page %1 cannot be found in the file").arg(page);
        return false;
    }
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, collectError, &h);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, ignoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 31);
    // "h": read the header only; the index says where the page's directory is.
    h.tif = TIFFOpenExt(QFile::encodeName(index.path()).constData(), "rh", opts);
    TIFFOpenOptionsFree(opts);
    if (!h.tif) {
        if (h.error.isEmpty())
            h.error = QStringLiteral("cannot open %1").arg(index.path());
        return false;
    }
    if (!TIFFSetSubDirectory(h.tif, offset)) {
        if (h.error.isEmpty())
            h.error = QStringLiteral("page %1 cannot be read").arg(page);
        return false;
    }
    return true;
}

PageFacts readFacts(TIFF* tif) {
    PageFacts f;
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, unit = RESUNIT_INCH;
    float xr = 0, yr = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) != 1 || !std::isfinite(xr) || xr < 0)
        xr = 0;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) != 1 || !std::isfinite(yr) || yr < 0)
        yr = 0;
    const double toDpi = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    f.width = int(std::min<uint32_t>(w, INT32_MAX));
    f.height = int(std::min<uint32_t>(h, INT32_MAX));
    f.bitsPerPixel = int(bps) * int(spp);
    f.xres = std::round(xr * toDpi * 100.0) / 100.0;
    f.yres = std::round(yr * toDpi * 100.0) / 100.0;
    return f;
}

// Strips of 1-bit or 8-bit single-channel pages straight into the image rows.
bool readStrips(TIFF* tif, QImage& img, int bytesPerRow) {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const int height = img.height();
    if (rowsPerStrip == 0 || rowsPerStrip > uint32_t(height))
        rowsPerStrip = uint32_t(height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (stripSize <= 0 || stripSize < tmsize_t(bytesPerRow))
        return false;
    std::vector<uchar> buf(static_cast<size_t>(stripSize));
    const uint32_t strips = TIFFNumberOfStrips(tif);
    int row = 0;
    for (uint32_t s = 0; s < strips && row < height; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, buf.data(), stripSize);
        if (got < 0)
            return false;
        const int rows = std::min<int>(int(rowsPerStrip), height - row);
        const int have = int(got / bytesPerRow);
        for (int r = 0; r < rows; ++r) {
            uchar* dst = img.scanLine(row + r);
            if (r < have)
                std::memcpy(dst, buf.data() + size_t(r) * size_t(bytesPerRow), size_t(bytesPerRow));
            else
                return false;  // a short strip: the page is truncated
        }
        row += rows;
    }
    return row == height;
}

}  // namespace

PageFacts TiffPageReader::facts(const TiffPageIndex& index, int page, QString* error) {
    PageFacts f;
    if (!index.facts(page, &f) && error)
        *error = QStringLiteral("page %1 cannot be found in the file").arg(page);
    return f;
}

DecodedPage TiffPageReader::decode(const TiffPageIndex& index, int page) {
    DecodedPage out;
    TiffHandle h;
    if (!openAt(h, index, page)) {
        out.error = h.error;
        return out;
    }
    TIFF* tif = h.tif;
    out.facts = readFacts(tif);
    const int w = out.facts.width, ht = out.facts.height;
    if (w <= 0 || ht <= 0) {
        out.error = QStringLiteral("page %1 has no size").arg(page);
        return out;
    }
    if (qint64(w) * qint64(ht) > kMaxPixels) {
        out.error = QStringLiteral("page %1 is too large to show (%2 x %3 pixels)").arg(page).arg(w).arg(ht);
        return out;
    }
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISWHITE;
    const bool singleChannel = spp == 1 && !TIFFIsTiled(tif) &&
                               (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    if (singleChannel && bps == 1) {
        QImage img(w, ht, QImage::Format_Mono);
        if (img.isNull()) {
            out.error = QStringLiteral("not enough memory for page %1").arg(page);
            return out;
        }
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
        img.setColorTable(photometric == PHOTOMETRIC_MINISWHITE ? QList<QRgb>{white, black}
                                                                : QList<QRgb>{black, white});
        if (!readStrips(tif, img, (w + 7) / 8)) {
            out.error = h.error.isEmpty() ? QStringLiteral("page %1 cannot be decoded").arg(page) : h.error;
            return out;
        }
        out.image = std::move(img);
        return out;
    }
    if (singleChannel && bps == 8) {
        QImage img(w, ht, QImage::Format_Grayscale8);
        if (!img.isNull() && readStrips(tif, img, w)) {
            if (photometric == PHOTOMETRIC_MINISWHITE)
                img.invertPixels();
            out.image = std::move(img);
            return out;
        }
        h.error.clear();
        // Fall through to the general path (odd strip layouts, JPEG colour conversion and such).
        if (!TIFFSetSubDirectory(tif, index.offset(page))) {
            out.error = QStringLiteral("page %1 cannot be read").arg(page);
            return out;
        }
    }
    if (qint64(w) * qint64(ht) > kMaxPixels / 4) {
        out.error = QStringLiteral("page %1 is too large to show (%2 x %3 pixels)").arg(page).arg(w).arg(ht);
        return out;
    }
    QImage img(w, ht, QImage::Format_RGBA8888);
    if (img.isNull()) {
        out.error = QStringLiteral("not enough memory for page %1").arg(page);
        return out;
    }
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the RGBA raster is read as bytes R, G, B, A");
    if (img.bytesPerLine() != qsizetype(w) * 4 ||
        !TIFFReadRGBAImageOriented(tif, uint32_t(w), uint32_t(ht), reinterpret_cast<uint32_t*>(img.bits()),
                                   ORIENTATION_TOPLEFT, 0)) {
        out.error = h.error.isEmpty() ? QStringLiteral("page %1 cannot be decoded").arg(page) : h.error;
        return out;
    }
    out.image = img.convertToFormat(QImage::Format_RGB32);
    if (out.facts.bitsPerPixel == 1)
        out.facts.bitsPerPixel = int(bps) * int(spp);
    return out;
}

}  // namespace pagora
