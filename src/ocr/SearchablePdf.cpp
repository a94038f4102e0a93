// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/SearchablePdf.h"

namespace pagora::SearchablePdf {

std::vector<PdfWord> pdfWords(const std::vector<OcrWord>& words) {
    std::vector<PdfWord> out;
    out.reserve(words.size());
    for (const OcrWord& w : words)
        out.push_back(PdfWord{w.text, w.box, w.lineBox});
    return out;
}

PageResult write(const QString& tiffPath,
                 const OcrRunResult& run,
                 const QString& pdfPath,
                 StagedFiles* staged,
                 const PdfWriter::AnnotationMaker& annotations) {
    if (run.pages.empty())
        return PageResult::failed(QStringLiteral("No page was read"));
    std::vector<PdfPage> pages;
    pages.reserve(run.pages.size());
    for (const OcrPageResult& read : run.pages) {
        PdfPage page;
        QString error;
        if (!PdfWriter::readPage(tiffPath, read.page, &page, &error))
            return PageResult::failed(error);
        page.words = pdfWords(read.result.words);
        // Boxes are in the pixels of the image that was read: a page of another size (it
        // changed since) gets no text rather than text in the wrong place.
        if (read.width != 0 && (uint32_t(read.width) != page.width || uint32_t(read.height) != page.height))
            page.words.clear();
        pages.push_back(std::move(page));
    }
    return PdfWriter::write(pages, pdfPath, staged, annotations);
}

}  // namespace pagora::SearchablePdf
