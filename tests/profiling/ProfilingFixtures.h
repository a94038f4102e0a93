// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <string>
#include <vector>

#include "imaging/PageImage.h"

namespace pagora::test {

// Small bitonal pages for separation and profiling tests (Leptonica images, 1 = black).
// A page whose first `white` pixels (row by row) are white and the rest black.
PixPtr pageWithWhite(int width, int height, int64_t white);
// A mostly white page with black blocks that differ by seed (a page of "text").
PixPtr textPage(int width, int height, int seed);
PixPtr blackPage(int width, int height);
// A patch sheet of 6 x 8 inches: the patch's four bars (W wide, N narrow, as met from the
// sheet's leading edge) across the page near its top, 2.5 in long, at the printed sizes.
PixPtr patchSheet(const char* bars, int dpi);
// A page of text with a Code 128 symbol across it, its top `top` pixels down.
PixPtr code128Page(const std::string& text, int width, int height, int seed, int top);
// A grey (8 bpp) or colour (32 bpp) page, entirely black.
PixPtr blackGreyPage(int width, int height);
PixPtr blackColourPage(int width, int height);

// Writes the pages as a multi-page TIFF: bitonal pages in Group 4, grey and colour
// pages with LZW, each with the given resolution. Written with libtiff directly.
// minIsBlack: bitonal pages are stored with 1 as white (photometric min-is-black).
bool writePages(const QString& path,
                const std::vector<Pix*>& pages,
                int xdpi = 200,
                int ydpi = 200,
                bool minIsBlack = false);

// A batch of bitonal "text" pages (seeds 1..n) with black separators on the given pages.
bool writeBatch(const QString& path,
                int pages,
                const std::vector<int>& separatorPages,
                int width = 240,
                int height = 320);

// The compressed data of every strip of a page, joined, with the page's size and compression.
QByteArray storedData(const QString& path, int page);
int pagesIn(const QString& path);
// Each page's PageNumber field (page index, page count); -1, -1 where a page has none.
QList<QPair<int, int>> pageNumbers(const QString& path);

}  // namespace pagora::test
