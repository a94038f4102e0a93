// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/SheetPdf.h"

// Use the plain smart pointers of the library.
#define POINTERHOLDER_TRANSITION 4

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "annotation/AnnotationBlock.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"

namespace pagora {

namespace {

// Formats a number for the PDF syntax below with four decimals, e.g. 612 becomes "612.0000";
// QString::number ignores the locale, so the decimal mark is always a point.
std::string num(double v) {
    return QString::number(v, 'f', 4).toStdString();
}

// True when the option draws a mark on the page (a page without a block, or whose marks are all
// hidden or empty, goes as stored).
bool hasMarksToDraw(const PrintJob& job, int page, const QByteArray& block) {
    // With no annotations chosen nothing is ever drawn, so any page that passes storedStrip can go
    // as stored.
    if (job.annotations == PrintAnnotations::None)
        return false;
    // With Displayed and a displayedMarks source, the marks come from the caller and cannot be
    // read from the block, so the page is always drawn.
    if (job.annotations == PrintAnnotations::Displayed && job.displayedMarks)
        return true;  // the caller's marks: drawn by PagePrinter
    if (block.isEmpty())
        return false;
    PageAnnotations marks;
    // A block that does not decode counts as having no marks, so that page still goes as stored.
    if (!AnnotationBlock::decode(block, &marks))
        return false;  // printed without marks, as the viewer shows it
    // A layer counts when it is visible, or when All is chosen, and it holds at least one
    // annotation; Displayed without a source therefore uses the stored visibility.
    for (const AnnotationLayer& layer : marks.layers())
        if ((layer.visible || job.annotations == PrintAnnotations::All) && !layer.annotations.empty())
            return true;
    return false;
}

// A page's Group 4 strip as stored, when it is one plain strip of bitonal Group 4 with its bits
// most significant first; nullopt for every other page (the printer path draws it).
std::optional<G4Strip> storedStrip(TiffReader& reader, int page) {
    RawPage raw;
    QString error;
    // Job pages are numbered from 1 and the reader's pages from 0, so page 3 is read as directory
    // 2.
    if (!reader.hasPage(page - 1) || !reader.rawPage(page - 1, &raw, &error))
        return std::nullopt;
    const PageInfo& info = raw.info;
    // Only one strip with FillOrder 1, min-is-white or min-is-black, can be handed to the PDF's
    // CCITT filter unchanged; anything else is decoded and drawn.
    if (!raw.passThrough || info.compression != tiff::CcittG4 || !info.isBitonal() || raw.chunks.size() != 1 ||
        info.fillOrder != 1 || (info.photometric != tiff::MinIsWhite && info.photometric != tiff::MinIsBlack))
        return std::nullopt;
    G4Strip strip;
    if (!raw.readChunk(0, &strip.data) || strip.data.isEmpty())
        return std::nullopt;
    strip.width = info.width;
    strip.height = info.height;
    strip.xResolution = info.xResolution;
    strip.yResolution = info.yResolution;
    strip.photometric = info.photometric;
    strip.annotations = raw.annotations();
    return strip;
}

// The image's unit square (PDF image space, y up) onto the sheet (PDF points, y up).
QTransform imagePlacement(const G4Strip& strip, const QPageLayout& layout, PrintSize size) {
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QTransform toSheet = PagePrinter::pageToSheet(QSizeF(strip.width, strip.height), strip.xResolution,
                                                        strip.yResolution, QRectF(QPointF(0, 0), paint.size()), size);
    // Maps a point of the PDF unit square to PDF points: v is flipped because image row 0 is the
    // top, then the paint rect's offset is added and y is flipped against the full sheet height.
    // For a 792-point sheet whose paint rect starts 36 points down, a point toSheet puts at y =
    // 100 lands at PDF y = 792 - 136 = 656.
    const auto pdfPoint = [&](double u, double v) {
        const QPointF onSheet = toSheet.map(QPointF(u * strip.width, (1.0 - v) * strip.height));
        return QPointF(paint.left() + onSheet.x(), full.height() - (paint.top() + onSheet.y()));
    };
    // The corners (0,0), (1,0) and (0,1) give the origin and both axis vectors, which is the whole
    // map for an affine toSheet; QTransform's m11 m12 m21 m22 dx dy then match the operands of
    // PDF's cm.
    const QPointF o = pdfPoint(0, 0), x = pdfPoint(1, 0) - o, y = pdfPoint(0, 1) - o;
    return QTransform(x.x(), x.y(), y.x(), y.y(), o.x(), o.y());
}

}  // namespace

PrintOutcome SheetPdf::write(const PrintJob& job, const QString& pdfPath, const QPageLayout& layout) {
    PrintOutcome outcome;
    // An empty job writes no file and reports nothing printed.
    if (job.pages.isEmpty()) {
        outcome.error = QStringLiteral("there is no page to print");
        return outcome;
    }
    // Which pages go as stored, which are drawn. The file is opened once and each page's
    // directory read once (the reader keeps the chain it has walked).
    std::vector<std::optional<G4Strip>> strips;
    // drawn keeps every setting of the job but will list only the pages PagePrinter must draw.
    PrintJob drawn = job;
    drawn.pages.clear();
    QString openError;
    // A reader that fails to open leaves every page to the drawing path, which reports the error.
    std::unique_ptr<TiffReader> reader = TiffReader::open(job.file, &openError);
    for (int page : job.pages) {
        std::optional<G4Strip> strip;
        // The stored path is tried only for Full Page; As Zoomed pages are always drawn.
        if (reader && job.size == PrintSize::FullPage)
            strip = storedStrip(*reader, page);
        // strips holds one slot per job page, in job order; an empty slot means take the next page
        // of the drawn PDF.
        if (strip && !hasMarksToDraw(job, page, strip->annotations)) {
            strips.push_back(std::move(strip));
        } else {
            // Drawn, or reported by the printer path when it cannot be read.
            strips.emplace_back(std::nullopt);
            drawn.pages << page;
        }
    }

    // Written straight into a new file beside the target, renamed over it once complete.
    const QFileInfo target(pdfPath);
    // The temporary sits in the target's directory so the rename stays on one file system, e.g.
    // "out.pdf" in process 4242 becomes ".out.pdf.4242.printing".
    const QString temporary = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.printing").arg(target.fileName()).arg(QCoreApplication::applicationPid()));
    try {
        QPDF drawnPdf;
        std::vector<QPDFPageObjectHelper> drawnPages;
        // Declared in the try scope so the drawn PDF inside it stays on disk while drawnPdf is
        // read and the output written; the directory goes when the scope ends.
        QTemporaryDir scratch;
        if (!drawn.pages.isEmpty()) {
            if (!scratch.isValid()) {
                outcome.error = QStringLiteral("no room for a temporary file");
                return outcome;
            }
            // A PDF printer with the same layout gives drawn sheets of the same size as the stored
            // ones.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(scratch.filePath(QStringLiteral("drawn.pdf")));
            printer.setPageLayout(layout);
            const PrintOutcome part = PagePrinter::print(drawn, printer);
            // On a failed page, the job's pages before it, in job order, are listed as printed,
            // and no output file is written.
            if (!part.ok()) {
                outcome.failedPage = part.failedPage;
                outcome.error = part.error;
                for (int page : job.pages) {
                    if (page == part.failedPage)
                        break;
                    outcome.printed << page;
                }
                return outcome;
            }
            drawnPdf.processFile(QFile::encodeName(printer.outputFileName()).constData());
            drawnPages = QPDFPageDocumentHelper(drawnPdf).getAllPages();
        }

        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        const QRectF full = layout.fullRect(QPageLayout::Point);
        // nextDrawn walks drawnPages in step with the empty slots; if it runs past the end, at()
        // throws std::out_of_range, which the catch below reports.
        size_t nextDrawn = 0;
        for (size_t i = 0; i < strips.size(); ++i) {
            if (!strips[i]) {
                // Passing false appends the page at the end; a page from drawnPdf is copied into
                // pdf by the helper.
                document.addPage(drawnPages.at(nextDrawn++), false);
                outcome.printed << job.pages[qsizetype(i)];
                continue;
            }
            const G4Strip& page = *strips[i];
            QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
            // K -1 selects pure two-dimensional Group 4 coding in the PDF CCITT filter; Columns
            // and Rows give the decoder the strip's size.
            parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
            parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.width));
            parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(page.height));
            if (page.photometric == 1)
                parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
            QPDFObjectHandle image = pdf.newStream();
            QPDFObjectHandle dict = image.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
            // The stored bytes go in as they are, marked as already encoded with CCITTFaxDecode
            // and these parameters, so the strip is never decoded or re-encoded.
            image.replaceStreamData(std::string(page.data.constData(), size_t(page.data.size())),
                                    QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);

            const QTransform m = imagePlacement(page, layout, job.size);
            // q and Q save and restore the graphics state around cm, which maps the unit square
            // onto the sheet before Do paints the image.
            const std::string draw = "q " + num(m.m11()) + " " + num(m.m12()) + " " + num(m.m21()) + " " +
                                     num(m.m22()) + " " + num(m.dx()) + " " + num(m.dy()) + " cm /Im0 Do Q";
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            // The MediaBox is the full sheet in points, e.g. [0 0 612.0000 792.0000] for portrait
            // Letter, matching the sheets PagePrinter drew.
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(num(full.width())));
            box.appendItem(QPDFObjectHandle::newReal(num(full.height())));
            QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
            pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            pageDict.replaceKey("/MediaBox", box);
            pageDict.replaceKey("/Resources", resources);
            pageDict.replaceKey("/Contents", pdf.newStream(draw));
            // Page dictionaries must be indirect objects before they can join the page tree.
            document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
            outcome.printed << job.pages[qsizetype(i)];
        }
        {
            QPDFWriter writer(pdf, QFile::encodeName(temporary).constData());
            writer.setObjectStreamMode(qpdf_o_generate);
            // No stream is decoded on writing, so the Group 4 strips and the drawn pages' streams
            // are copied unchanged.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.write();
        }
        // On a failed rename the temporary is removed and printed is emptied, so the caller sees
        // nothing printed and the old target is left as it was.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(pdfPath).constData()) != 0) {
            QFile::remove(temporary);
            outcome.printed.clear();
            outcome.error = QStringLiteral("%1 could not be put in place").arg(pdfPath);
        }
    } catch (const std::exception& e) {
        QFile::remove(temporary);
        outcome.printed.clear();
        outcome.error = QString::fromLocal8Bit(e.what());
    }
    return outcome;
}

}  // namespace pagora
