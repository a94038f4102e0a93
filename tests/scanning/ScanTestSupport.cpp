// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScanTestSupport.h"

#include <tiffio.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "scanning/SaneScanner.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScanningState.h"
#include "startup/Globals.h"

namespace pagora::test {

// Creates the SANE configuration once per process: the static local's initializer runs on the
// first call only, and the heap directory is never deleted, so SANE_CONFIG_DIR stays valid for
// every later test; its dll.conf loads only the test backend.
void useSaneTestBackend() {
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir;
        QFile f(d->path() + QStringLiteral("/dll.conf"));
        if (f.open(QIODevice::WriteOnly))
            f.write("test\n");
        qputenv("SANE_CONFIG_DIR", d->path().toLocal8Bit());
        return d;
    }();
    (void)dir;
}

// Writes a multi-page 1-bit G4 TIFF where page p is 8 + p pixels wide and 8 high at 200 dpi, so a
// page's width identifies it; for example, page 3 is 11 wide. If the file cannot be opened,
// ASSERT_NE fails the test and returns before any page is written.
void writeTestTiff(const QString& path, int pages) {
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(t, nullptr);
    for (int p = 1; p <= pages; ++p) {
        const uint32_t w = 8 + p, h = 8;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, p - 1, pages);
        QByteArray row((w + 7) / 8, '\0');
        for (uint32_t y = 0; y < h; ++y) {
            row.fill('\0');
            // Only row p % 8 starts with 8 set pixels, which are black under MINISWHITE; for page
            // 3, row 3 is marked.
            row[0] = char(y == uint32_t(p % 8) ? 0xFF : 0x00);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

// A file that cannot be opened yields an empty array, so a missing file compares equal to an empty
// one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// Before any test touches SANE.
struct SaneEnvironment : ::testing::Environment {
    void SetUp() override { useSaneTestBackend(); }
};
// Registering at static initialisation makes the backend setup run before any fixture touches
// SANE.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SaneEnvironment);
}  // namespace

// Clears faults left by earlier tests, such as an injected jam status or a changed picture, on
// both test devices; a device that fails to open is skipped.
void resetTestDevice() {
    SaneScanner sane;
    for (const char* device : {"test:0", "test:1"}) {
        if (!sane.openSession(QLatin1String(device), nullptr))
            continue;
        sane.setOption(QStringLiteral("read-return-value"), QStringLiteral("Default"));
        sane.setOption(QStringLiteral("test-picture"), QStringLiteral("Solid black"));
        sane.closeSession();
    }
}

void ScanFixture::SetUp() {
    home = std::make_unique<TestHome>();
    Globals& gl = g();
    gl.gbStandAlone = true;
    gl.gcProgramFolder = home->home();
    gl.gcCacheFolder = home->path(QStringLiteral("Cache"));
    gl.gcDeletedFolder = home->path(QStringLiteral("Deleted"));
    gl.gcOutputFolder = home->path(QStringLiteral("Output"));
    gl.gcWorkFile = gl.gcCacheFolder + QStringLiteral("/Pagoratmp.tif");
    gl.options.resetToDefaults(gl.gcProgramFolder);
    QDir().mkpath(home->path(QStringLiteral("Jobtypes")));
    resetScanState();
    // Dropping the injected component first means the close and the device reset act on the
    // default scanner.
    setScannerComponent(nullptr);
    scannerComponent().closeSession();
    resetTestDevice();
}

void ScanFixture::TearDown() {
    scannerComponent().closeSession();
    setScannerComponent(nullptr);
    resetScanState();
    // The home folder goes last, after the session is closed.
    home.reset();
}

QString ScanFixture::workFile() const {
    return g().gcWorkFile;
}

}  // namespace pagora::test
