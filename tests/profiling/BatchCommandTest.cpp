// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "imaging/ImagingControl.h"
#include "profiling/ProfilingFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// pagora-batch run as a user runs it: its own home folder and settings.
class BatchCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home/Cache"));
        QDir().mkpath(path("out"));
        batch = path("scans/batch.tif");
        QDir().mkpath(path("scans"));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    struct Result {
        int exitCode = -1;
        QStringList lines;
        QString err;
    };
    Result run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("etc"));
        if (noDisplay)
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QLatin1String(name));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"), args);
        Result r;
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    QString settings() const {
        QFile f(path("config/Pagora/Pagora.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QByteArray digest(const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QTemporaryDir dir;
    QString batch;
    bool noDisplay = false;  // run as from a script on a station without a display
};

}  // namespace

TEST_F(BatchCommandTest, SplitsAtSeparatorsAndNeverTouchesTheInput) {
    ASSERT_TRUE(writeBatch(batch, 12, {4, 9}));
    const QByteArray before = digest(batch);
    const QDateTime modified = QFileInfo(batch).lastModified();
    auto r = run({QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"),
                  path("out"), QStringLiteral("--pdf"), QStringLiteral("--pdf-output"), path("pdf"),
                  QStringLiteral("--base-name"), QStringLiteral("Doc_"), QStringLiteral("--base-number"),
                  QStringLiteral("7"), QStringLiteral("--fill-zeros"), QStringLiteral("3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Every file written, each PDF after its document.
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/Doc_007.tif\t3|") + path("pdf/Doc_007.pdf\t3|") + path("out/Doc_008.tif\t4|") +
               path("pdf/Doc_008.pdf\t4|") + path("out/Doc_009.tif\t3|") + path("pdf/Doc_009.pdf\t3"))
                  .toStdString());
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(storedData(path("out/Doc_008.tif"), p), storedData(batch, p + 4));
    EXPECT_TRUE(QFileInfo::exists(path("pdf/Doc_009.pdf")));
    EXPECT_EQ(digest(batch), before);
    EXPECT_EQ(QFileInfo(batch).lastModified(), modified);
    EXPECT_FALSE(settings().contains(QStringLiteral("ImageBaseNumber"))) << "a number given for one run is not kept";
    EXPECT_TRUE(QDir(path("home/Cache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the private working folder is gone";

    // The settings' numbering goes on from run to run, and existing documents stop the run.
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.size(), 3);
    EXPECT_TRUE(r.lines.first().startsWith(path("out/Image_1.tif")));
    EXPECT_TRUE(settings().contains(QStringLiteral("ImageBaseNumber=4")));
    const QByteArray first = digest(path("out/Image_1.tif"));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--base-number"),
             QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Existing images starting at ") + path("out/Image_1.tif")))
        << r.err.toStdString();
    EXPECT_EQ(digest(path("out/Image_1.tif")), first);
}

// AddAuditStamp in the user's settings stamps the first page of every document, with no
// display to draw on; the other pages are copied as stored.
TEST_F(BatchCommandTest, TheAuditStampIsPutOnWithoutADisplay) {
    ASSERT_TRUE(writeBatch(batch, 7, {4}, 827, 1169));
    QDir().mkpath(path("config/Pagora"));
    QFile ini(path("config/Pagora/Pagora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\r\nAddAuditStamp=1\r\n");
    ini.close();
    noDisplay = true;
    const auto r = run(
        {QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"), path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines.size(), 2);
    const QList<QPair<QString, QList<int>>> documents = {{path("out/Image_1.tif"), {1, 2, 3}},
                                                         {path("out/Image_2.tif"), {5, 6, 7}}};
    for (const auto& [file, pages] : documents) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_EQ(pagesIn(file), 3);
        EXPECT_NE(storedData(file, 1), storedData(batch, pages[0])) << "the first page is stamped";
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(storedData(file, i + 1), storedData(batch, pages[i]));
    }
}

TEST_F(BatchCommandTest, FixedCountsAndWhiteSeparators) {
    ASSERT_TRUE(writeBatch(batch, 5, {}));
    auto r = run({QStringLiteral("profile"), batch, QStringLiteral("--fixed"), QStringLiteral("2"),
                  QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"), QStringLiteral("F")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/F1.tif\t2|") + path("out/F2.tif\t2|") + path("out/F3.tif\t1")).toStdString());

    // Blank sheets between documents: at least 99.5 % white.
    PixPtr a = textPage(200, 300, 1), blank(pixCreate(200, 300, 1)), b = textPage(200, 300, 2);
    ASSERT_TRUE(writePages(batch, {a.get(), blank.get(), b.get()}));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--pct-white"),
             QStringLiteral("99.5"), QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"),
             QStringLiteral("W"), QStringLiteral("--base-number"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/W1.tif\t1|") + path("out/W2.tif\t1")).toStdString());

    // --white alone takes the white-sheet threshold, not the black-sheet 10 %.
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--white"), QStringLiteral("--output"), path("out"),
             QStringLiteral("--base-name"), QStringLiteral("V"), QStringLiteral("--base-number"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/V1.tif\t1|") + path("out/V2.tif\t1")).toStdString());

    // A threshold every page passes is refused by name, and nothing is stored.
    for (const QStringList& threshold :
         {QStringList{QStringLiteral("--black"), QStringLiteral("--pct-white"), QStringLiteral("100")},
          QStringList{QStringLiteral("--white"), QStringLiteral("--pct-white"), QStringLiteral("0")}}) {
        SCOPED_TRACE(threshold.join(QLatin1Char(' ')).toStdString());
        r = run(QStringList{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"),
                            QStringLiteral("--base-name"), QStringLiteral("X")} +
                threshold);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("every page of ") + batch +
                                   QStringLiteral(" is a separator at the "
                                                  "threshold of ") +
                                   threshold.last() + QStringLiteral(" % white")))
            << r.err.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
    EXPECT_TRUE(QDir(path("out")).entryList({QStringLiteral("X*")}, QDir::Files).isEmpty());
}

TEST_F(BatchCommandTest, AStoppedRunSaysWhyListsWhatItStoredAndHowToGoOn) {
    // Document 2 is a page whose JPEG data cannot be decoded: stored as it is, but its PDF
    // copy cannot be made.
    PixPtr a = textPage(120, 90, 1), sep = blackPage(120, 90), b = textPage(120, 90, 2);
    ASSERT_TRUE(writePages(batch, {a.get(), sep.get(), sep.get(), b.get()}));
    const QString broken = path("broken.tif");
    TIFF* tif = TIFFOpen(QFile::encodeName(broken).constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 120u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 90u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 45u);
    char garbage[64] = "not a JPEG stream";
    ASSERT_GT(TIFFWriteRawStrip(tif, 0, garbage, sizeof garbage), 0);
    ASSERT_GT(TIFFWriteRawStrip(tif, 1, garbage, sizeof garbage), 0);
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    TIFFClose(tif);
    ASSERT_TRUE(ImagingControl::insertPages(broken, batch, 3).ok());
    ASSERT_EQ(pagesIn(batch), 5);
    const QStringList common = {QStringLiteral("profile"),
                                batch,
                                QStringLiteral("--separators"),
                                QStringLiteral("--output"),
                                path("out"),
                                QStringLiteral("--pdf-output"),
                                path("pdf")};
    auto r = run(common + QStringList{QStringLiteral("--pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/Image_1.tif\t1|") + path("pdf/Image_1.pdf\t1|") + path("out/Image_2.tif\t1")).toStdString())
        << "every file written is listed, the one kept at the stop too";
    for (const QString& says :
         {QStringLiteral("pagora-batch profile: The PDF copy of ") + path("out/Image_2.tif") +
              QStringLiteral(" could not be made"),
          QStringLiteral("1 document was stored before the stop (listed on stdout); 3 pages of ") + batch +
              QStringLiteral(" (from page 3) were not profiled."),
          path("out/Image_2.tif") + QStringLiteral(" was stored, but its pages were not profiled"),
          QStringLiteral("--pdf-output DIR"), QStringLiteral("then run the command again with --first-page 3.")})
        EXPECT_TRUE(r.err.contains(says)) << says.toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(settings().contains(QStringLiteral("ImageBaseNumber=2")));

    // Going on as told stores the rest, numbered on from the first run.
    ASSERT_TRUE(QFile::rename(path("out/Image_2.tif"), path("Image_2-kept.tif")));
    r = run(common + QStringList{QStringLiteral("--first-page"), QStringLiteral("3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/Image_2.tif\t1|") + path("out/Image_3.tif\t1")).toStdString());
    EXPECT_EQ(storedData(path("out/Image_3.tif"), 1), storedData(batch, 5));

    // An unusable PDF folder and a question nobody can answer stop before anything is stored.
    ASSERT_TRUE(writeBatch(batch, 6, {3}));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--pdf"),
             QStringLiteral("--pdf-output"), path("out/Image_3.tif/pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("profile: Unable to properly access your PDF output directory ") +
                               path("out/Image_3.tif/pdf")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--pdf-output DIR; then run the command again with --first-page 1")))
        << r.err.toStdString();

    QString text = settings();
    if (text.contains(QStringLiteral("[Settings]")))
        text.replace(QStringLiteral("[Settings]"), QStringLiteral("[Settings]\nUseBarcodeAsFileName=1"));
    else
        text += QStringLiteral("\n[Settings]\nUseBarcodeAsFileName=1\n");
    QDir().mkpath(path("config/Pagora"));
    QFile ini(path("config/Pagora/Pagora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text.toUtf8());
    ini.close();
    r = run(
        {QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"), path("out")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("the barcode of the document on page 1 of ") + batch +
                               QStringLiteral(" could not be read, and pagora-batch cannot ask for its value")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("UseBarcodeAsFileName"))) << r.err.toStdString();
}

TEST_F(BatchCommandTest, PdfsOfAnEarlierRunAreNeverReplaced) {
    ASSERT_TRUE(writeBatch(batch, 3, {}));
    QDir().mkpath(path("out1"));
    auto r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out1"), QStringLiteral("--pdf"),
                  QStringLiteral("--pdf-output"), path("pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray first = digest(path("pdf/Image_1.pdf"));
    // Another output folder, the same PDF folder, the same number.
    ASSERT_TRUE(writeBatch(batch, 7, {}));
    QDir().mkpath(path("out2"));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out2"), QStringLiteral("--pdf"),
             QStringLiteral("--pdf-output"), path("pdf"), QStringLiteral("--base-number"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Existing images starting at ") + path("pdf/Image_1.pdf")))
        << r.err.toStdString();
    EXPECT_EQ(digest(path("pdf/Image_1.pdf")), first);
    EXPECT_TRUE(QDir(path("out2")).entryList(QDir::Files).isEmpty());
}

TEST_F(BatchCommandTest, ClearErrors) {
    ASSERT_TRUE(writeBatch(batch, 2, {}));
    QFile junk(path("scans/junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a tiff");
    junk.close();
    struct Case {
        QStringList args;
        int exitCode;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral("profile"), QStringLiteral("--help")}, 0, QString()},
        {{QStringLiteral("profile"), path("scans/none.tif")}, 1, QStringLiteral("does not exist")},
        {{QStringLiteral("profile"), path("scans/junk.tif")}, 1, QStringLiteral("is not a TIFF file")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--fixed"), QStringLiteral("0")},
         2,
         QStringLiteral("--fixed takes a page count")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--bogus")}, 2, QStringLiteral("unknown option --bogus")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("missing")},
         1,
         QStringLiteral("Unable to properly access your output directory")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"),
          QStringLiteral("../up")},
         1,
         QStringLiteral("cannot name a document file")},
        {{QStringLiteral("frobnicate")}, 2, QStringLiteral("unknown command")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--patch"), QStringLiteral("5")},
         2,
         QStringLiteral("--patch takes a patch type")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--patch"), QStringLiteral("--fixed"), QStringLiteral("2")},
         2,
         QStringLiteral("choose one of")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--patch"), QStringLiteral("--pct-white"),
          QStringLiteral("10")},
         2,
         QStringLiteral("go with separator pages")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--barcode"), QStringLiteral("--barcode-type"),
          QStringLiteral("CODE 4711")},
         2,
         QStringLiteral("--barcode-type takes one of UNKNOWN, INDUSTRY 2 OF 5")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--barcode"), QStringLiteral("--location"),
          QStringLiteral("X")},
         2,
         QStringLiteral("--location takes A, T, M or B")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--location"), QStringLiteral("T")},
         2,
         QStringLiteral("go with --barcode")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--bfn"), QStringLiteral("maybe")},
         2,
         QStringLiteral("--bfn takes on or off")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (!c.says.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        }
    }
    const auto help = run({QStringLiteral("profile"), QStringLiteral("--help")});
    for (const char* option : {"--output", "--separators", "--pct-white", "--white", "--black", "--fixed", "--barcode",
                               "--patch [TYPE]", "--barcode-type NAME", "--location A|T|M|B", "--bfn on|off", "--pdf",
                               "--pdf-output", "--base-name", "--base-number", "--fill-zeros", "--first-page"})
        EXPECT_TRUE(help.lines.join(QLatin1Char('\n')).contains(QLatin1String(option))) << option;
    // One option a line, at its start.
    for (const QString& line : help.lines) {
        if (line.contains(QLatin1String("  --"))) {
            EXPECT_TRUE(line.startsWith(QLatin1String("  --"))) << line.toStdString();
        }
    }
    EXPECT_TRUE(QDir(path("out")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("up.tif")));
}

// Patch sheets between documents: --patch splits at sheets of its type (T unless given)
// and drops them; sheets of another type are pages like any other.
TEST_F(BatchCommandTest, PatchSheetsSplitTheBatch) {
    const int dpi = 200;
    std::vector<PixPtr> pages;
    pages.push_back(textPage(6 * dpi, 8 * dpi, 1));
    pages.push_back(textPage(6 * dpi, 8 * dpi, 2));
    pages.push_back(patchSheet("NWNW", dpi));  // patch T
    pages.push_back(textPage(6 * dpi, 8 * dpi, 3));
    pages.push_back(patchSheet("WNNW", dpi));  // patch 2
    pages.push_back(textPage(6 * dpi, 8 * dpi, 4));
    PixPtr upsideDown(pixRotate180(nullptr, patchSheet("NWNW", dpi).get()));
    pages.push_back(std::move(upsideDown));
    pages.push_back(textPage(6 * dpi, 8 * dpi, 5));
    std::vector<Pix*> list;
    for (auto& p : pages)
        list.push_back(p.get());
    ASSERT_TRUE(writePages(batch, list, dpi, dpi));
    struct Case {
        QStringList options;
        QStringList documents;
    };
    const Case cases[] = {
        {{QStringLiteral("--patch")}, {"T_1.tif\t2", "T_2.tif\t3", "T_3.tif\t1"}},
        {{QStringLiteral("--patch"), QStringLiteral("2")}, {"2_1.tif\t4", "2_2.tif\t3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const QString prefix = c.documents.front().left(2);
        const auto r = run(QStringList{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"),
                                       QStringLiteral("--base-name"), prefix, QStringLiteral("--base-number"),
                                       QStringLiteral("1")} +
                           c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList expected;
        for (const QString& d : c.documents)
            expected << path(QStringLiteral("out/") + d);
        EXPECT_EQ(r.lines, expected);
    }
}

// The barcode settings on the command line: type, location and BFN, so a stored BFN
// setting never blocks a batch.
TEST_F(BatchCommandTest, BarcodeTypeLocationAndNamesFromTheCommandLine) {
    QDir().mkpath(path("config/Pagora"));
    QFile ini(path("config/Pagora/Pagora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\r\nUseBarcodeAsFileName=1\r\nBarcodeType=CODE 39\r\n");
    ini.close();
    const int w = 700, h = 900;
    std::vector<PixPtr> pages;
    pages.push_back(code128Page("INV-1", w, h, 1, 30));
    pages.push_back(textPage(w, h, 2));
    pages.push_back(code128Page("INV-2", w, h, 3, h - 140));  // at the bottom: not read from the top third
    pages.push_back(code128Page("INV-3", w, h, 4, 30));
    std::vector<Pix*> list;
    for (auto& p : pages)
        list.push_back(p.get());
    ASSERT_TRUE(writePages(batch, list));
    const QStringList common = {QStringLiteral("profile"),   batch,
                                QStringLiteral("--output"),  path("out"),
                                QStringLiteral("--barcode"), QStringLiteral("--barcode-type"),
                                QStringLiteral("code 128"),  QStringLiteral("--location"),
                                QStringLiteral("t")};
    auto r = run(common + QStringList{QStringLiteral("--bfn"), QStringLiteral("on")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines, (QStringList{path("out/INV-1.tif\t3"), path("out/INV-3.tif\t1")}));
    r = run(common + QStringList{QStringLiteral("--bfn"), QStringLiteral("off"), QStringLiteral("--base-name"),
                                 QStringLiteral("Doc_"), QStringLiteral("--base-number"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines, (QStringList{path("out/Doc_1.tif\t3"), path("out/Doc_2.tif\t1")}));
    // The stored type (Code 39) reads none of these codes: the first page has no barcode.
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--barcode")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(settings().contains(QLatin1String("UseBarcodeAsFileName=1"))) << settings().toStdString();
}
