// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include "annotation/Annotation.h"

namespace pagora {

class PageImage;

// The annotations of a page as the byte block stored in the page's private TIFF tag
// (kAnnotationTiffTag). Layout, little-endian:
//   "PGAN"  magic (4 bytes)
//   u16     major version (kMajorVersion; a newer major is refused)
//   u16     minor version (a newer minor is read: fields it appends to a record are skipped)
//   u32     payload length
//   u32     CRC-32 of the payload
//   payload the layers: count, then per layer its name, flags, tool and marks; every layer
//           and mark record starts with its own length.
// Reading never trusts a length: a truncated, damaged or hostile block is refused with a reason,
// never read past its end, and never makes an allocation larger than the block itself.
class AnnotationBlock {
  public:
    static constexpr quint16 kMajorVersion = 1;
    static constexpr quint16 kMinorVersion = 0;

    // The block of a page's layers; empty when the page has no layers (the page then carries
    // no tag).
    static QByteArray encode(const PageAnnotations& annotations);
    // The layers of a block. An empty block is a page without annotations (true, empty).
    // false with the reason in *error on a block that cannot be read; *out is then empty.
    // Layers get new handles in order (1, 2, ...); no layer is current.
    static bool decode(const QByteArray& block, PageAnnotations* out, QString* error = nullptr);

    // The CRC-32 (the zlib polynomial) that the header holds of the payload.
    static quint32 checksum(const char* data, qsizetype size);

    // Whether a block starts as ours does (the magic), whatever its version.
    static bool looksLikeBlock(const QByteArray& block);

    // The page's annotations (PageImage::annotations() decoded).
    static bool read(const PageImage& page, PageAnnotations* out, QString* error = nullptr);
    // Puts the annotations into the page (PageImage::setAnnotations; none clears the block).
    static void write(PageImage& page, const PageAnnotations& annotations);
};

}  // namespace pagora
