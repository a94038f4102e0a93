// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PdfWriter.h"

// Use the plain smart pointers of the library.
#define POINTERHOLDER_TRANSITION 4
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "imaging/SafeFile.h"
#include "imaging/TiffReader.h"

namespace pagora {

namespace {

double points(uint32_t pixels, double dpi) {
    return pixels * 72.0 / (dpi > 0 ? dpi : 72.0);
}

// A PDF number: up to four decimals, no trailing zeros.
QString number(double v) {
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

}  // namespace

QByteArray PdfWriter::build(const std::vector<G4Strip>& pages, QString* error) {
    if (pages.empty()) {
        if (error)
            *error = QStringLiteral("a PDF needs at least one page");
        return {};
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper document(pdf);
        // Pages of the same size draw their image with the same content stream.
        std::map<std::pair<double, double>, QPDFObjectHandle> contents;
        for (const G4Strip& page : pages) {
            if (page.width == 0 || page.height == 0 || page.data.isEmpty()) {
                if (error)
                    *error = QStringLiteral("a page has no image");
                return {};
            }
            const double w = points(page.width, page.xResolution);
            const double h = points(page.height, page.yResolution);
            QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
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
            image.replaceStreamData(std::string(page.data.constData(), size_t(page.data.size())),
                                    QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);

            auto key = std::make_pair(w, h);
            auto it = contents.find(key);
            if (it == contents.end()) {
                const QByteArray draw =
                    QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q").arg(number(w), number(h)).toLatin1();
                it = contents.emplace(key, pdf.newStream(draw.toStdString())).first;
            }

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
            pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(number(w).toStdString()));
            box.appendItem(QPDFObjectHandle::newReal(number(h).toStdString()));
            pageDict.replaceKey("/MediaBox", box);
            pageDict.replaceKey("/Resources", resources);
            pageDict.replaceKey("/Contents", it->second);
            document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setDeterministicID(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(false);  // the images are compressed; the rest is in object streams
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

PageResult PdfWriter::write(const std::vector<G4Strip>& pages, const QString& pdfPath, StagedFiles* staged) {
    QString error;
    const QByteArray data = build(pages, &error);
    if (data.isEmpty())
        return PageResult::failed(
            QStringLiteral("Could not make %1: %2").arg(QDir::toNativeSeparators(pdfPath), error));
    // A new file beside the final name, flushed to disk and renamed into place: the PDF
    // appears complete or not at all. Its folder entry is left to the file system's own
    // commit, as the PDF is a copy of a document that is already stored for good.
    static std::atomic<unsigned> counter{0};
    const QFileInfo fi(pdfPath);
    const QString temp = fi.absoluteDir().filePath(
        QStringLiteral(".%1.pagora-%2-%3.tmp").arg(fi.fileName()).arg(::getpid()).arg(counter.fetch_add(1)));
    const int fd = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return PageResult::failed(QStringLiteral("Could not create a file in %1: %2")
                                      .arg(QDir::toNativeSeparators(fi.absolutePath()), SafeFile::systemError(errno)));
    bool ok = SafeFile::writeAt(fd, temp, data.constData(), size_t(data.size()), 0, &error) &&
              (staged || SafeFile::sync(fd, temp, &error));
    ::close(fd);
    if (ok && staged) {
        staged->add(temp, pdfPath);
        return PageResult::done();
    }
    if (ok && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(pdfPath).constData()) != 0) {
        error = QStringLiteral("Could not replace %1: %2")
                    .arg(QDir::toNativeSeparators(pdfPath), SafeFile::systemError(errno));
        ok = false;
    }
    if (!ok) {
        ::unlink(QFile::encodeName(temp).constData());
        return PageResult::failed(error);
    }
    return PageResult::done();
}

PageResult PdfWriter::writeFromTiff(const QString& tiffPath, const QString& pdfPath, StagedFiles* staged) {
    const int n = ImagingControl::pageCount(tiffPath);
    if (n == 0)
        return PageResult::failed(QStringLiteral("%1 has no pages").arg(QDir::toNativeSeparators(tiffPath)));
    std::vector<G4Strip> pages;
    pages.reserve(size_t(n));
    for (int p = 1; p <= n; ++p) {
        G4Strip strip;
        QString error;
        if (!ImagingControl::g4Strip(tiffPath, p, &strip, &error))
            return PageResult::failed(error);
        pages.push_back(std::move(strip));
    }
    return write(pages, pdfPath, staged);
}

}  // namespace pagora
