// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace pagora {

// One field of a TIFF directory. The value bytes are always little-endian,
// whatever the byte order of the file the field came from.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    QByteArray value;

    static TiffEntry shorts(uint16_t tag, const std::vector<uint16_t>& values);
    static TiffEntry longs(uint16_t tag, const std::vector<uint32_t>& values);
    static TiffEntry rational(uint16_t tag, double value);
    static TiffEntry bytes(uint16_t tag, uint16_t type, const QByteArray& data);
};

// What a page is, read from its directory: what a caller needs to show, copy
// or pass a page through (a PDF writer takes width, height, resolutions,
// photometric and fill order with the raw G4 strip).
struct PageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    bool hasPhotometric = false;
    uint16_t compression = 1;
    uint16_t fillOrder = 1;  // 1: most significant bit first; 2: least
    uint16_t planarConfig = 1;
    uint16_t predictor = 1;
    uint16_t resolutionUnit = 2;
    // Dots per inch (centimetre units converted); 0 when the page gives none.
    double xResolution = 0;
    double yResolution = 0;
    uint32_t rowsPerStrip = 0;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    bool hasAnnotations = false;
    uint64_t directoryOffset = 0;

    int bitsPerPixel() const { return bitsPerSample * samplesPerPixel; }
    bool isBitonal() const { return bitsPerSample == 1 && samplesPerPixel == 1; }
    // Strips or tiles the page must have; 0 when its size fields make no sense.
    uint64_t expectedChunks() const;
};

// One image file directory (one page) with its fields.
class TiffDirectory {
  public:
    uint64_t offset = 0;
    std::vector<TiffEntry> entries;

    const TiffEntry* find(uint16_t tag) const;
    bool has(uint16_t tag) const { return find(tag) != nullptr; }
    // Values of an unsigned integer field (BYTE, SHORT, LONG, LONG8); false when absent or not integer.
    bool unsignedValues(uint16_t tag, std::vector<uint64_t>* out) const;
    uint64_t unsignedValue(uint16_t tag, uint64_t fallback) const;
    double rationalValue(uint16_t tag, double fallback) const;
    QByteArray bytes(uint16_t tag) const;

    void set(TiffEntry entry);
    void remove(uint16_t tag);

    PageInfo pageInfo() const;
};

}  // namespace pagora
