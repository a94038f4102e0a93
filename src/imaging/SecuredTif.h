// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace pagora {

// The secured TIF format of documents handed to a DMS: a 57-character marker,
// a form feed, then the TIFF byte for byte. It changes no byte of the image;
// a reader that does not know the prefix just sees no TIFF signature.
class SecuredTif {
  public:
    static constexpr int kMarkerLength = 57;
    static constexpr int kPrefixLength = 58;
    // The marker text, ending in one blank.
    static QByteArray marker();
    // The whole prefix: marker and form feed.
    static QByteArray prefix();

    // True when data (the first bytes of a file, at least 62 of them) is a secured
    // file: the marker at offset 0, a form feed at 57 and a TIFF signature at 58.
    static bool isSecured(const QByteArray& head);
    // Offset of the TIFF data in the file: 58 for a secured file, else 0.
    static uint64_t tiffOffset(const QString& path);
};

}  // namespace pagora
