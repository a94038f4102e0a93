// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pagora {

class PageImage;

// One barcode read from a page.
struct BarcodeSymbol {
    QString text;       // the decoded text
    int length = 0;     // its length in characters
    QString symbology;  // the BarcodeType name ("CODE 39", "CODE 128", ...)
};

// The barcode reader: reads the symbologies of a BarcodeType code mask inside a
// region of a page. One implementation reads with ZXing; tests may use their own.
class BarcodeReader {
  public:
    virtual ~BarcodeReader();
    // Whether the reader can read any of the symbologies of a code (0: any kind).
    virtual bool supports(uint32_t symbologies) const = 0;
    // Reads the page inside region (a null rectangle: the whole page). False with an
    // error when the page cannot be read at all; no barcode is not an error.
    virtual bool read(const PageImage& page,
                      const QRect& region,
                      uint32_t symbologies,
                      std::vector<BarcodeSymbol>* out,
                      QString* error) = 0;
};

// The reader the program uses: the library's read in a helper process, so that no page
// can take the program down (GuardedBarcodeReader.h).
std::unique_ptr<BarcodeReader> createBarcodeReader();
// The library's read (ZXing) in this process: what the helper process runs.
std::unique_ptr<BarcodeReader> createLibraryBarcodeReader();

// The code of a BarcodeType name ("UNKNOWN" 0, "CODE 39" 256, ...); nullopt for a
// name that is not in the table (the previous code then stays).
std::optional<uint32_t> barcodeTypeCode(const QString& name);
// The names the settings windows offer, in their order.
QStringList barcodeTypeNames();

// The part of a W x H page that BarcodeLocation names: "A" the whole page (a null
// rectangle), "T", "M", "B" a third each. nullopt for any other value.
std::optional<QRect> barcodeRegion(const QString& location, int width, int height);

}  // namespace pagora
