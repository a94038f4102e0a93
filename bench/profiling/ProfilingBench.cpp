// SPDX-License-Identifier: GPL-3.0-or-later
// Profiling figures on a 1,000-page A4 300 dpi G4 batch of text pages with a black
// separator sheet as every fifth page (200 documents of 4 pages), each measured
// next to a baseline in the same run: a single-threaded libtiff decode of every
// page of the batch, tiff2pdf on the same documents, cp of the batch followed by sync of
// the copy, and the same run on a batch a tenth the size (the cost must grow with the
// batch, not with its square). bench/run prints the counters value, baseline and target
// as "name value baseline ratio target".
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

// Batches of small pages (A4 at 100 dpi) for the figures on how cost grows with the batch:
// there the walks of page directories weigh most against the pages' own work.
QString smallBatchFile(int pages) {
    return dataDir() + QStringLiteral("/batch-a4-100dpi-g4-%1-sep5.tif").arg(pages);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page of running text: A4 at 300 dpi, 11 pt serif, random words, a heading.
PageImage textPageOn(QImage& image, int seed, int dpi) {
    const double scale = dpi / 300.0;
    auto at = [scale](int v) { return int(v * scale); };
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(at(46));
    QRandomGenerator rng(quint32(seed) * 7919u + 1);
    static const char* words[] = {"the",    "batch",   "document", "invoice", "page",     "scanned", "of",
                                  "record", "account", "payment",  "within",  "capture",  "and",     "office",
                                  "number", "date",    "total",    "please",  "received", "to"};
    QFont heading = font;
    heading.setPixelSize(at(80));
    heading.setBold(true);
    painter.setFont(heading);
    painter.drawText(at(250), at(330), QStringLiteral("Statement %1").arg(seed));
    painter.setFont(font);
    for (int y = 480; y < 3250; y += 62) {
        QString line;
        while (painter.fontMetrics().horizontalAdvance(line) < at(1900))
            line += QLatin1String(words[rng.bounded(20)]) + QLatin1Char(' ');
        painter.drawText(at(250), at(y), line.trimmed());
    }
    painter.end();
    PageImage grey = PageImage::fromQImage(image);
    return PageImage(PixPtr(pixConvertTo1(grey.pix(), 160)), dpi, dpi);
}

PageImage textPage(int seed, int dpi = 300) {
    QImage image(2480 * dpi / 300, 3508 * dpi / 300, QImage::Format_Grayscale8);
    return textPageOn(image, seed, dpi);
}

// kDistinctPages text pages encoded once and repeated to `pages` pages, every fifth a black sheet.
void writeBatch(const QString& file, int pages, int dpi) {
    std::vector<RawPage> text;
    QString error;
    for (int i = 0; i < kDistinctPages; ++i) {
        RawPage raw;
        if (!PageCodec::encode(textPage(i + 1, dpi), kCompressBitonal, &raw, &error))
            qFatal("%s", qPrintable(error));
        text.push_back(std::move(raw));
    }
    PixPtr black(pixCreate(2480 * dpi / 300, 3508 * dpi / 300, 1));
    pixSetAll(black.get());
    RawPage separator;
    if (!PageCodec::encode(PageImage(std::move(black), dpi, dpi), kCompressBitonal, &separator, &error))
        qFatal("%s", qPrintable(error));
    TiffFileWriter writer(file);
    bool ok = writer.open(&error);
    for (int p = 1; ok && p <= pages; ++p)
        ok = writer.addPage(p % kEvery == 0 ? separator : text[size_t(p % kDistinctPages)], &error);
    if (!ok || !writer.commit(&error))
        qFatal("%s", qPrintable(error));
}

void ensureSmallBatch(int pages) {
    QDir().mkpath(dataDir());
    if (ImagingControl::pageCount(smallBatchFile(pages)) != pages)
        writeBatch(smallBatchFile(pages), pages, 100);
}

void ensureBatch() {
    QDir().mkpath(dataDir());
    if (ImagingControl::pageCount(batchFile()) != kPages)
        writeBatch(batchFile(), kPages, 300);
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
double profileWithTool(const QStringList& extra, QStringList* stored, const QString& batch = batchFile()) {
    const QString root = dataDir() + QStringLiteral("/run");
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/home/Cache"));
    QDir().mkpath(root + QStringLiteral("/out"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAGORA_HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"),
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

// The whole automatic run against copying the batch with cp and flushing the copy with sync.
void profile_1000_pages_against_cp_sync_ms(benchmark::State& state) {
    ensureBatch();
    for (auto _ : state) {
        QStringList stored;
        const double ours = bestOf(2, [&] { return profileWithTool({}, &stored); });
        if (ours < 0 || stored.size() != kPages / kEvery)
            state.SkipWithError("pagora-batch did not store 200 documents");
        const QString copy = dataDir() + QStringLiteral("/run/copy.tif");
        const double baseline = bestOf(2, [&] {
            QFile::remove(copy);
            const auto t = Clock::now();
            QProcess::execute(
                QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), batchFile(), copy});
            return msSince(t);
        });
        QFile::remove(copy);
        report(state, ours, baseline, 5.0);
    }
}

// Ten times the pages must cost at most eleven times the time: 10,000 pages against 1,000.
void profile_10000_pages_against_1000_ms(benchmark::State& state) {
    ensureSmallBatch(1000);
    ensureSmallBatch(10000);
    for (auto _ : state) {
        QStringList stored;
        const double small = bestOf(2, [&] { return profileWithTool({}, &stored, smallBatchFile(1000)); });
        const bool smallOk = small >= 0 && stored.size() == 1000 / kEvery;
        const double large = profileWithTool({}, &stored, smallBatchFile(10000));
        if (!smallOk || large < 0 || stored.size() != 10000 / kEvery)
            state.SkipWithError("pagora-batch did not store every document");
        report(state, large, small, 11.0);
    }
}

// One page taken out of a batch the viewer has open, as Delete Page does (the file is opened
// again for the page count, edited in place, opened again to show the rest): on 10,000 pages
// against the same on 1,000.
double deleteOnePageMs(int pages) {
    const QString work = dataDir() + QStringLiteral("/run/delete-%1.tif").arg(pages);
    QDir().mkpath(dataDir() + QStringLiteral("/run"));
    QFile::remove(work);
    QFile::copy(smallBatchFile(pages), work);
    constexpr int kEdits = 50;
    if (ImagingControl::pageCount(work) != pages)
        return -1;
    const auto t = Clock::now();
    for (int i = 0; i < kEdits; ++i) {
        if (!ImagingControl::deletePage(work, pages / 2 - i).ok() || ImagingControl::pageCount(work) != pages - i - 1)
            return -1;
        PageImage image;
        if (!ImagingControl::loadPage(work, pages - i - 1, &image, nullptr))
            return -1;
    }
    const double ms = msSince(t) / kEdits;
    QFile::remove(work);
    return ms;
}

void page_delete_10000_against_1000_pages_ms(benchmark::State& state) {
    ensureSmallBatch(1000);
    ensureSmallBatch(10000);
    for (auto _ : state) {
        const double small = bestOf(3, [] { return deleteOnePageMs(1000); });
        const double large = bestOf(3, [] { return deleteOnePageMs(10000); });
        if (small < 0 || large < 0)
            state.SkipWithError("a page could not be deleted");
        report(state, large, small, 11.0);
    }
}

}  // namespace

BENCHMARK(separator_search_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(separator_count_every_pixel_one_thread_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(profile_1000_pages_to_tiff_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf_added_time_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf_size_kb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(profile_1000_pages_against_cp_sync_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(profile_10000_pages_against_1000_ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(page_delete_10000_against_1000_pages_ms)->Iterations(1)->Unit(benchmark::kMillisecond);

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
