// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "imaging/PageImage.h"
#include "imaging/TiffReader.h"

namespace pagora {

// The compression codes of the imaging control.
enum CompressionCode {
    kCompressNone = 0,        // uncompressed
    kCompressBitonal = 3,     // CCITT Group 4, one strip per page
    kCompressGreyColour = 6,  // LZW with horizontal prediction (lossless, read everywhere)
};

// Pixels in and out of TIFF pages, with libtiff. Decoding reads 1/2/4/8/16-bit,
// grey, palette, RGB, YCbCr, CMYK pages, strips or tiles, any byte order, with
// every codec libtiff has (G3, G4, LZW, Deflate, PackBits, JPEG, ...). Pages too
// large to hold are refused with an error instead of exhausting memory.
class PageCodec {
  public:
    // Decodes a page into an image: bitonal pages to 1 bpp (1 = black, whatever their
    // photometric), grey pages to 8 bpp, the rest to colour. The annotation block and
    // descriptive fields of the page come along. A page whose data runs past the end of
    // its file is refused.
    static bool decode(const RawPage& page, PageImage* out, QString* error);
    // Encodes an image as one stored page (in memory) with a compression code;
    // code 3 on a grey or colour page gives code 6 (Group 4 exists for bitonal pages only).
    static bool encode(const PageImage& image, int compressionCode, RawPage* out, QString* error);
    // A page stored in big-endian order with samples wider than a byte, as a little-endian page
    // at its own depth: the samples are unpacked and packed again, never reduced to 8 bits.
    // The page keeps its fields; its compression too when it is one libtiff writes losslessly
    // (none, LZW, Deflate, PackBits), else it gets LZW.
    static bool toLittleEndian(const RawPage& page, RawPage* out, QString* error);
    // The compression rule of the page store: bitonal pages code 3; others code 6, or
    // 0 when uncompressed colour is asked for (import and move).
    static int compressionFor(const PageImage& image, bool uncompressedColour = false);

    // Largest pages decoded, in pixels: 400 million bitonal (an E-size drawing at 400 dpi
    // is 240 million), 120 million grey or colour (A3 at 600 dpi is 70 million).
    static qint64 maxBitonalPixels();
    static qint64 maxColourPixels();
    // Lower limits for the fuzzer, whose huge pages would only be slow.
    static void setPixelLimits(qint64 bitonal, qint64 colour);
};

}  // namespace pagora
