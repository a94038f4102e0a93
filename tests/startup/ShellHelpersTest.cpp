// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/Paths.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;

TEST(ShellHelpers, CleanTextKeepsTheLeadingRunOfAllowedCharacters) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"  C:\\Program Files\\Pagora  ", "C:\\Program Files\\Pagora"},
        {QString("SERVER") + QChar(0) + "garbage", "SERVER"},
        {"user@site.org, ~x %1 #2 $3 !", "user@site.org, ~x %1 #2 $3 !"},
        {"abc(def)", "abc"},
        {"name ;rest", "name"},
        {"", ""},
        {"\tx-y_z:/ ", "x-y_z:/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gcCleanText(c.in), c.out) << c.in.toStdString();
}

TEST(ShellHelpers, CentreOverViewer) {
    const QRect screen(0, 0, 1600, 1000);
    // Centred over the viewer.
    EXPECT_EQ(centreOverViewer(QRect(0, 0, 200, 100), QRect(100, 100, 800, 600), screen).topLeft(), QPoint(400, 350));
    // Larger than the viewer: viewer top + 1100 twips, viewer left + 80 twips.
    EXPECT_EQ(centreOverViewer(QRect(0, 0, 900, 700), QRect(100, 100, 800, 600), screen).topLeft(),
              QPoint(100 + 80 / 15, 100 + 1100 / 15));
    // Runs off the bottom of the screen: centred on the screen vertically.
    EXPECT_EQ(centreOverViewer(QRect(0, 0, 300, 950), QRect(0, 0, 1600, 400), screen).topLeft().y(), 25);
}

TEST(ShellHelpers, UserGuideComesFromTheDataFolderUnlessTheHomeHasItsOwn) {
    test::TestHome home;
    test::ScopedFakeUi ui;
    const QString data = home.path("share/pagora");
    qputenv("PAGORA_DATA_DIR", data.toLocal8Bit());
    g().gcProgramFolder = home.home();
    g().gbStandAlone = true;
    gxOpenUserGuide();
    EXPECT_EQ(ui->last(), "Error: Unable to locate " + data + "/UserGuideSa.PDF");
    home.writeFile(data + "/UserGuideSa.PDF", "%PDF-1.4");
    home.writeFile(data + "/UserGuide.PDF", "%PDF-1.4");
    gxOpenUserGuide();
    ASSERT_EQ(ui->opened.size(), 1);
    EXPECT_EQ(ui->opened[0], data + "/UserGuideSa.PDF");
    gxOpenUserGuide(/*fromBatchList=*/true);
    EXPECT_EQ(ui->opened.last(), data + "/UserGuide.PDF");
    home.writeFile(home.path("UserGuide.PDF"), "%PDF-1.4");
    gxOpenUserGuide(/*fromBatchList=*/true);
    EXPECT_EQ(ui->opened.last(), home.path("UserGuide.PDF"));
    qunsetenv("PAGORA_DATA_DIR");
}

TEST(ShellHelpers, AboutCaptionByMode) {
    test::TestHome home;
    g().gbStandAlone = true;
    EXPECT_EQ(aboutCaption(), "Pagora - About Pagora Professional");
    resetGlobals();
    g().gbEditMode = true;
    EXPECT_EQ(aboutCaption(), "Pagora - About Pagora  for PowerDOCS");
    g().gcDMSKind = "DOCSOPEN";
    EXPECT_EQ(aboutCaption(), "Pagora - About Pagora for DOCSOpen");
    resetGlobals();
    g().gbSingleFileMode = true;
    EXPECT_EQ(aboutCaption(), "Pagora - About Pagora Viewer");
}

TEST(Paths, SafeFileNames) {
    for (const char* ok : {"Image_0001", "Invoice 2026-12.tif", "A.B"})
        EXPECT_TRUE(isSafeFileName(ok)) << ok;
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "x:y", "a*b", "a?b", "a|b", "<x>", "..hidden"})
        EXPECT_FALSE(isSafeFileName(bad)) << bad;
    EXPECT_EQ(joinPath("/pg/", "\\Cache\\~Pagoratmp2.tif"), "/pg/Cache/~Pagoratmp2.tif");
}
