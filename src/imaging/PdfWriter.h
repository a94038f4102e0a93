// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "imaging/ImagingControl.h"
#include "imaging/PageResult.h"
#include "imaging/PdfAnnotation.h"

namespace pagora {

// Writes PDF documents of bitonal pages. Each page's Group 4 data goes into the
// PDF as it is stored in the TIFF (a /CCITTFaxDecode image, K -1), on a page of
// the size its resolution gives, so the PDF shows exactly the pixels of the TIFF
// and is no bigger than it must be.
//
// A page's marks (what its annotation block shows) can go with it as standard PDF
// annotations, each with an appearance of its own, so every reader shows them the
// same way and can edit them; the engine does not read annotation blocks itself:
// the caller hands over what turns a page's block into PdfAnnotations.
class PdfWriter {
  public:
    using AnnotationMaker = std::function<std::vector<PdfAnnotation>(const G4Strip& page)>;

    // Every page of a TIFF; a grey or colour page fails.
    // With `staged` the PDF is left in it under its temporary name (not yet flushed).
    static PageResult writeFromTiff(const QString& tiffPath,
                                    const QString& pdfPath,
                                    StagedFiles* staged = nullptr,
                                    const AnnotationMaker& annotations = {});
    // The file is written under a temporary name beside pdfPath and renamed into place.
    static PageResult write(const std::vector<G4Strip>& pages,
                            const QString& pdfPath,
                            StagedFiles* staged = nullptr,
                            const AnnotationMaker& annotations = {});
    // The PDF in memory.
    static QByteArray build(const std::vector<G4Strip>& pages, QString* error, const AnnotationMaker& annotations = {});
};

}  // namespace pagora
