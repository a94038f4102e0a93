// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "OcrFixtures.h"
#include "ocr/OcrTextFile.h"
#include "ocr/OcrWindowCore.h"
#include "ocr/frmDefineZonesCore.h"
#include "profiling/DocumentNaming.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

namespace pagora {
namespace {

using test::FakeUserInterface;

// Exercises the OCR window's core through a fake user interface that records each message with its
// icon, answers queued questions, runs modal handlers and background tasks, and can cancel them.
// The first two tests call the static text cleaner and the OCR text file namer directly. The
// fixture tests build a three-page Group 4 TIFF in a temporary home, then drive a core through
// open(), the page and text setters, run(), accept(), reject() and closing(). They then check the
// recorded messages, the result and progress texts, and the shared flags in g(), which the cores
// read and set.
TEST(OcrCleanText, CleansPiecesLineByLine) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a....b", "a.b"},                             // four dots clean to one
        {"a,,b;;c  d", "a,b;c d"},                     // each doubled sign once
        {"a,,,,b", "a,b"},                             // twice over
        {"@@x\r\n@y", "*@x\r\n*y"},                    // a leading "@" of each line; the second one stays
        {"a\r\n\r\n\r\n\r\nb", "a\r\n\r\nb"},          // three empty lines in a row clean to one
        {"\r\n\r\nx", "\r\nx"},                        // leading empty lines too
        {"x\r\n\r\ny\r\n\r\n", "x\r\n\r\ny\r\n\r\n"},  // single empty lines stay
        {"a\rb", "a\rb"},                              // a CR alone ends a piece but is not an empty line
        {"", ""},
    };
    // Each input goes through the static cleaner on its own; streaming c.in names the failing
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(OcrWindowCore::cleanOcrText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(OcrTextFileName, UpperCasesTheFileNameOnly) {
    struct Case {
        const char* stored;
        const char* text;
    } cases[] = {
        {"/data/out/Image_7.tif", "/data/out/IMAGE_7_OCR.TXT"},
        {"/data/Mixed/Case.Tif", "/data/Mixed/CASE_OCR.TXT"},
        {"/data/out/scan.pdf", "/data/out/SCAN_OCR.TXT"},  // never the document's own name
        {"/data/out/noext", "/data/out/NOEXT_OCR.TXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentNaming::ocrTextFile(QString::fromLatin1(c.stored)), QString::fromLatin1(c.text));
}

// Each test gets its own home, with the cache folder inside it and a TIFF of three text pages, so
// files and cache writes never reach another test.
class OcrWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        g().gcCacheFolder = home.path(QStringLiteral("Cache"));
        tiff = home.path(QStringLiteral("doc.tif"));
        for (int i = 0; i < 3; ++i) {
            pages.push_back(test::makeTextPage(40 + i, 2, 10, 300, 5.0, 3.0));
            // A failed append is fatal in SetUp, so the test body is not run on a broken TIFF.
            ASSERT_TRUE(test::appendG4(tiff, pages.back().image));
        }
        // The stored boxes: nothing to clean, pages read as they are stored.
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("OCR1_Deskew"), QStringLiteral("0"));
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("OCR2_Deskew"), QStringLiteral("0"));
    }
    FakeUserInterface& fake() { return m_ui.fake; }
    // With both flags false and a zero count, the whole file is the source. Other tests show that
    // a set third flag with a zero count means an empty selection, and a set second flag makes
    // open() take g().gcOCRImageFile instead of the given file.
    OcrWindowCore::Source source() const { return {tiff, false, false, 0}; }
    // Where accept() writes the text: ocroutput.txt in the cache folder set in SetUp.
    QString cached() const { return home.path(QStringLiteral("Cache/ocroutput.txt")); }

    test::TestHome home;
    test::ScopedFakeUi m_ui;
    QString tiff;
    std::vector<test::TextPage> pages;
};

TEST_F(OcrWindow, OpeningTakesThePagesFromTheSourceOrTheSelection) {
    // Set beforehand so the test can see open() clear it.
    g().gbOCRTextReady = true;
    frmOCR2Core all(source(), fake(), settingsStore());
    all.open();
    // open() fills the range from 1 to the page count read from the file, here 3.
    EXPECT_EQ(all.startPage(), QStringLiteral("1"));
    EXPECT_EQ(all.endPage(), QStringLiteral("3"));
    EXPECT_FALSE(g().gbOCRTextReady);
    EXPECT_TRUE(all.commandsEnabled());

    // A selection flag with a zero count: open() reports that no pages are selected and leaves the
    // commands off.
    frmOCR1Core none({tiff, false, true, 0}, fake(), settingsStore());
    none.open();
    EXPECT_EQ(fake().last(), QStringLiteral("There are no pages selected for OCR"));
    EXPECT_FALSE(none.commandsEnabled());
    fake().clear();
    // run() on that window fails without adding any message.
    EXPECT_FALSE(none.run());
    EXPECT_TRUE(fake().messages.isEmpty());

    // The profiling run's document, whatever the viewer's selection.
    g().gcOCRImageFile = tiff;
    // Given another file and a selection, the profiling flag makes open() use g().gcOCRImageFile,
    // so the range still ends at that file's third page.
    frmOCR1Core profiling({QStringLiteral("/elsewhere.tif"), true, true, 1}, fake(), settingsStore());
    profiling.open();
    EXPECT_EQ(profiling.file(), tiff);
    EXPECT_EQ(profiling.endPage(), QStringLiteral("3"));
    g().gbOCRFromProfiling = true;
    // closing() clears the profiling flag that was set just before.
    profiling.closing();
    EXPECT_FALSE(g().gbOCRFromProfiling);
}

TEST_F(OcrWindow, RefusesAMissingFileAndBadPageRangesInOrder) {
    struct Case {
        const char* start;
        const char* end;
        const char* message;
        OcrWindowCore::Field focus;
    } cases[] = {
        {"", "3", "Invalid start page, must be >= 1", OcrWindowCore::Field::StartPage},
        {"1", "", "Invalid end page, must be >= 1", OcrWindowCore::Field::EndPage},
        {"0", "3", "Invalid start page, must be >= 1", OcrWindowCore::Field::StartPage},
        {"1", "0", "invalid end page, nust be >= start page", OcrWindowCore::Field::EndPage},
        {"3", "2", "Invalid start page, must be <= end page", OcrWindowCore::Field::StartPage},
        {"1", "4", "Invalid end page, must be <= number of pages", OcrWindowCore::Field::EndPage},
    };
    frmOCR1Core core(source(), fake(), settingsStore());
    core.open();
    // The cases follow the order of the checks. An empty end gets the ">= 1" message, but an end
    // of 0 gets the start-page one. Start 3 with end 2 is put on the start field. End 4 is past
    // the file's three pages.
    for (const Case& c : cases) {
        fake().clear();
        core.setStartPage(QString::fromLatin1(c.start));
        core.setEndPage(QString::fromLatin1(c.end));
        EXPECT_FALSE(core.run());
        // Exactly one message per case: the first check that fails stops the run.
        ASSERT_EQ(fake().messages.size(), 1) << c.start << " " << c.end;
        EXPECT_EQ(fake().last(), QString::fromLatin1(c.message));
        EXPECT_EQ(fake().messages.back().icon, MsgIcon::Exclamation);
        EXPECT_EQ(core.focusField(), c.focus);
    }
    // A missing file is named before the pages are looked at.
    fake().clear();
    // The range is still the last case's bad 1 to 4, so this shows the file check comes before the
    // page checks.
    core.setFile(home.path(QStringLiteral("gone.tif")));
    EXPECT_FALSE(core.run());
    // The path is shown with native separators and a critical icon, not the exclamation used for
    // page errors.
    EXPECT_EQ(fake().last(), QStringLiteral("Unable to OCR ") + QDir::toNativeSeparators(core.file()));
    EXPECT_EQ(fake().messages.back().icon, MsgIcon::Critical);
}

TEST_F(OcrWindow, APdfIsSaidNotToBeReadRatherThanCompleted) {
    const QString pdf = home.path(QStringLiteral("doc.pdf"));
    QFile::copy(tiff, pdf);  // the name decides nothing: the check reads what the file is
    // Both kinds of window go through the same file-type check.
    for (OcrWindowCore::Kind kind : {OcrWindowCore::Kind::WholePageAndZones, OcrWindowCore::Kind::AutomaticLayout}) {
        fake().clear();
        OcrWindowCore core(kind, {pdf, false, false, 0}, fake(), settingsStore());
        core.open();
        // A valid range of one page, so the run gets as far as the file-type check.
        core.setEndPage(QStringLiteral("1"));
        EXPECT_FALSE(core.run());
        EXPECT_FALSE(fake().saw(QStringLiteral("OCR Completed")));
        EXPECT_TRUE(fake().saw(QStringLiteral("is a PDF file")));
        // No text is added when the file is refused.
        EXPECT_TRUE(core.resultText().isEmpty());
    }
}

TEST_F(OcrWindow, ZonesAreAskedPageByPageAndOnlyTheirRectanglesRead) {
    frmOCR1Core core(source(), fake(), settingsStore());
    core.open();
    // With text already present, run() first asks whether to append.
    core.setResultText(QStringLiteral("earlier"));
    QStringList order;
    // Page 1: a zone round its first paragraph; page 2: none (the close box); page 3: the second.
    fake().onModal(QStringLiteral("frmDefineZones"), [&](ModalWindow& w) {
        auto& zones = static_cast<frmDefineZonesCore&>(w);
        order << QStringLiteral("zones %1").arg(zones.page());
        EXPECT_EQ(zones.masterFile(), tiff);
        const int page = zones.page();
        if (page == 3) {
            // Page 1 is read while the user is still roping: wait for it (a minute at most).
            for (int i = 0; i < 600 && core.pagesRecognised() < 1; ++i)
                QThread::msleep(100);
            EXPECT_GE(core.pagesRecognised(), 1) << "page 1 read while page 3's zones are asked";
        }
        if (page == 2) {
            // The close box ends page 2's dialog with no zones, so nothing on page 2 is read.
            zones.closeBox();
            return 0;
        }
        // Page 1 takes its first paragraph's box and page 3 its second, each widened by 8 pixels
        // on every side so that whole words fall inside.
        const QRect box = pages[size_t(page - 1)].paragraphBoxes[page == 1 ? 0 : 1].adjusted(-8, -8, 8, 8);
        zones.setMode(frmDefineZonesCore::Mode::Add);
        zones.press(box.topLeft());
        zones.release(box.bottomRight());
        // Next closes the dialog with the roped zone, and 1 is its result.
        zones.next();
        return 1;
    });
    fake().queueAnswer(MsgAnswer::Yes);  // append to the existing text
    ASSERT_TRUE(core.run()) << fake().texts().join(QLatin1Char('|')).toStdString();
    // The append question first, then each page's zones in page order, then the run, then the end.
    EXPECT_EQ(fake().messages.first().text,
              QStringLiteral("Do you want to append to the existing text? (Yes to append, No to overwrite)"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("zones 1"), QStringLiteral("zones 2"), QStringLiteral("zones 3")}));
    EXPECT_EQ(fake().last(), QStringLiteral("OCR Completed"));
    // All pages are read in a single background task.
    EXPECT_EQ(fake().tasks.size(), 1);

    const QString text = core.resultText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("earlier")));
    const QStringList got = test::wordsOf(text);
    const QStringList wanted = pages[0].paragraphs[0] + pages[2].paragraphs[1];
    // shareInOrder gives the share of the wanted words found in order; 0.9 leaves room for misread
    // words.
    EXPECT_GE(test::shareInOrder(wanted, got), 0.9);
    // Paragraphs of the same number share their words across pages: look for the others only.
    for (const QString& w : pages[0].paragraphs[1] + pages[1].words() + pages[2].paragraphs[0])
        if (!wanted.contains(w)) {
            EXPECT_FALSE(got.contains(w)) << w.toStdString();
        }
    // At most two stray words beyond the zones' own text.
    EXPECT_LE(got.size(), wanted.size() + 2);
    // The range has three pages, so the last progress text names page 3 even though page 2 had no
    // zone.
    EXPECT_EQ(core.progressText(), QStringLiteral("Page 3 OCR completed"));
    EXPECT_FALSE(core.wholeFileRun().has_value());  // zones: no words for a PDF copy
}

TEST_F(OcrWindow, AcceptWritesTheCachedTextAndRejectWritesNothing) {
    frmOCR2Core core(source(), fake(), settingsStore());
    core.open();
    // Only page 2 is read.
    core.setStartPage(QStringLiteral("2"));
    core.setEndPage(QStringLiteral("2"));
    ASSERT_TRUE(core.run());
    EXPECT_EQ(core.progressText(), QStringLiteral("Page 1 OCR completed"));  // counted from the first page read
    EXPECT_GE(test::shareInOrder(pages[1].words(), test::wordsOf(core.resultText())), 0.98);
    // Every LF in the result comes after a CR.
    EXPECT_FALSE(core.resultText().contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));

    // reject() writes no cache file and leaves the accepted flag unset.
    core.reject();
    EXPECT_FALSE(QFile::exists(cached()));
    EXPECT_FALSE(g().gbOCRAccepted);

    // Non-ASCII text with a bare LF and no final line end.
    core.setResultText(QStringLiteral("Grüße\nzwei"));
    ASSERT_TRUE(core.accept());
    QFile f(cached());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Written as UTF-8 with CR LF after each line, the last one included: "Grüße\nzwei" becomes
    // "Grüße\r\nzwei\r\n".
    EXPECT_EQ(f.readAll(), QStringLiteral("Grüße\r\nzwei\r\n").toUtf8());
    EXPECT_TRUE(g().gbOCRAccepted);
    EXPECT_TRUE(g().gbOCRTextReady);
    // No file other than ocroutput.txt is left in the cache folder.
    EXPECT_TRUE(QDir(home.path(QStringLiteral("Cache"))).entryList(QDir::Files) == QStringList{"ocroutput.txt"});

    // A cache that cannot be written: said, and the window stays.
    g().gbOCRAccepted = false;
    g().gcCacheFolder = home.path(QStringLiteral("doc.tif"));  // a file, not a folder
    fake().clear();
    // accept() fails with a critical message, and the flag reset above stays false.
    EXPECT_FALSE(core.accept());
    EXPECT_EQ(fake().messages.back().icon, MsgIcon::Critical);
    EXPECT_FALSE(g().gbOCRAccepted);
}

TEST_F(OcrWindow, TheWholeFileRunKeepsItsWordsAndCancelAddsNothing) {
    frmOCR2Core core(source(), fake(), settingsStore());
    core.open();
    // frmOCR2Core's run over all three pages keeps each page's result, words included.
    ASSERT_TRUE(core.run());
    ASSERT_TRUE(core.wholeFileRun().has_value());
    EXPECT_EQ(core.wholeFileRun()->pages.size(), 3u);
    EXPECT_FALSE(core.wholeFileRun()->pages.front().result.words.empty());

    core.eraseText();
    // The fake cancels the next background task.
    fake().cancelTasks = true;
    fake().clear();
    EXPECT_FALSE(core.run());
    // After a cancel the erased text stays empty and the progress text says so.
    EXPECT_TRUE(core.resultText().isEmpty());
    EXPECT_FALSE(fake().saw(QStringLiteral("OCR Completed")));
    EXPECT_EQ(core.progressText(), QStringLiteral("OCR cancelled"));
}

TEST_F(OcrWindow, AnEngineErrorIsShownWithItsOwnTextAndTheWindowStays) {
    QTemporaryDir noLanguages;
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    // An empty language folder makes the engine fail to load its language.
    qputenv("TESSDATA_PREFIX", noLanguages.path().toLocal8Bit());
    frmOCR2Core core(source(), fake(), settingsStore());
    core.open();
    core.setEndPage(QStringLiteral("1"));
    const bool ran = core.run();
    // The variable is restored before the first ASSERT, which would return early. An empty earlier
    // value is restored as unset.
    if (before.isEmpty())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", before);
    EXPECT_FALSE(ran);
    ASSERT_FALSE(fake().messages.isEmpty());
    const FakeUserInterface::Shown& shown = fake().messages.back();
    EXPECT_EQ(shown.icon, MsgIcon::Critical);
    // The engine's own error text, naming the eng language, is shown rather than a general
    // installation message.
    EXPECT_FALSE(shown.text.contains(QStringLiteral("not properly installed")));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("eng"))) << shown.text.toStdString();
    // Still open and usable: the next run works.
    EXPECT_TRUE(core.commandsEnabled());
    fake().clear();
    // With the variable restored, the same core runs to completion, so the failed run left it
    // usable.
    EXPECT_TRUE(core.run());
    EXPECT_EQ(fake().last(), QStringLiteral("OCR Completed"));
}

}  // namespace
}  // namespace pagora
