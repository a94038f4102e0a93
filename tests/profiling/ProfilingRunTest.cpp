// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <deque>

#include <allheaders.h>
#include "common/Paths.h"

#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "profiling/AuditStamp.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

using End = ProfilingRun::End;

// A connector that answers with the results it is given, one per attempt.
class ScriptedConnector final : public ProfilingConnector {
  public:
    ScriptedConnector(QString type, std::deque<int> results) : m_type(std::move(type)), m_results(std::move(results)) {}
    QString integrationType() const override { return m_type; }
    int handOver(const HandOverFiles& f) override {
        files = f;
        ++attempts;
        EXPECT_TRUE(QFileInfo::exists(f.documentFile)) << "the document file is there to hand over";
        if (m_results.empty())
            return kNoResult;
        const int r = m_results.front();
        m_results.pop_front();
        return r;
    }
    int attempts = 0;
    HandOverFiles files;

  private:
    QString m_type;
    std::deque<int> m_results;
};

class ProfilingRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home.home();
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = home.path(QStringLiteral("Cache"));
        G.gcOutputFolder = home.path(QStringLiteral("Output"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcOutputFolder);
        set("DefPDFOutputDirectory", home.path(QStringLiteral("PDF")));
        scanned = home.path(QStringLiteral("scanned.tif"));
    }
    void TearDown() override { connectors::remove(QStringLiteral("TRIM43")); }

    static void set(const char* key, const QString& value) { g().options.set(QString::fromLatin1(key), value); }
    static void set(const char* key, const char* value) { set(key, QString::fromLatin1(value)); }

    // The scanned batch becomes the working file and is loaded as the viewer loads it.
    void open(int pages, const std::vector<int>& separators, int width = 240, int height = 320) {
        ASSERT_TRUE(writeBatch(scanned, pages, separators, width, height));
        ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
        reopen();
    }
    void reopen() {
        host = std::make_unique<HeadlessProfilingHost>(g().gcWorkFile, ui.fake, nullptr,
                                                       SeparationSettings::fromOptions(g().options));
        host->load();
    }
    ProfilingRun::Report profile(ProfilingServices services = {}) {
        ProfilingRun run(*host, naming, ui.fake, services, ProfilingSettings::fromOptions(g().options), {});
        return run.run();
    }
    QString output(const QString& name) const { return joinPath(g().gcOutputFolder, name); }
    // The document holds the scanned pages, compressed data unchanged.
    void expectDocument(const QString& name, const QList<int>& scannedPages) {
        SCOPED_TRACE(name.toStdString());
        const QString path = output(name);
        ASSERT_EQ(pagesIn(path), scannedPages.size());
        for (int i = 0; i < scannedPages.size(); ++i)
            EXPECT_EQ(storedData(path, i + 1), storedData(scanned, scannedPages[i])) << "page " << i + 1;
    }

    TestHome home;
    ScopedFakeUi ui;
    NamingState naming;
    QString scanned;
    std::unique_ptr<HeadlessProfilingHost> host;
};

QList<int> range(int first, int last) {
    QList<int> pages;
    for (int p = first; p <= last; ++p)
        pages << p;
    return pages;
}

}  // namespace

TEST_F(ProfilingRunTest, AutomaticRunStoresADocumentBetweenEverySeparator) {
    set("UseAutoProfiling", "1");
    set("CreatePDF", "1");
    open(12, {4, 9});
    const auto report = profile();
    EXPECT_EQ(report.end, End::BatchDone);
    EXPECT_EQ(report.documentsDone, 3);
    expectDocument(QStringLiteral("Image_1.tif"), range(1, 3));
    expectDocument(QStringLiteral("Image_2.tif"), range(5, 8));
    expectDocument(QStringLiteral("Image_3.tif"), range(10, 12));
    EXPECT_FALSE(QFileInfo::exists(output(QStringLiteral("Image_4.tif"))));
    for (const char* pdf : {"Image_1.pdf", "Image_2.pdf", "Image_3.pdf"})
        EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("PDF/") + QLatin1String(pdf)))) << pdf;
    // The end message names every file written, PDF copies too, and offers the output folder.
    const QString end = ui->last();
    EXPECT_TRUE(end.startsWith(QStringLiteral("3 Documents profiled\r\n\r\n"))) << end.toStdString();
    for (const char* file : {"Output/Image_1.tif", "PDF/Image_1.pdf", "Output/Image_3.tif", "PDF/Image_3.pdf"})
        EXPECT_TRUE(end.contains(QDir::toNativeSeparators(home.path(QLatin1String(file))))) << file;
    EXPECT_TRUE(end.endsWith(QStringLiteral("Do you wish to open the output folder?")));
    EXPECT_EQ(ui->opened, QStringList({g().gcOutputFolder})) << "Yes opens the output folder";
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("4"));
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("ImageBaseNumber")), QStringLiteral("4"));
    EXPECT_FALSE(host->isOpen()) << "the whole batch was profiled: the working file is closed";
    EXPECT_FALSE(g().gbKeepPageMarks);
    EXPECT_EQ(g().gcEmailFiles.count(QLatin1Char(';')), 3);
}

// The automatic run without a connector writes every document first, flushes them in one
// pass, puts them in place, and only then takes their pages out of the working file.
TEST_F(ProfilingRunTest, TheAutomaticRunStoresItsDocumentsTogetherBeforeTheBatchShrinks) {
    set("UseAutoProfiling", "1");
    set("CreatePDF", "1");
    open(12, {4, 9});
    struct Step {
        IoStep step;
        QString path;
    };
    std::vector<Step> steps;
    setIoFaultHook([&](IoStep step, const QString& path, uint64_t) {
        steps.push_back({step, path});
        return 0;
    });
    int listed = 0;
    ProfilingRun::Options options;
    options.onStored = [&](const StoredDocument& doc) {
        ++listed;
        // Listed once every document is in place, while the batch still holds all its pages.
        EXPECT_TRUE(QFileInfo::exists(doc.path));
        EXPECT_TRUE(QFileInfo::exists(output(QStringLiteral("Image_3.tif"))));
        EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 12);
    };
    ProfilingRun run(*host, naming, ui.fake, {}, ProfilingSettings::fromOptions(g().options), options);
    const auto report = run.run();
    setIoFaultHook(nullptr);
    ASSERT_EQ(report.end, End::BatchDone);
    EXPECT_EQ(listed, 3);
    expectDocument(QStringLiteral("Image_1.tif"), range(1, 3));
    expectDocument(QStringLiteral("Image_2.tif"), range(5, 8));
    expectDocument(QStringLiteral("Image_3.tif"), range(10, 12));
    EXPECT_FALSE(host->isOpen());
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("3 Documents profiled\r\n\r\n")));

    // Every write of the documents comes before the first flush, every flush before the first
    // rename: one flush pass, not one per document.
    auto isDocument = [](const QString& path) {
        return path.contains(QLatin1String("/Output/")) || path.contains(QLatin1String("/PDF/"));
    };
    size_t lastWrite = 0, firstSync = SIZE_MAX, lastSync = 0, firstRename = SIZE_MAX, fileSyncs = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!isDocument(steps[i].path) && !steps[i].path.endsWith(QLatin1String("/Output")) &&
            !steps[i].path.endsWith(QLatin1String("/PDF")))
            continue;
        switch (steps[i].step) {
            case IoStep::Create:
            case IoStep::Write:
                lastWrite = i;
                break;
            case IoStep::Sync:
                firstSync = std::min(firstSync, i);
                lastSync = i;
                fileSyncs += isDocument(steps[i].path) ? 1 : 0;
                break;
            case IoStep::Rename:
                firstRename = std::min(firstRename, i);
                break;
            default:
                break;
        }
    }
    EXPECT_LT(lastWrite, firstSync);
    EXPECT_LT(firstRename, SIZE_MAX);
    EXPECT_EQ(fileSyncs, 6u) << "each document and PDF flushed once";
    // The two folders are flushed once each, after the renames.
    EXPECT_GT(lastSync, firstRename);
    EXPECT_TRUE(QDir(g().gcOutputFolder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A step of putting the documents in place fails: what is in place is stored and leaves the
// batch, the rest stays in the batch, and nothing half-written is left under a document's name.
TEST_F(ProfilingRunTest, AFailedFlushOrRenameKeepsTheUnstoredDocumentsInTheBatch) {
    struct Case {
        const char* name;
        IoStep step;
        const char* failingFile;  // a part of the path the failing step is given
        QStringList stored;
        int pagesLeft;
        const char* nextNumber;
    };
    const Case cases[] = {
        {"flush of the second document", IoStep::Sync, ".Image_2.tif", {}, 12, "1"},
        {"rename of the second document", IoStep::Rename, "/Image_2.tif", {"Image_1.tif"}, 8, "2"},
        {"rename of the last document", IoStep::Rename, "/Image_3.tif", {"Image_1.tif", "Image_2.tif"}, 3, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(g().gcOutputFolder).removeRecursively();
        QDir().mkpath(g().gcOutputFolder);
        QFile::remove(scanned);
        QFile::remove(g().gcWorkFile);
        set("UseAutoProfiling", "1");
        set("ImageBaseNumber", "1");
        open(12, {4, 9});
        const QString failing = QString::fromLatin1(c.failingFile);
        const IoStep failingStep = c.step;
        setIoFaultHook([&](IoStep step, const QString& path, uint64_t) {
            return step == failingStep && path.contains(failing) ? EIO : 0;
        });
        const auto report = profile();
        setIoFaultHook(nullptr);
        EXPECT_EQ(report.end, End::Failed);
        EXPECT_TRUE(ui->saw(QStringLiteral("The documents could not be stored: "))) << ui->last().toStdString();
        EXPECT_EQ(QDir(g().gcOutputFolder).entryList(QDir::Files | QDir::Hidden), c.stored);
        EXPECT_EQ(report.documentsDone, c.stored.size());
        if (!c.stored.isEmpty())
            expectDocument(QStringLiteral("Image_1.tif"), range(1, 3));
        EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), c.pagesLeft);
        // The batch begins with the first page not stored.
        const int firstLeft = 12 - c.pagesLeft + 1;
        EXPECT_EQ(storedData(g().gcWorkFile, 1), storedData(scanned, firstLeft));
        EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QLatin1String(c.nextNumber));
    }
}

TEST_F(ProfilingRunTest, AutomaticRunWithAFixedPageCountAsksTheCautionFirst) {
    set("UseAutoProfiling", "1");
    set("UseFixedPageCount", "1");
    set("FixedPageCount", "3");
    open(7, {});
    ui->queueAnswer(MsgAnswer::No);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_EQ(ui->last(), ProfilingRun::cautionQuestion());
    EXPECT_EQ(QDir(g().gcOutputFolder).entryList(QDir::Files).size(), 0);

    ui->queueAnswer(MsgAnswer::Yes);
    const auto report = profile();
    EXPECT_EQ(report.documentsDone, 3);
    expectDocument(QStringLiteral("Image_1.tif"), range(1, 3));
    expectDocument(QStringLiteral("Image_2.tif"), range(4, 6));
    expectDocument(QStringLiteral("Image_3.tif"), {7});
}

TEST_F(ProfilingRunTest, OneDocumentPerCommandAdvancesToTheNextDocument) {
    open(12, {4, 9});
    auto report = profile();
    EXPECT_EQ(report.end, End::DocumentDone);
    expectDocument(QStringLiteral("Image_1.tif"), range(1, 3));
    EXPECT_TRUE(ui->saw(QStringLiteral("Document stored in ")));
    EXPECT_FALSE(ui->saw(QStringLiteral("PDF copy stored in "))) << "no PDF was made";
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 8);
    const PageMarks marks = host->marks();
    EXPECT_EQ(marks.separators, QList<int>({5}));  // 9 - 3 - 1
    EXPECT_EQ(marks.selected, range(1, 4));
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("2"));

    report = profile();
    expectDocument(QStringLiteral("Image_2.tif"), range(5, 8));
    report = profile();
    expectDocument(QStringLiteral("Image_3.tif"), range(10, 12));
    EXPECT_FALSE(host->isOpen());
    report = profile();
    EXPECT_EQ(report.end, End::NothingToProfile);
    EXPECT_EQ(ui->last(), QStringLiteral("There are no pages selected for Profiling"));
}

TEST_F(ProfilingRunTest, GatesStopBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
        std::vector<int> separators = {4};
    };
    const Case cases[] = {
        {"batch not QA'd",
         [] {
             set("ForceQA", "1");
             set("UseAutoProfiling", "1");
         },
         QStringLiteral("Profiling is disabled, until the whole batch is QA'ed")},
        {"document not QA'd", [] { set("ForceQA", "1"); },
         QStringLiteral("Profiling is disabled, until the first document is QA'ed")},
        {"no output folder", [] { g().gcOutputFolder = QStringLiteral("/nonexistent/out"); },
         QStringLiteral("Unable to properly access your output directory /nonexistent/out, please confirm your "
                        "output directory setting, profiling aborted")},
        {"no connector", [] { set("IntegrationType", "TRIM50"); }, QString()},
        {"first page a separator",
         [] {},
         QStringLiteral("There are no pages before the first separator page, please delete it and try to profile "
                        "again"),
         {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = g().gcOutputFolder;
        const QString wf = g().gcWorkFile;
        QFile::remove(wf);
        QFile::remove(scanned);
        open(6, c.separators);
        c.arrange();
        const auto report = profile();
        EXPECT_NE(report.end, End::DocumentDone);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ui->last(), c.message);
        }
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(ImagingControl::pageCount(wf), 6);
        // Back to the defaults for the next case.
        g().options.resetToDefaults(g().gcProgramFolder);
        g().gcOutputFolder = out;
    }
}

TEST_F(ProfilingRunTest, ColourPagesGoIntoThePdfCopyToo) {
    set("CreatePDF", "1");
    std::vector<PixPtr> pages;
    pages.push_back(textPage(120, 90, 1));
    pages.push_back(blackColourPage(120, 90));
    pages.push_back(blackPage(120, 90));
    pages.push_back(textPage(120, 90, 2));
    ASSERT_TRUE(writePages(scanned, {pages[0].get(), pages[1].get(), pages[2].get(), pages[3].get()}));
    ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
    reopen();
    ASSERT_EQ(host->marks().selected, range(1, 2));
    EXPECT_EQ(profile().end, End::DocumentDone) << ui->last().toStdString();
    expectDocument(QStringLiteral("Image_1.tif"), range(1, 2));
    const QString pdf = home.path(QStringLiteral("PDF/Image_1.pdf"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("/DeviceRGB")) << "the colour page";
    EXPECT_TRUE(bytes.contains("/CCITTFaxDecode")) << "the bitonal page";
}

// The OCR window run during profiling leaves the words of the stored document's pages:
// they go under the page images of its PDF copy.
TEST_F(ProfilingRunTest, TheWordsOfTheDocumentsOcrMakeItsPdfSearchable) {
    struct WordsOcr : OcrHooks {
        QString shownFor;
        void showOcrWindow(bool) override { shownFor = g().gcOCRImageFile; }
        std::vector<std::vector<PdfWord>> pageWords(const QString& storedFile) override {
            if (storedFile != shownFor)
                return {};
            return {{PdfWord{QStringLiteral("Zanzibar"), QRect(20, 20, 90, 20), QRect(20, 20, 90, 20)}},
                    {PdfWord{QStringLiteral("Quixotic"), QRect(20, 40, 90, 20), QRect(20, 40, 90, 20)}},
                    {}};
        }
    } ocr;
    set("CreatePDF", "1");
    set("OCREachDocument", "1");
    open(6, {4});
    ui->queueAnswer(MsgAnswer::Yes);  // "Do you want to OCR this document?"
    ProfilingServices services;
    services.ocr = &ocr;
    ASSERT_EQ(profile(services).end, End::DocumentDone) << ui->last().toStdString();
    EXPECT_EQ(ocr.shownFor, output(QStringLiteral("Image_1.tif")));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {home.path(QStringLiteral("PDF/Image_1.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(text.readAllStandardOutput()).simplified(), QStringLiteral("Zanzibar Quixotic"));
}

TEST_F(ProfilingRunTest, SaveDialogNamesTheDocumentAndCancelSearchesAgain) {
    set("UseAutoNaming", "0");
    open(12, {4, 9});
    PageMarks edited = host->marks();
    edited.setSeparators({});
    host->setMarks(edited);
    EXPECT_EQ(profile().end, End::Stopped);  // no file name: the dialog was cancelled
    EXPECT_EQ(host->marks().separators, QList<int>({4, 9}));
    EXPECT_TRUE(QDir(g().gcOutputFolder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 12);

    ui->queueFileName(output(QStringLiteral("Letter")));
    EXPECT_EQ(profile().end, End::DocumentDone);
    expectDocument(QStringLiteral("Letter.tif"), range(1, 3));
    EXPECT_EQ(naming.saveAsName, QStringLiteral("Letter.tif"));
    EXPECT_TRUE(ui->saw(QStringLiteral("Document stored in ") + QDir::toNativeSeparators(output("Letter.tif"))));
}

TEST_F(ProfilingRunTest, ExistingDocumentsAreNeverReplacedWithoutAsking) {
    set("UseAutoProfiling", "1");
    set("UseBarcodeAsFileName", "1");
    open(6, {3});
    const QString existing = output(QStringLiteral("INV1.tif"));
    ASSERT_TRUE(writeBatch(existing, 1, {}));
    const QByteArray before = storedData(existing, 1);
    g().gcBarcodeValue = QStringLiteral("INV1");
    ui->queueAnswer(MsgAnswer::No);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_TRUE(ui->saw(QStringLiteral("An existing image was found at ") + QDir::toNativeSeparators(existing)));
    EXPECT_EQ(storedData(existing, 1), before);
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 6);

    // A value that names a file outside the output folder is refused; the user is asked for another.
    g().gcBarcodeValue = QStringLiteral("../evil");
    ui->queueInput(QStringLiteral("a/b"));
    ui->queueInput(std::nullopt);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_TRUE(ui->saw(QStringLiteral("The barcode value \"../evil.tif\" cannot name a document file")));
    EXPECT_TRUE(ui->saw(QStringLiteral("The barcode value \"a/b.tif\" cannot name a document file")));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("evil.tif"))));
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 6);
}

TEST_F(ProfilingRunTest, TheProbeFindsExistingImagesAsTheyAreNamed) {
    set("UseAutoProfiling", "1");
    set("ImageBaseNumberFillZeros", "4");
    open(6, {3});
    const QString existing = output(QStringLiteral("Image_0003.tif"));
    ASSERT_TRUE(writeBatch(existing, 1, {}));
    ui->queueAnswer(MsgAnswer::Cancel);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_EQ(ui->last(), QStringLiteral("Existing images starting at ") + QDir::toNativeSeparators(existing) +
                              QStringLiteral(" found.\r\nDo you wish to continue?"));

    // Going on anyway still asks before the document itself is replaced.
    set("ImageBaseNumber", "3");
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::No);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("An existing image was found at ")));
    EXPECT_EQ(pagesIn(existing), 1);
}

TEST_F(ProfilingRunTest, ConnectorResultsDecideWhatHappensToTheBatch) {
    set("IntegrationType", "TRIM43");
    struct Case {
        const char* what;
        std::deque<int> results;
        End end;
        int attempts;
        bool storedStays;
        int pagesLeft;
    };
    const Case cases[] = {
        {"handed over on the third attempt", {0, 0, 1}, End::DocumentDone, 3, true, 2},
        {"cancelled", {2}, End::Stopped, 1, false, 6},
        {"window closed without a result", {kNoResult}, End::Stopped, 1, false, 6},
        {"four failures", {0, 0, 0, 0}, End::Failed, 4, true, 6},
        {"another value", {7}, End::DocumentDone, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(g().gcWorkFile);
        QFile::remove(scanned);
        QFile::remove(output(QStringLiteral("Image_1.tif")));
        set("ImageBaseNumber", "1");
        open(6, {4});
        auto connector = std::make_shared<ScriptedConnector>(QStringLiteral("TRIM43"), c.results);
        connectors::add(connector);
        ui->clear();
        EXPECT_EQ(profile().end, c.end);
        EXPECT_EQ(connector->attempts, c.attempts);
        EXPECT_EQ(QFileInfo::exists(output(QStringLiteral("Image_1.tif"))), c.storedStays);
        EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), c.pagesLeft);
        EXPECT_EQ(ui->saw(ProfilingRun::maximumRetriesMessage()), c.end == End::Failed);
    }
}

namespace {
class FakeDms final : public DmsHooks {
  public:
    int result = kHandedOver;
    QStringList audit;
    QList<int> pagesRecorded;
    Saved profile(const QString& documentFile, const QString&) override {
        documentPages = pagesIn(documentFile);
        return {result, QStringLiteral("42"), {}};
    }
    bool completeSave(const Saved&, const QString&, QString*) override { return true; }
    void closeDocument(const Saved&) override {}
    void auditProfiled(const QString&, const QString& message) override { audit << message; }
    bool updateBatchRecord(const QString&, int pages) override {
        pagesRecorded << pages;
        return true;
    }
    void deleteBatchRecord(const QString&, const QString&) override {}
    void refreshBatchList() override {}
    int documentPages = 0;
};
}  // namespace

TEST_F(ProfilingRunTest, BatchModeFilesThroughTheDmsAndReplacesTheBatchFile) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    ASSERT_TRUE(writeBatch(scanned, 12, {4, 9}));
    const QString batchFile = output(QStringLiteral("B1.tif"));
    ASSERT_TRUE(QFile::copy(scanned, batchFile));
    ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
    reopen();
    host->setBatch(QStringLiteral("B1"));
    host->load();
    FakeDms dms;
    dms.result = kHandOverCancelled;
    EXPECT_EQ(profile({nullptr, nullptr, nullptr, nullptr, &dms}).end, End::Stopped);
    EXPECT_TRUE(dms.audit.isEmpty());
    EXPECT_EQ(pagesIn(batchFile), 12);

    dms.result = kHandedOver;
    EXPECT_EQ(profile({nullptr, nullptr, nullptr, nullptr, &dms}).end, End::DocumentDone);
    EXPECT_EQ(dms.documentPages, 3);
    EXPECT_EQ(dms.audit, QStringList{QStringLiteral("3 pages have been profiled.  8 pages remaining.  Document "
                                                    "number is:  42")});
    EXPECT_EQ(dms.pagesRecorded, QList<int>({8}));
    EXPECT_EQ(pagesIn(batchFile), 8);
    EXPECT_EQ(storedData(batchFile, 1), storedData(scanned, 5));
    EXPECT_EQ(host->marks().selected, range(1, 4)) << "the reload selected the next document";
}

TEST_F(ProfilingRunTest, ABatchFileThatCannotBeReplacedStaysWholeAndItsRecordUntouched) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    ASSERT_TRUE(writeBatch(scanned, 12, {4, 9}));
    const QString batchFile = output(QStringLiteral("B1.tif"));
    ASSERT_TRUE(QFile::copy(scanned, batchFile));
    ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
    reopen();
    host->setBatch(QStringLiteral("B1"));
    host->load();
    FakeDms dms;
    const QString folder = QFileInfo(batchFile).absolutePath() + QLatin1Char('/');
    setIoFaultHook([folder](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Write && path.startsWith(folder) ? ENOSPC : 0;
    });
    const auto report = profile({nullptr, nullptr, nullptr, nullptr, &dms});
    setIoFaultHook(nullptr);
    EXPECT_EQ(report.documentsDone, 1) << "the document is in the library";
    EXPECT_TRUE(ui->saw(QStringLiteral("Document 42 was filed, but the batch file ") +
                        QDir::toNativeSeparators(batchFile) + QStringLiteral(" could not be updated")))
        << ui->last().toStdString();
    EXPECT_TRUE(dms.pagesRecorded.isEmpty()) << "the record keeps the pages its file holds";
    ASSERT_EQ(pagesIn(batchFile), 12);
    for (int p = 1; p <= 12; ++p)
        EXPECT_EQ(storedData(batchFile, p), storedData(scanned, p)) << "page " << p;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("B1.tif")}) << "no temporary file left";
    EXPECT_EQ(pagesIn(g().gcWorkFile), 8) << "the pages left stay in the viewer";
}

TEST_F(ProfilingRunTest, AnUnusablePdfFolderStopsTheRunBeforeAnythingIsStored) {
    set("UseAutoProfiling", "1");
    set("CreatePDF", "1");
    // The PDF folder cannot be made: a file stands where it should be.
    const QString blocked = home.path(QStringLiteral("blocked"));
    ASSERT_TRUE(writeBatch(blocked, 1, {}));
    set("DefPDFOutputDirectory", blocked + QStringLiteral("/pdf"));
    open(6, {3});
    const auto report = profile();
    EXPECT_EQ(report.end, End::Stopped);
    EXPECT_EQ(ui->last(), QStringLiteral("Unable to properly access your PDF output directory ") + blocked +
                              QStringLiteral("/pdf, please confirm your PDF output directory setting, profiling "
                                             "aborted"));
    EXPECT_TRUE(QDir(g().gcOutputFolder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 6) << "the batch keeps the document's pages";
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("1"));
}

TEST_F(ProfilingRunTest, DocumentsCutFromTheBatchNumberTheirOwnPages) {
    set("UseAutoProfiling", "1");
    open(12, {4, 9});
    ASSERT_EQ(pageNumbers(scanned).at(5), (QPair<int, int>(5, 12)));
    ui->queueAnswer(MsgAnswer::No);  // the output folder is not opened at the end
    ASSERT_EQ(profile().end, End::BatchDone);
    EXPECT_TRUE(ui->opened.isEmpty());
    // Pages 5-8 of the batch: "page 0 of 4" ... "page 3 of 4", every other field as stored.
    EXPECT_EQ(pageNumbers(output(QStringLiteral("Image_2.tif"))),
              (QList<QPair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    expectDocument(QStringLiteral("Image_2.tif"), range(5, 8));
    EXPECT_EQ(pageNumbers(output(QStringLiteral("Image_3.tif"))), (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST_F(ProfilingRunTest, TheAuditStampGoesOnTheFirstPageOfEveryDocument) {
    set("UseAutoProfiling", "1");
    set("AddAuditStamp", "1");
    open(12, {4, 9}, 827, 1169);
    ASSERT_EQ(profile().end, End::BatchDone);
    const QRect box = AuditStamp::geometry(827, 1169).box;
    const QList<QPair<const char*, QList<int>>> documents = {
        {"Image_1.tif", range(1, 3)}, {"Image_2.tif", range(5, 8)}, {"Image_3.tif", range(10, 12)}};
    for (const auto& [name, pages] : documents) {
        SCOPED_TRACE(name);
        const QString path = output(QLatin1String(name));
        ASSERT_EQ(pagesIn(path), pages.size());
        for (int i = 1; i < pages.size(); ++i)
            EXPECT_EQ(storedData(path, i + 1), storedData(scanned, pages[i])) << "page " << i + 1 << " as stored";
        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(path, 1, &info, &error));
        EXPECT_EQ(info.bitsPerPixel(), 1);
        EXPECT_EQ(info.compression, 4);
        // The first page differs from the scanned one inside the stamp's box alone.
        PageImage stamped, original;
        ASSERT_TRUE(ImagingControl::loadPage(path, 1, &stamped, &error));
        ASSERT_TRUE(ImagingControl::loadPage(scanned, pages.first(), &original, &error));
        EXPECT_FALSE(stamped.samePixels(original));
        for (Pix* pix : {stamped.pix(), original.pix()})
            pixRasterop(pix, box.left(), box.top(), box.width(), box.height(), PIX_CLR, nullptr, 0, 0);
        EXPECT_TRUE(stamped.samePixels(original));
    }
    // Undo All brings back the batch as it was before the first stamp.
    EXPECT_EQ(storedData(g().gcWorkFile + QLatin1Char('~'), 1), storedData(scanned, 1));
}

// The first page of the first document cannot be read (its first rows' codes are damaged),
// so it cannot be stamped: the run stops before anything is stored, and no page of the
// batch changes.
TEST_F(ProfilingRunTest, AFailedAuditStampStopsTheRunAndLeavesTheBatchWhole) {
    set("UseAutoProfiling", "1");
    set("AddAuditStamp", "1");
    ASSERT_TRUE(writeBatch(scanned, 6, {4}, 827, 1169));
    RawPage first;
    QString error;
    ASSERT_TRUE(ImagingControl::rawPage(scanned, 1, &first, &error)) << error.toStdString();
    {
        QFile f(scanned);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(first.chunks.at(0).offset)));
        ASSERT_EQ(f.write(QByteArray(8, '\0')), 8);
    }
    ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
    reopen();
    const QString wf = g().gcWorkFile;
    const auto report = profile();
    EXPECT_EQ(report.end, End::Failed);
    EXPECT_EQ(report.documentsDone, 0);
    EXPECT_TRUE(report.message.contains(QStringLiteral("audit stamp"))) << report.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output(QStringLiteral("Image_1.tif"))));
    ASSERT_EQ(pagesIn(wf), 6);
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(storedData(wf, p), storedData(scanned, p)) << "page " << p;
}

TEST_F(ProfilingRunTest, PdfCopiesAreProtectedLikeTheDocuments) {
    set("UseAutoProfiling", "1");
    set("CreatePDF", "1");
    // A PDF of an earlier run is there, its document is not (stored elsewhere or moved away).
    const QString pdf = home.path(QStringLiteral("PDF/Image_2.pdf"));
    home.writeFile(pdf, "%PDF-1.4 earlier run\n");
    open(12, {4, 9});
    ui->queueAnswer(MsgAnswer::Cancel);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_EQ(ui->last(), QStringLiteral("Existing images starting at ") + QDir::toNativeSeparators(pdf) +
                              QStringLiteral(" found.\r\nDo you wish to continue?"));
    EXPECT_TRUE(QDir(g().gcOutputFolder).entryList(QDir::Files).isEmpty());

    // Going on anyway asks again before that document's PDF is replaced; No stops there.
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::No);
    EXPECT_EQ(profile().end, End::Stopped);
    EXPECT_TRUE(
        ui->last().startsWith(QStringLiteral("An existing image was found at ") + QDir::toNativeSeparators(pdf)));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 earlier run\n"));
    EXPECT_FALSE(QFileInfo::exists(output(QStringLiteral("Image_2.tif"))));
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 8) << "the first document went, the second stays";

    // The Save dialog asks too, and No chooses again.
    set("UseAutoNaming", "0");
    set("UseAutoProfiling", "0");
    ui->queueFileName(output(QStringLiteral("Image_2")));
    ui->queueAnswer(MsgAnswer::No);
    ui->queueFileName(output(QStringLiteral("Letter")));
    EXPECT_EQ(profile().end, End::DocumentDone);
    EXPECT_TRUE(ui->saw(QStringLiteral("An existing image was found at ") + QDir::toNativeSeparators(pdf)));
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("PDF/Letter.pdf"))));
    EXPECT_TRUE(ui->last().endsWith(QStringLiteral("\r\nPDF copy stored in ") +
                                    QDir::toNativeSeparators(home.path(QStringLiteral("PDF/Letter.pdf")))))
        << ui->last().toStdString();
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 earlier run\n"));
}

TEST(PageNumbers, ACopyOfABatchWithPagesAddedInPlaceNumbersThemAfresh) {
    TestHome home;
    const QString batch = home.path(QStringLiteral("batch.tif"));
    const QString more = home.path(QStringLiteral("more.tif"));
    const QString copy = home.path(QStringLiteral("copy.tif"));
    ASSERT_TRUE(writeBatch(batch, 3, {}));
    ASSERT_TRUE(writeBatch(more, 2, {}));
    // Pages linked in place keep the numbers of the file they came from.
    ASSERT_TRUE(ImagingControl::insertPages(more, batch, 2).ok());
    ASSERT_EQ(pageNumbers(batch), (QList<QPair<int, int>>{{0, 3}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));
    ASSERT_EQ(ImagingControl::unusedBytes(batch), 0u) << "nothing to compact: a byte copy would keep them";
    ASSERT_TRUE(ImagingControl::compact(batch, copy).ok());
    EXPECT_EQ(pageNumbers(copy), (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(storedData(copy, 2), storedData(more, 1));
    // A file whose pages are numbered right is still copied byte for byte.
    const QString again = home.path(QStringLiteral("again.tif"));
    ASSERT_TRUE(ImagingControl::compact(copy, again).ok());
    QFile a(copy), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}
