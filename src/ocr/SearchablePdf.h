// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <vector>

#include "imaging/PageResult.h"
#include "imaging/PdfWriter.h"
#include "ocr/OcrRun.h"

namespace pagora {

// A searchable PDF: the pages of an OCR run, each image as the TIFF stores it (Group 4 and
// JPEG pages passed through) with its recognised words laid under it as invisible text.
namespace SearchablePdf {

std::vector<PdfWord> pdfWords(const std::vector<OcrWord>& words);

// The run's pages (page numbers of tiffPath, in the run's order) with their words. The PDF
// is written under a temporary name and renamed into place; with `staged` it is left there.
PageResult write(const QString& tiffPath,
                 const OcrRunResult& run,
                 const QString& pdfPath,
                 StagedFiles* staged = nullptr,
                 const PdfWriter::AnnotationMaker& annotations = {});

}  // namespace SearchablePdf

}  // namespace pagora
