// SPDX-License-Identifier: GPL-3.0-or-later
// Page engine figures on a 1,000-page A4 300 dpi G4 batch of text pages, each
// measured next to a baseline in the same run. Every benchmark reports the
// counters value, baseline (milliseconds) and target (largest ratio allowed);
// bench/run prints them as "name value baseline ratio target".
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffWriter.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerSaving.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 1000;
// The batch repeats this many distinct encoded pages. kPages / kDistinctPages, 100, copies of
// each.
constexpr int kDistinctPages = 10;

QString dataDir() {
    // PAGORA_BENCH_DATA is a compile-time string. The batch, the cache and the scratch files all
    // live under it.
    return QStringLiteral(PAGORA_BENCH_DATA);
}
QString batchFile() {
    return dataDir() + QStringLiteral("/batch-a4-300dpi-g4-1000.tif");
}
QString scratch(const QString& name) {
    return dataDir() + QStringLiteral("/scratch/") + name;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Works on a copy, so the caller's order is kept. For even sizes it takes the upper middle
    // value: {1,2,3,4} gives index 2, which is 3. An empty input gives 0.
    return v.empty() ? 0 : v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

void copyFile(const QString& from, const QString& to) {
    // Overwrites the target, so repeated iterations can reuse the same scratch names.
    std::filesystem::copy_file(from.toStdString(), to.toStdString(), std::filesystem::copy_options::overwrite_existing);
}

void syncFile(const QString& path) {
    // fdatasync makes the baseline's timing include the flush to disk. A file that cannot be
    // opened is skipped without any error.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

// A page of running text: A4 at 300 dpi, 11 pt serif, random words, a heading.
PageImage textPage(int seed) {
    // 2480x3508 pixels is A4 at 300 dpi, and 11811 dots per metre is 300/0.0254. The 46-pixel font
    // is 11 pt at 300 dpi (11/72*300 ≈ 45.8).
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(46);
    painter.setFont(font);
    // A fixed seed makes the same page number always produce the same text, so a rebuilt batch
    // comes out identical.
    QRandomGenerator rng(quint32(seed) * 7919u + 1);
    static const char* words[] = {"the",    "batch",   "document", "invoice", "page",     "scanned", "of",
                                  "record", "account", "payment",  "within",  "capture",  "and",     "office",
                                  "number", "date",    "total",    "please",  "received", "to"};
    QFont heading = font;
    heading.setPixelSize(80);
    heading.setBold(true);
    painter.setFont(heading);
    painter.drawText(250, 330, QStringLiteral("Statement %1").arg(seed));
    painter.setFont(font);
    // Text lines fall every 62 px from 480 until below 3250: y = 480, 542, ... 3208, which is 45
    // lines.
    for (int y = 480; y < 3250; y += 62) {
        QString line;
        // Adds random words until the line is at least 1900 px wide. The trailing space is trimmed
        // when the line is drawn.
        while (painter.fontMetrics().horizontalAdvance(line) < 1900)
            line += QLatin1String(words[rng.bounded(20)]) + QLatin1Char(' ');
        painter.drawText(250, y, line.trimmed());
    }
    painter.end();
    PageImage grey = PageImage::fromQImage(image);
    // The grey page is reduced to 1 bit with threshold 160 and tagged 300 dpi, as G4 bitonal
    // encoding needs.
    PIX* bits = pixConvertTo1(grey.pix(), 160);
    return PageImage(PixPtr(bits), 300, 300);
}

// The batch: 10 distinct text pages encoded once, their G4 data repeated to 1,000 pages.
void ensureBatch() {
    QDir().mkpath(dataDir() + QStringLiteral("/scratch"));
    // A batch file that already has kPages pages is reused. Anything else is rebuilt.
    if (ImagingControl::pageCount(batchFile()) == kPages)
        return;
    std::vector<RawPage> pages;
    for (int i = 0; i < kDistinctPages; ++i) {
        RawPage raw;
        QString error;
        if (!PageCodec::encode(textPage(i + 1), kCompressBitonal, &raw, &error))
            qFatal("%s", qPrintable(error));
        pages.push_back(std::move(raw));
    }
    TiffFileWriter writer(batchFile());
    QString error;
    bool ok = writer.open(&error);
    for (int i = 0; ok && i < kPages; ++i)
        ok = writer.addPage(pages[size_t(i % kDistinctPages)], &error);
    // Any encode or write failure aborts the whole run.
    if (!ok || !writer.commit(&error))
        qFatal("%s", qPrintable(error));
}

void setUpStore() {
    // PageStore's global cache folder and working file are pointed into the data dir. Each
    // benchmark that opens a PageStore calls this first.
    g().gcCacheFolder = dataDir() + QStringLiteral("/cache");
    QDir().mkpath(g().gcCacheFolder);
    g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
}

// bench/run divides value by baseline and compares the ratio with target, which is the largest
// ratio allowed.
void report(benchmark::State& state, double value, double baseline, double target) {
    state.counters["value"] = value;
    state.counters["baseline"] = baseline;
    state.counters["target"] = target;
}

// --- write back one edited page in the middle, against appending one page ---

void writeback_one_page_ms(benchmark::State& state) {
    ensureBatch();
    setUpStore();
    for (auto _ : state) {
        PageStore store;
        // The store opens on the middle page, page 500.
        if (!store.gxLoadImageFile(batchFile()) || !store.showPage(kPages / 2))
            state.SkipWithError("cannot open the batch");
        PageImage edited = store.viewedImage();
        // The page is negated so that it differs from the stored page.
        edited.negate();
        // Enough write-backs for the working file to be compacted once: its cost is in the mean.
        std::vector<double> ours;
        // There are 300 write-backs, each re-setting the same edited image before timing
        // lxSaveChanges.
        for (int i = 0; i < 300; ++i) {
            store.setViewedImage(edited);
            const auto t = Clock::now();
            if (!store.lxSaveChanges())
                state.SkipWithError("write-back failed");
            ours.push_back(msSince(t));
        }
        const QString copy = scratch(QStringLiteral("append.tif"));
        copyFile(batchFile(), copy);
        std::vector<double> base;
        for (int i = 0; i < 30; ++i) {
            const auto t = Clock::now();
            // The baseline appends the page with Leptonica's TIFF writer in append mode "a",
            // followed by a sync, on a separate copy of the batch.
            pixWriteTiff(QFile::encodeName(copy).constData(), edited.pix(), IFF_TIFF_G4, "a");
            syncFile(copy);
            base.push_back(msSince(t));
        }
        QFile::remove(copy);
        // Uses the mean, unlike the medians elsewhere, so the occasional compaction counts toward
        // the figure. Our cost may be up to 5 times the append.
        report(state, mean(ours), mean(base), 5.0);
    }
}

// Our own in-place append (a scanned page landing), against the same libtiff append.
void append_one_page_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        const QString ours = scratch(QStringLiteral("ours.tif"));
        const QString theirs = scratch(QStringLiteral("theirs.tif"));
        // Both files start as the same 1,000-page batch, and each gets 30 appends of page 3.
        copyFile(batchFile(), ours);
        copyFile(batchFile(), theirs);
        PageImage page;
        QString error;
        ImagingControl::loadPage(batchFile(), 3, &page, &error);
        std::vector<double> a, b;
        for (int i = 0; i < 30; ++i) {
            auto t = Clock::now();
            if (!ImagingControl::appendPage(ours, page, kCompressBitonal).ok())
                state.SkipWithError("append failed");
            a.push_back(msSince(t));
            t = Clock::now();
            pixWriteTiff(QFile::encodeName(theirs).constData(), page.pix(), IFF_TIFF_G4, "a");
            syncFile(theirs);
            b.push_back(msSince(t));
        }
        QFile::remove(ours);
        QFile::remove(theirs);
        report(state, mean(a), mean(b), 1.5);
    }
}

// --- delete a page and insert a page (one rewrite), and compaction, against tiff2pdf ---

double tiff2pdfMs() {
    // Runs the external tiff2pdf three times and takes the median. Any non-zero exit returns -1 as
    // the baseline.
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto t = Clock::now();
        if (QProcess::execute(QStringLiteral("tiff2pdf"),
                              {QStringLiteral("-o"), scratch(QStringLiteral("batch.pdf")), batchFile()}) != 0)
            return -1;
        runs.push_back(msSince(t));
    }
    QFile::remove(scratch(QStringLiteral("batch.pdf")));
    return median(runs);
}

void delete_and_insert_page_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        const QString work = scratch(QStringLiteral("work.tif"));
        copyFile(batchFile(), work);
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            // The plan removes page 10 and inserts page 7 of the untouched batch at 500. The page
            // count stays at 1000, so the same plan fits the work file on each run.
            PagePlan plan = PagePlan::keepAll(kPages);
            plan.remove(10);
            plan.insert(500, {PlannedPage::existing(7, batchFile())});
            const auto t = Clock::now();
            if (!ImagingControl::rewrite(work, plan).ok())
                state.SkipWithError("rewrite failed");
            runs.push_back(msSince(t));
        }
        QFile::remove(work);
        report(state, median(runs), tiff2pdfMs(), 1.0);
    }
}

void compact_batch_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        const QString work = scratch(QStringLiteral("work.tif"));
        copyFile(batchFile(), work);
        // After this first delete the file holds an unused page. Each timed run deletes one more
        // (999, then 998, 997, 996) before compacting the file onto itself.
        ImagingControl::deletePage(work, 10);  // one unused page: a real rewrite
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            ImagingControl::deletePage(work, 20);
            const auto t = Clock::now();
            if (!ImagingControl::compact(work, work).ok())
                state.SkipWithError("compact failed");
            runs.push_back(msSince(t));
        }
        QFile::remove(work);
        report(state, median(runs), tiff2pdfMs(), 1.0);
    }
}

// --- Save: every page looked at for damage, then the copy; against tiffcp, which decodes and
// encodes every page as saving page by page would ---

void save_batch_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        const QString target = scratch(QStringLiteral("saved.tif"));
        std::vector<double> ours, base;
        for (int i = 0; i < 3; ++i) {
            // The target is removed before each save, so each tool writes a new file.
            QFile::remove(target);
            auto t = Clock::now();
            if (!ViewerSaving::writeCopy(batchFile(), target).ok())
                state.SkipWithError("save failed");
            ours.push_back(msSince(t));
            QFile::remove(target);
            t = Clock::now();
            if (QProcess::execute(QStringLiteral("tiffcp"),
                                  {QStringLiteral("-c"), QStringLiteral("g4"), batchFile(), target}) != 0)
                state.SkipWithError("tiffcp failed");
            base.push_back(msSince(t));
        }
        QFile::remove(target);
        // Our save must take at most half of tiffcp's time.
        report(state, median(ours), median(base), 0.5);
    }
}

// --- an operation on all pages, against Leptonica alone doing the same pixel work ---

double leptonicaNegateAllMs() {
    // The result is cached in a static, so both negate benchmarks compare against the same figure.
    // A failed read returns -1 without caching it, because measured stays 0.
    static double measured = 0;  // once per run: both figures share it
    if (measured > 0)
        return measured;
    const QByteArray name = QFile::encodeName(batchFile());
    const auto t = Clock::now();
    size_t offset = 0;
    for (int i = 0; i < kPages; ++i) {
        // offset carries the read position forward, so each call reads the next page of the
        // multipage file.
        PIX* pix = pixReadFromMultipageTiff(name.constData(), &offset);
        if (!pix)
            return -1;
        pixInvert(pix, pix);
        l_uint8* data = nullptr;
        size_t size = 0;
        // The page is re-encoded to memory and freed, with nothing written to disk.
        pixWriteMemTiff(&data, &size, pix, IFF_TIFF_G4);
        lept_free(data);
        pixDestroy(&pix);
    }
    measured = msSince(t);
    return measured;
}

void negateAll(benchmark::State& state, int threads) {
    ensureBatch();
    setUpStore();
    for (auto _ : state) {
        double ours = 0;
        // A threads value of 0 times PageStore's all-pages operation, which must return 1. Any
        // other value times ImagingControl::transformPages on a copy with that many threads.
        if (threads == 0) {
            PageStore store;
            store.gxLoadImageFile(batchFile());
            const auto t = Clock::now();
            if (store.runOnAllPages(QStringLiteral("Inverting Document(s) ... Please Wait"),
                                    [](PageImage& p) { return p.negate(); }) != 1)
                state.SkipWithError("operation failed");
            ours = msSince(t);
        } else {
            const QString work = scratch(QStringLiteral("work.tif"));
            copyFile(batchFile(), work);
            const auto t = Clock::now();
            if (!ImagingControl::transformPages(
                     work, [](PageImage& p) { return p.negate(); }, nullptr, threads)
                     .ok())
                state.SkipWithError("operation failed");
            ours = msSince(t);
            QFile::remove(work);
        }
        report(state, ours, leptonicaNegateAllMs(), 1.3);
    }
}

void negate_all_pages_ms(benchmark::State& state) {
    negateAll(state, 0);
}
void negate_all_pages_one_thread_ms(benchmark::State& state) {
    negateAll(state, 1);
}

// --- opening the batch into the working file and counting its pages ---

void open_batch_and_count_ms(benchmark::State& state) {
    ensureBatch();
    setUpStore();
    for (auto _ : state) {
        std::vector<double> ours, base;
        for (int i = 0; i < 5; ++i) {
            PageStore store;
            auto t = Clock::now();
            if (!store.gxLoadImageFile(batchFile()) || store.pageCount() != kPages)
                state.SkipWithError("open failed");
            ours.push_back(msSince(t));
            // A plain copy with a sync, and libtiff counting the pages.
            const QString copy = scratch(QStringLiteral("copy.tif"));
            t = Clock::now();
            copyFile(batchFile(), copy);
            syncFile(copy);
            // The baseline is a plain copy with a sync, then libtiff opening the copy and counting
            // its directories.
            TIFF* tif = TIFFOpen(QFile::encodeName(copy).constData(), "r");
            const int n = tif ? TIFFNumberOfDirectories(tif) : 0;
            if (tif)
                TIFFClose(tif);
            base.push_back(msSince(t));
            if (n != kPages)
                state.SkipWithError("libtiff count differs");
            QFile::remove(copy);
        }
        report(state, median(ours), median(base), 2.0);
    }
}

// --- loading a page for the page view ---

void load_page_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        std::vector<double> ours, base;
        const QByteArray name = QFile::encodeName(batchFile());
        for (int i = 0; i < 20; ++i) {
            // Spreads the loads over the batch with stride 97: pages 1, 98, 195, ... up to 844
            // when i = 19.
            const int page = 1 + (i * 97) % kPages;
            PageImage image;
            QString error;
            auto t = Clock::now();
            ImagingControl::loadPage(batchFile(), page, &image, &error);
            ours.push_back(msSince(t));
            t = Clock::now();
            // pixReadTiff numbers pages from 0, hence page - 1.
            PIX* pix = pixReadTiff(name.constData(), page - 1);
            base.push_back(msSince(t));
            pixDestroy(&pix);
        }
        report(state, median(ours), median(base), 1.2);
    }
}

}  // namespace

// Each benchmark body runs once, and its counters carry the figures in milliseconds.
BENCHMARK(writeback_one_page_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(append_one_page_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(delete_and_insert_page_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(compact_batch_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(save_batch_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(negate_all_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(negate_all_pages_one_thread_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(open_batch_and_count_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(load_page_ms)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Uses the offscreen platform, so QPainter and fonts work with no display. A platform set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Leptonica reports errors only.
    setMsgSeverity(L_SEVERITY_ERROR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Returns 0 whatever the figures, leaving the ratio checks to bench/run.
    return 0;
}
