// SPDX-License-Identifier: GPL-3.0-or-later
// Barcode and audit stamp figures on a 1,000-page A4 300 dpi G4 batch of 200 documents of
// 5 pages, every page different: the first page of each document carries a Code 128 in the
// top third (or, for the stamp, the batch has a black separator sheet after every document).
// Each figure is measured next to its baseline in the same run:
//  - barcode separation by the automatic run (deskew and despeckle of every page read)
//    against one thread decoding, deskewing, despeckling and reading the top third of every
//    page with the library;
//  - patch-code separation against a single-threaded libtiff decode of every page;
//  - the automatic run with the audit stamp against the same run without it.
#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <chrono>
#include <functional>
#include <vector>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffWriter.h"
#include "profiling/BarcodeReader.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingRun.h"
#include "profiling/SeparatorSearch.h"
#include "startup/Globals.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDocuments = 200;
constexpr int kPagesPerDocument = 5;
constexpr int kPages = kDocuments * kPagesPerDocument;
constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi
constexpr uint32_t kCode128 = 2048, kPatchCode = 1048576;

QString dataDir() {
    return QStringLiteral(PAGORA_BENCH_DATA) + QStringLiteral("/barcode");
}
QString barcodeBatch() {
    return dataDir() + QStringLiteral("/batch-a4-300dpi-g4-1000-code128.tif");
}
QString separatorBatch() {
    return dataDir() + QStringLiteral("/batch-a4-300dpi-g4-1000-sep.tif");
}
QString patchBatch() {
    return dataDir() + QStringLiteral("/batch-a4-300dpi-g4-1000-patchT.tif");
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double bestOf(int runs, const std::function<double()>& once) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, once());
    return best;
}

void report(benchmark::State& state, double value, double baseline, double target) {
    state.counters["value"] = value;
    state.counters["baseline"] = baseline;
    state.counters["target"] = target;
}

// A page of running text, different for every seed, turned a little as scanners do.
PixPtr textPage(int seed) {
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(46);
    painter.setFont(font);
    QRandomGenerator rng(quint32(seed) * 7919u + 1);
    static const char* words[] = {"the",    "batch",   "document", "invoice", "page",     "scanned", "of",
                                  "record", "account", "payment",  "within",  "capture",  "and",     "office",
                                  "number", "date",    "total",    "please",  "received", "to"};
    painter.drawText(250, 330, QStringLiteral("Statement %1").arg(seed));
    for (int y = 1300; y < 3250; y += 62) {
        QString line;
        while (painter.fontMetrics().horizontalAdvance(line) < 1900)
            line += QLatin1String(words[rng.bounded(20)]) + QLatin1Char(' ');
        painter.drawText(250, y, line.trimmed());
    }
    painter.end();
    Pix* grey = pixCreate(kWidth, kHeight, 8);
    for (int y = 0; y < kHeight; ++y)
        memcpy(reinterpret_cast<uchar*>(pixGetData(grey) + y * pixGetWpl(grey)), image.constScanLine(y), kWidth);
    pixEndianByteSwap(grey);
    Pix* bits = pixConvertTo1(grey, 160);
    pixDestroy(&grey);
    Pix* turned = pixRotate(bits, (rng.bounded(200) - 100) / 100.0 * 0.02, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&bits);
    return PixPtr(turned);
}

void drawCode128(Pix* pix, const std::string& text) {
    const ZXing::BitMatrix bars =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(20).encode(text, 900, 220);
    pixRasterop(pix, 300, 400, bars.width(), bars.height(), PIX_CLR, nullptr, 0, 0);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            if (bars.get(x, y))
                pixSetPixel(pix, 300 + x, 400 + y, 1);
}

// A patch T sheet (bars narrow, wide, narrow, wide from the leading edge) on an A4 page.
RawPage patchTSheet() {
    PixPtr page(pixCreate(kWidth, kHeight, 1));
    const int narrow = 24, wide = 60;  // 0.08 and 0.2 in at 300 dpi
    int y = 150;
    for (const char bar : {'N', 'W', 'N', 'W'}) {
        const int h = bar == 'W' ? wide : narrow;
        pixRasterop(page.get(), 300, y, 750, h, PIX_SET, nullptr, 0, 0);
        y += h + narrow;
    }
    RawPage raw;
    QString error;
    if (!PageCodec::encode(PageImage(std::move(page), 300, 300), kCompressBitonal, &raw, &error))
        qFatal("%s", qPrintable(error));
    return raw;
}

// The pages of the barcoded batch, compressed data copied, with a patch T sheet after every document.
void ensurePatchBatch() {
    if (ImagingControl::pageCount(patchBatch()) == kPages + kDocuments)
        return;
    QString error;
    auto source = PageSource::open(barcodeBatch(), &error);
    const RawPage sheet = patchTSheet();
    TiffFileWriter writer(patchBatch());
    bool ok = source && writer.open(&error);
    for (int p = 1; ok && p <= kPages; ++p) {
        RawPage raw;
        ok = source->rawPage(p, &raw, &error) && writer.addPage(raw, &error);
        if (ok && p % kPagesPerDocument == 0)
            ok = writer.addPage(sheet, &error);
    }
    if (!ok || !writer.commit(&error))
        qFatal("%s", qPrintable(error));
}

// The batches, written once into the bench data folder.
void ensureBatches() {
    if (ImagingControl::pageCount(barcodeBatch()) == kPages &&
        ImagingControl::pageCount(separatorBatch()) == kPages + kDocuments) {
        ensurePatchBatch();
        return;
    }
    QDir().mkpath(dataDir());
    PixPtr black(pixCreate(kWidth, kHeight, 1));
    pixSetAll(black.get());
    QString error;
    RawPage separator;
    if (!PageCodec::encode(PageImage(std::move(black), 300, 300), kCompressBitonal, &separator, &error))
        qFatal("%s", qPrintable(error));
    TiffFileWriter coded(barcodeBatch()), separated(separatorBatch());
    bool ok = coded.open(&error) && separated.open(&error);
    for (int p = 0; ok && p < kPages; ++p) {
        PixPtr page = textPage(p + 1);
        if (p % kPagesPerDocument == 0)
            drawCode128(page.get(),
                        QStringLiteral("DOC-%1").arg(p / kPagesPerDocument + 1, 4, 10, QLatin1Char('0')).toStdString());
        RawPage raw;
        ok = PageCodec::encode(PageImage(std::move(page), 300, 300), kCompressBitonal, &raw, &error) &&
             coded.addPage(raw, &error) && separated.addPage(raw, &error);
        if (ok && p % kPagesPerDocument == kPagesPerDocument - 1)
            ok = separated.addPage(separator, &error);
    }
    if (!ok || !coded.commit(&error) || !separated.commit(&error))
        qFatal("%s", qPrintable(error));
    ensurePatchBatch();
}

// The automatic run of stand-alone profiling over a copy of a batch, as the workstation
// runs it; returns the time and the documents stored (-1: the run failed).
double profileRun(const QString& batch, const QList<QPair<QString, QString>>& settings, int* documents) {
    const QString root = dataDir() + QStringLiteral("/run");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/Cache"));
    QDir().mkpath(root + QStringLiteral("/Output"));
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = root;
    G.options.resetToDefaults(root);
    G.gcCacheFolder = root + QStringLiteral("/Cache");
    G.gcOutputFolder = root + QStringLiteral("/Output");
    G.gcWorkFile = G.gcCacheFolder + QStringLiteral("/Pagoratmp.tif");
    G.options.set(QStringLiteral("UseAutoProfiling"), QStringLiteral("1"));
    for (const auto& [key, value] : settings)
        G.options.set(key, value);
    if (!QFile::copy(batch, G.gcWorkFile))
        return -1;
    auto reader = createBarcodeReader();
    NamingState naming;
    ProfilingRun::Options options;
    options.cautionAnswered = true;
    options.saveBaseNumber = ProfilingRun::Options::SaveNumber::Never;
    const auto t = Clock::now();
    HeadlessProfilingHost host(G.gcWorkFile, ui(), reader.get(), SeparationSettings::fromOptions(G.options));
    host.load();
    ProfilingRun run(host, naming, ui(), {}, ProfilingSettings::fromOptions(G.options), options);
    const auto r = run.run();
    const double ms = msSince(t);
    *documents = r.documentsDone;
    return r.end == ProfilingRun::End::BatchDone ? ms : -1;
}

const QList<QPair<QString, QString>> kBarcodeSeparation = {
    {QStringLiteral("UseFixedPageCount"), QStringLiteral("1")},
    {QStringLiteral("FixedPageCount"), QStringLiteral("-1")},
    {QStringLiteral("BarcodeLocation"), QStringLiteral("T")},
};

// The baseline: every page decoded, deskewed, despeckled and its top third read, on one thread.
double readEveryPageOnceMs(int* found) {
    auto library = createLibraryBarcodeReader();
    const auto t = Clock::now();
    auto source = PageSource::open(barcodeBatch(), nullptr);
    *found = 0;
    PageVisits::visit(
        *source,
        [&](const VisitedPage& visited) {
            PageImage page;
            QString error;
            if (!visited.decode(&page, &error))
                return true;
            page.deskew();
            page.despeckle(1);
            std::vector<BarcodeSymbol> symbols;
            library->read(page, *barcodeRegion(QStringLiteral("T"), page.width(), page.height()), kCode128, &symbols,
                          &error);
            *found += symbols.empty() ? 0 : 1;
            return true;
        },
        nullptr, 1);
    return msSince(t);
}

// The baseline of the patch-code figure: libtiff decodes every page on one thread.
double decodeEveryPageMs(const QString& file) {
    const auto t = Clock::now();
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif)
        return 0;
    std::vector<uint8_t> buffer;
    do {
        const tmsize_t size = TIFFStripSize(tif);
        buffer.resize(size_t(size));
        for (tstrile_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
            TIFFReadEncodedStrip(tif, s, buffer.data(), size);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return msSince(t);
}

void barcode_separation_1000_pages_ms(benchmark::State& state) {
    ensureBatches();
    for (auto _ : state) {
        int documents = 0, found = 0;
        const double ours = profileRun(barcodeBatch(), kBarcodeSeparation, &documents);
        const double baseline = readEveryPageOnceMs(&found);
        if (ours < 0 || documents != kDocuments || found != kDocuments)
            state.SkipWithError("the run did not find 200 barcoded documents");
        report(state, ours, baseline, 1.5);
    }
}

// The separator search of a job type that splits at patch T sheets, over the barcoded batch
// with a sheet after every document (1,200 pages).
void patch_code_separation_1200_pages_ms(benchmark::State& state) {
    ensureBatches();
    for (auto _ : state) {
        if (!createBarcodeReader()->supports(kPatchCode)) {
            state.SkipWithError("this build reads no patch codes");
            continue;
        }
        SeparatorRule rule;
        rule.patchType = QStringLiteral("T");
        int found = 0;
        const double ours = bestOf(3, [&] {
            const auto t = Clock::now();
            found = int(SeparatorSearch::run(*PageSource::open(patchBatch(), nullptr), rule).separators.size());
            return msSince(t);
        });
        if (found != kDocuments)
            state.SkipWithError("the search did not find 200 patch sheets");
        report(state, ours, bestOf(2, [] { return decodeEveryPageMs(patchBatch()); }), 1.0);
    }
}

void audit_stamp_200_documents_ms(benchmark::State& state) {
    ensureBatches();
    for (auto _ : state) {
        // The two runs take turns, so that a moment of load elsewhere on the machine falls on both.
        int plain = 0, stamped = 0;
        double without = 1e300, with = 1e300;
        for (int i = 0; i < 3; ++i) {
            without = std::min(without, profileRun(separatorBatch(), {}, &plain));
            with = std::min(
                with, profileRun(separatorBatch(), {{QStringLiteral("AddAuditStamp"), QStringLiteral("1")}}, &stamped));
        }
        if (without < 0 || with < 0 || plain != kDocuments || stamped != kDocuments)
            state.SkipWithError("the run did not store 200 documents");
        report(state, with, without, 1.2);
    }
}

}  // namespace

BENCHMARK(barcode_separation_1000_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(patch_code_separation_1200_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(audit_stamp_200_documents_ms)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setMsgSeverity(L_SEVERITY_ERROR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
