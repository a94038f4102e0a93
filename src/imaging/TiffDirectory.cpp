// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffDirectory.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "imaging/TiffFormat.h"

namespace pagora {

using namespace tiff;

TiffEntry TiffEntry::shorts(uint16_t tag, const std::vector<uint16_t>& values) {
    TiffEntry e{tag, Short, values.size(), QByteArray(int(values.size() * 2), '\0')};
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<uint16_t>(values[i], e.value.data() + i * 2);
    return e;
}

TiffEntry TiffEntry::longs(uint16_t tag, const std::vector<uint32_t>& values) {
    TiffEntry e{tag, Long, values.size(), QByteArray(int(values.size() * 4), '\0')};
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<uint32_t>(values[i], e.value.data() + i * 4);
    return e;
}

TiffEntry TiffEntry::rational(uint16_t tag, double value) {
    // Enough precision for resolutions such as 204 or 97.7 dpi.
    uint32_t den = 1;
    while (den < 10000 && std::fabs(value * den - std::round(value * den)) > 1e-6 && value * den * 10 < 4e9)
        den *= 10;
    const uint32_t num = uint32_t(std::llround(std::max(0.0, value) * den));
    TiffEntry e{tag, Rational, 1, QByteArray(8, '\0')};
    qToLittleEndian<uint32_t>(num, e.value.data());
    qToLittleEndian<uint32_t>(den, e.value.data() + 4);
    return e;
}

TiffEntry TiffEntry::bytes(uint16_t tag, uint16_t type, const QByteArray& data) {
    return TiffEntry{tag, type, uint64_t(data.size()), data};
}

uint64_t PageInfo::expectedChunks() const {
    if (width == 0 || height == 0)
        return 0;
    const uint64_t planes = planarConfig == 2 ? samplesPerPixel : 1;
    if (tiled) {
        if (tileWidth == 0 || tileLength == 0)
            return 0;
        const uint64_t across = (uint64_t(width) + tileWidth - 1) / tileWidth;
        const uint64_t down = (uint64_t(height) + tileLength - 1) / tileLength;
        return across * down * planes;
    }
    const uint64_t rows = rowsPerStrip == 0 ? height : std::min<uint64_t>(rowsPerStrip, height);
    return (uint64_t(height) + rows - 1) / rows * planes;
}

const TiffEntry* TiffDirectory::find(uint16_t tag) const {
    for (const TiffEntry& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

bool TiffDirectory::unsignedValues(uint16_t tag, std::vector<uint64_t>* out) const {
    const TiffEntry* e = find(tag);
    if (!e)
        return false;
    const int size = typeSize(e->type);
    if (!(e->type == Byte || e->type == Short || e->type == Long || e->type == Long8 || e->type == Ifd ||
          e->type == Ifd8))
        return false;
    if (uint64_t(e->value.size()) < e->count * uint64_t(size))
        return false;
    out->resize(e->count);
    const auto* p = reinterpret_cast<const uchar*>(e->value.constData());
    for (uint64_t i = 0; i < e->count; ++i) {
        switch (size) {
            case 1:
                (*out)[i] = p[i];
                break;
            case 2:
                (*out)[i] = qFromLittleEndian<uint16_t>(p + i * 2);
                break;
            case 4:
                (*out)[i] = qFromLittleEndian<uint32_t>(p + i * 4);
                break;
            default:
                (*out)[i] = qFromLittleEndian<uint64_t>(p + i * 8);
                break;
        }
    }
    return true;
}

uint64_t TiffDirectory::unsignedValue(uint16_t tag, uint64_t fallback) const {
    const TiffEntry* e = find(tag);
    if (!e || e->count == 0)
        return fallback;
    const auto* p = reinterpret_cast<const uchar*>(e->value.constData());
    switch (e->type) {
        case Byte:
            return e->value.size() >= 1 ? p[0] : fallback;
        case Short:
            return e->value.size() >= 2 ? qFromLittleEndian<uint16_t>(p) : fallback;
        case Long:
        case Ifd:
            return e->value.size() >= 4 ? qFromLittleEndian<uint32_t>(p) : fallback;
        case Long8:
        case Ifd8:
            return e->value.size() >= 8 ? qFromLittleEndian<uint64_t>(p) : fallback;
        default:
            return fallback;
    }
}

double TiffDirectory::rationalValue(uint16_t tag, double fallback) const {
    const TiffEntry* e = find(tag);
    if (!e || e->count == 0)
        return fallback;
    const auto* p = reinterpret_cast<const uchar*>(e->value.constData());
    switch (e->type) {
        case Rational: {
            if (e->value.size() < 8)
                return fallback;
            const uint32_t num = qFromLittleEndian<uint32_t>(p);
            const uint32_t den = qFromLittleEndian<uint32_t>(p + 4);
            return den == 0 ? fallback : double(num) / den;
        }
        case Float: {
            if (e->value.size() < 4)
                return fallback;
            const float f = qFromLittleEndian<float>(p);
            return std::isfinite(f) ? double(f) : fallback;
        }
        case Double: {
            if (e->value.size() < 8)
                return fallback;
            const double d = qFromLittleEndian<double>(p);
            return std::isfinite(d) ? d : fallback;
        }
        default:
            return double(unsignedValue(tag, uint64_t(fallback)));
    }
}

QByteArray TiffDirectory::bytes(uint16_t tag) const {
    const TiffEntry* e = find(tag);
    return e ? e->value : QByteArray();
}

void TiffDirectory::set(TiffEntry entry) {
    for (TiffEntry& e : entries) {
        if (e.tag == entry.tag) {
            e = std::move(entry);
            return;
        }
    }
    entries.push_back(std::move(entry));
}

void TiffDirectory::remove(uint16_t tag) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const TiffEntry& e) { return e.tag == tag; }),
                  entries.end());
}

PageInfo TiffDirectory::pageInfo() const {
    PageInfo info;
    info.directoryOffset = offset;
    info.width = uint32_t(std::min<uint64_t>(unsignedValue(ImageWidth, 0), UINT32_MAX));
    info.height = uint32_t(std::min<uint64_t>(unsignedValue(ImageLength, 0), UINT32_MAX));
    info.bitsPerSample = uint16_t(std::min<uint64_t>(unsignedValue(BitsPerSample, 1), 64));
    info.samplesPerPixel = uint16_t(std::min<uint64_t>(unsignedValue(SamplesPerPixel, 1), 64));
    info.hasPhotometric = has(Photometric);
    info.photometric = uint16_t(unsignedValue(Photometric, MinIsWhite));
    info.compression = uint16_t(unsignedValue(Compression, NoCompression));
    info.fillOrder = uint16_t(unsignedValue(FillOrder, 1));
    info.planarConfig = uint16_t(unsignedValue(PlanarConfig, 1));
    info.predictor = uint16_t(unsignedValue(Predictor, 1));
    info.resolutionUnit = uint16_t(unsignedValue(ResolutionUnit, 2));
    const double perUnit = info.resolutionUnit == 3 ? 2.54 : 1.0;
    info.xResolution = rationalValue(XResolution, 0) * perUnit;
    info.yResolution = rationalValue(YResolution, 0) * perUnit;
    info.rowsPerStrip = uint32_t(std::min<uint64_t>(unsignedValue(RowsPerStrip, info.height), UINT32_MAX));
    info.tiled = has(TileWidth) || has(TileOffsets);
    info.tileWidth = uint32_t(std::min<uint64_t>(unsignedValue(TileWidth, 0), UINT32_MAX));
    info.tileLength = uint32_t(std::min<uint64_t>(unsignedValue(TileLength, 0), UINT32_MAX));
    info.hasAnnotations = has(PagoraAnnotations);
    return info;
}

}  // namespace pagora
