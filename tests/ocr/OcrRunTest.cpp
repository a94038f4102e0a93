// SPDX-License-Identifier: GPL-3.0-or-later
// Page-range runs: every core, results in page order, pages fed while the run goes, cancel,
// and the outputs written only for a complete run.
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "OcrFixtures.h"
#include "common/TaskProgress.h"
#include "ocr/OcrRun.h"
#include "ocr/OcrTextFile.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Small pages whose one paragraph comes from vocabulary `seed % 3`.
TextPage smallPage(int seed) {
    return makeTextPage(seed, 1, 12, 300, 5.0, 2.0);
}

}  // namespace

TEST(OcrRun, PagesFedWhileItRunsComeBackInPageOrder) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    std::vector<TextPage> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(smallPage(i));
        ASSERT_TRUE(appendG4(tiff, pages.back().image));
    }
    OcrRun run(OcrSettings{}, 2);
    // Fed out of order, one from memory, with pauses as when the user draws the next zones.
    run.feed(OcrPage{3, tiff, {}, {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.feed(OcrPage{1, QString(), pages[0].image, {}});
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.feed(OcrPage{4, tiff, {}, {}});
        run.feed(OcrPage{2, tiff, {}, {}});
        run.finish();
    });
    TaskProgress progress(QStringLiteral("OCR"), 4);
    EXPECT_TRUE(run.wait(progress)) << run.result().error.toStdString();
    late.join();
    EXPECT_EQ(progress.value(), 4);
    const OcrRunResult& r = run.result();
    ASSERT_EQ(r.pages.size(), 4u);
    QStringList all;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.pages[size_t(i)].page, i + 1);
        EXPECT_GE(shareInOrder(pages[size_t(i)].words(), wordsOf(r.pages[size_t(i)].result.text)), 0.98);
        all += pages[size_t(i)].words();
    }
    EXPECT_GE(shareInOrder(all, wordsOf(r.text())), 0.98);
}

TEST(OcrRun, AFailedPageNamesThePageAndTheReason) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    ASSERT_TRUE(appendG4(tiff, smallPage(1).image));
    // A page past the end of the file.
    OcrRunResult r = OcrRun::recognisePages(tiff, 1, 2, OcrSettings{});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Page 2: "))) << r.error.toStdString();

    // A missing language: the engine's own text.
    OcrSettings settings;
    settings.language = QStringLiteral("xqz");
    r = OcrRun::recognisePages(tiff, 1, 1, settings);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Failed loading language 'xqz'"))) << r.error.toStdString();
}

TEST(OcrRun, CancelStopsTheWorkersAndWritesNoOutput) {
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("doc.tif"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(appendG4(tiff, makeTextPage(i, 6, 70).image));
    const QString text = dir.filePath(QStringLiteral("out.txt"));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // An earlier result under the text file's name stays as it was.
    ASSERT_TRUE(OcrTextFile::write(text, QStringLiteral("earlier\n"), nullptr));

    TaskProgress progress(QStringLiteral("OCR"), 4);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        progress.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    const OcrRunResult r = OcrRun::recognisePages(tiff, 1, 4, OcrSettings{}, &progress);
    const qint64 took = timer.elapsed();
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    // Reading the four pages takes two workers about three pages' time (over 6 s here);
    // cancelled 0.7 s in, they stop within the page they read.
    EXPECT_LT(took, 4000);
    for (const OcrPageResult& page : r.pages)
        EXPECT_FALSE(page.result.ok) << "page " << page.page << " was read to its end";

    const PageResult written = writeOcrOutputs(r, tiff, text, pdf);
    EXPECT_TRUE(written.cancelled());
    EXPECT_EQ(OcrTextFile::read(text), QStringLiteral("earlier\n"));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

TEST(OcrTextFile, WritesUtf8WithCrLfWhateverTheLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ocroutput.txt"));
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("one\ntwo\n"), "one\r\ntwo\r\n"},
        {QStringLiteral("one\r\ntwo"), "one\r\ntwo"},
        {QStringLiteral("one\rtwo\n\n"), "one\r\ntwo\r\n\r\n"},
        {QString::fromUtf8("caf\u00e9 \u20ac\n"), "caf\xc3\xa9 \xe2\x82\xac\r\n"},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        QString error;
        ASSERT_TRUE(OcrTextFile::write(path, c.text, &error)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
