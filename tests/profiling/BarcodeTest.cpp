// SPDX-License-Identifier: GPL-3.0-or-later
#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "profiling/BarcodeReader.h"
#include "profiling/BarcodeSearch.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

constexpr int kWidth = 700, kHeight = 900;

// A page of text with a Code 128 barcode across its top (or its bottom).
PixPtr barcodePage(const std::string& text, int seed, bool atBottom = false) {
    PixPtr pix = textPage(kWidth, kHeight, seed);
    const int top = atBottom ? kHeight - 140 : 30;
    pixRasterop(pix.get(), 0, top - 20, kWidth, 140, PIX_CLR, nullptr, 0, 0);
    const ZXing::BitMatrix bars =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(10).encode(text, 500, 100);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            if (bars.get(x, y))
                pixSetPixel(pix.get(), 100 + x, top + y, 1);
    return pix;
}

// Counts the reads of the reader it stands in front of.
class CountingReader final : public BarcodeReader {
  public:
    explicit CountingReader(BarcodeReader& inner) : m_inner(inner) {}
    bool supports(uint32_t symbologies) const override { return m_inner.supports(symbologies); }
    bool read(const PageImage& page,
              const QRect& region,
              uint32_t symbologies,
              std::vector<BarcodeSymbol>* out,
              QString* error) override {
        ++reads;
        return m_inner.read(page, region, symbologies, out, error);
    }
    std::atomic<int> reads{0};

  private:
    BarcodeReader& m_inner;
};

class BarcodeTest : public ::testing::Test {
  protected:
    void SetUp() override { batch = dir.filePath(QStringLiteral("batch.tif")); }
    void write(std::vector<PixPtr> pages) {
        std::vector<Pix*> list;
        for (auto& p : pages)
            list.push_back(p.get());
        ASSERT_TRUE(writePages(batch, list));
    }
    BarcodeSearch::Found search(const QString& location = QStringLiteral("A"), BarcodeVerdicts* verdicts = nullptr) {
        marks = PageMarks{};
        BarcodeSearchSettings settings;
        settings.type = QStringLiteral("CODE 128");
        settings.location = location;
        return BarcodeSearch::findBarcodedDocument(batch, marks, &counting, settings, ui.fake, verdicts);
    }

    QTemporaryDir dir;
    QString batch;
    std::unique_ptr<BarcodeReader> reader = createBarcodeReader();
    CountingReader counting{*reader};
    PageMarks marks;
    ScopedFakeUi ui;
};

}  // namespace

TEST_F(BarcodeTest, TheFirstDocumentRunsToTheNextBarcodedPage) {
    std::vector<PixPtr> pages;
    pages.push_back(barcodePage("DOC-1", 1));
    pages.push_back(textPage(kWidth, kHeight, 2));
    pages.push_back(barcodePage("DOC-2", 3));
    pages.push_back(textPage(kWidth, kHeight, 4));
    write(std::move(pages));
    const auto found = search();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.value, QStringLiteral("DOC-1"));
    EXPECT_EQ(found.type, QStringLiteral("CODE 128"));
    EXPECT_EQ(marks.selected, QList<int>({1, 2}));
    EXPECT_TRUE(marks.separators.isEmpty());
}

TEST_F(BarcodeTest, PagesWithoutTheirBarcodeSelectNothing) {
    struct Case {
        const char* what;
        bool firstHasCode;
        bool codeAtBottom;
        QString location;
    };
    for (const Case& c : {Case{"no barcode on page 1", false, false, QStringLiteral("A")},
                          Case{"barcode outside the location read", true, false, QStringLiteral("B")},
                          Case{"unknown location", true, false, QStringLiteral("X")}}) {
        SCOPED_TRACE(c.what);
        std::vector<PixPtr> pages;
        pages.push_back(c.firstHasCode ? barcodePage("TOP", 1, c.codeAtBottom) : textPage(kWidth, kHeight, 1));
        pages.push_back(barcodePage("NEXT", 2));
        write(std::move(pages));
        const auto found = search(c.location);
        EXPECT_FALSE(found.found);
        EXPECT_TRUE(found.value.isEmpty());
        EXPECT_TRUE(marks.selected.isEmpty());
    }
}

TEST_F(BarcodeTest, OnePageBatchAndCharactersOutsideTheRange) {
    std::vector<PixPtr> pages;
    pages.push_back(barcodePage("A{B", 1, true));
    write(std::move(pages));
    const auto found = search(QStringLiteral("B"));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.value, QStringLiteral("A$B"));
    EXPECT_EQ(marks.selected, QList<int>({1}));
}

// Verdicts kept across searches: pages read once are not read again when they move up as
// pages leave, a changed page is, and a cancelled search selects nothing.
TEST_F(BarcodeTest, EachPageIsReadOnceAcrossSearches) {
    std::vector<PixPtr> pages;
    pages.push_back(barcodePage("DOC-1", 1));
    pages.push_back(textPage(kWidth, kHeight, 2));
    pages.push_back(barcodePage("DOC-2", 3));
    pages.push_back(textPage(kWidth, kHeight, 4));
    pages.push_back(textPage(kWidth, kHeight, 5));
    write(std::move(pages));
    BarcodeVerdicts verdicts;
    ASSERT_EQ(search(QStringLiteral("A"), &verdicts).value, QStringLiteral("DOC-1"));
    EXPECT_EQ(marks.selected, QList<int>({1, 2}));
    const int firstReads = counting.reads;
    EXPECT_GE(firstReads, 3) << "pages 1 to 3 at least";
    ASSERT_EQ(search(QStringLiteral("A"), &verdicts).value, QStringLiteral("DOC-1"));
    // The pages read before are not read again; a page past the end of the document may be
    // read now if the first search stopped before a thread reached it.
    EXPECT_LE(counting.reads, 5) << "the same pages again: none read twice";
    EXPECT_EQ(ui->tasks.back().caption, BarcodeSearch::searchCaption());

    // The first document leaves: the pages move up and only those never read are read.
    ASSERT_TRUE(ImagingControl::deletePage(batch, 1).ok());
    ASSERT_TRUE(ImagingControl::deletePage(batch, 1).ok());
    ASSERT_EQ(search(QStringLiteral("A"), &verdicts).value, QStringLiteral("DOC-2"));
    EXPECT_EQ(marks.selected, QList<int>({1, 2, 3}));
    EXPECT_EQ(counting.reads, 5) << "every page of the batch read once";

    // A changed page is read again; a new setting reads every page afresh.
    PixPtr changed = barcodePage("DOC-3", 3);
    ASSERT_TRUE(ImagingControl::replacePage(batch, 1, PageImage(std::move(changed), 200, 200), 3).ok());
    ASSERT_EQ(search(QStringLiteral("A"), &verdicts).value, QStringLiteral("DOC-3"));
    EXPECT_EQ(counting.reads, 6);
    search(QStringLiteral("T"), &verdicts);
    EXPECT_EQ(counting.reads, 9);

    // The user's Cancel: nothing selected, nothing read.
    ui->cancelTasks = true;
    const auto found = search(QStringLiteral("B"), &verdicts);
    EXPECT_FALSE(found.found);
    EXPECT_TRUE(marks.selected.isEmpty());
    EXPECT_EQ(counting.reads, 9);

    // Verdicts that three searches in a row did not meet are let go.
    ui->cancelTasks = false;
    search(QStringLiteral("T"), &verdicts);
    search(QStringLiteral("T"), &verdicts);
    EXPECT_EQ(counting.reads, 9);
    EXPECT_EQ(verdicts.size(), 3);
}

TEST_F(BarcodeTest, WithoutAReaderTheUserIsTold) {
    std::vector<PixPtr> pages;
    pages.push_back(barcodePage("X", 1));
    write(std::move(pages));
    marks = PageMarks{};
    const auto found = BarcodeSearch::findBarcodedDocument(batch, marks, nullptr, {}, ui.fake);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(ui->last(), BarcodeSearch::notInstalledMessage());
}

// The automatic run with barcode separation and barcode names: each document is
// named after the barcode on its first page.
TEST(BarcodeRun, DocumentsAreNamedAfterTheirBarcodes) {
    TestHome home;
    ScopedFakeUi ui;
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home.home();
    G.options.resetToDefaults(G.gcProgramFolder);
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcOutputFolder = home.path(QStringLiteral("Output"));
    QDir().mkpath(G.gcOutputFolder);
    for (const auto& [key, value] : {std::pair{"UseAutoProfiling", "1"},
                                     {"UseFixedPageCount", "1"},
                                     {"FixedPageCount", "-1"},
                                     {"UseBarcodeAsFileName", "1"},
                                     {"BarcodeType", "CODE 128"}})
        G.options.set(QString::fromLatin1(key), QString::fromLatin1(value));
    const QString wf = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    std::vector<PixPtr> pages;
    pages.push_back(barcodePage("INV-100", 1));
    pages.push_back(textPage(kWidth, kHeight, 2));
    pages.push_back(barcodePage("INV-101", 3));
    pages.push_back(barcodePage("INV-102", 4));
    pages.push_back(textPage(kWidth, kHeight, 5));
    ASSERT_TRUE(writePages(wf, {pages[0].get(), pages[1].get(), pages[2].get(), pages[3].get(), pages[4].get()}));
    auto library = createBarcodeReader();
    CountingReader reader(*library);
    HeadlessProfilingHost host(wf, ui.fake, &reader, SeparationSettings::fromOptions(G.options));
    host.load();
    NamingState naming;
    ProfilingRun::Options options;
    options.cautionAnswered = true;
    ProfilingRun run(host, naming, ui.fake, {}, ProfilingSettings::fromOptions(G.options), options);
    const auto report = run.run();
    EXPECT_EQ(report.end, ProfilingRun::End::BatchDone);
    EXPECT_EQ(pagesIn(joinPath(G.gcOutputFolder, QStringLiteral("INV-100.tif"))), 2);
    EXPECT_EQ(pagesIn(joinPath(G.gcOutputFolder, QStringLiteral("INV-101.tif"))), 1);
    EXPECT_EQ(pagesIn(joinPath(G.gcOutputFolder, QStringLiteral("INV-102.tif"))), 2);
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("3 Documents profiled\r\n")));
    EXPECT_EQ(reader.reads, 5) << "each page read once in the run";
}
