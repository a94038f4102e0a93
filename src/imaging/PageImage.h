// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGui/qrgb.h>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "imaging/TiffDirectory.h"

struct Pix;

namespace pagora {

struct PixDeleter {
    void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// One page image in memory: a Leptonica PIX of 1 (bitonal, 1 = black), 8 (grey)
// or 32 bits (colour) per pixel with the page's two resolutions, and what the
// page carries besides its pixels (its annotations and descriptive fields),
// which go back into the file with it. Copies are deep.
//
// The operations are those of the imaging control: each changes the image in
// place and returns whether a pixel changed, so an unchanged page can be copied
// as stored instead of being encoded again.
class PageImage {
  public:
    PageImage();
    PageImage(PixPtr pix, double xResolution, double yResolution);
    ~PageImage();
    PageImage(const PageImage& other);
    PageImage& operator=(const PageImage& other);
    PageImage(PageImage&& other) noexcept;
    PageImage& operator=(PageImage&& other) noexcept;

    bool isNull() const { return !m_pix; }

    // Image facts.
    int width() const;
    int height() const;
    // 1 (bitonal), 8 (grey) or 24 (colour).
    int bitsPerPixel() const;
    bool isBitonal() const { return bitsPerPixel() == 1; }
    double xResolution() const { return m_xRes; }
    double yResolution() const { return m_yRes; }
    void setResolution(double x, double y);

    // Pixels of exactly this colour (white: qRgb(255, 255, 255)).
    qint64 countPixels(QRgb colour) const;
    // White pixels / (width x height) x 100 in single precision, as the page tests
    // (deskew, blank page, separator) compute it; 0 for an empty image.
    float whitePercent() const;
    // The deskew test: a bitonal page of some size that is at most 99 % white.
    bool isDeskewCandidate() const;

    // Operations. Angles in degrees; a positive angle turns counter-clockwise.
    // Deskew turns the page about its centre, keeping its size; `clockwise` gets the
    // angle it turned by (clockwise positive), so marks on the page can follow.
    bool deskew(double* clockwise = nullptr);
    // Removes black specks that fit in a size x size box (1 fine, 3 rough) on a
    // bitonal page; a grey or colour page gets a 3 x 3 median for the rough one.
    bool despeckle(int size);
    bool negate();
    bool rotate(double degrees);
    bool crop(int left, int top, int width, int height, QString* error = nullptr);
    bool resize(int width, int height, QString* error = nullptr);

    // For showing and printing: a QImage of the same pixels (Mono, Grayscale8 or RGB32)
    // with the page's resolutions.
    QImage toQImage() const;
    // Scaled for the screen; scaleToGrey shows a bitonal page smoothed in grey.
    QImage toDisplayImage(double scale, bool scaleToGrey) const;
    // From a QImage (a two-colour black and white image becomes bitonal).
    static PageImage fromQImage(const QImage& image);

    // The Leptonica image for work this class does not cover; owned by the page.
    Pix* pix() const { return m_pix.get(); }
    // Replaces the image (e.g. with the result of a Leptonica call).
    void setPix(PixPtr pix);

    // The page's annotation block (the private TIFF tag), kept through every change.
    const QByteArray& annotations() const { return m_annotations; }
    void setAnnotations(QByteArray data) { m_annotations = std::move(data); }
    // Descriptive fields of the source page (name, description, software, date, ...).
    const std::vector<TiffEntry>& carriedFields() const { return m_carried; }
    void setCarriedFields(std::vector<TiffEntry> fields) { m_carried = std::move(fields); }

    // Bits per sample of the page in its file (0: not read from a file). A page stored with
    // more than 8 is held with 8 here: written back changed, it loses that depth.
    int storedBitsPerSample() const { return m_storedBits; }
    void setStoredBitsPerSample(int bits) { m_storedBits = bits; }
    bool lostDepth() const { return m_storedBits > 8; }

    // Same size, depth and pixels (resolutions and annotations not compared).
    bool samePixels(const PageImage& other) const;

  private:
    PixPtr m_pix;
    double m_xRes = 0;
    double m_yRes = 0;
    QByteArray m_annotations;
    std::vector<TiffEntry> m_carried;
    int m_storedBits = 0;
};

}  // namespace pagora
