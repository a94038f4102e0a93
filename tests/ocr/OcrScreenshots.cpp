// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the OCR windows and the zone window over generated pages and saves what they show
// (scripts/screenshot-ocr runs it under Xvfb).
//   ocr_screenshots OUTDIR
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "OcrFixtures.h"
#include "common/Paths.h"
#include "ocr/OcrWindowCore.h"
#include "ocr/frmDefineZones.h"
#include "ocr/frmDefineZonesCore.h"
#include "ocr/frmOCR.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;

namespace {

bool save(QWidget& w, const QString& path) {
    w.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const bool ok = w.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    w.hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ocr_screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    test::TestHome home;
    test::ScopedFakeUi ui;
    g().gcCacheFolder = home.path(QStringLiteral("Cache"));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("OCR1_Deskew"), QStringLiteral("0"));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("OCR2_AutoZone"), QStringLiteral("1"));
    const QString tiff = home.path(QStringLiteral("letter.tif"));
    const test::TextPage page = test::makeTextPage(5, 3, 40, 300, 8.27, 6.0);
    if (!test::appendG4(tiff, page.image) || !test::appendG4(tiff, test::makeTextPage(6, 2, 30).image))
        return 1;

    bool ok = true;
    {
        // frmOCR1 after reading the first page whole.
        frmOCR1Core core({tiff, false, false, 0}, ui.fake, settingsStore());
        core.open();
        core.boxes().autoZone = true;
        core.setEndPage(QStringLiteral("1"));
        core.run();
        frmOCR window(core);
        ok &= save(window, joinPath(out, QStringLiteral("ocr-window-1.png")));
    }
    {
        frmOCR2Core core({tiff, false, false, 0}, ui.fake, settingsStore());
        core.open();
        frmOCR window(core);
        ok &= save(window, joinPath(out, QStringLiteral("ocr-window-2.png")));
    }
    {
        // Two zones round the first two paragraphs.
        ZoneList zones;
        for (int i = 0; i < 2; ++i)
            zones.push_back(Zone::fromRect(page.paragraphBoxes[size_t(i)].adjusted(-12, -12, 12, 12)));
        frmDefineZonesCore core(tiff, 1, formatZoneList(zones), true);
        core.open();
        frmDefineZones window(core);
        window.setZoom(0.33);
        ok &= save(window, joinPath(out, QStringLiteral("zone-window.png")));
    }
    return ok ? 0 : 1;
}
