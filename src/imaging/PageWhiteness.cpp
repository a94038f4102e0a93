// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PageWhiteness.h"

#include <tiffio.h>
#include <algorithm>

#include "imaging/BitonalCounter.h"
#include "imaging/G4RunCounter.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"

namespace pagora {

namespace {
// m_value is in parts per million, so a share test multiplies white by this and stays in whole
// numbers.
constexpr qint64 kMillion = 1000000;
}

std::optional<WhiteThreshold> WhiteThreshold::parse(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);  // the settings accept a plus sign on any number
    qint64 whole = 0;
    qint64 fraction = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    // Only ASCII digits and a single point pass: a second point, a minus, a second plus or a
    // non-Latin digit returns nullopt.
    for (const QChar c : t) {
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        const int d = c.unicode() - '0';
        digits = true;
        if (!point) {
            whole = whole * 10 + d;
            // A whole part above 1,000,000 is refused rather than clamped.
            if (whole > 1000000)
                return std::nullopt;
        } else if (decimals < 2) {
            fraction = fraction * 10 + d;
            ++decimals;
        }
    }
    if (!digits)
        return std::nullopt;
    // The fraction is padded to two decimals: "9999.5" gives fraction 50 and value 999950, and
    // "9999" gives 999900.
    while (decimals < 2) {
        fraction *= 10;
        ++decimals;
    }
    return WhiteThreshold(whole * 100 + fraction);
}

WhiteThreshold WhiteThreshold::parseOr(const QString& text, qint64 fallback) {
    return parse(text).value_or(hundredths(fallback));
}

bool WhiteThreshold::reachedBy(qint64 white, qint64 total) const {
    // white / total x 100 >= value / 100 %, all in whole numbers: white x 10^6 >= m_value x total.
    return total > 0 && white * kMillion >= m_value * total;
}

bool WhiteThreshold::notExceededBy(qint64 white, qint64 total) const {
    return total > 0 && white * kMillion <= m_value * total;
}

qint64 WhiteThreshold::maxBlack(qint64 total) const {
    // A threshold above 100 % can never be reached, hence -1.
    if (total <= 0 || m_value > kMillion)
        return -1;
    // The result is rounded down. With total 10000 at 999900, 10000*100/10^6 allows 1 black pixel,
    // so 9999 white still reaches the threshold.
    return total * (kMillion - m_value) / kMillion;
}

qint64 WhiteThreshold::maxWhite(qint64 total) const {
    if (total <= 0)
        return -1;
    // The result is capped at total so that a threshold over 100 % cannot allow more white pixels
    // than the page has. 10000 pixels at 999900 allow 9999.
    return std::min(total, total * m_value / kMillion);
}

QString WhiteThreshold::percentText() const {
    // Dividing by 10000 turns parts per million into percent, so 999900 shows as 99.99.
    return QString::number(double(m_value) / 10000.0, 'g', 8) + QStringLiteral(" %");
}

namespace {

bool isPlainG4(const RawPage& page) {
    const PageInfo& info = page.info;
    // Only pass-through G4 strip data with a white or black photometric and every strip present
    // goes to the run counter.
    return page.passThrough && info.compression == tiff::CcittG4 && info.isBitonal() && !info.tiled &&
           (info.photometric == tiff::MinIsWhite || info.photometric == tiff::MinIsBlack) &&
           page.chunks.size() == info.expectedChunks() && !page.chunks.empty();
}

bool passed(const WhiteCount& c, qint64 maxWhite, qint64 maxBlack) {
    return (maxWhite >= 0 && c.white > maxWhite) || (maxBlack >= 0 && c.black > maxBlack);
}

// From the coded runs; false when the data is not plain G4 after all.
bool countRuns(const RawPage& page, qint64 maxWhite, qint64 maxBlack, WhiteCount* out) {
    const PageInfo& info = page.info;
    // The counter reports zero bits and one bits. The photometric decides which of them is white,
    // so the two limits are swapped to match.
    const bool zerosAreWhite = info.photometric == tiff::MinIsWhite;
    const uint32_t rowsPerStrip =
        info.rowsPerStrip == 0 || info.rowsPerStrip > info.height ? info.height : info.rowsPerStrip;
    WhiteCount c;
    c.kind = WhiteCount::Kind::Counted;
    c.total = out->total;
    QByteArray strip;
    uint32_t rowsLeft = info.height;
    for (size_t s = 0; s < page.chunks.size() && rowsLeft > 0; ++s) {
        if (!page.readChunk(s, &strip))
            return false;
        // With fill order 2 the bits are stored least-significant first; reversing each strip lets
        // the counter read them the usual way.
        if (info.fillOrder == 2)
            TIFFReverseBits(reinterpret_cast<uint8_t*>(strip.data()), tmsize_t(strip.size()));
        const uint32_t rows = std::min(rowsPerStrip, rowsLeft);
        // Each strip gets only what is left of the limits, so the counter stops as soon as the
        // page's running total passes one of them.
        const qint64 leftWhite = maxWhite < 0 ? -1 : maxWhite - c.white;
        const qint64 leftBlack = maxBlack < 0 ? -1 : maxBlack - c.black;
        const auto r =
            G4RunCounter::count(reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size()), info.width,
                                rows, zerosAreWhite ? leftWhite : leftBlack, zerosAreWhite ? leftBlack : leftWhite);
        if (!r.ok)
            return false;
        c.white += zerosAreWhite ? r.zeros : r.ones;
        c.black += zerosAreWhite ? r.ones : r.zeros;
        // The counter may return fewer rows than asked when it stops at a limit, so the count is
        // exact only if no rows remain.
        rowsLeft -= r.rows;
        if (passed(c, maxWhite, maxBlack)) {
            c.exact = rowsLeft == 0;
            *out = c;
            return true;
        }
    }
    // The strips ran out before every row was counted, so the caller falls back to the next
    // reader.
    if (rowsLeft != 0)
        return false;
    c.exact = true;
    *out = c;
    return true;
}

}  // namespace

WhiteCount PageWhiteness::count(const RawPage& page, qint64 maxWhite, qint64 maxBlack) {
    WhiteCount c;
    const PageInfo& info = page.info;
    c.total = qint64(info.width) * qint64(info.height);
    const bool palette = info.photometric == tiff::Palette;
    if (!info.isBitonal()) {
        c.kind = WhiteCount::Kind::NotBitonal;
        return c;
    }
    if (!palette) {
        // A page with no pixels is counted as exact with nothing white or black. isBlank then
        // fails it, because reachedBy needs total > 0.
        if (c.total <= 0) {
            c.kind = WhiteCount::Kind::Counted;
            c.exact = true;
            return c;
        }
        if (isPlainG4(page) && countRuns(page, maxWhite, maxBlack, &c))
            return c;
        qint64 white = 0, black = 0;
        const auto rows = BitonalCounter::countRows(page, maxWhite, maxBlack, &white, &black);
        if (rows != BitonalCounter::Outcome::Unsupported) {
            c.kind = WhiteCount::Kind::Counted;
            c.white = white;
            c.black = black;
            // Only the Counted outcome is taken as exact; the other supported outcomes leave exact
            // false.
            c.exact = rows == BitonalCounter::Outcome::Counted;
            return c;
        }
    }
    // Tiles, palette pages, data the row readers refuse: the whole page decoded.
    PageImage image;
    // The decoded path ignores the limits and counts the whole image; every pixel that is not pure
    // white counts as black.
    if (!PageCodec::decode(page, &image, &c.error)) {
        c.kind = WhiteCount::Kind::Unreadable;
        return c;
    }
    if (!image.isBitonal()) {
        c.kind = WhiteCount::Kind::NotBitonal;
        return c;
    }
    c.kind = WhiteCount::Kind::Counted;
    c.total = qint64(image.width()) * qint64(image.height());
    c.white = image.countPixels(qRgb(255, 255, 255));
    c.black = c.total - c.white;
    c.exact = true;
    return c;
}

bool PageWhiteness::isBlank(const RawPage& page, const WhiteThreshold& threshold) {
    const qint64 total = qint64(page.info.width) * qint64(page.info.height);
    // Only a black limit is passed. More black than maxBlack already puts the white share below
    // the threshold, so stopping early cannot change the answer. For 10000 pixels at 99.99 %, the
    // count stops at the second black pixel.
    const WhiteCount c = count(page, -1, threshold.maxBlack(total));
    return c.kind == WhiteCount::Kind::Counted && c.exact && threshold.reachedBy(c.white, c.total);
}

}  // namespace pagora
