// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer on a 1,000-page A4 300 dpi G4 batch, against libtiff decoding one page
// of the same batch in the same run:
//   viewer_next_page   a key press to the next page painted (pages ahead decoded while the user reads)
//   viewer_open        opening the batch (the working file, as the batch list opens a batch) to its
//                      first page and five thumbnails painted
//   viewer_open_copying_the_file  the same for a file that is first copied into the working file
//   viewer_page_index  finding every page of the batch (the walk of its directories)
//   viewer_decode_page, viewer_render_page, viewer_render_thumbnail
//                      the worker's parts of showing a page: decoding it, and reducing it to grey at
//                      the page view's size (fit to width in the bench window) and a thumbnail's
// Each benchmark sets the counters value, baseline (milliseconds) and target (largest ratio).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "common/PageMemory.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "support/SampleTiff.h"
#include "viewer/PageImageCache.h"
#include "viewer/PageRaster.h"
#include "viewer/PageStore.h"
#include "viewer/PageView.h"
#include "viewer/ThumbnailStrip.h"
#include "viewer/TiffPageReader.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;

namespace {

constexpr int kPages = 1000;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of this thread and of the whole process, in milliseconds: what the work costs, whatever
// else the machine is doing at the time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A user interface that answers nothing and shows nothing.
struct QuietUi : UserInterface {
    void setBusy(bool) override {}

  protected:
    MsgAnswer doMessage(const QString&, MsgIcon, MsgButtons, const QString&) override { return MsgAnswer::Ok; }
    bool doTwoButton(const QString&, const QString&, const QString&, MsgIcon) override { return true; }
    std::optional<QString> doInputText(const QString&, const QString&, const QString&) override { return {}; }
    QString doOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList doOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString doSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString doExistingFolder(const QString&, const QString&) override { return {}; }
    int doShowModal(ModalWindow&, QWidget*) override { return 0; }
    bool doOpenWithDesktop(const QString&) override { return false; }
};

struct Batch {
    QTemporaryDir dir;
    QString path;
    double decodeMs = 0;     // libtiff decoding one page, median
    double decodeCpuMs = 0;  // the same in CPU time

    Batch() {
        path = dir.filePath(QStringLiteral("thousand.tif"));
        QString error;
        if (!test::writeLargeBatch(path, kPages, &error))
            std::fprintf(stderr, "cannot write the batch: %s\n", qPrintable(error));
        QDir().mkpath(dir.filePath(QStringLiteral("Cache")));
        g().gcCacheFolder = dir.filePath(QStringLiteral("Cache"));
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
        decodeMs = measureDecode(&decodeCpuMs);
    }

    // The baseline: libtiff decoding one page (its directory already read), for a few pages of the batch.
    double measureDecode(double* cpuMs) const {
        std::vector<double> times, cpu;
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        if (!tif)
            return 0;
        std::vector<unsigned char> buf(size_t(TIFFStripSize(tif)));
        for (int page : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
            TIFFSetDirectory(tif, tdir_t(page - 1));
            buf.resize(size_t(TIFFStripSize(tif)));
            const qint64 t0 = nowNs();
            const double c0 = threadCpuMs();
            TIFFReadEncodedStrip(tif, 0, buf.data(), tmsize_t(buf.size()));
            cpu.push_back(threadCpuMs() - c0);
            times.push_back((nowNs() - t0) / 1e6);
        }
        TIFFClose(tif);
        *cpuMs = median(cpu);
        return median(times);
    }
};

Batch& batch() {
    static Batch b;
    return b;
}

// Waits as the window would: in its event loop, without spinning (the workers get the processor).
void waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000;
    while (!done() && nowNs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done())
            QThread::usleep(500);
    }
}

bool stripComplete(frmMain& w) {
    ViewerCore& core = w.core();
    for (const SlotState& s : core.slots())
        if (s.page > 0 && core.cache().thumbnail(s.page, core.thumbnailBox(s.landscape)).isNull())
            return false;
    return true;
}

bool viewReady(frmMain& w) {
    ViewerCore& core = w.core();
    const auto facts = core.factsOf(core.viewPage());
    if (!facts)
        return false;
    const double f = core.zoom().factor();
    return !core.cache().rendered(core.viewPage(), PageImageCache::renderSize(*facts, f), core.scaleToGrey()).isNull();
}

void sendKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void BM_NextPage(benchmark::State& state) {
    Batch& b = batch();
    frmMain w;
    w.resize(1280, 900);
    w.show();
    w.core().load();
    w.core().gxLoadImageFile(b.path, {}, 1);
    w.pageView()->setFocus();
    std::vector<double> latency, handled, cpu;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            // The user reads the page: the pages ahead are decoded meanwhile.
            waitFor([&] { return viewReady(w) && stripComplete(w); });
            w.core().cache().waitForIdle();
            const int paintsBefore = w.pageView()->pagePaints();
            const qint64 t0 = nowNs();
            const double c0 = threadCpuMs();
            sendKey(w.pageView(), Qt::Key_PageDown);
            cpu.push_back(threadCpuMs() - c0);
            const qint64 t1 = nowNs();
            if (w.pageView()->pagePaints() > paintsBefore)
                latency.push_back((w.pageView()->lastPagePaintNs() - t0) / 1e6);
            else
                latency.push_back(-1);  // not painted within the key press
            handled.push_back((t1 - t0) / 1e6);
        }
    }
    const bool allPainted = std::none_of(latency.begin(), latency.end(), [](double v) { return v < 0; });
    if (!allPainted)
        state.SkipWithError("a page was not painted within its key press");
    state.counters["value"] = median(latency);
    state.counters["baseline"] = b.decodeMs;
    state.counters["target"] = 2;
    state.counters["worst"] = *std::max_element(latency.begin(), latency.end());
    state.counters["key_handled"] = median(handled);
    state.counters["ui_cpu"] = median(cpu);
    state.counters["baseline_cpu"] = b.decodeCpuMs;
    state.counters["viewed_page"] = w.core().viewedPage();
}

// Opening: from the file to the first page and the five thumbnails painted. With fromWorkFile the
// batch is already the working file, as when the batch list copies a batch in and opens it;
// otherwise the file is copied into the working file first.
void open(benchmark::State& state, bool fromWorkFile) {
    Batch& b = batch();
    frmMain w;
    w.resize(1280, 900);
    w.show();
    w.core().load();
    std::vector<double> total, firstPage, call, uiCpu, allCpu;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            w.core().gxClearForm(true);
            QFile::remove(g().gcWorkFile);
            if (fromWorkFile)
                QFile::copy(b.path, g().gcWorkFile);
            // Every open starts with the disk idle: the copies of the runs before are written out.
            ::sync();
            QCoreApplication::processEvents();
            const qint64 t0 = nowNs();
            const double c0 = threadCpuMs(), p0 = processCpuMs();
            w.core().gxLoadImageFile(fromWorkFile ? g().gcWorkFile : b.path, {}, 1);
            const qint64 t1 = nowNs();
            const int paints = w.pageView()->pagePaints();
            // The window paints when the view asks for it, as on screen (no forced repaints that
            // would take the processor from the workers).
            waitFor([&] { return w.pageView()->pagePaints() > paints; });
            const qint64 t2 = nowNs();
            uiCpu.push_back(threadCpuMs() - c0);
            waitFor([&] { return stripComplete(w); });
            w.thumbnailStrip()->repaint();
            const qint64 t3 = nowNs();
            allCpu.push_back(processCpuMs() - p0);
            call.push_back((t1 - t0) / 1e6);
            firstPage.push_back((t2 - t0) / 1e6);
            total.push_back((t3 - t0) / 1e6);
        }
    }
    // The page store alone (no window) opening the same file: its share of the open.
    std::vector<double> storeAlone;
    {
        PageStore bare;
        for (int i = 0; i < 5; ++i) {
            if (fromWorkFile) {
                QFile::remove(g().gcWorkFile);
                QFile::copy(b.path, g().gcWorkFile);
            }
            ::sync();
            const qint64 t0 = nowNs();
            bare.gxLoadImageFile(fromWorkFile ? g().gcWorkFile : b.path, {}, 1);
            storeAlone.push_back((nowNs() - t0) / 1e6);
        }
    }
    state.counters["value"] = median(total);
    state.counters["baseline"] = b.decodeMs;
    state.counters["target"] = 8;
    state.counters["store_alone"] = median(storeAlone);
    // CPU: the window's thread up to the first page painted; every thread up to the thumbnails painted.
    state.counters["ui_cpu_first_page"] = median(uiCpu);
    state.counters["all_cpu"] = median(allCpu);
    state.counters["baseline_cpu"] = b.decodeCpuMs;
    state.counters["first_page"] = median(firstPage);
    state.counters["open_call"] = median(call);
    state.counters["pages"] = w.core().pageCount();
}

void BM_Open(benchmark::State& state) {
    open(state, true);
}

void BM_OpenWithCopy(benchmark::State& state) {
    open(state, false);
}

void BM_PageIndex(benchmark::State& state) {
    Batch& b = batch();
    std::vector<double> times;
    int count = 0;
    for (auto _ : state) {
        const qint64 t0 = nowNs();
        count = TiffPageIndex::build(b.path)->count();
        times.push_back((nowNs() - t0) / 1e6);
    }
    state.counters["value"] = median(times);
    state.counters["baseline"] = b.decodeMs;
    state.counters["pages"] = count;
}

// The worker's share of showing a page, part by part (pages 1 to 11, as the baseline).
void BM_PagePart(benchmark::State& state, int part) {
    Batch& b = batch();
    const auto index = TiffPageIndex::build(b.path);
    std::vector<DecodedPage> pages;
    for (int p = 1; p <= 11; ++p)
        pages.push_back(TiffPageReader::decode(*index, p));
    const QSize pageSize(982, 1389), thumbBox(110, 150);
    std::vector<double> times;
    for (auto _ : state) {
        for (int p = 1; p <= 11; ++p) {
            const qint64 t0 = nowNs();
            if (part == 0) {
                benchmark::DoNotOptimize(TiffPageReader::decode(*index, p));
            } else {
                const QImage& img = pages[size_t(p - 1)].image;
                const QSize out =
                    part == 1 ? pageSize : PageImageCache::thumbnailSize(pages[size_t(p - 1)].facts, thumbBox);
                benchmark::DoNotOptimize(raster::renderPage(img, out, true));
            }
            times.push_back((nowNs() - t0) / 1e6);
        }
    }
    state.counters["value"] = median(times);
    state.counters["baseline"] = b.decodeMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_PagePart, decode, 0)->Name("viewer_decode_page")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PagePart, render, 1)->Name("viewer_render_page")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PagePart, thumbnail, 2)
    ->Name("viewer_render_thumbnail")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPage)->Name("viewer_next_page")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Name("viewer_open")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithCopy)->Name("viewer_open_copying_the_file")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageIndex)->Name("viewer_page_index")->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    keepPageBuffersInHeap();  // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietUi quiet;
    setUserInterface(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setUserInterface(nullptr);
    return 0;
}
