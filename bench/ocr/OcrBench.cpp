// SPDX-License-Identifier: GPL-3.0-or-later
// OCR figures on 20 generated A4 300 dpi pages of running text (Group 4), each measured next
// to a baseline in the same run:
//  - a page-range run on every core against the tesseract command line reading the same pages
//    one after another with OMP_THREAD_LIMIT=1 (same engine, same settings), and the text of
//    every page against the command line's (pages that differ: must be none);
//  - a searchable PDF of 100 G4 pages (the 20 pages five times, with their words) against the
//    plain PDF of the same pages.
// bench/run prints the counters value, baseline and target as "name value baseline ratio target".
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <chrono>

#include "OcrFixtures.h"
#include "imaging/ImagingControl.h"
#include "imaging/PdfWriter.h"
#include "ocr/OcrRun.h"
#include "ocr/SearchablePdf.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 20;
constexpr int kPdfPages = 100;

QString dataDir() {
    return QStringLiteral(PAGORA_BENCH_DATA) + QStringLiteral("/ocr");
}
QString pagesFile() {
    return dataDir() + QStringLiteral("/text-a4-300dpi-g4-20.tif");
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(benchmark::State& state, double value, double baseline, double target) {
    state.counters["value"] = value;
    state.counters["baseline"] = baseline;
    state.counters["target"] = target;
}

// Twenty pages of a dozen paragraphs each, made once.
bool ensurePages() {
    if (QFileInfo::exists(pagesFile()) && ImagingControl::pageCount(pagesFile()) == kPages)
        return true;
    QDir().mkpath(dataDir());
    QFile::remove(pagesFile());
    for (int i = 0; i < kPages; ++i)
        if (!test::appendG4(pagesFile(), test::makeTextPage(100 + i, 12, 45).image))
            return false;
    return true;
}

// The command line over the same file, one page after another on one thread; its text split
// into pages at the page separator.
double commandLine(QStringList* pageTexts) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    const auto t = Clock::now();
    p.start(QStringLiteral("tesseract"),
            {pagesFile(), QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
    p.waitForFinished(-1);
    const double ms = msSince(t);
    *pageTexts = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pageTexts->isEmpty() && pageTexts->last().trimmed().isEmpty())
        pageTexts->removeLast();
    return p.exitCode() == 0 ? ms : -1;
}

OcrRunResult g_run;
QStringList g_cli;  // the command line's text of each page

void ocr_20_pages_2_cores_against_command_line_ms(benchmark::State& state) {
    for (auto _ : state) {
        if (!ensurePages()) {
            state.SkipWithError("the pages could not be written");
            return;
        }
        const double baseline = commandLine(&g_cli);
        const auto t = Clock::now();
        g_run = OcrRun::recognisePages(pagesFile(), 1, kPages, OcrSettings{});
        const double value = msSince(t);
        if (!g_run.ok || baseline < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        report(state, value, baseline, 0.6);
    }
}

void ocr_text_pages_differing_from_command_line(benchmark::State& state) {
    for (auto _ : state) {
        if (!ensurePages()) {
            state.SkipWithError("the pages could not be written");
            return;
        }
        if (g_run.pages.size() != size_t(kPages))
            g_run = OcrRun::recognisePages(pagesFile(), 1, kPages, OcrSettings{});
        if ((g_cli.size() != kPages && commandLine(&g_cli) < 0) || !g_run.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        int differ = 0;
        for (int i = 0; i < kPages; ++i)
            differ += i >= g_cli.size() || g_cli[i] != g_run.pages[size_t(i)].result.text;
        report(state, differ, kPages, 0.0);
    }
}

void searchable_pdf_100_pages_size_kb(benchmark::State& state) {
    for (auto _ : state) {
        if (!ensurePages()) {
            state.SkipWithError("the pages could not be written");
            return;
        }
        if (g_run.pages.size() != size_t(kPages))
            g_run = OcrRun::recognisePages(pagesFile(), 1, kPages, OcrSettings{});
        const QString tiff = dataDir() + QStringLiteral("/text-a4-300dpi-g4-100.tif");
        QFile::remove(tiff);
        QFile::copy(pagesFile(), tiff);
        for (int i = 1; i < kPdfPages / kPages; ++i)
            if (!ImagingControl::insertPages(pagesFile(), tiff, 1 << 30).ok()) {
                state.SkipWithError("the 100-page file could not be written");
                return;
            }
        OcrRunResult hundred;
        hundred.ok = true;
        for (int p = 1; p <= kPdfPages; ++p) {
            OcrPageResult page = g_run.pages[size_t((p - 1) % kPages)];
            page.page = p;
            hundred.pages.push_back(std::move(page));
        }
        const QString plain = dataDir() + QStringLiteral("/plain.pdf");
        const QString searchable = dataDir() + QStringLiteral("/searchable.pdf");
        if (!PdfWriter::writeFromTiff(tiff, plain).ok() || !SearchablePdf::write(tiff, hundred, searchable).ok()) {
            state.SkipWithError("a PDF could not be written");
            return;
        }
        report(state, QFileInfo(searchable).size() / 1024.0, QFileInfo(plain).size() / 1024.0, 1.1);
    }
}

}  // namespace

BENCHMARK(ocr_20_pages_2_cores_against_command_line_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ocr_text_pages_differing_from_command_line)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(searchable_pdf_100_pages_size_kb)->Iterations(1)->Unit(benchmark::kMillisecond);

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
