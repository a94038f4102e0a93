// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QList>
#include <QString>

namespace pagora::test {

// One page of a sample batch: a letter-like page of text drawn at the given
// size and resolution. Bitonal pages are written CCITT G4, others LZW.
struct SamplePage {
    int width = 2480;  // A4 at 300 dpi
    int height = 3508;
    double xres = 300;
    double yres = 300;
    int bitsPerPixel = 1;  // 1, 8 or 24
    int number = 1;        // printed on the page
    QString title;         // a heading; empty: "Page <number>"
};

// The page as an image: Format_Mono (white 0, black 1), Grayscale8 or RGB32.
QImage samplePageImage(const SamplePage& page);

// Writes a multi-page TIFF of these pages.
bool writeSampleTiff(const QString& path, const QList<SamplePage>& pages, QString* error = nullptr);

// A batch of `count` A4 300 dpi G4 pages, quickly: a few distinct pages are
// drawn and encoded once, and their compressed data repeated.
bool writeLargeBatch(const QString& path, int count, QString* error = nullptr, int distinctPages = 8);

// A six-page batch of A4 pages at the given resolution with a landscape page (3)
// and a 204 x 98 dpi fax page (5).
QList<SamplePage> mixedSixPages(int dpi = 100);

// A bitonal page image of a given size with a known number of black pixels (a filled top band).
QImage bandPage(int width, int height, int blackRows);

}  // namespace pagora::test
