// SPDX-License-Identifier: GPL-3.0-or-later
// A barcode helper that asks the library for its full search (every symbol, pages
// searched again at a smaller scale): the read that ends the process on some pages.
#include <allheaders.h>

#include "imaging/PageImage.h"
#include "profiling/BarcodeReader.h"
#include "profiling/GuardedBarcodeReader.h"

#define ZX_USE_UTF8 1
#include <ReadBarcode.h>

namespace {

class FullSearchReader final : public pagora::BarcodeReader {
  public:
    bool supports(uint32_t) const override { return true; }
    bool read(const pagora::PageImage& page,
              const QRect&,
              uint32_t,
              std::vector<pagora::BarcodeSymbol>* out,
              QString*) override {
        PIX* grey = pixConvertTo8(page.pix(), 0);
        const int w = int(pixGetWidth(grey)), h = int(pixGetHeight(grey));
        std::vector<uint8_t> lum(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                lum[size_t(y) * size_t(w) + size_t(x)] =
                    uint8_t(GET_DATA_BYTE(pixGetData(grey) + y * pixGetWpl(grey), x));
        pixDestroy(&grey);
        ZXing::DecodeHints hints;
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        hints.setTryDownscale(true);
        hints.setMaxNumberOfSymbols(255);
        for (const ZXing::Result& r :
             ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), hints))
            out->push_back({QString::fromStdString(r.text()), int(r.text().size()),
                            QString::fromLatin1(ZXing::ToString(r.format())), QRect()});
        return true;
    }
};

}  // namespace

int main() {
    FullSearchReader reader;
    return pagora::serveBarcodeReads(reader, 0, 1);
}
