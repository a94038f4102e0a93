// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ocr/ZoneList.h"
#include "ocr/frmDefineZonesCore.h"
#include "support/SampleTiff.h"

namespace pagora {
namespace {

// Checks parsing and formatting of zone strings, clipping a zone to a page, and the zones window
// core on a three-page sample TIFF written in SetUp. A zone string holds left, top, right and
// bottom as integers separated by commas, with a colon after each zone. parseZoneList returns no
// value and an error text for bad input, and formatZoneList writes each zone back followed by a
// colon. The window tests move the mouse in window coordinates with press, move and release at a
// set zoom. They read zones(), resultZones() and resultPage() after next() or closeBox().
struct ParseCase {
    const char* text;
    bool ok;
    ZoneList zones;
    const char* formatted;  // what writing the zones gives back
};

TEST(ZoneList, ParsesAndFormatsTheZoneString) {
    // Blanks are trimmed, a missing last colon and empty pieces between colons are accepted, and a
    // negative edge is kept. Three or five numbers, letters and decimals are rejected.
    const ParseCase cases[] = {
        {"", true, {}, ""},
        {"100,200,900,260:100,300,500,360:",
         true,
         {{100, 200, 900, 260}, {100, 300, 500, 360}},
         "100,200,900,260:100,300,500,360:"},
        {"0,0,0,0:", true, {{0, 0, 0, 0}}, "0,0,0,0:"},
        {" 10, 20 ,30,40 ", true, {{10, 20, 30, 40}}, "10,20,30,40:"},  // blanks, no last colon
        {"10,20,30,40::50,60,70,80:", true, {{10, 20, 30, 40}, {50, 60, 70, 80}}, "10,20,30,40:50,60,70,80:"},
        {"-5,10,300,40:", true, {{-5, 10, 300, 40}}, "-5,10,300,40:"},
        {"10,20,30:", false, {}, ""},
        {"10,20,30,40,50:", false, {}, ""},
        {"a,b,c,d:", false, {}, ""},
        {"10,20,30,4.5:", false, {}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const std::optional<ZoneList> zones = parseZoneList(QString::fromLatin1(c.text), &error);
        // A failed parse has no value and a non-empty error, and nothing else is checked.
        ASSERT_EQ(zones.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(*zones, c.zones);
        EXPECT_EQ(formatZoneList(*zones), QString::fromLatin1(c.formatted));
    }
    // A null string and a lone all-zero zone count as empty; the same zone followed by another
    // does not.
    EXPECT_TRUE(isEmptyZoneString(QString()));
    EXPECT_TRUE(isEmptyZoneString(QStringLiteral("0,0,0,0:")));
    EXPECT_FALSE(isEmptyZoneString(QStringLiteral("0,0,0,0:1,1,5,5:")));
}

TEST(ZoneList, ZoneOnPageStartsAtZeroAndStaysOnThePage) {
    const QSize page(1000, 800);
    // onPage gives a QRect sized right minus left, clipped to the page: {900,700,1200,900} on 1000
    // by 800 becomes 100 by 100 at (900,700).
    EXPECT_EQ((Zone{-20, 10, 100, 50}).onPage(page), QRect(0, 10, 100, 40));  // a negative left edge starts at 0
    EXPECT_EQ((Zone{900, 700, 1200, 900}).onPage(page), QRect(900, 700, 100, 100));
    // A zero-width zone and a zone right of the page both clip to empty.
    EXPECT_TRUE((Zone{50, 50, 50, 80}).onPage(page).isEmpty());
    EXPECT_TRUE((Zone{1100, 0, 1200, 10}).onPage(page).isEmpty());
}

class ZoneWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("master.tif"));
        test::SamplePage page;
        page.width = 1200;
        page.height = 1600;
        QList<test::SamplePage> pages;
        for (int i = 1; i <= 3; ++i) {
            page.number = i;
            pages << page;
        }
        ASSERT_TRUE(test::writeSampleTiff(file, pages));
    }
    // Ropes an image rectangle with the mouse at the window's zoom.
    static void rope(frmDefineZonesCore& core, const QRect& image) {
        // Image coordinates times the zoom give window coordinates; the move to the middle shows
        // that a drag in progress does not change the final zone.
        const double z = core.zoom();
        core.press(QPointF(image.left() * z, image.top() * z));
        core.move(QPointF((image.left() + image.width() / 2) * z, (image.top() + image.height() / 2) * z));
        core.release(QPointF((image.left() + image.width()) * z, (image.top() + image.height()) * z));
    }
    QTemporaryDir dir;
    QString file;
};

TEST_F(ZoneWindow, AZoneRopedAtAnyZoomHasTheSameImageRectangle) {
    const QRect wanted(101, 203, 517, 61);
    QString results[2];
    const double zooms[2] = {0.5, 2.0};
    for (int i = 0; i < 2; ++i) {
        frmDefineZonesCore core(file, 1, QString(), false);
        ASSERT_TRUE(core.open());
        // With no zones given, the window opens in add mode.
        EXPECT_EQ(core.mode(), frmDefineZonesCore::Mode::Add);
        core.setZoom(zooms[i]);
        rope(core, wanted);
        ASSERT_EQ(core.zones().size(), 1u);
        EXPECT_EQ(core.zones().front().rect(), wanted) << "zoom " << zooms[i];
        core.next();
        results[i] = core.resultZones();
    }
    // Right is left plus width and bottom is top plus height: 101 + 517 = 618 and 203 + 61 = 264.
    EXPECT_EQ(results[0], QStringLiteral("101,203,618,264:"));
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(ZoneWindow, NextGivesTheZonesInElementOrderAndTheCloseBoxWhatItWasGiven) {
    const QString given = QStringLiteral("100,200,900,260:");
    {
        frmDefineZonesCore core(file, 1, given, true);
        ASSERT_TRUE(core.open());
        EXPECT_EQ(core.mode(), frmDefineZonesCore::Mode::Select);  // zones given: select mode
        core.setMode(frmDefineZonesCore::Mode::Add);
        rope(core, QRect(100, 300, 400, 60));
        core.next();
        // The given zone comes first and the new one follows, in the order they were added.
        EXPECT_EQ(core.resultZones(), QStringLiteral("100,200,900,260:100,300,500,360:"));
    }
    {
        frmDefineZonesCore core(file, 1, given, true);
        ASSERT_TRUE(core.open());
        core.setMode(frmDefineZonesCore::Mode::Add);
        rope(core, QRect(10, 10, 50, 50));
        // closeBox drops the roped zone and returns the string exactly as given.
        core.closeBox();
        EXPECT_EQ(core.resultZones(), given);
    }
    {
        // "0,0,0,0:" opens in add mode and draws nothing; Next with no zone gives an empty string.
        frmDefineZonesCore core(file, 1, QStringLiteral("0,0,0,0:"), false);
        ASSERT_TRUE(core.open());
        EXPECT_EQ(core.mode(), frmDefineZonesCore::Mode::Add);
        EXPECT_TRUE(core.zones().empty());
        core.next();
        EXPECT_EQ(core.resultZones(), QString());
    }
}

TEST_F(ZoneWindow, SelectedZonesMoveResizeAndDeleteAtTheWindowsZoom) {
    frmDefineZonesCore core(file, 1, QStringLiteral("100,100,300,200:500,500,700,600:"), false);
    ASSERT_TRUE(core.open());
    core.setZoom(0.5);
    // Drag the first zone by (+50, +20) image pixels from its inside.
    core.press(QPointF(150 * 0.5, 150 * 0.5));
    core.move(QPointF(175 * 0.5, 160 * 0.5));
    core.release(QPointF(200 * 0.5, 170 * 0.5));
    ASSERT_EQ(core.zones().size(), 2u);
    EXPECT_EQ(core.zones().at(0), (Zone{150, 120, 350, 220}));
    // Its bottom-right handle widens it by 100 and lowers it by 40.
    core.press(QPointF(350 * 0.5, 220 * 0.5));
    core.release(QPointF(450 * 0.5, 260 * 0.5));
    EXPECT_EQ(core.zones().at(0), (Zone{150, 120, 450, 260}));
    EXPECT_EQ(core.zones().at(1), (Zone{500, 500, 700, 600}));
    // Clicking the second zone selects it alone; Delete removes it.
    core.press(QPointF(600 * 0.5, 550 * 0.5));
    core.release(QPointF(600 * 0.5, 550 * 0.5));
    // deleteSelected() returns the number of zones removed.
    EXPECT_EQ(core.deleteSelected(), 1);
    core.next();
    EXPECT_EQ(core.resultZones(), QStringLiteral("150,120,450,260:"));
}

TEST_F(ZoneWindow, PageButtonsStayOnTheMasterImagesPagesAndKeepTheZones) {
    frmDefineZonesCore core(file, 1, QStringLiteral("10,10,60,60:"), true);
    ASSERT_TRUE(core.open());
    EXPECT_EQ(core.pageCount(), 3);
    // previousPage on page 1 stays on page 1, and three nextPage calls stop at the last page, 3.
    core.previousPage();
    EXPECT_EQ(core.page(), 1);
    core.nextPage();
    core.nextPage();
    core.nextPage();
    EXPECT_EQ(core.resultPage(), 3);
    // Changing pages keeps the zones.
    EXPECT_EQ(core.zones().size(), 1u);

    frmDefineZonesCore missing(dir.filePath(QStringLiteral("none.tif")), 1, QStringLiteral("1,2,3,4:"), false);
    QString error;
    // open() on a missing file fails with an error text, yet closeBox still returns the given
    // string.
    EXPECT_FALSE(missing.open(&error));
    EXPECT_FALSE(error.isEmpty());
    missing.closeBox();
    EXPECT_EQ(missing.resultZones(), QStringLiteral("1,2,3,4:"));
}

}  // namespace
}  // namespace pagora
