// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

#include "imaging/ImagingControl.h"
#include "imaging/PageResult.h"

namespace pagora {

// Writes PDF documents of bitonal pages. Each page's Group 4 data goes into the
// PDF as it is stored in the TIFF (a /CCITTFaxDecode image, K -1), on a page of
// the size its resolution gives, so the PDF shows exactly the pixels of the TIFF
// and is no bigger than it must be.
class PdfWriter {
  public:
    // Every page of a TIFF; a grey or colour page fails.
    // With `staged` the PDF is left in it under its temporary name (not yet flushed).
    static PageResult writeFromTiff(const QString& tiffPath, const QString& pdfPath, StagedFiles* staged = nullptr);
    // The file is written under a temporary name beside pdfPath and renamed into place.
    static PageResult write(const std::vector<G4Strip>& pages, const QString& pdfPath, StagedFiles* staged = nullptr);
    // The PDF in memory.
    static QByteArray build(const std::vector<G4Strip>& pages, QString* error);
};

}  // namespace pagora
