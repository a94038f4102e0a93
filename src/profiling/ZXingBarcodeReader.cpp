// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "imaging/PageImage.h"
#include "profiling/BarcodeReader.h"

#define ZX_USE_UTF8 1
#include <ReadBarcode.h>

namespace pagora {

BarcodeReader::~BarcodeReader() = default;

namespace {

struct TypeRow {
    const char* name;
    uint32_t code;
    ZXing::BarcodeFormats formats;  // None: ZXing reads no such symbology
};

using ZXing::BarcodeFormat;

const TypeRow kTypes[] = {
    // Any symbology of the table (not every one the library knows: no name for the rest).
    {"UNKNOWN", 0,
     BarcodeFormat::Codabar | BarcodeFormat::Code39 | BarcodeFormat::Code93 | BarcodeFormat::Code128 |
         BarcodeFormat::EAN8 | BarcodeFormat::EAN13 | BarcodeFormat::ITF | BarcodeFormat::UPCA | BarcodeFormat::UPCE |
         BarcodeFormat::PDF417},
    {"INDUSTRY 2 OF 5", 1, BarcodeFormat::None},
    {"INTLEAVED 2 OF 5", 2, BarcodeFormat::ITF},
    {"IATA 2 OF 5", 4, BarcodeFormat::None},
    {"DATALOGIC 2 OF 5", 8, BarcodeFormat::None},
    {"INVERT 2 OF 5", 16, BarcodeFormat::None},
    {"BCD MATRIX", 32, BarcodeFormat::None},
    {"MATRIX 2 OF 5", 64, BarcodeFormat::None},
    {"CODE 32", 128, BarcodeFormat::Code39},
    {"CODE 39", 256, BarcodeFormat::Code39},
    {"CODABAR 2", 512, BarcodeFormat::Codabar},
    {"CODE 93", 1024, BarcodeFormat::Code93},
    {"CODE 128", 2048, BarcodeFormat::Code128},
    {"EAN 13", 4096, BarcodeFormat::EAN13},
    {"EAN 8", 8192, BarcodeFormat::EAN8},
    {"UPCA", 16384, BarcodeFormat::UPCA},
    {"UPCE", 32768, BarcodeFormat::UPCE},
    {"ADD 5", 65536, BarcodeFormat::EAN13 | BarcodeFormat::UPCA | BarcodeFormat::EAN8 | BarcodeFormat::UPCE},
    {"ADD 2", 131072, BarcodeFormat::EAN13 | BarcodeFormat::UPCA | BarcodeFormat::EAN8 | BarcodeFormat::UPCE},
    {"UCC128/EAN128", 262144, BarcodeFormat::Code128},
    {"PDF417", 524288, BarcodeFormat::PDF417},
    {"PATCH CODE", 1048576, BarcodeFormat::None},
};

ZXing::BarcodeFormats formatsOf(uint32_t code) {
    if (code == 0)
        return kTypes[0].formats;
    ZXing::BarcodeFormats formats;
    for (const TypeRow& row : kTypes)
        if (row.code != 0 && (code & row.code))
            formats |= row.formats;
    return formats;
}

// The codes whose formats include a format (the rows of the add-ons left out).
uint32_t formatCode(BarcodeFormat format) {
    uint32_t code = 0;
    for (const TypeRow& row : kTypes)
        if (row.code != 0 && row.code != barcode_code::kAdd2 && row.code != barcode_code::kAdd5 &&
            row.formats.testFlag(format))
            code |= row.code;
    return code;
}

QString nameOf(BarcodeFormat format) {
    switch (format) {
        case BarcodeFormat::ITF:
            return QStringLiteral("INTLEAVED 2 OF 5");
        case BarcodeFormat::Code39:
            return QStringLiteral("CODE 39");
        case BarcodeFormat::Codabar:
            return QStringLiteral("CODABAR 2");
        case BarcodeFormat::Code93:
            return QStringLiteral("CODE 93");
        case BarcodeFormat::Code128:
            return QStringLiteral("CODE 128");
        case BarcodeFormat::EAN13:
            return QStringLiteral("EAN 13");
        case BarcodeFormat::EAN8:
            return QStringLiteral("EAN 8");
        case BarcodeFormat::UPCA:
            return QStringLiteral("UPCA");
        case BarcodeFormat::UPCE:
            return QStringLiteral("UPCE");
        case BarcodeFormat::PDF417:
            return QStringLiteral("PDF417");
        default:
            return QString::fromLatin1(ZXing::ToString(format)).toUpper();
    }
}

// The page as 8-bit luminance, the region only.
std::vector<uint8_t> luminance(const PageImage& page, const QRect& r) {
    std::vector<uint8_t> out(size_t(r.width()) * size_t(r.height()));
    Pix* pix = page.pix();
    const int depth = int(pixGetDepth(pix));
    const int wpl = int(pixGetWpl(pix));
    const l_uint32* data = pixGetData(pix);
    for (int y = 0; y < r.height(); ++y) {
        const l_uint32* line = data + size_t(y + r.top()) * size_t(wpl);
        uint8_t* dst = out.data() + size_t(y) * size_t(r.width());
        for (int x = 0; x < r.width(); ++x) {
            const int sx = x + r.left();
            if (depth == 1) {
                dst[x] = GET_DATA_BIT(line, sx) ? 0 : 255;
            } else if (depth == 8) {
                dst[x] = uint8_t(GET_DATA_BYTE(line, sx));
            } else {
                const l_uint32 v = line[sx];
                dst[x] =
                    uint8_t((((v >> 24) & 0xff) * 299 + ((v >> 16) & 0xff) * 587 + ((v >> 8) & 0xff) * 114) / 1000);
            }
        }
    }
    return out;
}

// How many symbols one read asks the library for. Unbounded reads abort the process
// (as packaged) on some pages; a page carries a few codes at most.
constexpr int kMaxSymbols = 8;

QRect boundsOf(const ZXing::Position& position, const QRect& region) {
    int left = position[0].x, right = left, top = position[0].y, bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, position[i].x);
        right = std::max(right, position[i].x);
        top = std::min(top, position[i].y);
        bottom = std::max(bottom, position[i].y);
    }
    return QRect(region.left() + left, region.top() + top, right - left + 1, bottom - top + 1);
}

class ZXingBarcodeReader final : public BarcodeReader {
  public:
    bool supports(uint32_t symbologies) const override { return !formatsOf(symbologies).empty(); }

    bool read(const PageImage& page,
              const QRect& region,
              uint32_t symbologies,
              std::vector<BarcodeSymbol>* out,
              QString* error) override {
        out->clear();
        if (page.isNull()) {
            if (error)
                *error = QStringLiteral("no page image");
            return false;
        }
        const QRect whole(0, 0, page.width(), page.height());
        const QRect r = region.isNull() ? whole : region.intersected(whole);
        if (r.isEmpty())
            return true;
        const ZXing::BarcodeFormats formats = formatsOf(symbologies);
        if (formats.empty())
            return true;
        using namespace barcode_code;
        const uint32_t addOns = symbologies & (kAdd2 | kAdd5);
        const uint32_t mainCodes = symbologies == 0 ? ~uint32_t(0) : symbologies & ~(kAdd2 | kAdd5);
        const std::vector<uint8_t> lum = luminance(page, r);
        ZXing::DecodeHints hints;
        hints.setFormats(formats);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        // As packaged, the library asserts on many pages when they are searched again at a
        // smaller scale for several symbols (an Interleaved 2 of 5 among text), so it does
        // not; it runs in a helper process for the pages it still ends on.
        hints.setTryDownscale(false);
        hints.setMaxNumberOfSymbols(kMaxSymbols);
        // ADD 2 and ADD 5 are the small symbols beside an EAN or UPC code: read with it,
        // and alone when the plain code is not asked for as well.
        if (addOns)
            hints.setEanAddOnSymbol(mainCodes & (kEan13 | kEan8 | kUpcA | kUpcE) ? ZXing::EanAddOnSymbol::Read
                                                                                 : ZXing::EanAddOnSymbol::Require);
        const ZXing::ImageView view(lum.data(), r.width(), r.height(), ZXing::ImageFormat::Lum);
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        for (const ZXing::Result& result : results) {
            if (!result.isValid())
                continue;
            BarcodeSymbol symbol;
            symbol.text = QString::fromStdString(result.text());
            symbol.symbology = nameOf(result.format());
            // A Code 128 that opens with FNC1 is a UCC/EAN-128.
            if (result.format() == BarcodeFormat::Code128 && result.symbologyIdentifier() == "]C1")
                symbol.symbology = QStringLiteral("UCC128/EAN128");
            // An EAN or UPC code read with its add-on: the main code, a blank, the add-on.
            const bool eanUpc = (formatCode(result.format()) & (kEan13 | kEan8 | kUpcA | kUpcE)) != 0;
            const qsizetype space = eanUpc ? symbol.text.indexOf(QLatin1Char(' ')) : -1;
            const QString addOn = space < 0 ? QString() : symbol.text.mid(space + 1);
            if (addOns && ((addOn.size() == 2 && (addOns & kAdd2)) || (addOn.size() == 5 && (addOns & kAdd5)))) {
                symbol.symbology = addOn.size() == 2 ? QStringLiteral("ADD 2") : QStringLiteral("ADD 5");
                symbol.text = addOn;
            } else if (mainCodes & formatCode(result.format())) {
                if (space >= 0)
                    symbol.text.truncate(space);
            } else {
                continue;
            }
            symbol.length = int(symbol.text.size());
            symbol.bounds = boundsOf(result.position(), r);
            out->push_back(std::move(symbol));
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<BarcodeReader> createLibraryBarcodeReader() {
    return std::make_unique<ZXingBarcodeReader>();
}

std::optional<uint32_t> barcodeTypeCode(const QString& name) {
    for (const TypeRow& row : kTypes)
        if (name == QLatin1String(row.name))
            return row.code;
    return std::nullopt;
}

QStringList barcodeTypeNames() {
    QStringList names;
    for (const TypeRow& row : kTypes)
        if (qstrcmp(row.name, "MATRIX 2 OF 5") != 0)
            names << QString::fromLatin1(row.name);
    return names;
}

std::optional<QRect> barcodeRegion(const QString& location, int width, int height) {
    const int third = int(std::lround(height / 3.0));
    if (location == QLatin1String("A"))
        return QRect();
    if (location == QLatin1String("T"))
        return QRect(0, 0, width, third);
    if (location == QLatin1String("M"))
        return QRect(0, third, width, third);
    if (location == QLatin1String("B"))
        return QRect(0, int(std::lround(2.0 * height / 3.0)), width, third);
    return std::nullopt;
}

}  // namespace pagora
