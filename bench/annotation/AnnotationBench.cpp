// SPDX-License-Identifier: GPL-3.0-or-later
// Pages that carry marks, on A4 300 dpi G4 pages:
//   annotation_next_page  a key press to the next page painted in the viewer, every page carrying
//                         50 marks of every kind, against the same batch without marks (the two
//                         windows take turns, so both meet the same machine load)
//   annotation_burn_in    a page decoded, 20 marks burnt in and the page encoded again, against
//                         decoding and encoding the same page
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
#include <functional>
#include <vector>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationPageCommands.h"
#include "annotation/AnnotationRenderer.h"
#include "annotation/ViewerAnnotationWidgets.h"
#include "common/PageMemory.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PagePlan.h"
#include "imaging/TiffFormat.h"
#include "startup/Globals.h"
#include "support/SampleTiff.h"
#include "viewer/PageImageCache.h"
#include "viewer/PageView.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;

namespace {

constexpr int kPages = 40;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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

// `count` marks of every kind spread over an A4 page at 300 dpi.
PageAnnotations manyMarks(int count) {
    PageAnnotations marks;
    const int layer = marks.addLayer(QStringLiteral("<bench> [1] 13/12/26 | 10:00:00"));
    const AnnotationKind kinds[] = {AnnotationKind::Highlight,  AnnotationKind::Freehand, AnnotationKind::Line,
                                    AnnotationKind::Rectangle,  AnnotationKind::Text,     AnnotationKind::Sticky,
                                    AnnotationKind::RubberStamp};
    for (int i = 0; i < count; ++i) {
        Annotation a;
        a.kind = kinds[i % 7];
        const int x = 100 + (i * 331) % 2000, y = 100 + (i * 547) % 3100;
        a.rect = QRect(x, y, 300, 120);
        if (isStrokeKind(a.kind)) {
            for (int k = 0; k < 20; ++k)
                a.points << QPoint(x + k * 15, y + (k % 3) * 20);
            if (a.kind == AnnotationKind::Line)
                a.points = {QPoint(x, y), QPoint(x + 300, y + 120)};
        }
        a.penWidth = a.kind == AnnotationKind::Highlight ? 40 : 3;
        a.fillStyle = a.kind == AnnotationKind::Highlight ? fillstyle::Translucent : fillstyle::Opaque;
        a.text = QStringLiteral("Received 13/12/2026");
        marks.layer(layer)->annotations.push_back(a);
    }
    return marks;
}

// The same pages with a block on every one.
bool withMarks(const QString& source, const QString& destination, const QByteArray& block) {
    const int n = ImagingControl::pageCount(source);
    PagePlan plan;
    for (int p = 1; p <= n; ++p) {
        RawPage raw;
        QString error;
        if (!ImagingControl::rawPage(source, p, &raw, &error))
            return false;
        raw.directory.set(TiffEntry::bytes(tiff::PagoraAnnotations, tiff::Undefined, block));
        plan.append(PlannedPage::stored(std::move(raw)));
    }
    return ImagingControl::writePlan(plan, source, destination).ok();
}

struct Batches {
    QTemporaryDir dir;
    QString plain, marked;
    Batches() {
        plain = dir.filePath(QStringLiteral("plain.tif"));
        marked = dir.filePath(QStringLiteral("marked.tif"));
        QString error;
        if (!test::writeLargeBatch(plain, kPages, &error) ||
            !withMarks(plain, marked, AnnotationBlock::encode(manyMarks(50))))
            std::fprintf(stderr, "cannot write the batches: %s\n", qPrintable(error));
        QDir().mkpath(dir.filePath(QStringLiteral("Cache")));
        g().gcCacheFolder = dir.filePath(QStringLiteral("Cache"));
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
    }
};

Batches& batches() {
    static Batches b;
    return b;
}

void waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    const qint64 end = nowNs() + qint64(timeoutMs) * 1000000;
    while (!done() && nowNs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done())
            QThread::usleep(500);
    }
}

bool settled(frmMain& w) {
    ViewerCore& core = w.core();
    for (const SlotState& s : core.slots())
        if (s.page > 0 && core.cache().thumbnail(s.page, core.thumbnailBox(s.landscape)).isNull())
            return false;
    const auto facts = core.factsOf(core.viewPage());
    if (!facts)
        return false;
    return !core.cache()
                .rendered(core.viewPage(), PageImageCache::renderSize(*facts, core.zoom().factor()), core.scaleToGrey())
                .isNull();
}

// One key press to the next page, until it is painted (-1: not painted within the key press).
double nextPage(frmMain& w) {
    waitFor([&] { return settled(w); });
    w.core().cache().waitForIdle();
    const int before = w.pageView()->pagePaints();
    const qint64 t0 = nowNs();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(w.pageView(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(w.pageView(), &release);
    return w.pageView()->pagePaints() > before ? (w.pageView()->lastPagePaintNs() - t0) / 1e6 : -1;
}

void BM_NextPage(benchmark::State& state) {
    Batches& b = batches();
    // One window at a time (the working file is the program's one); the two batches take turns
    // in blocks of pages, so both meet the same machine load.
    auto turnPages = [&](const QString& file, int pages, std::vector<double>* times) {
        // The viewer as the program wires it: the annotation tools show each page's marks.
        AnnotationPageCommands commands;
        frmMain w(nullptr, nullptr, &commands);
        commands.attachWithAnnotations(w.core(), settingsStore());
        attachAnnotationWidgets(&w, *commands.annotations());
        w.resize(1280, 900);
        w.show();
        w.core().load();
        w.core().gxLoadImageFile(file, {}, 1);
        w.pageView()->setFocus();
        for (int i = 0; i < pages; ++i)
            times->push_back(nextPage(w));
    };
    std::vector<double> withMarks, without;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            turnPages(b.plain, kPages / 2 - 2, &without);
            turnPages(b.marked, kPages / 2 - 2, &withMarks);
        }
    }
    const auto unpainted = [](const std::vector<double>& v) {
        return std::count_if(v.begin(), v.end(), [](double t) { return t < 0; });
    };
    static std::string why;  // outlives the call: the library keeps the pointer
    why = QStringLiteral("pages not painted within their key press: %1 with marks, %2 without")
              .arg(unpainted(withMarks))
              .arg(unpainted(without))
              .toStdString();
    if (unpainted(withMarks) || unpainted(without))
        state.SkipWithError(why.c_str());
    state.counters["value"] = median(withMarks);
    state.counters["baseline"] = median(without);
    state.counters["target"] = 1.5;
}

// A page of the batch decoded and encoded again, with and without 20 marks burnt in between.
void BM_BurnIn(benchmark::State& state) {
    Batches& b = batches();
    const PageAnnotations marks = manyMarks(20);
    RawPage raw;
    QString error;
    ImagingControl::rawPage(b.plain, 1, &raw, &error);
    std::vector<double> burning, plain;
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i) {
            for (bool burn : {false, true}) {
                const qint64 t0 = nowNs();
                PageImage page;
                PageCodec::decode(raw, &page, &error);
                if (burn)
                    AnnotationRenderer::burnInVisible(page, marks, &error);
                RawPage encoded;
                PageCodec::encode(page, 3, &encoded, &error);
                benchmark::DoNotOptimize(encoded);
                (burn ? burning : plain).push_back((nowNs() - t0) / 1e6);
            }
        }
    }
    state.counters["value"] = median(burning);
    state.counters["baseline"] = median(plain);
    state.counters["target"] = 2;
}

}  // namespace

BENCHMARK(BM_NextPage)->Name("annotation_next_page")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurnIn)->Name("annotation_burn_in")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    keepPageBuffersInHeap();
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
