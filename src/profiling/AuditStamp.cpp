// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/AuditStamp.h"

#include <allheaders.h>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "imaging/ByteSource.h"
#include "imaging/G4Encoder.h"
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
    // Whether the font is there is asked once: the answer stays for the process's life.
    static const bool installed = QFontInfo(font).family() == AuditStamp::fontFamily();
    if (!installed)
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
    if (depth == 1) {
        // The box white, then the ink, which is sparse: eight white pixels are skipped at a time.
        pixRasterop(pix, box.left(), box.top(), box.width(), box.height(), PIX_CLR, nullptr, 0, 0);
        for (int y = 0; y < box.height(); ++y) {
            const uchar* src = stamp.constScanLine(y);
            l_uint32* line = data + size_t(box.top() + y) * size_t(wpl);
            int x = 0;
            for (; x + 8 <= box.width(); x += 8) {
                uint64_t eight;
                std::memcpy(&eight, src + x, 8);
                if (eight == ~uint64_t(0))
                    continue;
                for (int k = x; k < x + 8; ++k)
                    if (src[k] < 128)
                        SET_DATA_BIT(line, box.left() + k);
            }
            for (; x < box.width(); ++x)
                if (src[x] < 128)
                    SET_DATA_BIT(line, box.left() + x);
        }
        return true;
    }
    for (int y = 0; y < box.height(); ++y) {
        const uchar* src = stamp.constScanLine(y);
        l_uint32* line = data + size_t(box.top() + y) * size_t(wpl);
        for (int x = 0; x < box.width(); ++x) {
            const int dx = box.left() + x;
            const bool ink = src[x] < 128;
            if (depth == 8) {
                SET_DATA_BYTE(line, dx, ink ? 0 : 255);
            } else {
                const int v = ink ? 0 : 255;
                composeRGBPixel(v, v, v, &line[dx]);
            }
        }
    }
    return true;
}

// Appends bits [from, to) of src (most significant first) to out, which holds outBits bits
// (the bits after them in its last byte are 0).
void appendBits(QByteArray& out, uint64_t& outBits, const uint8_t* src, uint64_t from, uint64_t to) {
    if (to <= from)
        return;
    const uint64_t total = outBits + (to - from);
    const qsizetype oldBytes = out.size();
    out.resize(qsizetype((total + 7) / 8));
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    std::memset(dst + oldBytes, 0, size_t(out.size() - oldBytes));
    auto copyBit = [&](uint64_t& at, uint64_t& bit) {
        if ((src[bit / 8] >> (7 - bit % 8)) & 1)
            dst[at / 8] |= uint8_t(0x80 >> (at % 8));
        ++at;
        ++bit;
    };
    uint64_t at = outBits;  // output bit
    uint64_t bit = from;    // source bit
    // The last, partly used byte of the output is filled bit by bit; from then on whole
    // bytes of output are made, each from the two source bytes it straddles.
    while (at % 8 && bit < to)
        copyBit(at, bit);
    const int shift = int(bit % 8);
    const size_t whole = size_t((to - bit) / 8);
    const uint8_t* s = src + bit / 8;
    uint8_t* d = dst + at / 8;
    if (shift == 0) {
        std::memcpy(d, s, whole);
    } else {
        size_t i = 0;
        // Eight bytes at a time while a ninth source byte is there to read.
        for (; i + 8 < whole; i += 8) {
            const uint64_t word = (qFromBigEndian<quint64>(s + i) << shift) | (s[i + 8] >> (8 - shift));
            qToBigEndian<quint64>(word, d + i);
        }
        for (; i < whole; ++i)
            d[i] = uint8_t((s[i] << shift) | (s[i + 1] >> (8 - shift)));
    }
    at += uint64_t(whole) * 8;
    bit += uint64_t(whole) * 8;
    while (bit < to)
        copyBit(at, bit);
    outBits = total;
}

// Sets pixels [from, to) of a row of a 1-bit PIX.
void setBits(l_uint32* line, int from, int to) {
    while (from < to && from % 32) {
        SET_DATA_BIT(line, from);
        ++from;
    }
    for (; from + 32 <= to; from += 32)
        line[from / 32] = 0xffffffffu;
    for (; from < to; ++from)
        SET_DATA_BIT(line, from);
}

enum class Quick { Done, Failed, NotThisPage };

// A bitonal page stored as one Group 4 strip: only its rows down to just below the stamp are
// decoded and coded again; the coded rows after them are kept bit for bit (each G4 row is
// coded against the row above it, which is left as it was). NotThisPage for any other page,
// which the caller stamps the long way.
Quick stampTopRows(const RawPage& raw, const QString& text, RawPage* out, QString* error) {
    const PageInfo& info = raw.info;
    if (!raw.source || !raw.passThrough || raw.truncated || info.compression != 4 || !info.isBitonal() ||
        info.photometric > 1 || info.fillOrder != 1 || info.tiled || raw.chunks.size() != 1)
        return Quick::NotThisPage;
    const QSize size(int(info.width), int(info.height));
    const QRect box = AuditStamp::geometry(size.width(), size.height()).box;
    // The rows coded again: down to the first one below the box, which is coded against a
    // row of the box.
    const int rows = box.bottom() + 2;
    if (box.isEmpty() || rows >= size.height())
        return Quick::NotThisPage;
    QByteArray strip;
    if (!raw.readChunk(0, &strip))
        return Quick::NotThisPage;

    // The top rows' pixels, decoded from the strip in memory.
    PixPtr band(pixCreate(size.width(), rows, 1));
    if (!band)
        return Quick::NotThisPage;
    const int wpl = int(pixGetWpl(band.get()));
    l_uint32* const data = pixGetData(band.get());
    const int width = size.width();
    const G4RunCounter::Result top = G4RunCounter::count(
        reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size()), info.width, uint32_t(rows), -1, -1,
        [&](uint32_t row, const int* changes, int count) {
            l_uint32* line = data + size_t(row) * size_t(wpl);
            for (int k = 0; k < count; k += 2)
                setBits(line, std::min(changes[k], width), k + 1 < count ? std::min(changes[k + 1], width) : width);
        });
    if (!top.ok || top.rows != uint32_t(rows))
        return Quick::NotThisPage;
    // The band holds the coded bits, which are coded again as they are: on a page stored with
    // 1 as white the stamp is drawn on the band turned to 1 as black and turned back.
    const bool minIsBlack = info.photometric == 1;
    if (minIsBlack)
        pixInvert(band.get(), band.get());
    if (!drawOn(band.get(), size, text, error))
        return Quick::Failed;
    if (minIsBlack)
        pixInvert(band.get(), band.get());
    G4Encoder coder(info.width);
    for (int y = 0; y < rows; ++y)
        coder.addRow(data + size_t(y) * size_t(wpl));
    QByteArray joined = coder.data();
    joined.reserve(joined.size() + strip.size());
    uint64_t bits = coder.bits();
    appendBits(joined, bits, reinterpret_cast<const uint8_t*>(strip.constData()), top.bits, uint64_t(strip.size()) * 8);
    *out = raw;
    out->source = std::make_shared<MemorySource>(joined, QStringLiteral("stamped page"));
    out->chunks = {DataChunk{0, uint64_t(joined.size())}};
    return Quick::Done;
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

bool AuditStamp::stampedPage(const RawPage& page, const QString& text, RawPage* out, QString* error) {
    switch (stampTopRows(page, text, out, error)) {
        case Quick::Done:
            return true;
        case Quick::Failed:
            return false;
        case Quick::NotThisPage:
            break;
    }
    PageImage image;
    return PageCodec::decode(page, &image, error) && draw(image, text, error) &&
           PageCodec::encode(image, PageCodec::compressionFor(image), out, error);
}

PageResult AuditStamp::stampPage(const QString& file, int page, const QString& text) {
    RawPage raw, stamped;
    QString error;
    if (!ImagingControl::rawPage(file, page, &raw, &error) || !stampedPage(raw, text, &stamped, &error))
        return PageResult::failed(error);
    return ImagingControl::replaceRawPage(file, page, std::move(stamped));
}

}  // namespace pagora
