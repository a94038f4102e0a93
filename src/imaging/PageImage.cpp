// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PageImage.h"

#include <allheaders.h>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace pagora {

// Called by the unique_ptr only when it owns a PIX; pixDestroy takes the pointer's address and
// releases this reference to the image.
void PixDeleter::operator()(Pix* pix) const {
    pixDestroy(&pix);
}

namespace {
// Hands a raw PIX from a Leptonica call to an owning PixPtr; a null result stays null.
PixPtr adopt(PIX* pix) {
    return PixPtr(pix);
}

// Copies rows of a 1 or 8 bpp PIX into QImage rows: Leptonica keeps pixels in
// native 32-bit words, most significant first; a big-endian store gives them in order.
void copyRowsToImage(const PIX* pix, QImage& image) {
    // Each PIX word goes out big-endian, so its leftmost pixels land in the first byte, which is
    // the byte order QImage's Mono (most significant bit first) and Grayscale8 rows use.
    const int h = int(pixGetHeight(pix));
    const int wpl = int(pixGetWpl(pix));
    const l_uint32* data = pixGetData(const_cast<PIX*>(pix));
    // Copies only as many bytes as both rows hold. Example: width 10 at 8 bpp gives wpl 3 (12
    // bytes) and a QImage row of 12 bytes, so 12 bytes are copied.
    const int bytes = std::min<int>(int(image.bytesPerLine()), wpl * 4);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + qsizetype(y) * wpl;
        uchar* out = image.scanLine(y);
        int i = 0;
        for (; (i + 1) * 4 <= bytes; ++i)
            qToBigEndian<l_uint32>(line[i], out + i * 4);
        // A row tail shorter than a word is converted into a scratch buffer first, so no byte is
        // written past the end of the QImage row.
        if (i * 4 < bytes) {
            uchar tmp[4];
            qToBigEndian<l_uint32>(line[i], tmp);
            std::memcpy(out + i * 4, tmp, size_t(bytes - i * 4));
        }
    }
}

// Reverse of copyRowsToImage: QImage row bytes are read big-endian into native PIX words. Words
// past the end of the QImage row are zeroed, so the PIX padding is defined.
void copyRowsFromImage(const QImage& image, PIX* pix) {
    const int h = int(pixGetHeight(pix));
    const int wpl = int(pixGetWpl(pix));
    l_uint32* data = pixGetData(pix);
    const int bytes = std::min<int>(int(image.bytesPerLine()), wpl * 4);
    for (int y = 0; y < h; ++y) {
        l_uint32* line = data + qsizetype(y) * wpl;
        const uchar* in = image.constScanLine(y);
        uchar tmp[4] = {0, 0, 0, 0};
        for (int i = 0; i < wpl; ++i) {
            // Bytes of this word that the row still holds. Example: bytes 10, wpl 3 gives 4, 4, 2;
            // the scratch buffer is cleared first, so the last two bytes of word 2 are zero.
            const int n = std::min(4, bytes - i * 4);
            if (n <= 0) {
                line[i] = 0;
                continue;
            }
            std::memset(tmp, 0, 4);
            std::memcpy(tmp, in + i * 4, size_t(n));
            line[i] = qFromBigEndian<l_uint32>(tmp);
        }
    }
}

// Exact match on the three channels; alpha is ignored.
bool isBlack(QRgb c) {
    return qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
}
bool isWhite(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}
}  // namespace

PageImage::PageImage() = default;

// Takes ownership of the PIX and writes the rounded resolutions into it as well.
PageImage::PageImage(PixPtr pix, double xResolution, double yResolution) : m_pix(std::move(pix)) {
    setResolution(xResolution, yResolution);
}

PageImage::~PageImage() = default;

// pixCopy with a null destination makes a new PIX with its own pixel buffer, so edits to the copy
// never reach `other`.
PageImage::PageImage(const PageImage& other)
    : m_pix(other.m_pix ? adopt(pixCopy(nullptr, other.m_pix.get())) : nullptr),
      m_xRes(other.m_xRes),
      m_yRes(other.m_yRes),
      m_annotations(other.m_annotations),
      m_carried(other.m_carried),
      m_storedBits(other.m_storedBits) {}

// The copy is built completely before *this is touched, then moved in. If copying throws, *this
// keeps its old contents.
PageImage& PageImage::operator=(const PageImage& other) {
    if (this != &other) {
        PageImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The moved-from page is left with no PIX, so it reports isNull().
PageImage::PageImage(PageImage&& other) noexcept = default;
PageImage& PageImage::operator=(PageImage&& other) noexcept = default;

int PageImage::width() const {
    return m_pix ? int(pixGetWidth(m_pix.get())) : 0;
}

int PageImage::height() const {
    return m_pix ? int(pixGetHeight(m_pix.get())) : 0;
}

int PageImage::bitsPerPixel() const {
    if (!m_pix)
        return 0;
    const int d = int(pixGetDepth(m_pix.get()));
    // Colour is held as 32-bit words 0xRRGGBB00 whose low byte is unused, so it is reported as 24.
    return d == 32 ? 24 : d;
}

// The exact values are kept here; the PIX gets them rounded. Example: 299.6 is kept as 299.6 and
// stored on the PIX as 300.
void PageImage::setResolution(double x, double y) {
    m_xRes = x;
    m_yRes = y;
    if (m_pix)
        pixSetResolution(m_pix.get(), int(std::lround(x)), int(std::lround(y)));
}

// Every replacement PIX gets the page's resolution again, so images produced by Leptonica calls do
// not carry their own values.
void PageImage::setPix(PixPtr pix) {
    m_pix = std::move(pix);
    if (m_pix)
        pixSetResolution(m_pix.get(), int(std::lround(m_xRes)), int(std::lround(m_yRes)));
}

qint64 PageImage::countPixels(QRgb colour) const {
    if (!m_pix)
        return 0;
    PIX* pix = m_pix.get();
    const int w = width(), h = height();
    const int d = int(pixGetDepth(pix));
    // pixCountPixels counts ON pixels, which are black here. White is the rest of the area: 300
    // black on 100 x 100 gives 9700 white. Any other colour matches none.
    if (d == 1) {
        l_int32 black = 0;
        pixCountPixels(pix, &black, nullptr);
        if (isBlack(colour))
            return black;
        if (isWhite(colour))
            return qint64(w) * h - black;
        return 0;
    }
    const int wpl = int(pixGetWpl(pix));
    const l_uint32* data = pixGetData(pix);
    qint64 n = 0;
    if (d == 8) {
        // A grey page can only hold colours whose three channels are equal.
        if (qRed(colour) != qGreen(colour) || qGreen(colour) != qBlue(colour))
            return 0;
        const int v = qRed(colour);
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = data + qsizetype(y) * wpl;
            for (int x = 0; x < w; ++x)
                n += GET_DATA_BYTE(line, x) == v;
        }
        return n;
    }
    l_uint32 want = 0;
    // Gives 0xRRGGBB00; the mask drops the spare low byte of each page word before comparing.
    composeRGBPixel(qRed(colour), qGreen(colour), qBlue(colour), &want);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + qsizetype(y) * wpl;
        for (int x = 0; x < w; ++x)
            n += (line[x] & 0xffffff00u) == want;
    }
    return n;
}

float PageImage::whitePercent() const {
    const qint64 total = qint64(width()) * height();
    if (total <= 0)
        return 0;
    // Example: 9700 white of 10000 gives 97.0.
    return float(countPixels(qRgb(255, 255, 255))) / float(total) * 100.0f;
}

bool PageImage::isDeskewCandidate() const {
    // Example: 990000 white of 1000000 is exactly 99.0 and qualifies; 990001 does not.
    return isBitonal() && qint64(width()) * height() > 0 && whitePercent() <= 99.0f;
}

bool PageImage::deskew(double* clockwise) {
    if (clockwise)
        *clockwise = 0;
    if (!m_pix || pixGetDepth(m_pix.get()) != 1)
        return false;
    l_float32 angle = 0, conf = 0;
    PIX* out = pixDeskewGeneral(m_pix.get(), 0, 0.0f, 0.0f, 0, 0, &angle, &conf);
    if (!out)
        return false;
    // Leptonica returns a clone of the input (an extra reference) when it does not turn the page.
    // Destroying that clone drops only the extra reference and leaves m_pix intact.
    if (out == m_pix.get()) {  // a clone: nothing to turn
        pixDestroy(&out);
        return false;
    }
    // Leptonica turns by the angle it found, about the centre, clockwise for a positive angle.
    if (clockwise)
        *clockwise = angle;
    // The old PIX is released when its PixPtr is replaced.
    setPix(adopt(out));
    return true;
}

bool PageImage::despeckle(int size) {
    if (!m_pix || size < 1)
        return false;
    PIX* pix = m_pix.get();
    // Grey and colour pages only take the rough size (3 or more); sizes 1 and 2 leave them
    // untouched. The filtered image replaces the page even when equal, and the result reports
    // whether any pixel differed.
    if (pixGetDepth(pix) != 1) {
        if (size < 3)
            return false;
        PIX* out = pixMedianFilter(pix, 3, 3);
        if (!out)
            return false;
        l_int32 same = 0;
        pixEqual(out, pix, &same);
        setPix(adopt(out));
        return !same;
    }
    // A speck: black pixels inside a size x size box with a white ring around it.
    // The hit-miss transform finds the boxes, a dilation covers them, and what is
    // black inside is taken away. Faster than labelling every connected component.
    const int ring = size + 2;
    // The ring's border cells must be white (MISS). Its inside is left as don't-care, so all-white
    // areas match too; that is why the mask is later ANDed with the page. Example: size 1 gives a
    // 3 x 3 ring with 8 MISS cells around one free centre.
    SEL* sel = selCreate(ring, ring, "ring");
    for (int r = 0; r < ring; ++r)
        for (int c = 0; c < ring; ++c)
            if (r == 0 || c == 0 || r == ring - 1 || c == ring - 1)
                selSetElement(sel, r, c, SEL_MISS);
    // With origin (1,1), each hit marks the top-left pixel of the free inner box.
    selSetOrigin(sel, 1, 1);
    SEL* box = selCreateBrick(size, size, 0, 0, SEL_HIT);
    PIX* found = pixHMT(nullptr, pix, sel);
    // The size x size brick with origin (0,0) grows each marked pixel right and down to cover the
    // whole inner box.
    PIX* mask = found ? pixDilate(nullptr, found, box) : nullptr;
    bool changed = false;
    if (mask) {
        // Only black pixels inside the found boxes stay in the mask. They are then taken from the
        // page in place, and only if at least one remains.
        pixAnd(mask, mask, pix);
        l_int32 empty = 1;
        pixZero(mask, &empty);
        if (!empty) {
            pixSubtract(pix, pix, mask);
            changed = true;
        }
    }
    pixDestroy(&mask);
    pixDestroy(&found);
    selDestroy(&box);
    selDestroy(&sel);
    return changed;
}

bool PageImage::negate() {
    if (!m_pix)
        return false;
    // Inverts in place, so a bitonal page swaps black and white and a grey value v becomes 255 -
    // v. It returns true for any non-null page.
    pixInvert(m_pix.get(), m_pix.get());
    return true;
}

bool PageImage::rotate(double degrees) {
    if (!m_pix || !std::isfinite(degrees))
        return false;
    // fmod keeps the sign, so negative angles are shifted into [0, 360). Example: -90 gives 270;
    // 450 gives 90.
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    if (std::fabs(a) < 1e-9 || std::fabs(a - 360.0) < 1e-9)
        return false;
    // Leptonica counts quarter turns clockwise; ours are counter-clockwise.
    int quads = -1;
    if (std::fabs(a - 90) < 1e-9)
        quads = 3;
    else if (std::fabs(a - 180) < 1e-9)
        quads = 2;
    else if (std::fabs(a - 270) < 1e-9)
        quads = 1;
    if (quads > 0) {
        PIX* out = pixRotateOrth(m_pix.get(), quads);
        if (!out)
            return false;
        // A quarter turn swaps the axes, so the two resolutions swap with them; a half turn keeps
        // them.
        if (quads != 2)
            std::swap(m_xRes, m_yRes);
        setPix(adopt(out));
        return true;
    }
    // Sampling keeps a bitonal page at 1 bpp. Area mapping interpolates grey and colour. Uncovered
    // corners are filled white, and the angle is negated because Leptonica turns clockwise for a
    // positive angle.
    const int type = pixGetDepth(m_pix.get()) == 1 ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP;
    PIX* out = pixRotate(m_pix.get(), l_float32(-degrees * M_PI / 180.0), type, L_BRING_IN_WHITE, 0, 0);
    if (!out)
        return false;
    setPix(adopt(out));
    return true;
}

bool PageImage::crop(int left, int top, int w, int h, QString* error) {
    if (!m_pix || left < 0 || top < 0 || w <= 0 || h <= 0 || left >= width() || top >= height()) {
        if (error)
            *error = QStringLiteral("The crop rectangle lies outside the page");
        return false;
    }
    // The rectangle must start on the page and is clipped to its edges. Example: crop(900, 700,
    // 300, 300) on a 1000 x 800 page takes a 100 x 100 box.
    BOX* box = boxCreate(left, top, std::min(w, width() - left), std::min(h, height() - top));
    PIX* out = pixClipRectangle(m_pix.get(), box, nullptr);
    boxDestroy(&box);
    if (!out) {
        if (error)
            *error = QStringLiteral("The page could not be cropped");
        return false;
    }
    setPix(adopt(out));
    return true;
}

bool PageImage::resize(int w, int h, QString* error) {
    // At most 2^30 (1,073,741,824) pixels. Asking for the current size returns false with no
    // error, since nothing changes.
    if (!m_pix || w <= 0 || h <= 0 || qint64(w) * h > (qint64(1) << 30)) {
        if (error)
            *error = QStringLiteral("Invalid page size %1 x %2").arg(w).arg(h);
        return false;
    }
    if (w == width() && h == height())
        return false;
    PIX* out = pixScaleToSize(m_pix.get(), w, h);
    // If scaling gave a bitonal page a different depth, it is thresholded back to 1 bpp at 128 so
    // the page stays bitonal.
    if (out && pixGetDepth(out) != pixGetDepth(m_pix.get()) && pixGetDepth(m_pix.get()) == 1) {
        PIX* bits = pixConvertTo1(out, 128);
        pixDestroy(&out);
        out = bits;
    }
    if (!out) {
        if (error)
            *error = QStringLiteral("The page could not be resized");
        return false;
    }
    setPix(adopt(out));
    return true;
}

QImage PageImage::toQImage() const {
    if (!m_pix)
        return {};
    PIX* pix = m_pix.get();
    const int w = width(), h = height();
    QImage image;
    switch (pixGetDepth(pix)) {
        case 1:
            image = QImage(w, h, QImage::Format_Mono);
            if (image.isNull())
                return {};
            // Index 0 white and index 1 black match the PIX's 1 = black, so the bits copy
            // unchanged.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            copyRowsToImage(pix, image);
            break;
        case 8:
            image = QImage(w, h, QImage::Format_Grayscale8);
            if (image.isNull())
                return {};
            copyRowsToImage(pix, image);
            break;
        default: {
            image = QImage(w, h, QImage::Format_RGB32);
            if (image.isNull())
                return {};
            const int wpl = int(pixGetWpl(pix));
            const l_uint32* data = pixGetData(pix);
            for (int y = 0; y < h; ++y) {
                const l_uint32* line = data + qsizetype(y) * wpl;
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    out[x] = 0xff000000u | (line[x] >> 8);
            }
            break;
        }
    }
    if (m_xRes > 0 && m_yRes > 0) {
        // Dots per inch to dots per metre: 300 / 0.0254 = 11811.02, stored as 11811.
        image.setDotsPerMeterX(int(std::lround(m_xRes / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(m_yRes / 0.0254)));
    }
    return image;
}

QImage PageImage::toDisplayImage(double scale, bool scaleToGrey) const {
    // A zero, negative, NaN or unit scale gives the unscaled image.
    if (!m_pix || !(scale > 0) || std::fabs(scale - 1.0) < 1e-9)
        return toQImage();
    PIX* out = nullptr;
    if (scaleToGrey && pixGetDepth(m_pix.get()) == 1 && scale < 1.0)
        out = pixScaleToGray(m_pix.get(), l_float32(std::max(scale, 1.0 / 16)));
    else
        out = pixScale(m_pix.get(), l_float32(scale), l_float32(scale));
    if (!out)
        return {};
    // Resolutions scale with the pixels, so 300 dpi shown at 0.5 is tagged 150.
    PageImage scaled(adopt(out), m_xRes * scale, m_yRes * scale);
    return scaled.toQImage();
}

PageImage PageImage::fromQImage(const QImage& source) {
    if (source.isNull())
        return {};
    // Not rounded: 11811 dots per metre gives 299.9994.
    const double xRes = source.dotsPerMeterX() * 0.0254;
    const double yRes = source.dotsPerMeterY() * 0.0254;
    const int w = source.width(), h = source.height();
    QImage image = source;
    // MonoLSB is converted to Mono so the row bytes have the most-significant-first order that
    // copyRowsFromImage expects.
    if (image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_Mono);
    if (image.format() == QImage::Format_Mono && image.colorCount() == 2) {
        const QRgb c0 = image.color(0), c1 = image.color(1);
        if ((isWhite(c0) && isBlack(c1)) || (isBlack(c0) && isWhite(c1))) {
            PIX* pix = pixCreate(w, h, 1);
            if (!pix)
                return {};
            copyRowsFromImage(image, pix);
            // A table with black at index 0 stores black as 0, so the bits are inverted to make 1
            // = black. Pad bits past the width are then cleared.
            if (isBlack(c0))
                pixInvert(pix, pix);
            pixSetPadBits(pix, 0);
            return PageImage(adopt(pix), xRes, yRes);
        }
    }
    // Only Grayscale8 and all-grey Indexed8 images become grey. Two-colour tables other than black
    // and white fall through to colour.
    if (image.format() == QImage::Format_Grayscale8 || (image.format() == QImage::Format_Indexed8 && image.allGray())) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
        PIX* pix = pixCreate(w, h, 8);
        if (!pix)
            return {};
        copyRowsFromImage(image, pix);
        return PageImage(adopt(pix), xRes, yRes);
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    PIX* pix = pixCreate(w, h, 32);
    if (!pix)
        return {};
    const int wpl = int(pixGetWpl(pix));
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        l_uint32* line = data + qsizetype(y) * wpl;
        for (int x = 0; x < w; ++x)
            line[x] = l_uint32(in[x]) << 8;  // 0xRRGGBB00
    }
    return PageImage(adopt(pix), xRes, yRes);
}

bool PageImage::samePixels(const PageImage& other) const {
    // Two null pages count as equal; a null and a non-null page do not.
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    l_int32 same = 0;
    pixEqual(m_pix.get(), other.m_pix.get(), &same);
    return same != 0;
}

}  // namespace pagora
