// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up commands on real files: which pages each operation touches, the
// blank-page threshold, the border question, one-step Undo, and that an
// operation on all pages gives what the same operation on each page gives.
#include <allheaders.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "ViewerFixture.h"
#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/CleanupCommands.h"
#include "viewer/PageCleanup.h"
#include "viewer/frmRotateCore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class CleanupTest : public ViewerFixture {
  protected:
    CleanupCommands cleanup{*host};

    PageImage load(const QString& file, int page) {
        PageImage image;
        QString error;
        EXPECT_TRUE(ImagingControl::loadPage(file, page, &image, &error)) << error.toStdString();
        return image;
    }
    float skewOf(const PageImage& page) {
        l_float32 angle = 0, conf = 0;
        pixFindSkew(page.pix(), &angle, &conf);
        return angle;
    }
};

PageImage greyPage(int w, int h, int value, const QByteArray& name) {
    PIX* pix = pixCreate(w, h, 8);
    pixSetAllArbitrary(pix, l_uint32(value));
    PageImage page(PixPtr(pix), 200, 200);
    page.setAnnotations(name);
    return page;
}

PageImage colourPage(int w, int h, const QByteArray& name) {
    PIX* pix = pixCreate(w, h, 32);
    pixSetAllArbitrary(pix, 0xffffff00);
    pixRasterop(pix, 10, 10, w / 2, h / 3, PIX_CLR, nullptr, 0, 0);
    PageImage page(PixPtr(pix), 200, 200);
    page.setAnnotations(name);
    return page;
}

// --- the page tests ---------------------------------------------------------

TEST(PageTests, DeskewTakesBitonalPagesUpToNinetyNinePercentWhite) {
    // 100 x 100: 100 black pixels is exactly 99 % white, 99 is above it.
    EXPECT_TRUE(PageCleanup::isDeskewCandidate(whitePage(100, 100, 100)));
    EXPECT_FALSE(PageCleanup::isDeskewCandidate(whitePage(100, 100, 99)));
    EXPECT_FALSE(PageCleanup::isDeskewCandidate(greyPage(100, 100, 0, {})));
    EXPECT_FALSE(PageCleanup::isDeskewCandidate(colourPage(100, 100, {})));
    EXPECT_FALSE(PageCleanup::isDeskewCandidate(PageImage()));
}

TEST(PageTests, BorderMustLeaveAPage) {
    EXPECT_EQ(PageCleanup::borderFits(30, 61, 100), BorderFit::Fits);
    EXPECT_EQ(PageCleanup::borderFits(31, 61, 100), BorderFit::TooLarge);  // 2p = 62 > 61
    EXPECT_EQ(PageCleanup::borderFits(30, 60, 100), BorderFit::TooLarge);  // nothing would be left
    EXPECT_EQ(PageCleanup::borderFits(0, 1, 1), BorderFit::Fits);
    EXPECT_EQ(PageCleanup::borderFits(-1, 100, 100), BorderFit::TooLarge);
}

// --- operations on all pages ------------------------------------------------

TEST_F(CleanupTest, DeskewAllTouchesOnlyBitonalPagesThatAreNotNearlyWhite) {
    // A single skewed bar on a large page: deskew would turn it, but the page is above 99 % white.
    PIX* bar = pixCreate(1800, 1800, 1);
    pixRasterop(bar, 100, 900, 1600, 14, PIX_SET, nullptr, 0, 0);
    PIX* barTurned = pixRotate(bar, l_float32(3 * M_PI / 180), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    pixDestroy(&bar);
    PageImage nearlyWhite(PixPtr(barTurned), 300, 300);
    nearlyWhite.setAnnotations("nearly white");
    ASSERT_GT(nearlyWhite.whitePercent(), 99.0f);
    PageImage probe = nearlyWhite;
    ASSERT_TRUE(probe.deskew()) << "the fixture must be a page deskew would change";

    const QString file = path(QStringLiteral("mixed.tif"));
    ASSERT_TRUE(writePages(file, {skewedTextPage(900, 1100, 3.0, "text"), nearlyWhite, greyPage(300, 400, 90, "grey"),
                                  colourPage(300, 200, "colour")}));
    ASSERT_TRUE(host->open(file));
    const QString working = host->workingFile();
    std::vector<QByteArray> before;
    for (int i = 1; i <= 4; ++i)
        before.push_back(storedBytes(working, i));

    cleanup.allPagesOperation(CleanupOperation::Deskew);

    EXPECT_EQ(pageNames(working), (QStringList{"text", "nearly white", "grey", "colour"}));
    EXPECT_NE(storedBytes(working, 1), before[0]);
    EXPECT_LT(std::fabs(skewOf(load(working, 1))), 0.5f);
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(storedBytes(working, i), before[size_t(i - 1)]) << "page " << i << " must be copied as stored";
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));
    EXPECT_FALSE(host->isEnabled(HostControl::Undo));
    EXPECT_TRUE(host->isEnabled(HostControl::Save));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("snapshot")));
    EXPECT_FALSE(host->pageOperation);

    // On the shown page the nearly white page is left as it is: nothing to undo or save.
    host->goTo(2);
    cleanup.pageOperation(CleanupOperation::Deskew);
    EXPECT_FALSE(host->hasEdit());
    EXPECT_FALSE(cleanup.undoAvailable());
}

TEST_F(CleanupTest, RotateLeftOnAllPagesEqualsRotateLeftOnEachPage) {
    const QString original = namedPages(QStringLiteral("three.tif"), 3);
    ASSERT_TRUE(host->open(original));
    cleanup.allPagesOperation(CleanupOperation::RotateLeft);
    const QString all = path(QStringLiteral("all.tif"));
    ASSERT_TRUE(QFile::copy(host->workingFile(), all));

    ASSERT_TRUE(host->open(original));
    for (int i = 1; i <= 3; ++i) {
        host->goTo(i);
        cleanup.pageOperation(CleanupOperation::RotateLeft);
        EXPECT_TRUE(host->mbChanged);
    }
    host->goTo(1);  // leaving the page writes it back
    for (int i = 1; i <= 3; ++i) {
        const PageImage each = load(host->workingFile(), i);
        EXPECT_TRUE(each.samePixels(load(all, i))) << "page " << i;
        EXPECT_EQ(each.annotations(), load(original, i).annotations());
    }
    // "-90" is a quarter turn counter-clockwise: the top right corner comes to the top left.
    const PageImage before = load(original, 1);
    const PageImage after = load(all, 1);
    ASSERT_EQ(after.width(), before.height());
    ASSERT_EQ(after.height(), before.width());
    for (int y = 0; y < before.height(); y += 7)
        for (int x = 0; x < before.width(); x += 11) {
            l_uint32 a = 0, b = 0;
            pixGetPixel(before.pix(), x, y, &a);
            pixGetPixel(after.pix(), y, before.width() - 1 - x, &b);
            ASSERT_EQ(a, b) << x << "," << y;
        }
}

TEST_F(CleanupTest, RotateOtherTurnsClockwiseForAPositiveEntry) {
    // A block at the top middle of the page moves right when the page turns clockwise.
    PIX* pix = pixCreate(400, 400, 1);
    pixRasterop(pix, 195, 20, 10, 10, PIX_SET, nullptr, 0, 0);
    PageImage page(PixPtr(pix), 300, 300);
    const QString file = path(QStringLiteral("block.tif"));
    ASSERT_TRUE(writePages(file, {page}));
    ASSERT_TRUE(host->open(file));
    fake->onModal(QStringLiteral("frmRotate"), [](ModalWindow& w) {
        auto& dialog = static_cast<frmRotateCore&>(w);
        dialog.text = QStringLiteral("5");
        return dialog.ok() ? 1 : 0;
    });
    cleanup.allPagesOperation(CleanupOperation::RotateOther);
    BOX* box = nullptr;
    pixClipToForeground(load(host->workingFile(), 1).pix(), nullptr, &box);
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->x, 205);  // 175 px from the centre: about 15 px to the right
    boxDestroy(&box);
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("LastRotateOther")), QStringLiteral("5"));

    // Cancel returns "0": nothing happens.
    const QByteArray now = readAll(host->workingFile());
    fake->onModal(QStringLiteral("frmRotate"), [](ModalWindow& w) {
        static_cast<frmRotateCore&>(w).cancel();
        return 0;
    });
    cleanup.allPagesOperation(CleanupOperation::RotateOther);
    EXPECT_EQ(readAll(host->workingFile()), now);
}

TEST(RotateDialogTest, TakesWholeDegreesFromMinusFiveToFive) {
    ScopedFakeUi fake;
    struct Case {
        const char* text;
        bool closes;
        const char* message;
    } cases[] = {{"5", true, ""},
                 {"-5", true, ""},
                 {"0", true, ""},
                 {"6", false, "Value must be between -5 and 5!"},
                 {"-55", false, "Value must be between -5 and 5!"},
                 {"-", false, "The Value must be between -5 and 5!"},
                 {"", false, "The Value must be between -5 and 5!"}};
    for (const Case& c : cases) {
        fake->clear();
        frmRotateCore dialog;
        dialog.text = QString::fromLatin1(c.text);
        EXPECT_EQ(dialog.ok(), c.closes) << c.text;
        EXPECT_EQ(fake->last(), QString::fromLatin1(c.message)) << c.text;
    }
    for (const char* key : {"0", "5", "-"})
        EXPECT_TRUE(frmRotateCore::acceptsKey(0, QString::fromLatin1(key))) << key;
    for (const char* key : {"6", "9", "a", ".", "+"})
        EXPECT_FALSE(frmRotateCore::acceptsKey(0, QString::fromLatin1(key))) << key;
    EXPECT_TRUE(frmRotateCore::acceptsKey(Qt::Key_Backspace, {}));
    EXPECT_TRUE(frmRotateCore::acceptsKey(Qt::Key_Tab, {}));
}

TEST_F(CleanupTest, CancellingAnOperationOnAllPagesLeavesTheFileAsItWas) {
    const QString file = namedPages(QStringLiteral("five.tif"), 5);
    const QByteArray before = readAll(file);
    TaskProgress progress;
    progress.cancel();
    const PageResult r = PageCleanup::applyToAllPages(file, {CleanupOperation::Negative}, &progress);
    EXPECT_TRUE(r.cancelled());
    EXPECT_EQ(readAll(file), before);
}

// --- remove border ----------------------------------------------------------

TEST_F(CleanupTest, RemoveBorderAsksAgainUntilTheAnswerFitsAndCutsEveryEdgeAlike) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("one.tif"), 1)));  // 203 x 61
    fake->queueInput(QStringLiteral("12a"));                            // not a number: asked again, no message
    fake->queueInput(QStringLiteral("31"));                             // 62 of 61 rows: too large
    fake->queueInput(QStringLiteral("5"));
    cleanup.pageOperation(CleanupOperation::RemoveBorder);
    EXPECT_EQ(fake->texts(), QStringList{QStringLiteral("Error: Value is too large, try a smaller numnber!")});
    PageImage shown;
    QString error;
    ASSERT_TRUE(host->shownPageImage(&shown, &error));
    EXPECT_EQ(shown.width(), 203 - 10);
    EXPECT_EQ(shown.height(), 61 - 10);
    const PageImage original = expectedImage(bitonalPages(1)[0]);
    l_int32 same = 0;
    PIX* inner = pixClipRectangle(original.pix(), boxCreate(5, 5, 193, 51), nullptr);
    pixEqual(inner, shown.pix(), &same);
    pixDestroy(&inner);
    EXPECT_TRUE(same);
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("BorderPixelCrop")), QStringLiteral("5"));

    // Cancel (an empty answer) and 0 change nothing.
    fake->queueInput(std::nullopt);
    cleanup.pageOperation(CleanupOperation::RemoveBorder);
    fake->queueInput(QStringLiteral("0"));
    cleanup.pageOperation(CleanupOperation::RemoveBorder);
    ASSERT_TRUE(host->shownPageImage(&shown, &error));
    EXPECT_EQ(shown.width(), 193);
}

TEST_F(CleanupTest, RemoveBorderOnAllPagesIsRefusedWhenItDoesNotFitOnAnyPage) {
    std::vector<FixturePage> pages = bitonalPages(3);
    pages[2].width = 50;
    pages[2].height = 20;
    const QString file = path(QStringLiteral("sizes.tif"));
    ASSERT_TRUE(writeTiff(file, pages));
    ASSERT_TRUE(host->open(file));
    const QByteArray before = readAll(host->workingFile());
    fake->queueInput(QStringLiteral("12"));  // fits on the shown page, not on page 3
    fake->queueInput(std::nullopt);
    cleanup.allPagesOperation(CleanupOperation::RemoveBorder);
    ASSERT_EQ(fake->messages.size(), 1);
    EXPECT_TRUE(fake->last().startsWith(QStringLiteral("Error: Value is too large, try a smaller numnber!")));
    EXPECT_TRUE(fake->last().contains(QStringLiteral("Page 3 is only 50 x 20 pixels")));
    EXPECT_EQ(readAll(host->workingFile()), before);

    fake->queueInput(QStringLiteral("9"));
    cleanup.allPagesOperation(CleanupOperation::RemoveBorder);
    const int sizes[][2] = {{185, 43}, {185, 43}, {32, 2}};
    for (int i = 1; i <= 3; ++i) {
        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(host->workingFile(), i, &info, &error));
        EXPECT_EQ(int(info.width), sizes[i - 1][0]);
        EXPECT_EQ(int(info.height), sizes[i - 1][1]);
    }
    EXPECT_EQ(pageNames(host->workingFile()), (QStringList{"note 1", "note 2", "note 3"}));
}

// --- undo -------------------------------------------------------------------

TEST_F(CleanupTest, UndoTakesBackTheLastOperationOnTheShownPage) {
    const QString file = namedPages(QStringLiteral("two.tif"), 2);
    ASSERT_TRUE(host->open(file));
    cleanup.pageOperation(CleanupOperation::Rotate180);
    cleanup.pageOperation(CleanupOperation::RotateRight);
    EXPECT_TRUE(host->isEnabled(HostControl::Undo));
    cleanup.undo();
    EXPECT_FALSE(host->isEnabled(HostControl::Undo));
    PageImage shown;
    QString error;
    ASSERT_TRUE(host->shownPageImage(&shown, &error));
    PageImage turned = expectedImage(bitonalPages(1)[0]);
    turned.rotate(180);
    EXPECT_TRUE(shown.samePixels(turned)) << "one step back: the half turn stays";
    cleanup.undo();  // only one step
    ASSERT_TRUE(host->shownPageImage(&shown, &error));
    EXPECT_TRUE(shown.samePixels(turned));

    // Leaving the page forgets it.
    cleanup.pageOperation(CleanupOperation::RotateLeft);
    cleanup.forgetUndo();
    EXPECT_FALSE(cleanup.undoAvailable());
}

TEST_F(CleanupTest, UndoAfterNegativeTwiceBringsBackTheWholeFile) {
    const QString file = namedPages(QStringLiteral("three.tif"), 3);
    ASSERT_TRUE(host->open(file));
    const QByteArray before = readAll(host->workingFile());
    cleanup.pageOperation(CleanupOperation::Negative);
    EXPECT_TRUE(host->negative);
    cleanup.pageOperation(CleanupOperation::Negative);
    EXPECT_FALSE(host->negative);
    cleanup.undo();
    EXPECT_TRUE(host->calls.contains(QStringLiteral("undoAll")));
    EXPECT_EQ(readAll(host->workingFile()), before);
    EXPECT_FALSE(host->hasEdit());
}

TEST_F(CleanupTest, UndoOfScaleToGreyTogglesItBack) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("one.tif"), 1)));
    host->grey = false;
    cleanup.scaleToGreyToggled();
    cleanup.undo();
    EXPECT_TRUE(host->grey);
    EXPECT_FALSE(host->mbChanged);
}

// --- delete blank pages -----------------------------------------------------

TEST_F(CleanupTest, BlankPagesAtThreshold9999AreThoseWithAtLeast9999PerTenThousandWhite) {
    // 100 x 100 pages: one black pixel is 99.99 % white, two are 99.98 %.
    const QString file = path(QStringLiteral("blanks.tif"));
    ASSERT_TRUE(writePages(
        file, {skewedTextPage(300, 300, 0, "text"), whitePage(100, 100, 1, "99.99"), whitePage(100, 100, 2, "99.98"),
               whitePage(100, 100, 0, "white"), greyPage(100, 100, 255, "grey white")}));
    ASSERT_TRUE(host->open(file, 3));
    const QString working = host->workingFile();
    const QByteArray kept1 = storedBytes(working, 1), kept3 = storedBytes(working, 3), kept5 = storedBytes(working, 5);

    fake->queueAnswer(MsgAnswer::No);
    cleanup.deleteBlankPages();
    EXPECT_EQ(ImagingControl::pageCount(working), 5);

    cleanup.deleteBlankPages();
    ASSERT_EQ(fake->messages.size(), 3);
    EXPECT_EQ(fake->messages[1].text, QStringLiteral("Are you sure you want to delete all the blank pages?"));
    EXPECT_EQ(fake->last(), QStringLiteral("2 blank pages were deleted."));
    EXPECT_EQ(fake->messages.back().icon, MsgIcon::Information);
    EXPECT_EQ(pageNames(working), (QStringList{"text", "99.98", "grey white"}));
    EXPECT_EQ(storedBytes(working, 1), kept1);
    EXPECT_EQ(storedBytes(working, 2), kept3);
    EXPECT_EQ(storedBytes(working, 3), kept5);
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));
    EXPECT_FALSE(host->isEnabled(HostControl::Undo));

    // None left to delete: a warning with the count 0.
    cleanup.deleteBlankPages(BlankPagesMode::JobType);
    EXPECT_EQ(fake->last(), QStringLiteral("0 blank pages were deleted."));
    EXPECT_EQ(fake->messages.back().icon, MsgIcon::Exclamation);

    // Inside a scan nothing is asked or said.
    fake->clear();
    cleanup.deleteBlankPages(BlankPagesMode::AfterScan);
    EXPECT_TRUE(fake->messages.isEmpty());
    EXPECT_EQ(CleanupCommands::blankPagesReport(1), QStringLiteral("1 blank page was deleted."));
}

TEST_F(CleanupTest, DeletingEveryPageEmptiesTheViewerAndUndoAllBringsThemBack) {
    const QString file = path(QStringLiteral("white.tif"));
    ASSERT_TRUE(
        writePages(file, {whitePage(120, 80, 0, "a"), whitePage(200, 100, 1, "b"), whitePage(80, 120, 0, "c")}));
    ASSERT_TRUE(host->open(file));
    cleanup.deleteBlankPages(BlankPagesMode::JobType);
    EXPECT_FALSE(QFile::exists(host->workingFile()));
    EXPECT_FALSE(host->thumbnailsShown());
    EXPECT_EQ(host->menuState, QStringLiteral("NODOCS_INITIAL"));
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));
    EXPECT_FALSE(host->isEnabled(HostControl::Undo));
    EXPECT_EQ(fake->last(), QStringLiteral("3 blank pages were deleted."));

    host->undoAll();
    EXPECT_EQ(pageNames(host->workingFile()), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(host->thumbnailsShown());
}

TEST_F(CleanupTest, PctWhiteBPFromTheSettingsDecides) {
    const QString file = path(QStringLiteral("p.tif"));
    ASSERT_TRUE(writePages(file, {whitePage(100, 100, 10, "99.90"), whitePage(100, 100, 11, "99.89")}));
    ASSERT_TRUE(host->open(file));
    g().options.set(QStringLiteral("PctWhiteBP"), QStringLiteral("9990"));
    cleanup.deleteBlankPages(BlankPagesMode::AfterScan);
    EXPECT_EQ(pageNames(host->workingFile()), QStringList{"99.89"});
}

}  // namespace
