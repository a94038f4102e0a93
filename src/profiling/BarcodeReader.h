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
    QRect bounds;       // where it lies, in page pixels (null when the reader cannot tell)
};

// Symbology codes read by Pagora's own decoders rather than the library.
namespace barcode_code {
constexpr uint32_t kIndustry2of5 = 1, kInterleaved2of5 = 2, kIata2of5 = 4, kDatalogic2of5 = 8, kInvert2of5 = 16,
                   kBcdMatrix = 32, kMatrix2of5 = 64, kCode32 = 128, kCode39 = 256, kEan13 = 4096, kEan8 = 8192,
                   kUpcA = 16384, kUpcE = 32768, kAdd5 = 65536, kAdd2 = 131072, kPatchCode = 1048576;
// The codes the row decoders read.
constexpr uint32_t kRowCodes =
    kIndustry2of5 | kIata2of5 | kDatalogic2of5 | kInvert2of5 | kBcdMatrix | kMatrix2of5 | kPatchCode;
}  // namespace barcode_code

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

// The library read alone (ZXing): the symbols of a page in any order, up to a few per
// page, ADD 2 and ADD 5 named as add-ons. This is the read that can take the process
// down on some pages, so the program runs it in a helper process (GuardedBarcodeReader.h).
std::unique_ptr<BarcodeReader> createLibraryBarcodeReader();
// Pagora's own decoders over the page's bit rows and columns: the 2 of 5 family,
// BCD Matrix and patch codes (barcode_code::kRowCodes).
std::unique_ptr<BarcodeReader> createRowBarcodeReader();
// The reader the program uses: the library reader (the one given, else the library's read
// in its helper process, createGuardedBarcodeReader()) and the row decoders, Code 39 symbols
// that carry a Code 32 read as Code 32, and the symbols ordered first to last (orderSymbols).
std::unique_ptr<BarcodeReader> createBarcodeReader(std::unique_ptr<BarcodeReader> library = {});

// Puts the first symbol first: top-most, then left-most. Symbols whose tops lie within
// rowTolerance pixels of each other count as one row and are taken left to right. The
// order depends on the symbols alone, so every run picks the same first symbol.
void orderSymbols(std::vector<BarcodeSymbol>& symbols, int rowTolerance);

// The code of a BarcodeType name ("UNKNOWN" 0, "CODE 39" 256, ...); nullopt for a
// name that is not in the table (the previous code then stays).
std::optional<uint32_t> barcodeTypeCode(const QString& name);
// The names the settings windows offer, in their order.
QStringList barcodeTypeNames();

// The part of a W x H page that BarcodeLocation names: "A" the whole page (a null
// rectangle), "T", "M", "B" a third each. nullopt for any other value.
std::optional<QRect> barcodeRegion(const QString& location, int width, int height);

}  // namespace pagora
