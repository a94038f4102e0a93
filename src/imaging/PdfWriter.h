// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "imaging/ImagingControl.h"
#include "imaging/PageResult.h"
#include "imaging/PdfAnnotation.h"

namespace pagora {

// A word of a page's text layer: what it says and where it stands, in the page
// image's pixels (the box of the word, and of the line it is on).
struct PdfWord {
    QString text;
    QRect box;
    QRect lineBox;
};

// One page image as it goes into a PDF, compressed the way it is put in.
struct PdfPage {
    enum class Encoding {
        G4,    // the Group 4 strip (a /CCITTFaxDecode image)
        Jpeg,  // a whole JPEG stream (/DCTDecode)
        Flate  // samples, zlib-compressed (/FlateDecode, lossless)
    };
    Encoding encoding = Encoding::G4;
    QByteArray data;
    uint32_t width = 0;
    uint32_t height = 0;
    double xResolution = 0;
    double yResolution = 0;
    uint16_t photometric = 0;    // G4: 0: 1 is black; 1: 0 is black
    int components = 1;          // 1 grey (or bitonal), 3 colour
    int bitsPerComponent = 1;    // 1 for G4, 8 otherwise
    bool jpegRgb = false;        // the JPEG holds RGB samples, not YCbCr (no colour transform)
    bool reencoded = false;      // the page could not go in as stored
    QByteArray annotations;      // the page's annotation block (empty: none)
    std::vector<PdfWord> words;  // invisible text under the image (searchable, copyable)

    static PdfPage fromG4(G4Strip strip);
};

// Writes PDF documents of TIFF pages. A page goes into the PDF as it is stored
// wherever the PDF can hold it so: a Group 4 page's data as a /CCITTFaxDecode
// image (K -1), a JPEG page's data as a /DCTDecode image; other grey and colour
// pages are compressed without loss (Flate). Each page is as big as its
// resolution gives, so the PDF shows exactly the pixels of the TIFF.
//
// A page may carry words (from OCR): they are laid under the image as invisible
// text at their place on the page, so the PDF can be searched and copied from.
//
// A page's marks (what its annotation block shows) can go with it as standard PDF
// annotations, each with an appearance of its own, so every reader shows them the
// same way and can edit them; the engine does not read annotation blocks itself:
// the caller hands over what turns a page's block into PdfAnnotations.
class PdfWriter {
  public:
    using AnnotationMaker = std::function<std::vector<PdfAnnotation>(const G4Strip& page)>;

    // One page of a TIFF as the PDF takes it (page from 1).
    static bool readPage(const QString& tiffPath, int page, PdfPage* out, QString* error);

    // Every page of a TIFF; `words` (when given, one list per page) become each page's text.
    // With `staged` the PDF is left in it under its temporary name (not yet flushed).
    static PageResult writeFromTiff(const QString& tiffPath,
                                    const QString& pdfPath,
                                    StagedFiles* staged = nullptr,
                                    const AnnotationMaker& annotations = {},
                                    const std::vector<std::vector<PdfWord>>& words = {});
    // The file is written under a temporary name beside pdfPath and renamed into place.
    static PageResult write(const std::vector<PdfPage>& pages,
                            const QString& pdfPath,
                            StagedFiles* staged = nullptr,
                            const AnnotationMaker& annotations = {});
    // The PDF in memory.
    static QByteArray build(const std::vector<PdfPage>& pages, QString* error, const AnnotationMaker& annotations = {});
};

}  // namespace pagora
