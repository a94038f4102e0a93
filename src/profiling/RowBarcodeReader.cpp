// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders Pagora brings for what the barcode library does not read, run over
// scan lines of the page: rows for bars that stand upright, columns for bars that lie.
#include <allheaders.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "imaging/PageImage.h"
#include "profiling/BarLines.h"
#include "profiling/BarcodeReader.h"
#include "profiling/PatchCodeDecoder.h"
#include "profiling/TwoOfFiveDecoder.h"

namespace pagora {

namespace {

enum class Axis { Rows, Columns };

struct Hit {
    QString symbology;
    QString text;
    Axis axis;
    int line;   // row or column
    int begin;  // along the line, page pixels
    int end;
};

struct Cluster {
    Hit first;
    int lastLine = 0;
    int begin = 0, end = 0;
    int lines = 0;
};

// Hits of one symbol lie on neighbouring lines and overlap along them.
std::vector<Cluster> clustersOf(std::vector<Hit> hits, int maxGap) {
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.symbology, a.text, a.axis, a.line, a.begin) <
               std::tie(b.symbology, b.text, b.axis, b.line, b.begin);
    });
    std::vector<Cluster> clusters;
    for (const Hit& h : hits) {
        Cluster* into = nullptr;
        for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
            const Hit& f = it->first;
            if (f.symbology != h.symbology || f.text != h.text || f.axis != h.axis)
                break;
            if (h.line - it->lastLine <= maxGap && h.begin < it->end && it->begin < h.end) {
                into = &*it;
                break;
            }
        }
        if (!into) {
            clusters.push_back({h, h.line, h.begin, h.end, 1});
            continue;
        }
        into->lastLine = h.line;
        into->begin = std::min(into->begin, h.begin);
        into->end = std::max(into->end, h.end);
        ++into->lines;
    }
    return clusters;
}

class RowBarcodeReader final : public BarcodeReader {
  public:
    bool supports(uint32_t symbologies) const override {
        return symbologies == 0 || (symbologies & barcode_code::kRowCodes) != 0;
    }

    bool read(const PageImage& page,
              const QRect& region,
              uint32_t symbologies,
              std::vector<BarcodeSymbol>* out,
              QString* error) override {
        out->clear();
        if (page.isNull()) {
            if (error)
                *error = QStringLiteral("no page image");
            return false;
        }
        const QRect whole(0, 0, page.width(), page.height());
        const QRect r = region.isNull() ? whole : region.intersected(whole);
        if (r.isEmpty() || !supports(symbologies))
            return true;
        PixPtr converted;
        Pix* pix = page.pix();
        if (pixGetDepth(pix) != 1) {
            converted.reset(pixConvertTo1(pix, 128));
            pix = converted.get();
            if (!pix) {
                if (error)
                    *error = QStringLiteral("page cannot be made bitonal");
                return false;
            }
        }
        std::vector<TwoOfFiveDecoder::Kind> kinds;
        for (auto kind : TwoOfFiveDecoder::kinds())
            if (symbologies == 0 || (symbologies & TwoOfFiveDecoder::code(kind)))
                kinds.push_back(kind);
        const bool patches = symbologies == 0 || (symbologies & barcode_code::kPatchCode);
        const double xdpi = page.xResolution() > 0 ? page.xResolution() : 200;
        const double ydpi = page.yResolution() > 0 ? page.yResolution() : 200;
        // About 50 lines an inch: a code a tenth of an inch high is still crossed several
        // times. Patch bars, two inches long and more, need only 20.
        const double linesPerInch = kinds.empty() ? 20 : 50;
        const int rowStep = std::max(2, int(std::lround(ydpi / linesPerInch)));
        const int columnStep = std::max(2, int(std::lround(xdpi / linesPerInch)));

        std::vector<Hit> hits;
        const auto scan = [&](Axis axis, int line, int offset, const std::vector<int>& runs, double dpi) {
            int length = 0;
            for (int w : runs)
                length += w;
            for (auto kind : kinds) {
                for (const LineRead& read : TwoOfFiveDecoder::read(kind, runs))
                    hits.push_back(
                        {TwoOfFiveDecoder::name(kind), read.text, axis, line, offset + read.begin, offset + read.end});
                // Upside down (or turned the other way): the same line from its other end.
                for (const LineRead& read : TwoOfFiveDecoder::read(kind, BarLines::reversed(runs)))
                    hits.push_back({TwoOfFiveDecoder::name(kind), read.text, axis, line, offset + length - read.end,
                                    offset + length - read.begin});
            }
            if (patches)
                for (const LineRead& read : PatchCodeDecoder::read(runs, dpi))
                    hits.push_back(
                        {QStringLiteral("PATCH CODE"), read.text, axis, line, offset + read.begin, offset + read.end});
        };
        for (int y = r.top() + rowStep / 2; y <= r.bottom(); y += rowStep)
            scan(Axis::Rows, y, r.left(), BarLines::row(pix, y, r.left(), r.right() + 1), xdpi);
        for (int x = r.left() + columnStep / 2; x <= r.right(); x += columnStep)
            scan(Axis::Columns, x, r.top(), BarLines::column(pix, x, r.top(), r.bottom() + 1), ydpi);

        for (const Cluster& c : clustersOf(std::move(hits), 3 * std::max(rowStep, columnStep))) {
            const Axis axis = c.first.axis;
            const int across = c.lastLine - c.first.line + 1;  // the symbol's extent across the lines
            const double acrossDpi = axis == Axis::Rows ? ydpi : xdpi;
            const bool patch = c.first.symbology == QLatin1String("PATCH CODE");
            // A code is taken once two lines agree; patch bars, printed two inches and more
            // long, must agree over 0.4 in, which no text on a page does.
            if (c.lines < 2 || (patch && across < 0.4 * acrossDpi))
                continue;
            BarcodeSymbol symbol;
            symbol.symbology = c.first.symbology;
            symbol.bounds = axis == Axis::Rows ? QRect(c.begin, c.first.line, c.end - c.begin, across)
                                               : QRect(c.first.line, c.begin, across, c.end - c.begin);
            symbol.text = c.first.text;
            if (patch) {
                // Patches are read from the sheet's leading edge, the page edge nearest
                // to the patch: a sheet fed upside down or turned reads the same.
                const QPoint centre = symbol.bounds.center();
                const bool fromFarEnd =
                    axis == Axis::Columns ? centre.y() > page.height() / 2 : centre.x() > page.width() / 2;
                symbol.text =
                    PatchCodeDecoder::typeOf(fromFarEnd ? PatchCodeDecoder::reversed(c.first.text) : c.first.text);
                if (symbol.text.isEmpty())
                    continue;
            }
            symbol.length = int(symbol.text.size());
            out->push_back(std::move(symbol));
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<BarcodeReader> createRowBarcodeReader() {
    return std::make_unique<RowBarcodeReader>();
}

}  // namespace pagora
