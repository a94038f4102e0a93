// SPDX-License-Identifier: GPL-3.0-or-later
// The program's reader: the barcode library for what it reads, Pagora's own row
// decoders for the rest, one ordered list of symbols.
#include <algorithm>
#include <tuple>

#include "imaging/PageImage.h"
#include "profiling/BarcodeReader.h"
#include "profiling/Code32.h"
#include "profiling/GuardedBarcodeReader.h"

namespace pagora {

namespace {

class CombinedBarcodeReader final : public BarcodeReader {
  public:
    explicit CombinedBarcodeReader(std::unique_ptr<BarcodeReader> library)
        : m_library(std::move(library)), m_rows(createRowBarcodeReader()) {}

    bool supports(uint32_t symbologies) const override {
        return (m_library && m_library->supports(symbologies)) || m_rows->supports(symbologies);
    }

    bool read(const PageImage& page,
              const QRect& region,
              uint32_t symbologies,
              std::vector<BarcodeSymbol>* out,
              QString* error) override {
        using namespace barcode_code;
        out->clear();
        std::vector<BarcodeSymbol> fromLibrary, fromRows;
        QString libraryError;
        bool libraryRead = true;
        if (m_library && m_library->supports(symbologies))
            libraryRead = m_library->read(page, region, symbologies, &fromLibrary, &libraryError);
        if (m_rows->supports(symbologies) && !m_rows->read(page, region, symbologies, &fromRows, error))
            return false;
        if (!libraryRead && fromRows.empty()) {
            if (error)
                *error = libraryError;
            return false;
        }
        for (BarcodeSymbol& symbol : fromLibrary) {
            if ((symbologies & kCode32) && symbol.symbology == QLatin1String("CODE 39")) {
                // A Code 32 is a Code 39 of six base-32 characters whose number checks out.
                if (const auto digits = Code32::fromCode39(symbol.text)) {
                    symbol.text = *digits;
                    symbol.length = int(digits->size());
                    symbol.symbology = QStringLiteral("CODE 32");
                } else if (!(symbologies & kCode39)) {
                    continue;
                }
            }
            out->push_back(std::move(symbol));
        }
        for (BarcodeSymbol& symbol : fromRows) {
            // What the library read wins where both read the same place (an Interleaved
            // 2 of 5 can pass for another 2 of 5 when every kind is looked for).
            const bool taken = std::any_of(out->begin(), out->end(), [&](const BarcodeSymbol& other) {
                return !other.bounds.isNull() && other.bounds.intersects(symbol.bounds);
            });
            if (!taken)
                out->push_back(std::move(symbol));
        }
        // A quarter inch: symbols whose tops lie closer count as one row.
        const double dpi = page.yResolution() > 0 ? page.yResolution() : 200;
        orderSymbols(*out, int(dpi / 4));
        return true;
    }

  private:
    std::unique_ptr<BarcodeReader> m_library;
    std::unique_ptr<BarcodeReader> m_rows;
};

}  // namespace

std::unique_ptr<BarcodeReader> createBarcodeReader(std::unique_ptr<BarcodeReader> library) {
    if (!library)
        library = createGuardedBarcodeReader();
    return std::make_unique<CombinedBarcodeReader>(std::move(library));
}

void orderSymbols(std::vector<BarcodeSymbol>& symbols, int rowTolerance) {
    // Top to bottom first (ties by left, text and name, so equal tops sort the same
    // every time), then rows: a symbol whose top lies within the tolerance of the row's
    // first symbol joins that row, and each row is taken left to right.
    const auto byTop = [](const BarcodeSymbol& a, const BarcodeSymbol& b) {
        return std::make_tuple(a.bounds.top(), a.bounds.left(), a.text, a.symbology) <
               std::make_tuple(b.bounds.top(), b.bounds.left(), b.text, b.symbology);
    };
    std::sort(symbols.begin(), symbols.end(), byTop);
    for (size_t rowStart = 0; rowStart < symbols.size();) {
        size_t rowEnd = rowStart + 1;
        while (rowEnd < symbols.size() && symbols[rowEnd].bounds.top() - symbols[rowStart].bounds.top() <= rowTolerance)
            ++rowEnd;
        std::stable_sort(
            symbols.begin() + long(rowStart), symbols.begin() + long(rowEnd),
            [](const BarcodeSymbol& a, const BarcodeSymbol& b) { return a.bounds.left() < b.bounds.left(); });
        rowStart = rowEnd;
    }
}

}  // namespace pagora
