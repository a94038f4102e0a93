// SPDX-License-Identifier: GPL-3.0-or-later
// The searchable PDF and `pagora-batch ocr`, checked with the PDF tools of the system.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "OcrFixtures.h"
#include "imaging/ImagingControl.h"
#include "ocr/OcrRun.h"
#include "ocr/OcrTextFile.h"
#include "ocr/SearchablePdf.h"
#include "ocr/ZoneList.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Runs OCR on a two-page Group 4 TIFF and the pagora-batch ocr command, then inspects what they
// write using external programs: qpdf --check for structure, pdfimages -list for image encodings,
// and pdftotext for text and word boxes. tool() starts any program and collects its exit code and
// output. batch() puts the ocr subcommand in front of the arguments for the binary in the folder
// named by PAGORA_BIN. Each test compares the programs' output with the words the fixture drew on
// each page.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 300000 ms. On a timeout the result keeps exitCode -1 and empty output, and a crash
// also gives -1, so neither can pass as exit 0.
ToolRun tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun batch(const QStringList& args) {
    return tool(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
                QStringList{QStringLiteral("ocr")} + args);
}

// The encodings of the images of a PDF as pdfimages -list names them, in page order.
QStringList imageEncodings(const QString& pdf) {
    const ToolRun r = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QStringList encodings;
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // pdfimages -list prints two header lines before the rows. The encoding is the ninth column,
    // and shorter lines, such as the empty one after the last newline, are skipped.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.size() > 8)
            encodings << cols[8];
    }
    return encodings;
}

void expectValidPdf(const QString& pdf) {
    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    // qpdf's output and errors are shown when the check fails.
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

class SearchablePdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tiff = dir.filePath(QStringLiteral("doc.tif"));
        for (int i = 0; i < 2; ++i) {
            pages.push_back(makeTextPage(10 + i, 2, 35, 300, 8.27, 5.0));
            ASSERT_TRUE(appendG4(tiff, pages.back().image));
        }
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString tiff;
    std::vector<TextPage> pages;
};

}  // namespace

TEST_F(SearchablePdfTest, TheWordsCanBeFoundAndTheG4PagesStayAsStored) {
    // Pages 1 to 2 with default settings; the per-page words are used later for the box checks.
    const OcrRunResult run = OcrRun::recognisePages(tiff, 1, 2, OcrSettings{});
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    const QString pdf = path(QStringLiteral("doc.pdf"));
    const PageResult made = SearchablePdf::write(tiff, run, pdf);
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    expectValidPdf(pdf);
    // Both pages are stored as CCITT images, one per page, in page order.
    EXPECT_EQ(imageEncodings(pdf), (QStringList{QStringLiteral("ccitt"), QStringLiteral("ccitt")}));

    // The Group 4 data of each page is in the PDF byte for byte.
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (int p = 1; p <= 2; ++p) {
        G4Strip strip;
        // g4Strip reads page p's compressed strip from the TIFF, and the PDF must contain those
        // exact bytes, so the image was not encoded again.
        ASSERT_TRUE(ImagingControl::g4Strip(tiff, p, &strip, nullptr));
        EXPECT_TRUE(bytes.contains(strip.data)) << "page " << p;
    }

    // Every page's words come out of the PDF, page by page, in reading order.
    for (int p = 1; p <= 2; ++p) {
        const ToolRun text =
            tool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                               QString::number(p), pdf, QStringLiteral("-")});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        // At least 98 percent of the page's words, in order, from that page alone.
        EXPECT_GE(shareInOrder(pages[size_t(p - 1)].words(), wordsOf(text.out)), 0.98) << text.out.toStdString();
    }

    // Where the words stand: each word's box from pdftotext -bbox (points) on the engine's word
    // box across and its line's box up and down (pixels at 300 dpi), within a point or two.
    const ToolRun boxes =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Captures the four coordinates of a pdftotext -bbox word element, then its text.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<QRectF> placed;
    for (auto it = word.globalMatch(boxes.out); it.hasNext();) {
        const auto m = it.next();
        placed.push_back(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    const std::vector<OcrWord>& words = run.pages[0].result.words;
    // One box per engine word, so index i pairs each box with its word.
    ASSERT_EQ(placed.size(), words.size());
    // Points per pixel at 300 dpi: 72/300 = 0.24, so a left edge at pixel 500 should be at 120
    // points.
    const double pt = 72.0 / 300;
    for (size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i].text.toStdString());
        EXPECT_NEAR(placed[i].left(), words[i].box.left() * pt, 1.5);
        // QRect's right() is the last pixel inside, so one is added to reach the far edge the PDF
        // box ends on.
        EXPECT_NEAR(placed[i].right(), (words[i].box.right() + 1) * pt, 1.5);
        // Top and bottom come from the word's line box, not its own box.
        EXPECT_NEAR(placed[i].top(), words[i].lineBox.top() * pt, 1.5);
        EXPECT_NEAR(placed[i].bottom(), (words[i].lineBox.bottom() + 1) * pt, 1.5);
    }
}

TEST_F(SearchablePdfTest, TheBatchCommandWritesTextAndPdfOfARangeAndItsZones) {
    const QString text = path(QStringLiteral("out.txt")), pdf = path(QStringLiteral("out.pdf"));
    // Only page 2, written both as text and as a PDF.
    ToolRun r = batch({tiff, QStringLiteral("--pages"), QStringLiteral("2"), QStringLiteral("--text"), text,
                       QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each written file is listed on stdout as path, tab and page count, here 1.
    EXPECT_EQ(r.out, text + QStringLiteral("\t1\n") + pdf + QStringLiteral("\t1\n"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // More than three CR LF pairs, with every LF preceded by a CR and every CR followed by an LF.
    EXPECT_GT(bytes.count("\r\n"), 3);
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "CR LF line ends";
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n"));
    EXPECT_GE(shareInOrder(pages[1].words(), wordsOf(QString::fromUtf8(bytes))), 0.98);
    expectValidPdf(pdf);
    // One page in the range gives a single CCITT image.
    EXPECT_EQ(imageEncodings(pdf), QStringList{QStringLiteral("ccitt")});

    // A zone string reads the zone alone: the second paragraph of page 1, on stdout.
    const QString zone = formatZoneList({Zone::fromRect(pages[0].paragraphBoxes[1].adjusted(-12, -12, 12, 12))});
    // With neither --text nor --pdf, the text goes to stdout.
    r = batch({tiff, QStringLiteral("--pages"), QStringLiteral("1"), QStringLiteral("--zones"), zone});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_GE(shareInOrder(pages[0].paragraphs[1], wordsOf(r.out)), 0.98) << r.out.toStdString();
    // No more words than the paragraph holds, so nothing outside the zone was read.
    EXPECT_LE(wordsOf(r.out).size(), pages[0].paragraphs[1].size());
}

TEST_F(SearchablePdfTest, TheBatchCommandRefusesWhatItCannotDoAndWritesNothing) {
    const QString text = path(QStringLiteral("out.txt"));
    QFile pdfInput(path(QStringLiteral("scan.pdf")));
    ASSERT_TRUE(pdfInput.open(QIODevice::WriteOnly));
    // A file that is a PDF by its bytes, for the content check.
    pdfInput.write("%PDF-1.4\n%%EOF\n");
    pdfInput.close();
    struct Case {
        QStringList args;
        int exitCode;
        QString says;
    } cases[] = {
        {{}, 2, QStringLiteral("which file?")},
        {{tiff, QStringLiteral("--pages"), QStringLiteral("3-2")}, 2, QStringLiteral("--pages takes")},
        {{tiff, QStringLiteral("--zones"), QStringLiteral("1,2,3:")}, 2, QStringLiteral("--zones")},
        {{tiff, QStringLiteral("--colour")}, 2, QStringLiteral("unknown option '--colour'")},
        {{tiff, QStringLiteral("--pages"), QStringLiteral("3"), QStringLiteral("--text"), text},
         1,
         QStringLiteral("has 2 pages")},
        {{path(QStringLiteral("scan.pdf")), QStringLiteral("--text"), text},
         1,
         QStringLiteral("PDF files are not read")},
        {{path(QStringLiteral("none.tif"))}, 1, QStringLiteral("Unable to OCR")},
        {{tiff, QStringLiteral("--lang"), QStringLiteral("xqz"), QStringLiteral("--text"), text},
         1,
         QStringLiteral("Failed loading language 'xqz'")},
    };
    // Exit code 2 covers usage errors: no file, a reversed range, a malformed zone string and an
    // unknown option. Exit code 1 covers failures on the input: a page past the end, a PDF input,
    // a missing file and an unloadable language.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = batch(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // Checked after every case, so no refused command leaves a text file behind.
        EXPECT_FALSE(QFile::exists(text));
    }
    const ToolRun help = batch({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The help text goes to stdout with exit code 0 and mentions the CR LF line ends.
    EXPECT_TRUE(help.out.contains(QStringLiteral("CR LF")));
}
