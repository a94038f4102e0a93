// SPDX-License-Identifier: GPL-3.0-or-later
// The Tesseract engine on generated pages of known text.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "OcrFixtures.h"
#include "imaging/ImagingControl.h"
#include "ocr/OcrEngine.h"

using namespace pagora;
using namespace pagora::test;

namespace {

std::unique_ptr<OcrEngine> startedEngine(OcrSettings settings = {}) {
    auto engine = createTesseractEngine();
    QString error;
    EXPECT_TRUE(engine->start(settings, &error)) << error.toStdString();
    return engine;
}

}  // namespace

TEST(OcrEngine, ReadsAPrintedPageWithItsWordsInPlace) {
    const TextPage page = makeTextPage(1, 3, 60);
    auto engine = startedEngine();
    const OcrResult r = engine->recognise(page.image);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList expected = page.words();
    const QStringList got = wordsOf(r.text);
    EXPECT_GE(shareInOrder(expected, got), 0.98) << r.text.toStdString();

    // The words carry the same text, each box inside its paragraph, with a confidence.
    QStringList wordTexts;
    for (const OcrWord& w : r.words)
        wordTexts << w.text;
    EXPECT_EQ(wordTexts, got);
    for (const OcrWord& w : r.words) {
        bool inParagraph = false;
        for (const QRect& box : page.paragraphBoxes)
            inParagraph = inParagraph || box.adjusted(-10, -10, 10, 10).contains(w.box);
        EXPECT_TRUE(inParagraph) << w.text.toStdString();
        EXPECT_TRUE(w.lineBox.contains(w.box)) << w.text.toStdString();
        EXPECT_GT(w.confidence, 50.0f) << w.text.toStdString();
    }
}

TEST(OcrEngine, AZoneOverOneParagraphReadsThatParagraphOnly) {
    const TextPage page = makeTextPage(2, 3, 40);
    std::unique_ptr<OcrEngine> engine;
    for (const OcrLayout layout : {OcrLayout::Automatic, OcrLayout::SingleBlock}) {
        SCOPED_TRACE(int(layout));
        OcrSettings settings;
        settings.zoneLayout = layout;
        engine = startedEngine(settings);
        const QRect zone = page.paragraphBoxes[1].adjusted(-12, -12, 12, 12);
        const OcrResult r = engine->recognise(page.image, {zone});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const QStringList got = wordsOf(r.text);
        EXPECT_GE(shareInOrder(page.paragraphs[1], got), 0.98) << r.text.toStdString();
        EXPECT_LE(got.size(), page.paragraphs[1].size()) << "nothing from the other paragraphs";
        for (const OcrWord& w : r.words)
            EXPECT_TRUE(zone.contains(w.box)) << "boxes are in page pixels: " << w.text.toStdString();
    }

    // Zones are read in the order given; one off the page reads nothing.
    const OcrResult two =
        engine->recognise(page.image, {page.paragraphBoxes[2].adjusted(-12, -12, 12, 12), QRect(-500, -500, 100, 100),
                                       page.paragraphBoxes[0].adjusted(-12, -12, 12, 12)});
    ASSERT_TRUE(two.ok) << two.error.toStdString();
    EXPECT_GE(shareInOrder(page.paragraphs[2] + page.paragraphs[0], wordsOf(two.text)), 0.98);
}

TEST(OcrEngine, AFailureComesBackWithTheEnginesOwnWords) {
    auto engine = createTesseractEngine();
    OcrSettings settings;
    settings.language = QStringLiteral("xqz");
    QString error;
    EXPECT_FALSE(engine->start(settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("xqz"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Failed loading language"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("not properly installed")));

    const OcrResult notStarted = engine->recognise(makeTextPage(3, 1, 5, 100, 4, 2).image);
    EXPECT_FALSE(notStarted.ok);
    EXPECT_FALSE(notStarted.error.isEmpty());
}

TEST(OcrEngine, CancelStopsInsideThePage) {
    const TextPage page = makeTextPage(4, 6, 70);
    auto engine = startedEngine();
    QElapsedTimer whole;
    whole.start();
    ASSERT_TRUE(engine->recognise(page.image).ok);
    const qint64 full = whole.elapsed();

    QElapsedTimer timer;
    timer.start();
    const OcrResult r = engine->recognise(page.image, {}, [&timer] { return timer.elapsed() > 150; });
    const qint64 cancelled = timer.elapsed();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(cancelled, full / 2) << "a whole page takes " << full << " ms";

    // The engine reads the next page as usual.
    EXPECT_TRUE(engine->recognise(page.image, {page.paragraphBoxes[0]}).ok);
}

TEST(OcrEngine, ReadsAPageAsTheCommandLineEngineDoes) {
    // The same page image through the command line (same engine, same settings): the page
    // must not lose anything in the hand-over (resolution, bit order, polarity).
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("page.tif"));
    const TextPage page = makeTextPage(5, 2, 30, 300, 8.27, 4.0);
    ASSERT_TRUE(appendG4(tiff, page.image));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral("tesseract"),
              {tiff, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QString expected = QString::fromUtf8(cli.readAllStandardOutput());
    expected.remove(QLatin1Char('\f'));  // the command line's page separator, if it writes one
    ASSERT_FALSE(expected.trimmed().isEmpty());

    PageImage stored;
    ASSERT_TRUE(ImagingControl::loadPage(tiff, 1, &stored, nullptr));
    const OcrResult r = startedEngine()->recognise(stored);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.text, expected);
}
