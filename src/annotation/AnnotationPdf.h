// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <vector>

#include "annotation/Annotation.h"
#include "imaging/PdfAnnotation.h"
#include "imaging/PdfWriter.h"

namespace pagora {

// A page's visible marks as standard PDF annotations: sticky note -> Text, highlight ->
// Highlight, line -> Line, freehand -> Ink, rectangle -> Square, text -> FreeText, rubber
// stamp -> Stamp, each with its layer's name as author. Hidden layers stay out.
// dpi: the page's vertical resolution (font sizes).
std::vector<PdfAnnotation> pdfAnnotations(const PageAnnotations& annotations, double dpi);
// The same from a page's block; a block that cannot be read gives none.
std::vector<PdfAnnotation> pdfAnnotations(const QByteArray& block, double dpi);
// What the PDF writer asks for each page.
PdfWriter::AnnotationMaker pdfAnnotationMaker();

}  // namespace pagora
