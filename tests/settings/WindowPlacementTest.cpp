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
        {-1, -1, 0, {400, 200}, StoredWindowState::Normal},       // -1 centres
        {3000, -1, 0, {200, 200}, StoredWindowState::Normal},     // 3000 twips = 200 px
        {-1, 1500, 2, {400, 100}, StoredWindowState::Maximised},
        {-3000, -45, 1, {0, 0}, StoredWindowState::Normal},       // never negative; minimised opens normal
    };
    for (const Case& c : cases) {
        const Placement p = placeWindow(c.left, c.top, c.state, win, screen);
        EXPECT_EQ(p.topLeft, c.at) << c.left << "," << c.top;
        EXPECT_EQ(p.state, c.opens);
    }
    // A window larger than the screen still does not go negative when centred.
    EXPECT_EQ(placeWindow(-1, -1, 0, QSize(2000, 1200), screen).topLeft, QPoint(0, 0));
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
