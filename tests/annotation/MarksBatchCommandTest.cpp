// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch annotate and flatten, and documents profiled from a batch with marks: the
// marks stay in the document's pages and its PDF copy carries them as PDF annotations.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "annotation/AnnotationBlock.h"
#include "annotation/LayerNames.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PagePlan.h"
#include "imaging/TiffFixtures.h"
#include "imaging/TiffFormat.h"
#include "profiling/ProfilingFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The exit code stays -1 when the run timed out or did not end normally. Standard output is kept
// as its non-empty lines.
struct CommandRun {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

class MarksBatchCommandTest : public ::testing::Test {
  protected:
    // PAGORA_HOME points at home inside the temporary directory, so its Cache folder must exist
    // before any command runs.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home/Cache"));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // The child gets PAGORA_HOME and the XDG config paths inside the temporary directory. Each run
    // therefore starts from the test's own home and configuration rather than the machine's.
    CommandRun run(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("etc"));
        p.setProcessEnvironment(env);
        p.start(program, args);
        CommandRun r;
        // After 60 seconds without finishing, the run is returned with exit code -1 and no output.
        if (!p.waitForFinished(60000))
            return r;
        // A crash also reports -1, so checks against 0, 1 or 2 fail on it.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    CommandRun batch(const QStringList& args) {
        // PAGORA_BIN names the directory holding the built programs.
        return run(qEnvironmentVariable("PAGORA_BIN") + "/pagora-batch", args);
    }

    QTemporaryDir dir;
};

// Reads the page as stored and decodes its annotation block. A failure is reported through EXPECT,
// and whatever was decoded is still returned.
PageAnnotations marksOf(const QString& file, int page) {
    RawPage raw;
    QString error;
    EXPECT_TRUE(ImagingControl::rawPage(file, page, &raw, &error)) << error.toStdString();
    PageAnnotations marks;
    EXPECT_TRUE(AnnotationBlock::decode(raw.annotations(), &marks, &error)) << error.toStdString();
    return marks;
}

PageImage pageOf(const QString& file, int page) {
    PageImage image;
    QString error;
    EXPECT_TRUE(ImagingControl::loadPage(file, page, &image, &error)) << error.toStdString();
    return image;
}

// Black pixels inside a rectangle of a bitonal page.
int blackIn(const PageImage& page, const QRect& r) {
    // In a 1-bit leptonica image, set pixels are black, so counting the set pixels of the clipped
    // part gives the black count.
    BOX* box = boxCreate(r.x(), r.y(), r.width(), r.height());
    PIX* part = pixClipRectangle(page.pix(), box, nullptr);
    l_int32 count = 0;
    pixCountPixels(part, &count, nullptr);
    pixDestroy(&part);
    boxDestroy(&box);
    return count;
}

// Day, month and four-digit year, unpadded and slash-separated: the form the stamp's %D% is
// expected to expand to.
QString today() {
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

}  // namespace

TEST_F(MarksBatchCommandTest, AnnotateStampsANewLayerAndFlattenBurnsItIn) {
    const QString file = path("in.tif");
    // Page 2 is an empty 800 x 600 bitonal page, so any black found on it later can only come from
    // burnt-in marks.
    PixPtr a = textPage(800, 600, 1), b(pixCreate(800, 600, 1));
    ASSERT_TRUE(writePages(file, {a.get(), b.get()}, 200, 200));
    // Page 1 is compared as whole stored bytes and page 2 only by its data. Page 2's directory
    // gains the annotation tag, but its pixel data must not change.
    const QByteArray page1 = storedBytes(file, 1);
    const QByteArray page2Data = storedData(file, 2);

    CommandRun r = batch({"annotate", file, "--page", "2", "--stamp", "RECEIVED %D%", "--at", "40,30"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 1);
    // Exactly one output line, which starts with the file path and the stamped page number,
    // tab-separated.
    EXPECT_TRUE(r.lines[0].startsWith(file + "\t2\t")) << r.lines[0].toStdString();
    EXPECT_EQ(storedBytes(file, 1), page1) << "the other page is copied as stored";
    EXPECT_EQ(storedData(file, 2), page2Data) << "the stamped page keeps its pixels as stored";
    PageAnnotations marks = marksOf(file, 2);
    // The first stamp creates the page's first layer, whose parsed name is listed and numbered 1.
    ASSERT_EQ(marks.layerCount(), 1);
    const LayerNameParts name = parseLayerName(marks.layers()[0].name);
    EXPECT_TRUE(name.listed()) << marks.layers()[0].name.toStdString();
    EXPECT_EQ(name.numberValue(), 1);
    ASSERT_EQ(marks.layers()[0].annotations.size(), 1u);
    const Annotation stamp = marks.layers()[0].annotations[0];
    EXPECT_EQ(stamp.kind, AnnotationKind::RubberStamp);
    EXPECT_EQ(stamp.text, "RECEIVED " + today());
    EXPECT_EQ(stamp.rect.topLeft(), QPoint(40, 30));
    // The stamp's size is not given on the command line; only lower bounds on it are checked.
    EXPECT_GT(stamp.rect.width(), 20);
    EXPECT_GT(stamp.rect.height(), 5);

    // A second stamp goes into a layer of its own, numbered on.
    r = batch({"annotate", file, "--page", "2", "--stamp", "CHECKED"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    marks = marksOf(file, 2);
    ASSERT_EQ(marks.layerCount(), 2);
    EXPECT_EQ(parseLayerName(marks.layers()[1].name).numberValue(), 2);
    EXPECT_EQ(marks.layers()[0].annotations[0].text, "RECEIVED " + today());

    // Wrong use and failures leave the file as it was.
    const QByteArray before = readAll(file);
    // Exit code 2 is expected for wrong use: no stamp, page 0, a malformed --at, or flatten with
    // no output or with output equal to the input. Exit code 1 is expected for valid arguments
    // that fail: page 3 of a two-page file, an x of 800 on an 800-pixel-wide page, or a missing
    // file.
    const struct {
        QStringList args;
        int code;
    } refused[] = {
        {{"annotate", file, "--page", "2"}, 2},
        {{"annotate", file, "--page", "0", "--stamp", "X"}, 2},
        {{"annotate", file, "--page", "1", "--stamp", "X", "--at", "4;5"}, 2},
        {{"annotate", file, "--page", "3", "--stamp", "X"}, 1},
        {{"annotate", file, "--page", "1", "--stamp", "X", "--at", "800,10"}, 1},
        {{"annotate", path("missing.tif"), "--page", "1", "--stamp", "X"}, 1},
        {{"flatten", file}, 2},
        {{"flatten", file, "--output", file}, 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandRun bad = batch(c.args);
        EXPECT_EQ(bad.exitCode, c.code) << bad.err.toStdString();
        EXPECT_FALSE(bad.err.isEmpty()) << "the reason is given";
    }
    // None of the refused runs may have written to the file.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(batch({"annotate", "--help"}).exitCode, 0);
    EXPECT_EQ(batch({"flatten", "--help"}).exitCode, 0);

    // Flatten: the stamps are in the pixels of the copy, the page without marks as stored.
    const QString flat = path("flat.tif");
    r = batch({"flatten", file, "--output", flat});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A single result line for the copy is expected, with exactly these tab-separated fields.
    EXPECT_EQ(r.lines, QStringList{flat + "\t2\t1"});
    EXPECT_EQ(readAll(file), before) << "the input is not written";
    // Page 1 carries no marks, so flatten copies it byte for byte.
    EXPECT_EQ(storedBytes(flat, 1), page1);
    const PageImage burnt = pageOf(flat, 2);
    EXPECT_TRUE(burnt.annotations().isEmpty()) << "what was burnt in leaves the block";
    // stamp.rect is the first stamp's area. Since page 2 started empty, black pixels there can
    // only be the burnt-in stamp.
    EXPECT_GT(blackIn(burnt, stamp.rect), 50) << "the stamp's text and frame are black pixels now";
    // This lower-right area of the page is expected to have no stamp, so it must stay white.
    EXPECT_EQ(blackIn(burnt, QRect(400, 300, 300, 250)), 0) << "nothing outside the stamps";
}

// A batch profiled into documents: each document's pages keep their marks, and its PDF copy
// shows them as standard annotations of the right types where the marks are.
TEST_F(MarksBatchCommandTest, ProfiledDocumentsAndTheirPdfsCarryTheMarks) {
    // 200 dpi: a pixel is 0.36 points; the page is 400 x 500 pixels, 144 x 180 points.
    const double pt = 72.0 / 200.0;
    // The black third page is the separator. With --separators the batch becomes Doc_1 (pages 1
    // and 2) and Doc_2 (page 4).
    PixPtr p1 = textPage(400, 500, 1), p2 = textPage(400, 500, 2), sep = blackPage(400, 500),
           p3 = textPage(400, 500, 3);
    const QString scans = path("batch.tif");
    ASSERT_TRUE(writePages(scans, {p1.get(), p2.get(), sep.get(), p3.get()}, 200, 200));

    // Page 1 gets one mark of every kind, page 3 (the second document) a stamp in a hidden layer.
    PageAnnotations all;
    // The layer name has a marker, a number and a date, the parts that make a name listed.
    const int layer = all.addLayer(QStringLiteral("<r> [1] 13/12/26 | 10:00:00"));
    // Marks defined by points get an empty rect, and the other marks get no points.
    auto mark = [](AnnotationKind kind, QRect rect, QVector<QPoint> points = {}) {
        Annotation a;
        a.kind = kind;
        a.rect = rect;
        a.points = points;
        a.text = QStringLiteral("note");
        a.penWidth = 2;
        return a;
    };
    all.layer(layer)->annotations = {
        mark(AnnotationKind::Sticky, {20, 30, 100, 60}),
        mark(AnnotationKind::Highlight, {}, {{50, 100}, {150, 100}}),
        mark(AnnotationKind::Line, {}, {{10, 490}, {390, 10}}),
        mark(AnnotationKind::Freehand, {}, {{200, 200}, {220, 240}, {260, 210}}),
        mark(AnnotationKind::Rectangle, {100, 300, 100, 50}),
        mark(AnnotationKind::Text, {40, 400, 300, 60}),
        mark(AnnotationKind::RubberStamp, {250, 20, 120, 40}),
    };
    PageAnnotations hidden;
    hidden.layer(hidden.addLayer(QStringLiteral("<r> [1] 13/12/26 | 10:00:00")))->annotations = {
        mark(AnnotationKind::RubberStamp, {10, 10, 100, 40})};
    // Only the second block's layer is hidden. Its stamp must stay in the TIFF page but not reach
    // the PDF.
    hidden.layers()[0].visible = false;
    const QByteArray allBlock = AnnotationBlock::encode(all), hiddenBlock = AnnotationBlock::encode(hidden);
    {
        // Pages 1 and 4 are replaced by their own stored pages with the annotation tag set, and
        // the plan is written back over the same file. Pages 2 and 3 are kept as they are.
        PagePlan plan = PagePlan::keepAll(4);
        for (const auto& [page, block] : {std::make_pair(1, allBlock), std::make_pair(4, hiddenBlock)}) {
            RawPage raw;
            QString error;
            ASSERT_TRUE(ImagingControl::rawPage(scans, page, &raw, &error));
            raw.directory.set(TiffEntry::bytes(tiff::PagoraAnnotations, tiff::Undefined, block));
            plan.replace(page, PlannedPage::stored(std::move(raw)));
        }
        ASSERT_TRUE(ImagingControl::writePlan(plan, scans, scans).ok());
    }

    QDir().mkpath(path("out"));
    QDir().mkpath(path("pdf"));
    const CommandRun r = batch({"profile", scans, "--separators", "--output", path("out"), "--pdf", "--pdf-output",
                                path("pdf"), "--base-name", "Doc_"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString doc1 = path("out/Doc_1.tif"), doc2 = path("out/Doc_2.tif");
    ASSERT_EQ(ImagingControl::pageCount(doc1), 2) << r.lines.join('|').toStdString();
    EXPECT_EQ(marksOf(doc1, 1).sameContent(all), true);
    EXPECT_TRUE(marksOf(doc1, 2).isEmpty());
    // Page 4 of the batch is page 1 of Doc_2, and it keeps the hidden layer in full.
    EXPECT_TRUE(marksOf(doc2, 1).sameContent(hidden));

    // The PDFs: checked by qpdf and poppler; qpdf's JSON lists the annotations.
    const QString pdf1 = path("pdf/Doc_1.pdf"), pdf2 = path("pdf/Doc_2.pdf");
    for (const QString& pdf : {pdf1, pdf2}) {
        // Both PDFs must pass qpdf's structural check and open in pdfinfo.
        EXPECT_EQ(run("qpdf", {"--check", pdf}).exitCode, 0) << pdf.toStdString();
        EXPECT_EQ(run("pdfinfo", {pdf}).exitCode, 0) << pdf.toStdString();
    }
    // In qpdf's JSON, element 1 of the "qpdf" array maps "obj:<ref>" to objects. Each page's
    // /Annots references are looked up there, giving one list of annotation dictionaries per page
    // in page order.
    auto annotations = [&](const QString& pdf) {
        const CommandRun json = run("qpdf", {"--json", pdf});
        const QJsonObject root = QJsonDocument::fromJson(json.lines.join('\n').toUtf8()).object();
        const QJsonObject objects = root["qpdf"].toArray()[1].toObject();
        auto object = [&](const QString& ref) { return objects["obj:" + ref].toObject()["value"].toObject(); };
        QList<QList<QJsonObject>> pages;
        for (const QJsonValue& page : root["pages"].toArray()) {
            QList<QJsonObject> list;
            for (const QJsonValue& ref : object(page.toObject()["object"].toString())["/Annots"].toArray())
                list << object(ref.toString());
            pages << list;
        }
        return pages;
    };
    const auto shown = annotations(pdf1);
    ASSERT_EQ(shown.size(), 2);
    // Doc_1's second page has no marks, so it has no annotations.
    EXPECT_TRUE(shown[1].isEmpty());
    // Rectangles in points: x * pt, 180 - y * pt (y turned up); strokes grown by half a pen and a point.
    const double H = 500 * pt;
    // The entries are in the order the marks were added. A negative grow selects the looser
    // highlight check.
    const struct {
        const char* subtype;
        QRectF pixels;  // the mark's area in page pixels
        double grow;    // points added each way
    } want[] = {
        {"/Text", QRectF(20, 30, 20 / pt, 20 / pt), 0},  // a 20-point icon at the note's corner
        {"/Highlight", QRectF(QPointF(50, 100), QPointF(150, 100)), -1},
        {"/Line", QRectF(QPointF(10, 10), QPointF(390, 490)), 2 * pt / 2 + 1},
        {"/Ink", QRectF(QPointF(200, 200), QPointF(260, 240)), 2 * pt / 2 + 1},
        {"/Square", QRectF(100, 300, 100, 50), 2 * pt / 2 + 1},
        {"/FreeText", QRectF(40, 400, 300, 60), 0},
        {"/Stamp", QRectF(250, 20, 120, 40), 0},
    };
    ASSERT_EQ(shown[0].size(), int(std::size(want)));
    // Example for /Square, with grow 2 x 0.36 / 2 + 1 = 1.36: left 100 x 0.36 - 1.36 = 34.64,
    // bottom 180 - 350 x 0.36 - 1.36 = 52.64, right 72 + 1.36 = 73.36, top 180 - 108 + 1.36 =
    // 73.36.
    for (int i = 0; i < shown[0].size(); ++i) {
        SCOPED_TRACE(want[i].subtype);
        const QJsonObject& a = shown[0][i];
        EXPECT_EQ(a["/Subtype"].toString(), QLatin1String(want[i].subtype));
        // Each annotation's /T is "u:" followed by its layer's name.
        EXPECT_EQ(a["/T"].toString(), "u:<r> [1] 13/12/26 | 10:00:00");
        const QJsonArray rect = a["/Rect"].toArray();
        ASSERT_EQ(rect.size(), 4);
        const QRectF& p = want[i].pixels;
        if (want[i].grow >= 0) {
            const double g = want[i].grow;
            EXPECT_NEAR(rect[0].toDouble(), p.left() * pt - g, 0.01);
            EXPECT_NEAR(rect[1].toDouble(), H - p.bottom() * pt - g, 0.01);
            EXPECT_NEAR(rect[2].toDouble(), p.right() * pt + g, 0.01);
            EXPECT_NEAR(rect[3].toDouble(), H - p.top() * pt + g, 0.01);
        } else {
            // The highlight covers its stroke with the pen's width: around the line it was drawn along.
            EXPECT_LE(rect[0].toDouble(), p.left() * pt);
            EXPECT_GE(rect[2].toDouble(), p.right() * pt);
            // The highlight was drawn along y = 100 pixels, which is 180 - 36 = 144 points, so its
            // rectangle must reach below and above that line.
            EXPECT_LE(rect[1].toDouble(), H - 100 * pt);
            EXPECT_GE(rect[3].toDouble(), H - 100 * pt);
        }
    }
    // value(0) gives an empty list when there is no first page, so either no page entry or a first
    // page without annotations passes.
    EXPECT_TRUE(annotations(pdf2).value(0).isEmpty()) << "a hidden layer stays out of the PDF";
}
