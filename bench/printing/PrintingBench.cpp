// SPDX-License-Identifier: GPL-3.0-or-later
// Printing 100 A4 300 dpi G4 text pages to a PDF, against tiff2pdf of the same pages. Each
// benchmark sets the counters value, baseline (milliseconds) and target (largest ratio);
// bench/run prints them as "name value baseline ratio target". Runs alternate, so both sides
// meet the same machine load; the medians are compared.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <algorithm>
#include <vector>

#include "common/PageMemory.h"
#include "imaging/ImagingControl.h"
#include "printing/PagePrinter.h"
#include "printing/SheetPdf.h"
#include "support/SampleTiff.h"

using namespace pagora;

namespace {

constexpr int kPages = 100;

QString dataDir() {
    return QStringLiteral(PAGORA_BENCH_DATA) + QStringLiteral("/printing");
}
QString batchFile() {
    return dataDir() + QStringLiteral("/hundred.tif");
}

void ensureBatch() {
    QDir().mkpath(dataDir());
    if (ImagingControl::pageCount(batchFile()) == kPages)
        return;
    QString error;
    if (!test::writeLargeBatch(batchFile(), kPages, &error))
        qFatal("%s", qPrintable(error));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double tiff2pdfOnce() {
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("tiff2pdf"),
                          {QStringLiteral("-o"), dataDir() + QStringLiteral("/tiff2pdf.pdf"), batchFile()}) != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

void report(benchmark::State& state, double value, double baseline, double target) {
    state.counters["value"] = value;
    state.counters["baseline"] = baseline;
    state.counters["target"] = target;
}

PrintJob allPages() {
    PrintJob job;
    job.file = batchFile();
    for (int p = 1; p <= kPages; ++p)
        job.pages << p;
    job.annotations = PrintAnnotations::All;
    return job;
}

// In the program: the sheets of the PDF file path (pages as stored, on the printer's layout).
void print_100_g4_pages_to_pdf_ms(benchmark::State& state) {
    ensureBatch();
    const QPageLayout layout = QPrinter(QPrinter::HighResolution).pageLayout();
    const PrintJob job = allPages();
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            if (!SheetPdf::write(job, dataDir() + QStringLiteral("/ours.pdf"), layout).ok())
                state.SkipWithError("printing failed");
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            theirs.push_back(tiff2pdfOnce());
        }
        report(state, median(ours), median(theirs), 3.0);
    }
}

// As a script runs it: pagora-batch print FILE --pdf OUT, process start included (Qt and the
// desktop's printer list take a fixed 0.1-0.2 s, which 100 pages do not cover): for the record.
void batch_print_100_g4_pages_to_pdf_ms(benchmark::State& state) {
    ensureBatch();
    const QString program = QStringLiteral(PAGORA_BIN_DIR) + QStringLiteral("/pagora-batch");
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            if (QProcess::execute(program, {QStringLiteral("print"), batchFile(), QStringLiteral("--pdf"),
                                            dataDir() + QStringLiteral("/batch.pdf")}) != 0)
                state.SkipWithError("pagora-batch print failed");
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            theirs.push_back(tiff2pdfOnce());
        }
        report(state, median(ours), median(theirs), 0);
    }
}

// The printer path (what a printer queue gets: every page decoded and drawn), for the record:
// its target is the one a printer sets, not tiff2pdf's.
void printer_path_100_g4_pages_ms(benchmark::State& state) {
    ensureBatch();
    const PrintJob job = allPages();
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < 3; ++i) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dataDir() + QStringLiteral("/printer.pdf"));
            QElapsedTimer t;
            t.start();
            if (!PagePrinter::print(job, printer).ok())
                state.SkipWithError("printing failed");
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            theirs.push_back(tiff2pdfOnce());
        }
        report(state, median(ours), median(theirs), 0);
    }
}

}  // namespace

BENCHMARK(print_100_g4_pages_to_pdf_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(batch_print_100_g4_pages_to_pdf_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(printer_path_100_g4_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepPageBuffersInHeap();  // as pagora-batch print does
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
