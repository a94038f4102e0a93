// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "imaging/PageImage.h"

namespace pagora::test {

// A page of a test TIFF, written straight with libtiff (not with the engine, so the
// engine is checked against files it did not make). The pixels follow a pattern
// chosen by seed; expectedImage() gives what loading the page must produce.
struct FixturePage {
    int width = 203;  // odd widths catch row-padding faults
    int height = 61;
    int bits = 1;              // 1, 8 (grey), 24 (RGB), 16 (grey)
    bool palette = false;      // with bits 1 or 8: a colour map
    uint16_t compression = 4;  // COMPRESSION_CCITTFAX4
    uint16_t photometric = 0;  // for bitonal and grey: 0 min-is-white, 1 min-is-black
    uint16_t fillOrder = 1;
    float xres = 300;
    float yres = 300;
    bool tiled = false;
    uint32_t rowsPerStrip = 0;  // 0: one strip
    QByteArray annotations;
    int seed = 0;
};

bool writeTiff(const QString& path, const std::vector<FixturePage>& pages, bool bigEndian = false);
PageImage expectedImage(const FixturePage& page);

// n bitonal G4 pages with seeds 1..n (and the annotation "note <seed>" on each).
std::vector<FixturePage> bitonalPages(int n, int width = 203, int height = 61);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);

// The pages of a file by the names in their annotation blocks (the error text for a page that cannot be read).
QStringList pageNames(const QString& file);
// The compressed data of a page as stored ("unreadable: " and the error when it cannot be read).
QByteArray storedBytes(const QString& file, int page);

// Damage done to one page of a little-endian file of one-strip pages, leaving the others readable.
enum class PageDamage {
    StripPastEnd,  // the strip's byte count reaches past the end of the file
    ScrambledData  // the compressed bytes garbled in place
};
bool damagePage(const QString& file, int page, PageDamage how);
// The samples of a 16-bit page read with libtiff, in this machine's order (empty when not 16-bit).
std::vector<uint16_t> samples16(const QString& file, int page);
// Bits per sample of a page, read with libtiff (0 when it cannot be read).
int bitsPerSample(const QString& file, int page);

}  // namespace pagora::test
