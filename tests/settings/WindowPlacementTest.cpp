// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::TestHome;

TEST(WindowPlacement, StoredValuesPlaceTheWindow) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize win(800, 600);
    struct Case {
        int left, top, state;
        QPoint at;
        StoredWindowState opens;
    } cases[] = {
        {-1, -1, 0, {400, 200}, StoredWindowState::Normal},    // -1 centres
        {3000, -1, 0, {200, 200}, StoredWindowState::Normal},  // 3000 twips = 200 px
        {-1, 1500, 2, {400, 100}, StoredWindowState::Maximised},
        {-3000, -45, 1, {400, 200}, StoredWindowState::Normal},   // off the screen: centred; minimised opens normal
        {15000, 9000, 0, {400, 200}, StoredWindowState::Normal},  // partly off the right and bottom edges: centred
        {12000, 6000, 0, {800, 400}, StoredWindowState::Normal},  // touching both edges still fits
    };
    for (const Case& c : cases) {
        const Placement p = placeWindow(c.left, c.top, c.state, win, screen);
        EXPECT_EQ(p.topLeft, c.at) << c.left << "," << c.top;
        EXPECT_EQ(p.state, c.opens);
    }
    // A window larger than the screen still does not go negative when centred, and is made to fit.
    const Placement big = placeWindow(-1, -1, 0, QSize(2000, 1200), screen);
    EXPECT_EQ(big.topLeft, QPoint(0, 0));
    EXPECT_EQ(big.size, QSize(1600, 1000));
    EXPECT_EQ(placeWindow(-1, -1, 0, win, screen).size, win);
}

// The place stored on a large screen, used on a smaller one (or at a larger
// scale, where the screen has fewer logical pixels): the window is centred on
// the screen it opens on, and made to fit where it is larger.
TEST(WindowPlacement, AStoredPlaceIsUsedOnlyWhereTheWindowFits) {
    const QSize win(700, 650);
    const int left = pixelsToTwips(900), top = pixelsToTwips(300);  // stored on a 1920 x 1080 screen
    EXPECT_EQ(placeWindow(left, top, 0, win, QRect(0, 0, 1920, 1080)).topLeft, QPoint(900, 300));

    const Placement small = placeWindow(left, top, 0, win, QRect(0, 0, 1024, 700));
    EXPECT_EQ(small.topLeft, QPoint(162, 25));
    EXPECT_EQ(small.size, win);
    // 1920 x 1080 at 1.75x: 1097 x 617 logical pixels, less a 30-pixel panel.
    const Placement scaled = placeWindow(left, top, 0, win, QRect(0, 30, 1097, 587));
    EXPECT_EQ(scaled.topLeft, QPoint(198, 30));
    EXPECT_EQ(scaled.size, QSize(700, 587));
    EXPECT_TRUE(QRect(0, 30, 1097, 587).contains(QRect(scaled.topLeft, scaled.size)));

    // Two screens: a place on the second is kept; a place between them is not.
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    EXPECT_EQ(placeWindow(pixelsToTwips(1500), pixelsToTwips(100), 0, win, two).topLeft, QPoint(1500, 100));
    EXPECT_EQ(placeWindow(pixelsToTwips(1000), pixelsToTwips(100), 0, win, two).topLeft, QPoint(290, 187));
}

TEST(WindowPlacement, SavedUnlessMinimisedAndReadBack) {
    TestHome home;
    savePlacement(home.store(), "Processing", QPoint(200, 100), StoredWindowState::Normal);
    EXPECT_EQ(home.store().get("Settings", "Processing_Left"), "3000");
    EXPECT_EQ(home.store().get("Settings", "Processing_Top"), "1500");
    EXPECT_EQ(home.store().get("Settings", "Processing_State"), "0");
    savePlacement(home.store(), "Processing", QPoint(5, 5), StoredWindowState::Minimised);
    EXPECT_EQ(home.store().get("Settings", "Processing_Left"), "3000");
    home.store().save("Settings", "Processing_Left", "-1");
    const Placement p = loadPlacement(home.store(), "Processing", QSize(400, 300), QRect(0, 0, 1000, 800));
    EXPECT_EQ(p.topLeft, QPoint(300, 100));
}
