// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/AuditStamp.h"

#include <allheaders.h>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include <tiffio.h>

#include "imaging/ByteSource.h"
#include "imaging/G4RunCounter.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "startup/ShellHelpers.h"

namespace pagora {

namespace {

constexpr double kReferenceWidth = 1650;  // an A4 page at 200 dpi
constexpr double kReferenceHeight = 2335;
constexpr double kPointSize = 12;
constexpr double kPixelsPerPoint = 200.0 / 72.0;

}  // namespace

AuditStamp::Geometry AuditStamp::geometry(int pageWidth, int pageHeight) {
    Geometry out;
    if (pageWidth <= 0 || pageHeight <= 0)
        return out;
    double a = kReferenceWidth / pageWidth;
    double b = kReferenceHeight / pageHeight;
    // Pages up to the reference size take whole factors (halves to even); larger pages
    // keep the exact ones, which would otherwise round to 0 from twice the reference on.
    if (a >= 1 && b >= 1) {
        a = std::nearbyint(a);
        b = std::nearbyint(b);
    }
    const auto px = [](double v) { return int(std::nearbyint(v)); };
    out.box = QRect(QPoint(px(1 / a), px(1 / b)), QPoint(px(800 / a), px(40 / b)));
    out.pointSize = kPointSize / ((a + b) / 2);
    out.pixelSize = std::max(1, px(out.pointSize * kPixelsPerPoint));
    return out;
}

QString AuditStamp::text(const QString& user, const QDateTime& when) {
    const QLocale locale = QLocale::system();
    return QStringLiteral("Scanned By: ") + user + QStringLiteral("   On: ") +
           locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString AuditStamp::text() {
    return text(logonUserName(), QDateTime::currentDateTime());
}

namespace {

// Draws the stamp of a page of pageSize onto pix, which holds the page's top rows at least.
bool drawOn(Pix* pix, QSize pageSize, const QString& text, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("text cannot be drawn without the graphical part of Qt"));
    const AuditStamp::Geometry geo = AuditStamp::geometry(pageSize.width(), pageSize.height());
    const QRect box = geo.box.intersected(QRect(0, 0, int(pixGetWidth(pix)), int(pixGetHeight(pix))));
    if (box.isEmpty())
        return fail(QStringLiteral("the page is too small for the stamp"));

    QFont font(AuditStamp::fontFamily());
    font.setPixelSize(geo.pixelSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    if (QFontInfo(font).family() != AuditStamp::fontFamily())
        return fail(QStringLiteral("the font %1 is not installed").arg(AuditStamp::fontFamily()));

    // The box alone is drawn: it is opaque, so the page under it does not matter.
    QImage stamp(box.size(), QImage::Format_Grayscale8);
    stamp.fill(Qt::white);
    {
        QPainter painter(&stamp);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(0, 0), box.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    const int depth = int(pixGetDepth(pix));
    const int wpl = int(pixGetWpl(pix));
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < box.height(); ++y) {
        const uchar* src = stamp.constScanLine(y);
        l_uint32* line = data + size_t(box.top() + y) * size_t(wpl);
        for (int x = 0; x < box.width(); ++x) {
            const int dx = box.left() + x;
            const bool ink = src[x] < 128;
            if (depth == 1) {
                if (ink)
                    SET_DATA_BIT(line, dx);
                else
                    CLEAR_DATA_BIT(line, dx);
            } else if (depth == 8) {
                SET_DATA_BYTE(line, dx, ink ? 0 : 255);
            } else {
                const int v = ink ? 0 : 255;
                composeRGBPixel(v, v, v, &line[dx]);
            }
        }
    }
    return true;
}

// Appends bits [from, to) of src (most significant first) to out, which holds outBits bits.
void appendBits(QByteArray& out, uint64_t& outBits, const uint8_t* src, uint64_t from, uint64_t to) {
    if (to <= from)
        return;
    const uint64_t n = to - from;
    // The bits from `from` on, realigned to a byte boundary.
    const size_t bytes = size_t((n + 7) / 8);
    const size_t first = size_t(from / 8);
    const int shift = int(from % 8);
    const size_t last = size_t((to - 1) / 8);
    QByteArray aligned(qsizetype(bytes), '\0');
    for (size_t i = 0; i < bytes; ++i) {
        const size_t k = first + i;
        uint8_t b = uint8_t(src[k] << shift);
        if (shift && k + 1 <= last)
            b |= uint8_t(src[k + 1] >> (8 - shift));
        aligned[qsizetype(i)] = char(b);
    }
    if (n % 8)
        aligned[qsizetype(bytes - 1)] = char(uint8_t(aligned[qsizetype(bytes - 1)]) & uint8_t(0xff << (8 - n % 8)));
    const int r = int(outBits % 8);
    if (r == 0) {
        out.append(aligned);
    } else {
        out.reserve(out.size() + qsizetype(bytes) + 1);
        for (size_t i = 0; i < bytes; ++i) {
            const uint8_t b = uint8_t(aligned[qsizetype(i)]);
            out[out.size() - 1] = char(uint8_t(out[out.size() - 1]) | (b >> r));
            out.append(char(uint8_t(b << (8 - r))));
        }
    }
    outBits += n;
    out.truncate(qsizetype((outBits + 7) / 8));
}

// Where the end-of-block code (two EOLs, 000000000001 twice) of a G4 strip begins: the
// strip's last 1 bit closes it. 0 when the strip does not end with one.
uint64_t endOfBlock(const QByteArray& data) {
    qsizetype i = data.size() - 1;
    while (i >= 0 && data[i] == 0)
        --i;
    if (i < 0)
        return 0;
    const uint8_t b = uint8_t(data[i]);
    int lowest = 0;
    while (!(b & (1 << lowest)))
        ++lowest;
    const uint64_t lastOne = uint64_t(i) * 8 + uint64_t(7 - lowest);
    if (lastOne < 23)
        return 0;
    const uint64_t start = lastOne - 23;
    for (uint64_t k = 0; k < 24; ++k) {
        const bool bit = (uint8_t(data[qsizetype((start + k) / 8)]) >> (7 - (start + k) % 8)) & 1;
        if (bit != (k == 11 || k == 23))
            return 0;
    }
    return start;
}

// A bitonal page stored as one Group 4 strip: only its rows down to just below the stamp are
// decoded and coded again; the coded rows after them are kept bit for bit (each G4 row is
// coded against the row above it, which is left as it was). False when the page is not such
// a page, so the caller stamps it the long way.
bool stampTopRows(const QString& file, int page, const QString& text, PageResult* result) {
    RawPage raw;
    QString error;
    if (!ImagingControl::rawPage(file, page, &raw, &error) || !raw.passThrough || raw.truncated)
        return false;
    const PageInfo& info = raw.info;
    if (info.compression != 4 || !info.isBitonal() || info.photometric != 0 || info.fillOrder != 1 || info.tiled ||
        raw.chunks.size() != 1)
        return false;
    const QSize size(int(info.width), int(info.height));
    const QRect box = AuditStamp::geometry(size.width(), size.height()).box;
    // The rows coded again: down to the first one below the box, which stays as it was.
    const int rows = box.bottom() + 2;
    if (box.isEmpty() || rows >= size.height())
        return false;
    QByteArray strip;
    if (!raw.readChunk(0, &strip))
        return false;
    const G4RunCounter::Result top = G4RunCounter::count(reinterpret_cast<const uint8_t*>(strip.constData()),
                                                         size_t(strip.size()), info.width, uint32_t(rows));
    if (!top.ok || top.rows != uint32_t(rows))
        return false;

    // The top rows' pixels.
    PixPtr band(pixCreate(size.width(), rows, 1));
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return false;
    bool read = TIFFSetDirectory(tif, tdir_t(page - 1)) == 1;
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    const int wpl = int(pixGetWpl(band.get()));
    for (int y = 0; read && y < rows; ++y) {
        read = TIFFReadScanline(tif, line.data(), uint32_t(y)) == 1;
        l_uint32* dst = pixGetData(band.get()) + size_t(y) * size_t(wpl);
        for (size_t i = 0; read && i < line.size(); ++i)
            reinterpret_cast<uint8_t*>(dst)[i ^ 3] = line[i];  // Leptonica words keep bytes big-endian
    }
    TIFFClose(tif);
    if (!read)
        return false;
    if (!drawOn(band.get(), size, text, &error)) {
        *result = PageResult::failed(error);
        return true;
    }
    RawPage coded;
    QByteArray codedStrip;
    if (!PageCodec::encode(PageImage(std::move(band), info.xResolution, info.yResolution), kCompressBitonal, &coded,
                           &error) ||
        coded.chunks.size() != 1 || !coded.readChunk(0, &codedStrip))
        return false;
    const uint64_t codedBits = endOfBlock(codedStrip);
    if (codedBits == 0)
        return false;

    QByteArray joined;
    uint64_t bits = 0;
    appendBits(joined, bits, reinterpret_cast<const uint8_t*>(codedStrip.constData()), 0, codedBits);
    appendBits(joined, bits, reinterpret_cast<const uint8_t*>(strip.constData()), top.bits, uint64_t(strip.size()) * 8);
    raw.source = std::make_shared<MemorySource>(joined, QStringLiteral("stamped page"));
    raw.chunks = {DataChunk{0, uint64_t(joined.size())}};
    *result = ImagingControl::replaceRawPage(file, page, std::move(raw));
    return true;
}

}  // namespace

bool AuditStamp::draw(PageImage& page, const QString& text, QString* error) {
    if (page.isNull()) {
        if (error)
            *error = QStringLiteral("the page has no image");
        return false;
    }
    return drawOn(page.pix(), QSize(page.width(), page.height()), text, error);
}

PageResult AuditStamp::stampPage(const QString& file, int page, const QString& text) {
    PageResult result;
    if (stampTopRows(file, page, text, &result))
        return result;
    PageImage image;
    QString error;
    if (!ImagingControl::loadPage(file, page, &image, &error))
        return PageResult::failed(error);
    if (!draw(image, text, &error))
        return PageResult::failed(error);
    return ImagingControl::replacePage(file, page, image, PageCodec::compressionFor(image));
}

}  // namespace pagora
