// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "imaging/ImagingControl.h"
#include "imaging/PdfWriter.h"
#include "imaging/TiffFixtures.h"
#include "profiling/ProfilingFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

ToolRun tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

// A binary PGM written by pdftoppm -gray.
struct Grey {
    int width = 0, height = 0;
    QByteArray pixels;
    int at(int x, int y) const { return uchar(pixels[qsizetype(y) * width + x]); }
};
Grey readPgm(const QString& path) {
    QFile f(path);
    Grey g;
    if (!f.open(QIODevice::ReadOnly))
        return g;
    const QByteArray data = f.readAll();
    QList<QByteArray> fields;
    qsizetype pos = 0;
    while (fields.size() < 4 && pos < data.size()) {
        while (pos < data.size() && std::isspace(uchar(data[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < data.size() && !std::isspace(uchar(data[pos])))
            ++pos;
        fields << data.mid(start, pos - start);
    }
    if (fields.size() < 4 || fields[0] != "P5")
        return g;
    g.width = fields[1].toInt();
    g.height = fields[2].toInt();
    g.pixels = data.mid(pos + 1);
    return g;
}

// Renders page p of a PDF with poppler at four times the page's resolution, where
// poppler draws every image pixel as a 4 x 4 block without smoothing, and checks
// each block against the TIFF page's pixel. The fixtures use resolutions of 72 x 2^k
// dpi, for which poppler's page arithmetic is exact in floating point.
void expectRendersLikeTheTiff(const QString& pdf, const QString& tiff, int page, const QString& dir) {
    SCOPED_TRACE(QStringLiteral("page %1").arg(page).toStdString());
    PageImage image;
    QString error;
    ASSERT_TRUE(ImagingControl::loadPage(tiff, page, &image, &error)) << error.toStdString();
    const QString prefix = dir + QStringLiteral("/render");
    const ToolRun r = tool(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-gray"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                            QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-rx"),
                            QString::number(image.xResolution() * 4), QStringLiteral("-ry"),
                            QString::number(image.yResolution() * 4), pdf, prefix});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const Grey g = readPgm(prefix + QStringLiteral(".pgm"));
    ASSERT_EQ(g.width, image.width() * 4);
    ASSERT_EQ(g.height, image.height() * 4);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            l_uint32 black = 0;
            pixGetPixel(image.pix(), x, y, &black);
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    wrong += g.at(x * 4 + dx, y * 4 + dy) != (black ? 0 : 255);
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(PdfWriter, PagesRenderExactlyAsTheTiffAndPassTheChecks) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    std::vector<FixturePage> pages(5);
    pages[1].photometric = 1;  // 1 is white: /BlackIs1
    pages[2].fillOrder = 2;
    pages[3].yres = 144;        // unequal resolutions: the page keeps its shape
    pages[4].rowsPerStrip = 9;  // several strips: one G4 strip is made of them
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].seed = int(i) + 1;
        pages[i].xres = 288;
        if (i != 3)
            pages[i].yres = 288;
    }
    ASSERT_TRUE(writeTiff(tiff, pages));
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    const PageResult written = PdfWriter::writeFromTiff(tiff, pdf);
    ASSERT_TRUE(written.ok()) << written.error.toStdString();

    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Pages:           5")) << info.out.toStdString();
    for (int p = 1; p <= 5; ++p)
        expectRendersLikeTheTiff(pdf, tiff, p, dir.path());

    // The G4 data of a page stored in one strip is in the PDF byte for byte.
    G4Strip strip;
    QString error;
    ASSERT_TRUE(ImagingControl::g4Strip(tiff, 1, &strip, &error));
    EXPECT_FALSE(strip.reencoded);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(strip.data));
}

TEST(PdfWriter, NoBiggerThanTiff2pdf) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    ASSERT_TRUE(writeBatch(tiff, 6, {}, 1240, 1754));
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.pdf"));
    ASSERT_TRUE(PdfWriter::writeFromTiff(tiff, ours).ok());
    ASSERT_EQ(tool(QStringLiteral("tiff2pdf"), {QStringLiteral("-o"), theirs, tiff}).exitCode, 0);
    EXPECT_LE(QFileInfo(ours).size(), QFileInfo(theirs).size());
}

namespace {

// How a fixture page is stored.
enum class Stored { GreyLzw, ColourLzw, ColourJpegWithTables, GreyJpegWhole, G4 };

// A page with a pattern in every sample, so a lossy or shifted copy shows.
QImage patternImage(int w, int h, bool colour) {
    QImage image(w, h, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (colour) {
                row[3 * x] = uchar(x * 7 + y);
                row[3 * x + 1] = uchar(y * 5);
                row[3 * x + 2] = uchar((x ^ y) * 3);
            } else {
                row[x] = uchar(x * 3 + y * 11);
            }
        }
    }
    return image;
}

// Writes the pages with libtiff, each as asked, one strip per page.
bool writeStoredPages(const QString& path, const std::vector<Stored>& kinds, int w, int h) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    bool ok = true;
    for (const Stored kind : kinds) {
        const bool colour = kind == Stored::ColourLzw || kind == Stored::ColourJpegWithTables;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
        if (kind == Stored::G4) {
            PixPtr page = textPage(w, h, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            std::vector<uint8_t> row(size_t((w + 7) / 8));
            for (int y = 0; y < h && ok; ++y) {
                for (int x = 0; x < w; ++x) {
                    l_uint32 v = 0;
                    pixGetPixel(page.get(), x, y, &v);
                    if (v)
                        row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                    else
                        row[size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
                }
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
            }
        } else {
            const QImage image = patternImage(w, h, colour);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
            if (kind == Stored::GreyLzw || kind == Stored::ColourLzw) {
                TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            } else {
                TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
                TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 80);
                if (colour) {
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
                    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                } else {
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                    TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);  // the strip is a whole JPEG file
                }
            }
            for (int y = 0; y < h && ok; ++y)
                ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// Strip 0 of a page as stored, and the page's JPEG tables.
QByteArray rawStrip(const QString& path, int page, QByteArray* tables = nullptr) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    TIFFSetDirectory(tif, uint16_t(page - 1));
    QByteArray data(qsizetype(TIFFRawStripSize(tif, 0)), '\0');
    if (TIFFReadRawStrip(tif, 0, data.data(), data.size()) < 0)
        data.clear();
    uint32_t count = 0;
    void* t = nullptr;
    if (tables && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &t) == 1)
        *tables = QByteArray(static_cast<const char*>(t), qsizetype(count));
    TIFFClose(tif);
    return data;
}

}  // namespace

TEST(PdfWriter, GreyAndColourPagesGoInAsStoredOrWithoutLoss) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("mixed.tif"));
    const int w = 96, h = 64;
    ASSERT_TRUE(writeStoredPages(
        tiff, {Stored::GreyLzw, Stored::ColourLzw, Stored::ColourJpegWithTables, Stored::GreyJpegWhole, Stored::G4}, w,
        h));
    const QString pdf = dir.filePath(QStringLiteral("mixed.pdf"));
    const PageResult written = PdfWriter::writeFromTiff(tiff, pdf);
    ASSERT_TRUE(written.ok()) << written.error.toStdString();
    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();

    // page num type width height color comp bpc enc ...
    const ToolRun list = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QStringList shown;
    for (const QByteArray& line : list.out.split('\n').mid(2)) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() > 8)
            shown << QString::fromLatin1(cols[5] + ' ' + cols[7] + ' ' + cols[8]);
    }
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("gray 8 image"), QStringLiteral("rgb 8 image"), QStringLiteral("rgb 8 jpeg"),
                           QStringLiteral("gray 8 jpeg"), QStringLiteral("gray 1 ccitt")}))
        << list.out.toStdString();

    // The Flate pages hold exactly the TIFF's samples.
    ASSERT_EQ(tool(QStringLiteral("pdfimages"),
                   {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                    QStringLiteral("2"), pdf, dir.filePath(QStringLiteral("flate"))})
                  .exitCode,
              0);
    for (int p = 1; p <= 2; ++p) {
        PageImage page;
        ASSERT_TRUE(ImagingControl::loadPage(tiff, p, &page, nullptr));
        const QImage fromPdf(dir.filePath(QStringLiteral("flate-%1.png").arg(p - 1, 3, 10, QLatin1Char('0'))));
        const QImage fromTiff = page.toQImage();
        ASSERT_EQ(fromPdf.size(), fromTiff.size());
        EXPECT_EQ(fromPdf.convertToFormat(QImage::Format_RGB32), fromTiff.convertToFormat(QImage::Format_RGB32))
            << "page " << p;
    }

    // The JPEG pages are the stored JPEG data: with the file's tables in front where the
    // TIFF keeps them apart, else the strip byte for byte.
    ASSERT_EQ(tool(QStringLiteral("pdfimages"),
                   {QStringLiteral("-j"), QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
                    QStringLiteral("4"), pdf, dir.filePath(QStringLiteral("jpeg"))})
                  .exitCode,
              0);
    auto fileBytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray tables;
    const QByteArray withTables = rawStrip(tiff, 3, &tables);
    ASSERT_GT(tables.size(), 4);
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("jpeg-000.jpg"))), tables.chopped(2) + withTables.mid(2));
    const QByteArray whole = rawStrip(tiff, 4);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("jpeg-001.jpg"))), whole);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("jpeg-001.jpg"))).size(), QSize(w, h));
}

namespace {

// The annotations of every page as qpdf's JSON shows them: per page, (subtype, rectangle) in order.
struct ShownAnnotation {
    QString subtype;
    QList<double> rect;
    QJsonObject dict;
};
QList<QList<ShownAnnotation>> annotationsByQpdf(const QString& pdf) {
    const ToolRun r = tool(QStringLiteral("qpdf"), {QStringLiteral("--json"), pdf});
    QList<QList<ShownAnnotation>> out;
    if (r.exitCode != 0)
        return out;
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    const QJsonArray qpdf = root.value(QStringLiteral("qpdf")).toArray();
    const QJsonObject objects = qpdf.size() > 1 ? qpdf[1].toObject() : QJsonObject();
    auto object = [&](const QString& ref) {
        return objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value")).toObject();
    };
    for (const QJsonValue& page : root.value(QStringLiteral("pages")).toArray()) {
        QList<ShownAnnotation> list;
        for (const QJsonValue& ref : object(page.toObject().value(QStringLiteral("object")).toString())
                                         .value(QStringLiteral("/Annots"))
                                         .toArray()) {
            const QJsonObject annot = object(ref.toString());
            ShownAnnotation a{annot.value(QStringLiteral("/Subtype")).toString(), {}, annot};
            for (const QJsonValue& v : annot.value(QStringLiteral("/Rect")).toArray())
                a.rect << v.toDouble();
            list << a;
        }
        out << list;
    }
    return out;
}

}  // namespace

// Each kind of mark becomes its standard PDF annotation where the page shows it (pixels to
// points, y turned up); a page without a block gets none and its image is passed through.
TEST(PdfWriter, MarksBecomeStandardAnnotationsThatReadersAccept) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    // 144 dpi: two pixels a point. The page is 400 x 600 pixels, 200 x 300 points.
    PixPtr first = textPage(400, 600, 1), second = textPage(400, 600, 2);
    PageImage annotated(PixPtr(pixClone(first.get())), 144, 144);
    annotated.setAnnotations(QByteArray("marks"));
    ASSERT_TRUE(ImagingControl::appendPage(tiff, annotated, 3).ok());
    ASSERT_TRUE(ImagingControl::appendPage(tiff, PageImage(PixPtr(pixClone(second.get())), 144, 144), 3).ok());

    using K = PdfAnnotation::Kind;
    auto mark = [](K kind, QRectF rect) {
        PdfAnnotation a;
        a.kind = kind;
        a.rect = rect;
        a.colour = Qt::red;
        a.text = QStringLiteral("Received 5/3/2026 (ok)");
        a.author = QStringLiteral("<run> [1] | Jo");
        return a;
    };
    std::vector<PdfAnnotation> marks = {mark(K::Text, {20, 40, 200, 100}),
                                        mark(K::Highlight, {0, 0, 100, 20}),
                                        mark(K::Square, {100, 200, 100, 50}),
                                        mark(K::Line, {}),
                                        mark(K::Ink, {}),
                                        mark(K::FreeText, {40, 400, 300, 60}),
                                        mark(K::Stamp, {200, 500, 180, 80})};
    marks[1].opacity = 0.5;
    marks[2].fill = Qt::yellow;
    marks[2].penWidth = 0;
    marks[3].line = QLineF(10, 590, 390, 10);
    marks[3].penWidth = 0;
    marks[4].paths = {{{50, 50}, {60, 70}, {80, 60}}, {{300, 300}}};
    marks[4].penWidth = 0;
    QList<QByteArray> blocksSeen;
    const auto maker = [&](const G4Strip& page) {
        blocksSeen << page.annotations;
        return page.annotations == "marks" ? marks : std::vector<PdfAnnotation>{};
    };
    const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
    const PageResult written = PdfWriter::writeFromTiff(tiff, pdf, nullptr, maker);
    ASSERT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_EQ(blocksSeen, QList<QByteArray>({"marks"})) << "asked once, for the page that has a block";

    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const ToolRun info = tool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Pages:           2")) << info.out.toStdString();

    const auto shown = annotationsByQpdf(pdf);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].isEmpty());
    struct Want {
        const char* subtype;
        QList<double> rect;
    };
    // rect pixels (x, y, w, h) at two pixels a point on a 300-point page: x/2, 300 - (y+h)/2, ...
    const Want want[] = {
        {"/Text", {10, 260, 30, 280}},  // the note's icon: 20 points at its corner
        {"/Highlight", {0, 290, 50, 300}}, {"/Square", {49, 174, 101, 201}},  // grown by half a pen and a point
        {"/Line", {4, 4, 196, 296}},       {"/Ink", {24, 149, 151, 276}},
        {"/FreeText", {20, 70, 170, 100}}, {"/Stamp", {100, 10, 190, 50}},
    };
    ASSERT_EQ(shown[0].size(), int(std::size(want)));
    for (int i = 0; i < shown[0].size(); ++i) {
        SCOPED_TRACE(want[i].subtype);
        EXPECT_EQ(shown[0][i].subtype, QLatin1String(want[i].subtype));
        ASSERT_EQ(shown[0][i].rect.size(), 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(shown[0][i].rect[k], want[i].rect[k], 0.01) << k;
        EXPECT_TRUE(shown[0][i].dict.contains(QStringLiteral("/AP"))) << "an appearance of its own";
        EXPECT_EQ(shown[0][i].dict.value(QStringLiteral("/Contents")).toString(),
                  QStringLiteral("u:Received 5/3/2026 (ok)"));
    }
    EXPECT_EQ(shown[0][1].dict.value(QStringLiteral("/CA")).toDouble(), 0.5);
    EXPECT_EQ(shown[0][2].dict.value(QStringLiteral("/IC")).toArray().size(), 3);
    EXPECT_EQ(shown[0][3].dict.value(QStringLiteral("/L")).toArray().size(), 4);
    EXPECT_EQ(shown[0][4].dict.value(QStringLiteral("/InkList")).toArray().size(), 2);

    // The page image is still the TIFF's G4 data, byte for byte.
    G4Strip strip;
    QString error;
    ASSERT_TRUE(ImagingControl::g4Strip(tiff, 1, &strip, &error));
    EXPECT_TRUE(readAll(pdf).contains(strip.data));
}
