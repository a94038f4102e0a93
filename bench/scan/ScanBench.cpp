// SPDX-License-Identifier: GPL-3.0-or-later
// The scan pipeline against SANE's test backend: feeder throughput at 300 dpi
// with deskew and despeckle on the fly, and a 1,000-page append.
//
// Prints one line per figure: name value baseline ratio target.
// The test device draws the paper; a text-like page (lines of words, a slight
// skew, specks) is laid over each one so that deskew and despeckle have the
// work of a real page.
#include <allheaders.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScanPass.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

using namespace pagora;

namespace {

// 160 sheets a minute on both sides is 320 page sides, and 60000 ms / 320 ≈ 187 ms per side, so
// the throughput ratio below stays at or under 1.0 only while the pipeline keeps pace with such a
// scanner.
constexpr double kProductionIntervalMs = 187.0;  // a 160 ppm duplex scanner

// A page of text at 300 dpi, turned a little, with specks: 1 bit, 1 = black.
QByteArray textLikePage(int w, int h, int* bytesPerLine) {
    // The page is drawn in grey first and packed to one bit afterwards.
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(255);
    QPainter p(&img);
    // Without antialiasing, glyph edges come out near pure black or white, so the threshold at 128
    // does not thicken or thin them.
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(36);
    p.setFont(f);
    p.setPen(Qt::black);
    // Turning about the centre rather than the origin keeps the skewed text on the page.
    p.translate(w / 2.0, h / 2.0);
    p.rotate(1.5);
    p.translate(-w / 2.0, -h / 2.0);
    // A fixed seed gives the same words and specks on every run, so figures from different runs
    // compare.
    QRandomGenerator rng(7);
    for (int y = 180; y < h - 180; y += 52) {
        QString line;
        // Each word is one random letter repeated two to nine times, since bounded(2, 10) excludes
        // 10, and words are added until the line reaches at least 95 characters.
        while (line.size() < 95)
            line += QString(int(rng.bounded(2, 10)), QChar(u'a' + int(rng.bounded(26)))) + QLatin1Char(' ');
        p.drawText(150, y, line);
    }
    // The painter has to finish before pixels are set or scan lines are read directly.
    p.end();
    for (int i = 0; i < 4000; ++i)
        img.setPixel(int(rng.bounded(w)), int(rng.bounded(h)), 0);
    *bytesPerLine = (w + 7) / 8;
    // The zero fill starts every pixel white, so the loop below only needs to set the black bits.
    QByteArray out(qsizetype(*bytesPerLine) * h, '\0');
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        uchar* o = reinterpret_cast<uchar*>(out.data()) + qsizetype(y) * *bytesPerLine;
        // The most significant bit comes first: x = 10 lands in byte 1 under mask 0x80 >> 2 =
        // 0x20.
        for (int x = 0; x < w; ++x)
            if (row[x] < 128)
                o[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return out;
}

// The test device with the text laid over its (white) paper.
class TextOverlayScanner final : public ScannerComponent {
  public:
    explicit TextOverlayScanner(SaneScanner& real) : m_real(real) {}
    bool overlay = true;

    // Every call except openSession and acquirePage passes straight through to the real device.
    bool openSourceManager(QString* e, bool r) override { return m_real.openSourceManager(e, r); }
    QVector<ScannerSourceInfo> sources() const override { return m_real.sources(); }
    bool openSession(const QString& s, QString* e) override {
        const bool ok = m_real.openSession(s, e);
        if (ok)
            m_real.setOption(QStringLiteral("test-picture"), QStringLiteral("Solid white"));
        return ok;
    }
    void closeSession() override { m_real.closeSession(); }
    bool isSessionOpen() const override { return m_real.isSessionOpen(); }
    QString sessionSource() const override { return m_real.sessionSource(); }
    bool isSupported(ScanCap c) override { return m_real.isSupported(c); }
    std::optional<CapReading> read(ScanCap c) override { return m_real.read(c); }
    bool set(ScanCap c, double v) override { return m_real.set(c, v); }
    bool setImageLayout(const QRectF& r) override { return m_real.setImageLayout(r); }
    void setTransferCount(int n) override { m_real.setTransferCount(n); }
    void endAcquisition() override { m_real.endAcquisition(); }
    void cancel() override { m_real.cancel(); }
    int lastErrorCode() const override { return m_real.lastErrorCode(); }
    QString lastErrorText() const override { return m_real.lastErrorText(); }
    ScanStatus acquirePage(ScannedPage& page) override {
        const ScanStatus st = m_real.acquirePage(page);
        // Failed reads, runs with the overlay switched off, and grey or colour pages come back
        // untouched.
        if (st != ScanStatus::Good || !overlay || page.bitsPerPixel != 1)
            return st;
        // The drawn page is cached and rebuilt only when the page size changes, so drawing the
        // text is not charged to every page.
        if (m_text.isEmpty() || m_w != page.width || m_h != page.height) {
            m_w = page.width;
            m_h = page.height;
            m_text = textLikePage(m_w, m_h, &m_bpl);
        }
        // Only the bytes both rows share are touched, so a row that is wider or narrower than the
        // drawn one is never overrun.
        const int n = std::min(m_bpl, page.bytesPerLine);
        for (int y = 0; y < page.height; ++y) {
            uchar* o = reinterpret_cast<uchar*>(page.data.data()) + qsizetype(y) * page.bytesPerLine;
            const uchar* t = reinterpret_cast<const uchar*>(m_text.constData()) + qsizetype(y) * m_bpl;
            // OR-ing lets black win from either source.
            for (int i = 0; i < n; ++i)
                o[i] |= t[i];
        }
        return st;
    }

  private:
    SaneScanner& m_real;
    QByteArray m_text;
    int m_w = 0, m_h = 0, m_bpl = 0;
};

void line(const char* name, double value, double baseline, const char* target) {
    // Lines with a zero baseline are informational, and their ratio prints as 0 instead of
    // dividing by zero.
    std::printf("%s %.2f %.2f %.3f %s\n", name, value, baseline, baseline > 0 ? value / baseline : 0.0, target);
    std::fflush(stdout);
}

NegotiationInput feederAt(int dpi) {
    NegotiationInput in;
    in.pagesToScan = QStringLiteral("10");
    in.feeder = true;
    in.paperSize = QStringLiteral("Custom");  // the test device's whole glass: 200 x 200 mm
    // 200 mm / 25.4 ≈ 7.874 inches, the glass in inches.
    in.customWidth = QString::number(200 / 25.4);
    in.customHeight = QString::number(200 / 25.4);
    in.density = QString::number(dpi);
    return in;
}

// One feeder load (10 pages) through the whole pipeline into target.
PassResult feederLoad(const QString& target, const OnTheFlyCleanup& cleanup, int dpi) {
    // A device that cannot be set up ends the whole run, because no figure would mean anything.
    if (negotiateScanPass(feederAt(dpi), ScanPass::Front).kind != NegotiationResult::Ready) {
        std::fprintf(stderr, "scan_bench: the test device could not be set up\n");
        std::exit(1);
    }
    TaskProgress progress;
    PassResult r = acquirePages(scannerComponent(), target, cleanup, false, &progress);
    // Closing here lets the next load negotiate and open a fresh session.
    scannerComponent().closeSession();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // This has to be set before the application object is built, because it chooses the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setMsgSeverity(L_SEVERITY_WARNING);  // Leptonica's notes on every rotation
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/sane"));
    // A dll.conf that names only the test backend, found through SANE_CONFIG_DIR, keeps SANE from
    // probing other backends.
    QFile conf(dir.path() + QStringLiteral("/sane/dll.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("test\n");
    conf.close();
    qputenv("SANE_CONFIG_DIR", (dir.path() + QStringLiteral("/sane")).toLocal8Bit());
    setSettingsStore(std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/Pagora.ini"), QStringList{},
                                                     std::make_unique<MemorySecretStore>()));
    g().gcCacheFolder = dir.path();
    // The count is raised to at least 100 because the at-100 and last-100 figures need that many
    // pages: an argument of 50 becomes 100, and no argument gives 1000.
    const int appendPages = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    SaneScanner sane;
    TextOverlayScanner scanner(sane);
    setScannerComponent(&scanner);
    if (selectSourceByName(QStringLiteral("test:0")) != SelectResult::Selected || !detectCapabilities()) {
        std::fprintf(stderr, "scan_bench: no SANE test device\n");
        return 1;
    }

    // The device alone: what reading a page from the test backend costs.
    {
        negotiateScanPass(feederAt(300), ScanPass::Front);
        // Without the overlay, this time covers only the backend's read.
        scanner.overlay = false;
        QElapsedTimer t;
        t.start();
        int pages = 0;
        ScannedPage page;
        while (scanner.acquirePage(page) == ScanStatus::Good)
            ++pages;
        scanner.endAcquisition();
        scanner.closeSession();
        scanner.overlay = true;
        // max(1, pages) avoids dividing by zero when no page was read.
        line("scan_device_read_300dpi_ms_per_page", double(t.elapsed()) / std::max(1, pages), 0, "info");
    }

    // Throughput: three feeder loads at 300 dpi with deskew and despeckle, each page written once.
    {
        OnTheFlyCleanup cleanup;
        cleanup.deskew = true;
        cleanup.despeckleFine = true;
        cleanup.despeckleRough = true;
        const QString target = dir.path() + QStringLiteral("/throughput.tif");
        feederLoad(target, cleanup, 300);  // warm-up: fonts, caches
        // After the warm-up, the timed loads start on a new file.
        QFile::remove(target);
        QElapsedTimer t;
        t.start();
        int pages = 0;
        for (int load = 0; load < 3; ++load)
            pages += feederLoad(target, cleanup, 300).landed;
        const double ms = double(t.elapsed()) / std::max(1, pages);
        line("scan_feeder_300dpi_deskew_despeckle_ms_per_page", ms, kProductionIntervalMs, "<=1.0");
        line("scan_feeder_300dpi_deskew_despeckle_pages_per_minute", 60000.0 / ms, 0, "info");
    }

    // Linearity: a long append, 10 pages a feeder load, no clean-up.
    {
        const QString target = dir.path() + QStringLiteral("/append.tif");
        OnTheFlyCleanup none;
        QElapsedTimer t;
        t.start();
        double at100 = 0;
        qint64 before = 0, lastHundred = 0;
        int pages = 0;
        while (pages < appendPages) {
            // With 1000 pages, this marks the clock once 900 have landed, so lastHundred spans the
            // final ten loads.
            if (pages == appendPages - 100)
                before = t.elapsed();
            pages += feederLoad(target, none, 300).landed;
            // The page cost at 100 pages becomes the baseline that later costs are compared
            // against.
            if (pages == 100)
                at100 = double(t.elapsed()) / 100;
        }
        lastHundred = t.elapsed() - before;
        const double perPage = double(t.elapsed()) / pages;
        line("scan_append_300dpi_ms_per_page_at_100", at100, 0, "info");
        // A ratio of at most 1.2 means appending has not grown more than 20 % slower per page as
        // the file lengthened.
        if (appendPages == 1000)
            line("scan_append_300dpi_ms_per_page_at_1000", perPage, at100, "<=1.2");
        else
            std::printf("scan_append_300dpi_ms_per_page_at_%d %.2f %.2f %.3f <=1.2\n", pages, perPage, at100,
                        perPage / at100);
        line("scan_append_300dpi_last_100_pages_ms_per_page", double(lastHundred) / 100, at100, "<=1.2");
        // The file must hold exactly the pages that landed, or the timings measured a broken
        // append.
        const int count = ImagingControl::pageCount(target);
        if (count != pages) {
            std::fprintf(stderr, "scan_bench: %d pages landed but the file has %d\n", pages, count);
            return 1;
        }
    }
    // The global pointer is cleared before the scanner on the stack goes away.
    setScannerComponent(nullptr);
    return 0;
}
