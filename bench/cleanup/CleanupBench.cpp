// SPDX-License-Identifier: GPL-3.0-or-later
// Clean-up, import, move and save figures on a 1,000-page A4 300 dpi G4 batch
// of slightly skewed, speckled text pages, each measured next to a baseline in
// the same run. Every benchmark reports the counters value, baseline
// (milliseconds) and target (largest ratio allowed); bench/run prints them as
// "name value baseline ratio target".
//
//   Deskew All, Despeckle All  vs  Leptonica doing the same pixel work on one thread
//                                  (decode, the same operation, Group 4 encode per page)
//   Delete Blank Pages         vs  a single-threaded libtiff decode of every page
//   Import 500 pages, Move,    vs  tiff2pdf converting the batch (it copies the G4 data)
//   Save 1,000 pages
//
// PAGORA_BENCH_PAGES overrides the page count (default 1000) for a quick run.
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <chrono>
#include <cmath>

#include "common/PageMemory.h"
#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffWriter.h"
#include "startup/Globals.h"
#include "viewer/PageCleanup.h"
#include "viewer/PageEdits.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerSaving.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDistinctPages = 10;

// Reads PAGORA_BENCH_PAGES and falls back to 1000 when it is unset, not a number, zero or
// negative. For example, "50" gives 50, while "abc" or "-5" gives 1000.
int pages() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PAGORA_BENCH_PAGES", &ok);
    return ok && n > 0 ? n : 1000;
}

QString dataDir() {
    return QStringLiteral(PAGORA_BENCH_DATA) + QStringLiteral("/cleanup");
}
// The file names carry the page count, so a quick run with a smaller count writes and reads its
// own batches and leaves the full-size ones alone.
QString batchFile() {
    return dataDir() + QStringLiteral("/skewed-a4-300dpi-g4-%1.tif").arg(pages());
}
QString blankBatchFile() {
    return dataDir() + QStringLiteral("/blanks-a4-300dpi-g4-%1.tif").arg(pages());
}
QString scratch(const QString& name) {
    return dataDir() + QStringLiteral("/scratch/") + name;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(benchmark::State& state, double value, double baseline, double target) {
    state.counters["value"] = value;
    state.counters["baseline"] = baseline;
    state.counters["target"] = target;
}

// A page of running text, A4 at 300 dpi, turned by a small angle as a feeder leaves
// it, with specks of dust.
PageImage scannedPage(int seed) {
    // Draws running text on an 8-bit grey image, thresholds it to 1 bit at 160, turns it and
    // scatters dust. The random generator is seeded from the seed, so each page gets its own word
    // sequence.
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(46);
    painter.setFont(font);
    QRandomGenerator rng(quint32(seed) * 7919u + 3);
    static const char* words[] = {"the",    "batch",   "document", "invoice", "page",     "scanned", "of",
                                  "record", "account", "payment",  "within",  "capture",  "and",     "office",
                                  "number", "date",    "total",    "please",  "received", "to"};
    for (int y = 400; y < 3250; y += 62) {
        QString line;
        while (painter.fontMetrics().horizontalAdvance(line) < 1900)
            line += QLatin1String(words[rng.bounded(20)]) + QLatin1Char(' ');
        painter.drawText(250, y, line.trimmed());
    }
    painter.end();
    PageImage grey = PageImage::fromQImage(image);
    PIX* bits = pixConvertTo1(grey.pix(), 160);
    // Odd seeds turn one way and even seeds the other, by 0.6° to 1.5°. Seed 1 gives +0.75° and
    // seed 2 gives −0.9°. pixRotate wants radians, hence the conversion.
    const double degrees = (seed % 2 ? 1 : -1) * (0.6 + 0.15 * (seed % 7));
    PIX* turned = pixRotate(bits, l_float32(degrees * M_PI / 180), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&bits);
    // 400 single black pixels serve as specks for despeckle to remove; some may land on text.
    for (int i = 0; i < 400; ++i)
        pixSetPixel(turned, int(rng.bounded(2480)), int(rng.bounded(3508)), 1);
    return PageImage(PixPtr(turned), 300, 300);
}

// pixCreate gives an all-white 1-bit page. The 30 specks are far fewer than the 870 pixels that
// 0.01 % of 2480 × 3508 amounts to, so the page passes the 9999-hundredths test in
// delete_blank_pages_ms.
PageImage blankPage(int seed) {
    PIX* pix = pixCreate(2480, 3508, 1);
    QRandomGenerator rng{quint32(seed)};
    for (int i = 0; i < 30; ++i)  // a little dust: still far above 99.99 % white
        pixSetPixel(pix, int(rng.bounded(2480)), int(rng.bounded(3508)), 1);
    return PageImage(PixPtr(pix), 300, 300);
}

// pick maps each 0-based page index to an entry of distinct, whose encoded data is added
// unchanged. Adding stops at the first failure, and any failure ends the program through qFatal.
void writeBatch(const QString& file, const std::vector<RawPage>& distinct, const std::function<int(int)>& pick) {
    TiffFileWriter writer(file);
    QString error;
    bool ok = writer.open(&error);
    for (int i = 0; ok && i < pages(); ++i)
        ok = writer.addPage(distinct[size_t(pick(i))], &error);
    if (!ok || !writer.commit(&error))
        qFatal("%s", qPrintable(error));
}

// The batches: 10 distinct pages encoded once, their G4 data repeated; the second
// has a blank page after every ninth.
void ensureBatches() {
    // The scratch folder is made before the early return, so scratch() paths are usable even when
    // the batches already exist.
    QDir().mkpath(dataDir() + QStringLiteral("/scratch"));
    // Both batches are rebuilt unless both already hold pages() pages.
    if (ImagingControl::pageCount(batchFile()) == pages() && ImagingControl::pageCount(blankBatchFile()) == pages())
        return;
    std::vector<RawPage> distinct;
    // Runs 11 times: i 0 to 9 encode text pages with seeds 1 to 10, and i 10 encodes the blank
    // page, which sits at index kDistinctPages.
    for (int i = 0; i < kDistinctPages + 1; ++i) {
        RawPage raw;
        QString error;
        if (!PageCodec::encode(i < kDistinctPages ? scannedPage(i + 1) : blankPage(i), kCompressBitonal, &raw, &error))
            qFatal("%s", qPrintable(error));
        distinct.push_back(std::move(raw));
    }
    writeBatch(batchFile(), distinct, [](int i) { return i % kDistinctPages; });
    // Every index with i % 10 == 9 takes the blank page in place of text page 9. That makes
    // pages() / 10 blanks, for example 100 of 1000 or 2 of 25, which is exactly the count
    // delete_blank_pages_ms checks.
    writeBatch(blankBatchFile(), distinct, [](int i) { return i % 10 == 9 ? kDistinctPages : i % kDistinctPages; });
}

// Points the global cache folder and work file at the bench data folder. Each benchmark that
// builds a PageStore calls this first.
void setUpStore() {
    g().gcCacheFolder = dataDir() + QStringLiteral("/cache");
    QDir().mkpath(g().gcCacheFolder);
    g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
}

// Leptonica on one thread: every page decoded into a PIX as Leptonica's TIFF reader does it
// (libtiff scanlines into the PIX rows, bytes swapped into words), but from one open file read
// in order, the operation, the changed page encoded as Group 4 again.
template <typename Operation>
double leptonicaOneThread(const QString& file, Operation operation) {
    // The clock starts before the open, so opening and reading each directory are timed too.
    const auto t = Clock::now();
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        qFatal("libtiff could not open %s", qPrintable(file));
    do {
        uint32_t w = 0, h = 0;
        // TIFFGetField leaves this default in place when a page has no photometric tag.
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        PIX* pix = pixCreate(int(w), int(h), 1);
        l_uint32* data = pixGetData(pix);
        const int wpl = pixGetWpl(pix);
        // Each scanline goes straight into its PIX row, wpl 32-bit words apart. The byte swap then
        // puts the bytes in the word order Leptonica expects.
        for (uint32_t row = 0; row < h; ++row)
            TIFFReadScanline(tif, data + size_t(row) * size_t(wpl), row, 0);
        pixEndianByteSwap(pix);
        // In a Leptonica 1-bit image, 1 is black. That matches min-is-white data, so only
        // min-is-black pages are inverted.
        if (photometric == PHOTOMETRIC_MINISBLACK)
            pixInvert(pix, pix);
        // An operation returns the page itself when nothing changed, a new PIX when it changed the
        // page, or null on failure. Only a new PIX is encoded, and its bytes are freed at once
        // because only the time counts.
        PIX* out = operation(pix);
        if (out == pix) {  // unchanged: nothing to encode
            // Releases the reference the operation returned; the page's own reference is released
            // below.
            pixDestroy(&out);
        } else if (out) {
            l_uint8* bytes = nullptr;
            size_t size = 0;
            pixWriteMemTiff(&bytes, &size, out, IFF_TIFF_G4);
            lept_free(bytes);
            pixDestroy(&out);
        }
        pixDestroy(&pix);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return msSince(t);
}

// Decodes every strip of every directory into one buffer, resized per page, and discards the data.
// Read errors are not checked.
double libtiffDecodeEveryPage(const QString& file) {
    const auto t = Clock::now();
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        qFatal("libtiff could not open %s", qPrintable(file));
    std::vector<uint8_t> buffer;
    do {
        const tmsize_t size = TIFFStripSize(tif);
        buffer.resize(size_t(size));
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
            TIFFReadEncodedStrip(tif, s, buffer.data(), size);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return msSince(t);
}

// The time includes starting the process. The run aborts if tiff2pdf is absent, exits non-zero or
// takes more than 600,000 ms (ten minutes). The PDF is removed after timing.
double tiff2pdf(const QString& file) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tiff2pdf"));
    if (program.isEmpty())
        qFatal("tiff2pdf is missing (Debian package libtiff-tools)");
    const QString out = scratch(QStringLiteral("batch.pdf"));
    const auto t = Clock::now();
    QProcess p;
    p.start(program, {QStringLiteral("-o"), out, file});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("tiff2pdf failed");
    const double ms = msSince(t);
    QFile::remove(out);
    return ms;
}

// --- Deskew All and Despeckle All ------------------------------------------------------

void allPages(benchmark::State& state, CleanupOperation operation) {
    // Only runOnAllPages is inside the measured span. The Leptonica baseline is timed afterwards
    // in its own call.
    ensureBatches();
    setUpStore();
    for (auto _ : state) {
        PageStore store;
        if (!store.gxLoadImageFile(batchFile()))
            state.SkipWithError("cannot open the batch");
        const CleanupRequest request{operation};
        const auto t = Clock::now();
        const int code = store.runOnAllPages(PageCleanup::allPagesCaption(operation),
                                             [request](PageImage& page) { return PageCleanup::apply(page, request); });
        const double ours = msSince(t);
        if (code != PageResult::Done)
            state.SkipWithError("the operation failed");
        const double base = leptonicaOneThread(batchFile(), [operation](PIX* pix) -> PIX* {
            if (operation == CleanupOperation::Deskew) {
                l_int32 black = 0;
                pixCountPixels(pix, &black, nullptr);  // the same 99 % test
                return pixDeskewGeneral(pix, 0, 0.0f, 0.0f, 0, 0, nullptr, nullptr);
            }
            // The page is copied into a PageImage that owns the copy, leaving the input PIX for
            // leptonicaOneThread to destroy. Fine uses 1 and rough uses 3. pixClone hands back a
            // reference that outlives the PageImage.
            PageImage page(PixPtr(pixCopy(nullptr, pix)), 300, 300);
            if (!page.despeckle(operation == CleanupOperation::DespeckleFine ? 1 : 3))
                return nullptr;
            return pixClone(page.pix());
        });
        // A target of 1.0 means our time may not exceed the baseline.
        report(state, ours, base, 1.0);
    }
}

// The same page work on one thread, for reading the figures above: the gain is the second core.
void deskew_all_one_thread_ms(benchmark::State& state) {
    ensureBatches();
    for (auto _ : state) {
        const QString copy = scratch(QStringLiteral("one-thread.tif"));
        QFile::remove(copy);
        // The copy is made before the clock starts, because applyToAllPages rewrites the file it
        // is given and the batch must stay intact.
        QFile::copy(batchFile(), copy);
        const CleanupRequest request{CleanupOperation::Deskew};
        const auto t = Clock::now();
        const PageResult r = PageCleanup::applyToAllPages(copy, request, nullptr, 1);
        const double ours = msSince(t);
        QFile::remove(copy);
        if (!r.ok())
            state.SkipWithError("the operation failed");
        const double base = leptonicaOneThread(batchFile(), [](PIX* pix) -> PIX* {
            l_int32 black = 0;
            pixCountPixels(pix, &black, nullptr);
            return pixDeskewGeneral(pix, 0, 0.0f, 0.0f, 0, 0, nullptr, nullptr);
        });
        report(state, ours, base, 0);
    }
}

void deskew_all_ms(benchmark::State& state) {
    allPages(state, CleanupOperation::Deskew);
}
void despeckle_fine_all_ms(benchmark::State& state) {
    allPages(state, CleanupOperation::DespeckleFine);
}
void despeckle_rough_all_ms(benchmark::State& state) {
    allPages(state, CleanupOperation::DespeckleRough);
}

// --- Delete Blank Pages ----------------------------------------------------------------

void delete_blank_pages_ms(benchmark::State& state) {
    ensureBatches();
    setUpStore();
    for (auto _ : state) {
        PageStore store;
        if (!store.gxLoadImageFile(blankBatchFile()))
            state.SkipWithError("cannot open the batch");
        const auto t = Clock::now();
        const BlankPageScan scan =
            PageEdits::findBlankPages(*PageSource::open(store.workFile(), nullptr), WhiteThreshold::hundredths(9999));
        const PageResult r = store.applyPlan(PageEdits::withoutPages(scan.pageCount, scan.blankPages), {}, true);
        const double ours = msSince(t);
        if (!r.ok() || scan.blankPages.size() != pages() / 10)
            state.SkipWithError("wrong blank pages");
        report(state, ours, libtiffDecodeEveryPage(blankBatchFile()), 1.0);
    }
}

// --- Import, Move, Save ----------------------------------------------------------------

void import_500_pages_ms(benchmark::State& state) {
    ensureBatches();
    setUpStore();
    // The incoming file is written once, outside the loop and the timing, from the first pages() /
    // 2 pages of the batch.
    const QString incoming = scratch(QStringLiteral("incoming.tif"));
    {
        PagePlan half;
        for (int i = 1; i <= pages() / 2; ++i)
            half.append(PlannedPage::existing(i));
        ImagingControl::writePlan(half, batchFile(), incoming);
    }
    for (auto _ : state) {
        PageStore store;
        if (!store.gxLoadImageFile(batchFile()))
            state.SkipWithError("cannot open the batch");
        const auto t = Clock::now();
        // What File "&Import Image" does: the undo-all snapshot, then the pages linked in before page 2.
        const PageEdits::ImportSource source = PageEdits::importSource(incoming, false, scratch("import.tif"));
        // If the undo snapshot cannot be taken, no pages are inserted and the run is reported as
        // failed. The check after timing expects pages() + pages() / 2 pages, for example 1500.
        const PageResult r = store.takeUndoSnapshot() ? ImagingControl::insertPages(source.file, store.workFile(), 2)
                                                      : PageResult::failed(QStringLiteral("no snapshot"));
        const double ours = msSince(t);
        if (!r.ok() || store.pageCount() != pages() + pages() / 2)
            state.SkipWithError("import failed");
        report(state, ours, tiff2pdf(batchFile()), 1.0);
    }
    QFile::remove(incoming);
}

void move_500_pages_ms(benchmark::State& state) {
    ensureBatches();
    setUpStore();
    for (auto _ : state) {
        PageStore store;
        if (!store.gxLoadImageFile(batchFile()))
            state.SkipWithError("cannot open the batch");
        const int n = store.pageCount();
        const auto t = Clock::now();
        QString error;
        // For 1,000 pages the call gets 501, 500 and 1. A null plan carries its reason in error,
        // which becomes the failed result.
        const auto plan = PageEdits::movePlan(n, n / 2 + 1, n / 2, 1, &error);
        const PageResult r = plan ? store.applyPlan(*plan, {}, true) : PageResult::failed(error);
        const double ours = msSince(t);
        if (!r.ok())
            state.SkipWithError("move failed");
        report(state, ours, tiff2pdf(batchFile()), 1.0);
    }
}

void save_1000_pages_ms(benchmark::State& state) {
    ensureBatches();
    setUpStore();
    const QString target = scratch(QStringLiteral("saved.tif"));
    for (auto _ : state) {
        PageStore store;
        // The edit and lxSaveChanges run before the clock starts, so only writeCopy is timed. The
        // saved copy must still have pages() pages.
        if (!store.gxLoadImageFile(batchFile()) || !store.showPage(3))
            state.SkipWithError("cannot open the batch");
        // An edited page written back in place: the save must leave its old bytes behind.
        PageImage edited = store.viewedImage();
        edited.negate();
        store.setViewedImage(edited);
        store.lxSaveChanges();
        QFile::remove(target);
        const auto t = Clock::now();
        const PageResult r = ViewerSaving::writeCopy(store.workFile(), target);
        const double ours = msSince(t);
        if (!r.ok() || ImagingControl::pageCount(target) != pages())
            state.SkipWithError("save failed");
        report(state, ours, tiff2pdf(batchFile()), 1.0);
    }
    QFile::remove(target);
}

}  // namespace

// Each body runs once and its wall time is reported, since the work runs on several threads.
BENCHMARK(deskew_all_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(deskew_all_one_thread_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(despeckle_fine_all_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(despeckle_rough_all_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(delete_blank_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(import_500_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(move_500_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_1000_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    keepPageBuffersInHeap();  // as the program does
    // An existing QT_QPA_PLATFORM is kept; otherwise offscreen lets the fonts and painting run
    // without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
