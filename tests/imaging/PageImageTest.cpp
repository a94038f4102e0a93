// SPDX-License-Identifier: GPL-3.0-or-later
// Page image operations: the rotation sign, despeckle sizes, deskew and the page
// tests, crop and resize, pixel counts, QImage views.
#include <allheaders.h>
#include <gtest/gtest.h>

#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

PageImage blank(int w, int h, int depth = 1, double xres = 300, double yres = 300) {
    PIX* pix = pixCreate(w, h, depth);
    if (depth != 1)
        pixSetAll(pix);  // white
    return PageImage(PixPtr(pix), xres, yres);
}

void black(PageImage& image, int x, int y, int w = 1, int h = 1) {
    pixRasterop(image.pix(), x, y, w, h, PIX_SET, nullptr, 0, 0);
}

bool isBlack(const PageImage& image, int x, int y) {
    l_uint32 v = 0;
    pixGetPixel(image.pix(), x, y, &v);
    return v == 1;
}

TEST(PageImageOps, PositiveAnglesTurnCounterClockwise) {
    PageImage image = blank(20, 10, 1, 204, 98);
    black(image, 19, 0);  // top-right corner
    PageImage left = image;
    ASSERT_TRUE(left.rotate(90));
    EXPECT_EQ(left.width(), 10);
    EXPECT_EQ(left.height(), 20);
    EXPECT_TRUE(isBlack(left, 0, 0));          // top-right went to top-left
    EXPECT_DOUBLE_EQ(left.xResolution(), 98);  // a fax page keeps its look
    EXPECT_DOUBLE_EQ(left.yResolution(), 204);
    PageImage right = image;
    ASSERT_TRUE(right.rotate(-90));
    EXPECT_TRUE(isBlack(right, 9, 19));  // top-right went to bottom-right
    PageImage turned = image;
    ASSERT_TRUE(turned.rotate(180));
    EXPECT_TRUE(isBlack(turned, 0, 9));
    EXPECT_DOUBLE_EQ(turned.xResolution(), 204);
    PageImage full = image;
    EXPECT_FALSE(full.rotate(360));
    EXPECT_TRUE(full.samePixels(image));

    // A small turn: a bar from the centre to the right edge rises to the right.
    PageImage bar = blank(200, 200);
    black(bar, 100, 99, 90, 3);
    ASSERT_TRUE(bar.rotate(5));
    EXPECT_EQ(bar.width(), 200);  // the page keeps its size
    BOX* box = nullptr;
    BOX* half = boxCreate(150, 0, 50, 200);
    PIX* rightHalf = pixClipRectangle(bar.pix(), half, nullptr);
    boxDestroy(&half);
    pixClipToForeground(rightHalf, nullptr, &box);
    ASSERT_NE(box, nullptr);
    EXPECT_LT(box->y + box->h / 2, 99);
    boxDestroy(&box);
    pixDestroy(&rightHalf);
}

TEST(PageImageOps, DespeckleFineTakesSinglePixelsAndRoughTakesThreeByThree) {
    PageImage page = blank(100, 60);
    black(page, 10, 10);         // a single speck
    black(page, 30, 10, 3, 3);   // a 3 x 3 speck
    black(page, 50, 10, 4, 4);   // a full stop: kept
    black(page, 10, 40, 80, 1);  // a thin line: kept
    PageImage fine = page;
    ASSERT_TRUE(fine.despeckle(1));
    EXPECT_FALSE(isBlack(fine, 10, 10));
    EXPECT_TRUE(isBlack(fine, 31, 11));
    PageImage rough = page;
    ASSERT_TRUE(rough.despeckle(3));
    EXPECT_FALSE(isBlack(rough, 10, 10));
    EXPECT_FALSE(isBlack(rough, 31, 11));
    EXPECT_TRUE(isBlack(rough, 51, 11));
    EXPECT_EQ(rough.countPixels(qRgb(0, 0, 0)), 16 + 80);
    EXPECT_FALSE(rough.despeckle(3));  // nothing left to take

    PageImage grey = blank(40, 40, 8);
    EXPECT_FALSE(grey.despeckle(1));
    pixSetPixel(grey.pix(), 20, 20, 0);
    EXPECT_TRUE(grey.despeckle(3));  // a 3 x 3 median
    EXPECT_EQ(grey.countPixels(qRgb(0, 0, 0)), 0);
}

TEST(PageImageOps, DeskewStraightensTextAndLeavesBlankAndColourPages) {
    // Lines of "words", turned by 2 degrees.
    PageImage text = blank(1200, 900);
    for (int y = 60; y < 860; y += 40)
        for (int x = 60; x < 1100; x += 70)
            black(text, x, y, 50, 14);
    ASSERT_TRUE(text.rotate(2));
    EXPECT_TRUE(text.isDeskewCandidate());
    EXPECT_TRUE(text.deskew());

    PageImage empty = blank(1200, 900);
    black(empty, 600, 450, 3, 3);
    EXPECT_FALSE(empty.isDeskewCandidate());  // more than 99 % white
    EXPECT_FALSE(empty.deskew());
    PageImage colour = blank(300, 200, 32);
    EXPECT_FALSE(colour.isDeskewCandidate());
    EXPECT_FALSE(colour.deskew());
}

TEST(PageImageOps, WhiteShareMatchesThePageThresholds) {
    // 1 black pixel in 10,000: 99.99 % white, at the default blank-page threshold (9999).
    PageImage page = blank(100, 100);
    black(page, 5, 5);
    EXPECT_EQ(page.countPixels(qRgb(255, 255, 255)), 9999);
    EXPECT_GE(page.whitePercent(), 9999 / 100.0f);
    black(page, 6, 6);
    EXPECT_LT(page.whitePercent(), 9999 / 100.0f);
    // 10.00 % white is a black separator at the default 1000; 10.01 % is not.
    PageImage sheet = blank(100, 100);
    black(sheet, 0, 0, 100, 90);
    EXPECT_LE(sheet.whitePercent(), 1000 / 100.0f);
    pixSetPixel(sheet.pix(), 0, 0, 0);
    EXPECT_GT(sheet.whitePercent(), 1000 / 100.0f);
    // Grey and colour pages count exact colours.
    PageImage grey = blank(10, 10, 8);
    EXPECT_EQ(grey.countPixels(qRgb(255, 255, 255)), 100);
    EXPECT_EQ(grey.countPixels(qRgb(255, 0, 0)), 0);
    PageImage colour = blank(10, 10, 32);
    EXPECT_EQ(colour.countPixels(qRgb(255, 255, 255)), 100);
    EXPECT_EQ(blank(0 + 1, 1).whitePercent(), 100.0f);
}

TEST(PageImageOps, CropResizeAndNegate) {
    PageImage page = blank(100, 80);
    black(page, 10, 10, 5, 5);
    PageImage cropped = page;
    ASSERT_TRUE(cropped.crop(10, 10, 20, 30));
    EXPECT_EQ(cropped.width(), 20);
    EXPECT_EQ(cropped.height(), 30);
    EXPECT_TRUE(isBlack(cropped, 0, 0));
    PageImage edge = page;
    ASSERT_TRUE(edge.crop(90, 70, 50, 50));  // clipped to the page
    EXPECT_EQ(edge.width(), 10);
    QString error;
    EXPECT_FALSE(PageImage(page).crop(100, 0, 5, 5, &error));
    EXPECT_FALSE(error.isEmpty());

    PageImage sized = page;
    ASSERT_TRUE(sized.resize(50, 160));
    EXPECT_EQ(sized.width(), 50);
    EXPECT_EQ(sized.height(), 160);
    EXPECT_TRUE(sized.isBitonal());
    EXPECT_FALSE(PageImage(page).resize(0, 10));

    PageImage negative = page;
    ASSERT_TRUE(negative.negate());
    EXPECT_EQ(negative.countPixels(qRgb(0, 0, 0)), 100 * 80 - 25);
}

TEST(PageImageOps, QImageViewsRoundTrip) {
    FixturePage p;
    for (int bits : {1, 8, 24}) {
        p.bits = bits;
        p.photometric = 1;
        const PageImage image = expectedImage(p);
        const QImage q = image.toQImage();
        EXPECT_EQ(q.size(), QSize(p.width, p.height));
        EXPECT_EQ(q.format(), bits == 1   ? QImage::Format_Mono
                              : bits == 8 ? QImage::Format_Grayscale8
                                          : QImage::Format_RGB32);
        const PageImage back = PageImage::fromQImage(q);
        EXPECT_EQ(back.bitsPerPixel(), bits);
        EXPECT_TRUE(back.samePixels(image)) << bits;
        EXPECT_NEAR(back.xResolution(), 300, 0.5);
        // Encoded and decoded with every code: the same pixels (all three are lossless).
        for (int code : {0, 3, 6}) {
            RawPage raw;
            PageImage decoded;
            QString error;
            ASSERT_TRUE(PageCodec::encode(image, code, &raw, &error)) << error.toStdString();
            ASSERT_TRUE(PageCodec::decode(raw, &decoded, &error)) << error.toStdString();
            EXPECT_TRUE(decoded.samePixels(image)) << bits << " " << code;
        }
    }
    p.bits = 1;
    const QImage grey = expectedImage(p).toDisplayImage(0.5, true);
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.width(), p.width / 2);
}

}  // namespace
