// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QDateTime>

#include "imaging/ByteSource.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "profiling/AuditStamp.h"
#include "profiling/ProfilingFixtures.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The black pixels of a 1-bit page inside a rectangle, and the rectangle they cover.
struct Ink {
    qint64 pixels = 0;
    QRect bounds;
};
Ink inkIn(Pix* pix, const QRect& r) {
    Ink ink;
    const int wpl = int(pixGetWpl(pix));
    const l_uint32* data = pixGetData(pix);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (GET_DATA_BIT(data + size_t(y) * size_t(wpl), x)) {
                ++ink.pixels;
                ink.bounds |= QRect(x, y, 1, 1);
            }
    return ink;
}

}  // namespace

TEST(AuditStamp, SizeAndPlaceFollowThePage) {
    struct Case {
        const char* what;
        int width, height;
        QRect box;
        double points;
        int pixels;
    };
    const Case cases[] = {
        {"the reference page", 1650, 2335, QRect(QPoint(1, 1), QPoint(800, 40)), 12, 33},
        {"A4 at 100 dpi: whole factors of 2", 827, 1169, QRect(QPoint(0, 0), QPoint(400, 20)), 6, 17},
        {"A5 at 100 dpi: 1650/583 rounds to 3", 583, 827, QRect(QPoint(0, 0), QPoint(267, 13)), 4, 11},
        // Larger pages keep the size on paper: the text of a 200 dpi page, scaled.
        {"A4 at 300 dpi", 2480, 3508, QRect(QPoint(2, 2), QPoint(1202, 60)), 18.04, 50},
        {"A4 at 400 dpi", 3307, 4677, QRect(QPoint(2, 2), QPoint(1603, 80)), 24.04, 67},
        {"A4 at 600 dpi", 4960, 7016, QRect(QPoint(3, 3), QPoint(2405, 120)), 36.07, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto geo = AuditStamp::geometry(c.width, c.height);
        EXPECT_EQ(geo.box, c.box);
        EXPECT_NEAR(geo.pointSize, c.points, 0.01);
        EXPECT_EQ(geo.pixelSize, c.pixels);
    }
}

TEST(AuditStamp, TextNamesTheUserAndTheMoment) {
    const QString text = AuditStamp::text(QStringLiteral("jdoe"), QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Scanned By: jdoe   On: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 17:05:09"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("26"))) << "the date is there: " << text.toStdString();
}

// A black page stamped in a file: an opaque white box with black text at the place the
// page's size gives, the rest of the page untouched, and the page still 1 bit in Group 4.
TEST(AuditStamp, StampedPagesAtThreeResolutions) {
    struct Case {
        int dpi, width, height;
    };
    const Case cases[] = {{100, 827, 1169}, {200, 1654, 2339}, {400, 3307, 4677}};
    TestHome home;
    const QString text = QStringLiteral("Scanned By: operator   On: 13/12/2026 19:47:04");
    int inkWidthAt100 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const QString file = home.path(QStringLiteral("page%1.tif").arg(c.dpi));
        PixPtr black = blackPage(c.width, c.height);
        PixPtr second = textPage(c.width, c.height, 3);
        ASSERT_TRUE(writePages(file, {black.get(), second.get()}, c.dpi, c.dpi));
        const QByteArray secondBefore = storedData(file, 2);

        const PageResult r = AuditStamp::stampPage(file, 1, text);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();

        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(file, 1, &info, &error)) << error.toStdString();
        EXPECT_EQ(info.bitsPerPixel(), 1);
        EXPECT_EQ(info.compression, 4) << "Group 4";
        EXPECT_EQ(info.xResolution, c.dpi);
        EXPECT_EQ(storedData(file, 2), secondBefore) << "the other page is as it was stored";

        PageImage page;
        ASSERT_TRUE(ImagingControl::loadPage(file, 1, &page, &error)) << error.toStdString();
        const auto geo = AuditStamp::geometry(c.width, c.height);
        const QRect box = geo.box;
        const qint64 boxArea = qint64(box.width()) * box.height();
        const Ink inBox = inkIn(page.pix(), box);
        // Every pixel outside the box is still black.
        const qint64 allInk = inkIn(page.pix(), QRect(0, 0, c.width, c.height)).pixels;
        EXPECT_EQ(allInk - inBox.pixels, qint64(c.width) * c.height - boxArea);
        // Inside: mostly white, with a line of text as high as the font and most of the box wide.
        EXPECT_GT(inBox.pixels, boxArea / 50);
        EXPECT_LT(inBox.pixels, boxArea / 3);
        EXPECT_GE(inBox.bounds.height(), geo.pixelSize * 6 / 10);
        EXPECT_LE(inBox.bounds.height(), geo.pixelSize);
        EXPECT_GT(inBox.bounds.width(), box.width() / 2);
        EXPECT_LE(inBox.bounds.left() - box.left(), geo.pixelSize / 4) << "the text starts at the box's left";
        if (c.dpi == 100)
            inkWidthAt100 = inBox.bounds.width();
        else
            EXPECT_NEAR(double(inBox.bounds.width()) / inkWidthAt100, c.dpi / 100.0, 0.15 * c.dpi / 100.0)
                << "the text grows with the page";
    }
}

TEST(AuditStamp, GreyAndColourPagesKeepTheirDepth) {
    TestHome home;
    const QString file = home.path(QStringLiteral("colour.tif"));
    PixPtr grey = blackGreyPage(1654, 2339);
    PixPtr colour = blackColourPage(1654, 2339);
    ASSERT_TRUE(writePages(file, {grey.get(), colour.get()}));
    for (int p : {1, 2}) {
        SCOPED_TRACE(p);
        PageInfo before;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(file, p, &before, &error));
        ASSERT_TRUE(AuditStamp::stampPage(file, p, QStringLiteral("Scanned By: x   On: now")).ok());
        PageInfo after;
        ASSERT_TRUE(ImagingControl::pageInfo(file, p, &after, &error));
        EXPECT_EQ(after.bitsPerPixel(), before.bitsPerPixel());
        PageImage page;
        ASSERT_TRUE(ImagingControl::loadPage(file, p, &page, &error));
        const QImage image = page.toQImage();
        EXPECT_EQ(qGray(image.pixel(799, 2)), 255) << "the white box";
        EXPECT_EQ(qGray(image.pixel(900, 20)), 0) << "outside the box";
    }
}

// A Group 4 page is coded again only down to just below the stamp; the rows after it keep
// their codes. The page reads back as the whole page stamped the long way.
TEST(AuditStamp, APageCodedAgainInPartReadsAsTheWholePageStamped) {
    TestHome home;
    const QString text = QStringLiteral("Scanned By: operator   On: 13/12/2026 19:47:04");
    struct Case {
        int width, height;
        bool minIsBlack;  // stored with 1 as white
    };
    const Case cases[] = {{2480, 3508, false}, {1654, 2339, false}, {827, 1169, false},
                          {3307, 4677, false}, {4960, 7016, false}, {2480, 3508, true}};
    for (const auto& [width, height, minIsBlack] : cases) {
        SCOPED_TRACE(testing::Message() << width << (minIsBlack ? " min-is-black" : ""));
        const QString file = home.path(QStringLiteral("text%1-%2.tif").arg(width).arg(minIsBlack));
        PixPtr page = textPage(width, height, 11);
        // Ink right beside and below the stamp's box: the rows it shares with the stamp.
        const QRect box = AuditStamp::geometry(width, height).box;
        pixRasterop(page.get(), box.right() + 5, 0, 40, box.bottom() + 20, PIX_SET, nullptr, 0, 0);
        ASSERT_TRUE(writePages(file, {page.get()}, 300, 300, minIsBlack));
        PageImage expected;
        QString error;
        ASSERT_TRUE(ImagingControl::loadPage(file, 1, &expected, &error));
        ASSERT_TRUE(AuditStamp::draw(expected, text, &error)) << error.toStdString();
        ASSERT_TRUE(AuditStamp::stampPage(file, 1, text).ok());
        PageImage stamped;
        ASSERT_TRUE(ImagingControl::loadPage(file, 1, &stamped, &error)) << error.toStdString();
        EXPECT_TRUE(stamped.samePixels(expected));
        PageInfo info;
        ASSERT_TRUE(ImagingControl::pageInfo(file, 1, &info, &error));
        EXPECT_EQ(info.compression, 4);
        EXPECT_EQ(info.photometric, minIsBlack ? 1 : 0);
    }
}

// Only the rows down to just below the stamp are read: a page whose codes are damaged further
// down, which no decoder reads whole, is stamped all the same and keeps those codes as they are.
TEST(AuditStamp, APageDamagedBelowTheStampIsStampedAndKeepsItsCodes) {
    TestHome home;
    for (bool minIsBlack : {false, true}) {
        SCOPED_TRACE(minIsBlack ? "min-is-black" : "min-is-white");
        const QString file = home.path(QStringLiteral("damaged%1.tif").arg(minIsBlack));
        PixPtr page = textPage(2480, 3508, 5);
        ASSERT_TRUE(writePages(file, {page.get()}, 300, 300, minIsBlack));
        RawPage raw;
        QString error;
        ASSERT_TRUE(ImagingControl::rawPage(file, 1, &raw, &error)) << error.toStdString();
        QByteArray strip;
        ASSERT_TRUE(raw.readChunk(0, &strip));
        const QByteArray damage(16, '\0');
        strip.replace(strip.size() / 2, damage.size(), damage);
        raw.source = std::make_shared<MemorySource>(strip);
        raw.chunks = {DataChunk{0, uint64_t(strip.size())}};
        PageImage whole;
        ASSERT_FALSE(PageCodec::decode(raw, &whole, &error)) << "the page is damaged";

        RawPage stamped;
        ASSERT_TRUE(AuditStamp::stampedPage(raw, QStringLiteral("Scanned By: x   On: now"), &stamped, &error))
            << error.toStdString();
        QByteArray after;
        ASSERT_TRUE(stamped.readChunk(0, &after));
        EXPECT_EQ(stamped.info.compression, 4);
        // The damaged codes are still there, wherever the new top rows' codes shifted them to.
        bool found = false;
        for (int shift = 0; shift < 8 && !found; ++shift) {
            QByteArray realigned(after.size(), '\0');
            for (qsizetype i = 0; i + 1 < after.size(); ++i)
                realigned[i] =
                    char(uint8_t(uint8_t(after[i]) << shift) | uint8_t(uint8_t(after[i + 1]) >> (8 - shift)));
            found = realigned.contains(strip.mid(strip.size() / 2 - 8, 32));
        }
        EXPECT_TRUE(found);
    }
}
