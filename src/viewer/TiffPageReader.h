// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace pagora {

// The facts of one page: size in pixels, depth and resolutions (dpi; 0 when the file gives none).
struct PageFacts {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    double xres = 0;
    double yres = 0;

    bool bitonal() const { return bitsPerPixel == 1; }
    bool unequalResolutions() const { return xres > 0 && yres > 0 && xres != yres; }
    // The size the page is shown at: a page scanned finer across than down (a 204 x 98 dpi fax)
    // is stretched down so that it keeps its paper proportions.
    QSizeF displaySize() const;
    // The thumbnail width the program records for such a page: width × vertical ÷ horizontal resolution.
    int correctedWidth() const;
};

// A decoded page for display. Bitonal pages are QImage::Format_Mono with a
// two-entry colour table; other pages are Grayscale8 or RGB32.
struct DecodedPage {
    QImage image;
    PageFacts facts;
    QString error;  // why the page could not be read; empty when it was
    bool ok() const { return error.isEmpty() && !image.isNull(); }
};

// Where each page of a TIFF file starts, found by walking the chain of
// directories (no page is decoded). The walk goes only as far as the pages
// asked for, so showing the first pages of a long batch does not wait for the
// chain to be followed to its end. Safe to use from several threads.
class TiffPageIndex {
  public:
    // Reads the header. A file that is missing or not a TIFF gives an index without pages and a message.
    static std::shared_ptr<const TiffPageIndex> open(const QString& path, QString* error = nullptr);
    // open() and a walk of the whole chain (the message also tells of a chain that breaks).
    static std::shared_ptr<const TiffPageIndex> build(const QString& path, QString* error = nullptr);
    ~TiffPageIndex();

    QString path() const { return m_path; }
    // Walks to the end: the readable pages. A chain that breaks keeps the pages before the break.
    int count() const;
    // Walks until the page is found; false when the file has no such readable page.
    bool has(int page) const;
    // Where the page's directory starts; 0 when it has none.
    quint64 offset(int page) const;
    int knownCount() const;
    QString warning() const;
    // A page's size, depth and resolutions, read from its directory (no page data is read).
    // False when the page is missing or its directory lacks a size.
    bool facts(int page, PageFacts* out) const;
    // The bytes of one field of the page's directory (its values as stored, in file order);
    // empty when the page or the field is missing or cannot be read.
    QByteArray fieldBytes(int page, int tag) const;

  private:
    TiffPageIndex() = default;
    bool walkTo(int page) const;
    bool readValue(const uchar* entry, int index, double* out) const;

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_bigEndian = false;
    bool m_bigTiff = false;
    mutable std::mutex m_mutex;
    mutable std::vector<quint64> m_offsets;
    mutable std::vector<std::vector<uchar>> m_entries;  // each page's directory entries, as read
    mutable quint64 m_next = 0;                         // the next directory to read; 0 when the walk has ended
    mutable std::unordered_set<quint64> m_seen;
    mutable QString m_warning;
};

// Read-only decoding of single pages for the page view and the thumbnails.
// Safe to call from several threads at once: each call opens its own handle.
class TiffPageReader {
  public:
    // Pages larger than this many pixels are refused rather than decoded.
    static constexpr qint64 kMaxPixels = 400'000'000;

    static DecodedPage decode(const TiffPageIndex& index, int page);
    static PageFacts facts(const TiffPageIndex& index, int page, QString* error = nullptr);
};

}  // namespace pagora
