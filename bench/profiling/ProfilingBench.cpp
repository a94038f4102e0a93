// SPDX-License-Identifier: GPL-3.0-or-later
// Profiling figures on a 1,000-page A4 300 dpi G4 batch of text pages with a black
// separator sheet as every fifth page (200 documents of 4 pages), each measured
// next to a baseline in the same run: a single-threaded libtiff decode of every
// page of the batch, and tiff2pdf on the same documents. bench/run prints the
// counters value, baseline and target as "name value baseline ratio target".
#include <allheaders.h>
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <vector>

#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PageVisits.h"
#include "imaging/TiffWriter.h"
#include "profiling/SeparatorSearch.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 1000;
constexpr int kEvery = 5;  // every fifth page is a black separator sheet
constexpr int kDistinctPages = 10;

QString dataDir() {
    return QStringLiteral(PAGORA_BENCH_DATA) + QStringLiteral("/profiling");
}
QString batchFile() {
    return dataDir() + QStringLiteral("/batch-a4-300dpi-g4-1000-sep5.tif");
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page of running text: A4 at 300 dpi, 11 pt serif, random words, a heading.
PageImage textPage(int seed) {
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(46);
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
    for (int y = 480; y < 3250; y += 62) {
        QString line;
        while (painter.fontMetrics().horizontalAdvance(line) < 1900)
            line += QLatin1String(words[rng.bounded(20)]) + QLatin1Char(' ');
        painter.drawText(250, y, line.trimmed());
    }
    painter.end();
    PageImage grey = PageImage::fromQImage(image);
    return PageImage(PixPtr(pixConvertTo1(grey.pix(), 160)), 300, 300);
}

// Distinct pages encoded once; their G4 data repeated to 1,000 pages.
void ensureBatch() {
    QDir().mkpath(dataDir());
    if (ImagingControl::pageCount(batchFile()) == kPages)
        return;
    std::vector<RawPage> text;
    QString error;
    for (int i = 0; i < kDistinctPages; ++i) {
        RawPage raw;
        if (!PageCodec::encode(textPage(i + 1), kCompressBitonal, &raw, &error))
            qFatal("%s", qPrintable(error));
        text.push_back(std::move(raw));
    }
    PixPtr black(pixCreate(2480, 3508, 1));
    pixSetAll(black.get());
    RawPage separator;
    if (!PageCodec::encode(PageImage(std::move(black), 300, 300), kCompressBitonal, &separator, &error))
        qFatal("%s", qPrintable(error));
    TiffFileWriter writer(batchFile());
    bool ok = writer.open(&error);
    for (int p = 1; ok && p <= kPages; ++p)
        ok = writer.addPage(p % kEvery == 0 ? separator : text[size_t(p % kDistinctPages)], &error);
    if (!ok || !writer.commit(&error))
        qFatal("%s", qPrintable(error));
}

// The baseline: libtiff decodes every page of the batch on one thread.
double decodeEveryPageMs() {
    const auto t = Clock::now();
    TIFF* tif = TIFFOpen(QFile::encodeName(batchFile()).constData(), "r");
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

// pagora-batch as an office runs it, in a home of its own; returns the time and the stored files.
double profileWithTool(const QStringList& extra, QStringList* stored) {
    const QString root = dataDir() + QStringLiteral("/run");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/home/Cache"));
    QDir().mkpath(root + QStringLiteral("/out"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAGORA_HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("profile"), batchFile(), QStringLiteral("--separators"), QStringLiteral("--output"),
                     root + QStringLiteral("/out")};
    args += extra;
    const auto t = Clock::now();
    p.start(QStringLiteral(PAGORA_BIN_DIR) + QStringLiteral("/pagora-batch"), args);
    p.waitForFinished(-1);
    const double ms = msSince(t);
    if (stored) {
        stored->clear();
        for (const QString& line :
             QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            *stored << line.section(QLatin1Char('\t'), 0, 0);
    }
    return p.exitCode() == 0 ? ms : -1;
}

qint64 bytesOf(const QStringList& files) {
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return total;
}

// --- the separator search alone ------------------------------------------------------

void separator_search_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        int found = 0;
        const double ours = bestOf(3, [&] {
            const auto t = Clock::now();
            found =
                int(SeparatorSearch::run(*PageSource::open(batchFile(), nullptr), SeparatorRule{}).separators.size());
            return msSince(t);
        });
        if (found != kPages / kEvery)
            state.SkipWithError("wrong number of separators");
        report(state, ours, decodeEveryPageMs(), 1.0);
    }
}

// The page test on one thread with every pixel counted: what the run counter alone gives.
void separator_count_every_pixel_one_thread_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        const auto t = Clock::now();
        QString error;
        auto reader = TiffReader::open(batchFile(), &error);
        const int n = reader ? reader->pageCount() : 0;
        int found = 0;
        for (int i = 0; i < n; ++i) {
            RawPage raw;
            if (reader->rawPage(i, &raw, &error) && SeparatorSearch::testPage(raw, SeparatorRule{}, true).separator)
                ++found;
        }
        const double ours = msSince(t);
        if (found != kPages / kEvery)
            state.SkipWithError("wrong number of separators");
        report(state, ours, decodeEveryPageMs(), 1.0);
    }
}

// --- the automatic run -----------------------------------------------------------------

void profile_1000_pages_to_tiff_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        QStringList stored;
        const double ours = bestOf(2, [&] { return profileWithTool({}, &stored); });
        if (ours < 0 || stored.size() != kPages / kEvery)
            state.SkipWithError("pagora-batch did not store 200 documents");
        report(state, ours, decodeEveryPageMs(), 1.5);
    }
}

// What making the PDFs adds to the run, against tiff2pdf making PDFs of the same documents.
void pdf_added_time_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        QStringList stored;
        const double tiffOnly = bestOf(2, [&] { return profileWithTool({}, &stored); });
        const QString pdfs = dataDir() + QStringLiteral("/run/pdf");
        const double withPdf = bestOf(2, [&] {
            return profileWithTool({QStringLiteral("--pdf"), QStringLiteral("--pdf-output"), pdfs}, &stored);
        });
        if (tiffOnly < 0 || withPdf < 0 || stored.size() != kPages / kEvery)
            state.SkipWithError("pagora-batch did not store 200 documents");
        const QString theirs = dataDir() + QStringLiteral("/tiff2pdf");
        QDir(theirs).removeRecursively();
        QDir().mkpath(theirs);
        const auto t = Clock::now();
        for (const QString& doc : stored)
            QProcess::execute(
                QStringLiteral("tiff2pdf"),
                {QStringLiteral("-o"),
                 theirs + QLatin1Char('/') + QFileInfo(doc).completeBaseName() + QStringLiteral(".pdf"), doc});
        const double baseline = msSince(t);
        report(state, withPdf - tiffOnly, baseline, 1.5);
    }
}

// Bytes of our 200 PDFs against tiff2pdf's for the same documents.
void pdf_size_kb(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        QStringList stored;
        const QString pdfs = dataDir() + QStringLiteral("/run/pdf");
        if (profileWithTool({QStringLiteral("--pdf"), QStringLiteral("--pdf-output"), pdfs}, &stored) < 0)
            state.SkipWithError("pagora-batch failed");
        QStringList ours, theirs;
        const QString other = dataDir() + QStringLiteral("/tiff2pdf");
        QDir().mkpath(other);
        for (const QString& doc : stored) {
            const QString name = QFileInfo(doc).completeBaseName() + QStringLiteral(".pdf");
            ours << pdfs + QLatin1Char('/') + name;
            theirs << other + QLatin1Char('/') + name;
            QProcess::execute(QStringLiteral("tiff2pdf"), {QStringLiteral("-o"), theirs.back(), doc});
        }
        report(state, bytesOf(ours) / 1024.0, bytesOf(theirs) / 1024.0, 1.0);
    }
}

}  // namespace

BENCHMARK(separator_search_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(separator_count_every_pixel_one_thread_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(profile_1000_pages_to_tiff_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf_added_time_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf_size_kb)->Iterations(1)->Unit(benchmark::kMillisecond);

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
