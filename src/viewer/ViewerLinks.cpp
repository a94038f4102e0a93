// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerLinks.h"

#include <QDir>
#include <QFileInfo>

#include "annotation/AnnotationPdf.h"
#include "imaging/PdfWriter.h"

namespace pagora {

DmsDocumentLink::~DmsDocumentLink() = default;
BatchRecordLink::~BatchRecordLink() = default;
BatchWindowLink::~BatchWindowLink() = default;
BatchListLink::~BatchListLink() = default;
ScanLink::~ScanLink() = default;
PdfCopyMaker::~PdfCopyMaker() = default;

// One function-local static shared by the whole program, built on first use. Every link starts
// null until its subsystem installs one.
ViewerLinks& viewerLinks() {
    static ViewerLinks links;
    return links;
}

// A missing target folder fails early with a message naming that folder; otherwise the writer gets
// the TIFF, the PDF path and the program's annotation maker.
PageResult PdfWriterCopy::makePdf(const QString& tiff, const QString& pdf) {
    if (!QFileInfo(pdf).absoluteDir().exists())
        return PageResult::failed(
            QStringLiteral("The PDF folder %1 does not exist").arg(QFileInfo(pdf).absolutePath()));
    return PdfWriter::writeFromTiff(tiff, pdf, nullptr, pdfAnnotationMaker());
}

// One static instance for the whole program, handed out as the base interface.
PdfCopyMaker& PdfWriterCopy::instance() {
    static PdfWriterCopy maker;
    return maker;
}

}  // namespace pagora
