// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "OcrFixtures.h"
#include "common/Paths.h"
#include "ocr/OcrCommands.h"
#include "ocr/OcrWindowCore.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingCommands.h"
#include "profiling/ProfilingRun.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"

namespace pagora {
namespace {

// OCREachDocument: the question, the window on the stored document, its accepted text moved
// beside the document under the text file's name, and the PDF copy searchable.
TEST(OcrDuringProfiling, TheAcceptedTextBecomesTheDocumentsTextFileAndItsPdfSearchable) {
    test::TestHome home;
    test::ScopedFakeUi ui;
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home.home();
    G.options.resetToDefaults(G.gcProgramFolder);
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcOutputFolder = home.path(QStringLiteral("Output"));  // mixed case: the folder stays as it is
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    QDir().mkpath(G.gcOutputFolder);
    G.options.set(QStringLiteral("DefPDFOutputDirectory"), home.path(QStringLiteral("PDF")));
    G.options.set(QStringLiteral("CreatePDF"), QStringLiteral("1"));
    G.options.set(QStringLiteral("OCREachDocument"), QStringLiteral("1"));
    G.options.set(QStringLiteral("UseOCREngine1"), QStringLiteral("0"));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("OCR2_Deskew"), QStringLiteral("0"));

    std::vector<test::TextPage> pages;
    for (int i = 0; i < 2; ++i) {
        pages.push_back(test::makeTextPage(70 + i, 1, 8, 300, 5.0, 2.0));
        ASSERT_TRUE(test::appendG4(G.gcWorkFile, pages.back().image));
    }
    HeadlessProfilingHost host(G.gcWorkFile, ui.fake, nullptr, SeparationSettings::fromOptions(G.options));
    host.load();

    ProfilingCommands profiling;
    OcrCommands ocr;
    ocr.attach(nullptr, profiling);
    QString windowFile;
    ui->onModal(QStringLiteral("frmOCR2"), [&](ModalWindow& w) {
        auto& window = static_cast<OcrWindowCore&>(w);
        windowFile = window.file();
        EXPECT_TRUE(window.run());
        EXPECT_TRUE(window.accept());
        window.closing();
        return 1;
    });
    ui->queueAnswer(MsgAnswer::Yes);  // "Do you want to OCR this document?"
    NamingState naming;
    ProfilingRun run(host, naming, ui.fake, profiling.services(), ProfilingSettings::fromOptions(G.options), {});
    ASSERT_EQ(run.run().end, ProfilingRun::End::DocumentDone) << ui->last().toStdString();
    EXPECT_TRUE(ui->saw(QStringLiteral("Do you want to OCR this document?")));

    const QString stored = joinPath(G.gcOutputFolder, QStringLiteral("Image_1.tif"));
    EXPECT_EQ(windowFile, stored);
    EXPECT_FALSE(G.gbOCRFromProfiling);
    const QString textFile = joinPath(G.gcOutputFolder, QStringLiteral("IMAGE_1_OCR.TXT"));
    QFile f(textFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << textFile.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\r\n"));
    EXPECT_FALSE(bytes.contains(QByteArray("\n\n")));
    const QStringList words = pages[0].words() + pages[1].words();
    EXPECT_GE(test::shareInOrder(words, test::wordsOf(QString::fromUtf8(bytes))), 0.95);
    EXPECT_FALSE(QFile::exists(joinPath(G.gcCacheFolder, QStringLiteral("ocroutput.txt"))));

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {home.path(QStringLiteral("PDF/Image_1.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_GE(test::shareInOrder(words, test::wordsOf(QString::fromUtf8(text.readAllStandardOutput()))), 0.95);
}

// The viewer's OCR button: the window UseOCREngine1 names, on the working file, the range of the
// selected pages in batch scanning; the accepted flag of an earlier text is cleared first.
TEST(OcrButton, OpensTheChosenWindowOnTheWorkingFile) {
    test::TestHome home;
    test::ScopedFakeUi ui;
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home.home();
    G.options.resetToDefaults(G.gcProgramFolder);
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    const QString batch = home.path(QStringLiteral("batch.tif"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(test::appendG4(batch, test::makeTextPage(80 + i, 1, 4, 100, 3.0, 2.0).image));

    PageStore store;
    ProfilingViewerCommands commands;
    auto core = std::make_unique<ViewerCore>(store, commands);
    commands.attach(core.get());
    OcrCommands ocr;
    ocr.attach(core.get(), commands.profiling());
    core->setViewport(QSize(400, 300));
    core->load();
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));

    struct Seen {
        QString window, file, end;
        bool accepted = true;
    } seen;
    auto answer = [&](ModalWindow& w) {
        auto& window = static_cast<OcrWindowCore&>(w);
        seen = {window.windowName(), window.file(), window.endPage(), g().gbOCRAccepted};
        return 0;
    };
    ui->onModal(QStringLiteral("frmOCR1"), answer);
    ui->onModal(QStringLiteral("frmOCR2"), answer);
    for (const bool engine1 : {true, false}) {
        G.options.set(QStringLiteral("UseOCREngine1"), engine1 ? QStringLiteral("1") : QStringLiteral("0"));
        G.gbOCRAccepted = true;
        core->trigger(Ctl::BtnOCR);
        EXPECT_EQ(seen.window, engine1 ? QStringLiteral("frmOCR1") : QStringLiteral("frmOCR2"));
        EXPECT_EQ(seen.file, store.workFile());
        EXPECT_EQ(seen.end, QString::number(core->settings().batchScanning ? store.moSelectedPages().count() : 3));
        EXPECT_FALSE(seen.accepted);
    }
    EXPECT_FALSE(ui->saw(QStringLiteral("not available")));
    core.reset();
}

}  // namespace
}  // namespace pagora
