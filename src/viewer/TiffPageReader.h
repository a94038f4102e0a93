// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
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
// directories once (no page is decoded). Pages can then be read in any order
// and from any thread without walking the chain again.
class TiffPageIndex {
  public:
    // An empty index and a message when the file is missing, not a TIFF, or damaged before its first page.
    // A chain that breaks later keeps the pages before the break (and says so in warning()).
    static std::shared_ptr<const TiffPageIndex> build(const QString& path, QString* error = nullptr);

    QString path() const { return m_path; }
    int count() const { return int(m_offsets.size()); }
    quint64 offset(int page) const { return m_offsets.at(size_t(page - 1)); }
    QString warning() const { return m_warning; }
    qint64 fileSize() const { return m_size; }
    QDateTime modified() const { return m_modified; }

  private:
    QString m_path;
    std::vector<quint64> m_offsets;
    QString m_warning;
    qint64 m_size = 0;
    QDateTime m_modified;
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
