// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPageLayout>
#include <QString>

#include "printing/PagePrinter.h"

namespace pagora {

// Printing to a PDF file as fast as the pages allow: the sheets PagePrinter would print, but a
// bitonal Group 4 page with no marks to draw goes onto its sheet as it is stored (its strip
// embedded unchanged, placed by the sheet's layout), so nothing is decoded. Pages with marks to
// draw, and grey or colour pages, are drawn by PagePrinter onto sheets of the same layout. The
// file is written under a temporary name and renamed into place only when every page went in.
class SheetPdf {
  public:
    static PrintOutcome write(const PrintJob& job, const QString& pdfPath, const QPageLayout& layout);
};

}  // namespace pagora
