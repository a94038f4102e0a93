// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewerFixture.h"

#include <allheaders.h>
#include <QDir>
#include <QFile>
#include <cmath>

#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "startup/Globals.h"

namespace pagora::test {

ViewerFixture::ViewerFixture() {
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home.home();
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcWorkFile = G.gcCacheFolder + QStringLiteral("/Pagoratmp.tif");
    G.gcOutputFolder = home.path(QStringLiteral("Output"));
    G.options.resetToDefaults(home.home());
    G.options.set(QStringLiteral("DefPDFOutputDirectory"), home.path(QStringLiteral("Output")));
    QDir().mkpath(G.gcOutputFolder);
    host = std::make_unique<FakeViewerHost>(G.gcWorkFile);
}

ViewerFixture::~ViewerFixture() = default;

QString ViewerFixture::namedPages(const QString& name, int n, int firstSeed) {
    std::vector<FixturePage> pages = bitonalPages(n);
    for (int i = 0; i < n; ++i) {
        pages[size_t(i)].seed = firstSeed + i;
        pages[size_t(i)].annotations = QByteArray("note ") + QByteArray::number(firstSeed + i);
    }
    const QString file = path(name);
    EXPECT_TRUE(writeTiff(file, pages));
    return file;
}

PageImage skewedTextPage(int width, int height, double degrees, const QByteArray& name) {
    PIX* pix = pixCreate(width, height, 1);
    // Lines of "words": runs of black with gaps, like a typed page.
    for (int y = height / 10; y < height * 9 / 10; y += 24) {
        for (int x = width / 10; x < width * 9 / 10;) {
            const int word = 20 + (x * 7 + y) % 50;
            pixRasterop(pix, x, y, std::min(word, width * 9 / 10 - x), 10, PIX_SET, nullptr, 0, 0);
            x += word + 12;
        }
    }
    PIX* turned = pixRotate(pix, l_float32(degrees * M_PI / 180.0), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&pix);
    PageImage page(PixPtr(turned), 300, 300);
    page.setAnnotations(name);
    return page;
}

PageImage whitePage(int width, int height, int black, const QByteArray& name) {
    PIX* pix = pixCreate(width, height, 1);
    for (int i = 0; i < black; ++i)
        pixSetPixel(pix, (i * 7) % width, (i * 13) % height, 1);
    PageImage page(PixPtr(pix), 300, 300);
    page.setAnnotations(name);
    return page;
}

bool writePages(const QString& file, const std::vector<PageImage>& pages) {
    QFile::remove(file);
    for (const PageImage& p : pages)
        if (!ImagingControl::appendPage(file, p, PageCodec::compressionFor(p)).ok())
            return false;
    return true;
}

}  // namespace pagora::test
