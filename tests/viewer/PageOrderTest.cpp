// SPDX-License-Identifier: GPL-3.0-or-later
// Import, move and the scan hand-overs: the page order they give, their refusals,
// and that pages come through with their compressed data untouched.
#include <gtest/gtest.h>
#include <QFile>

#include "ViewerFixture.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "viewer/PageEdits.h"
#include "viewer/PageOrderCommands.h"
#include "viewer/ViewerLinks.h"
#include "viewer/frmImportCore.h"
#include "viewer/frmMoveCore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class PageOrderTest : public ViewerFixture {
  protected:
    PageOrderCommands pages{*host};

    // Answers frmImport: the page box (empty: append) and a click on "&Import".
    void answerImport(const QString& box, bool* closed = nullptr) {
        fake->onModal(QStringLiteral("frmImport"), [box, closed](ModalWindow& w) {
            auto& dialog = static_cast<frmImportCore&>(w);
            if (box.isEmpty())
                dialog.chooseAppend();
            else
                dialog.pageBox = box;
            const bool c = dialog.importClicked();
            if (closed)
                *closed = c;
            return c ? 1 : 0;
        });
    }
    void answerMove(const QString& s, const QString& n, const QString& m) {
        fake->onModal(QStringLiteral("frmMove"), [=](ModalWindow& w) {
            auto& dialog = static_cast<frmMoveCore&>(w);
            dialog.startingPage = s;
            dialog.numPages = n;
            dialog.moveToPage = m;
            return dialog.moveClicked() ? 1 : 0;
        });
    }
    QStringList names(std::initializer_list<int> seeds) {
        QStringList out;
        for (int s : seeds)
            out << QStringLiteral("note %1").arg(s);
        return out;
    }
};

TEST_F(PageOrderTest, InsertThreePagesBeforePage2OfFive) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("five.tif"), 5), 2));
    const QString three = namedPages(QStringLiteral("three.tif"), 3, 11);
    fake->queueFileName(three);
    answerImport(QStringLiteral("2"));
    pages.importImage(host->viewedPage());

    const QString working = host->workingFile();
    EXPECT_EQ(pageNames(working), names({1, 11, 12, 13, 2, 3, 4, 5}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(storedBytes(working, i + 1), storedBytes(three, i)) << "imported pages are copied as stored";
    EXPECT_EQ(storedBytes(working, 5), storedBytes(path(QStringLiteral("five.tif")), 2));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("snapshot")));
    EXPECT_TRUE(host->calls.contains(QStringLiteral("toolsOff")));
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));
    EXPECT_TRUE(host->isEnabled(HostControl::Save));
    EXPECT_EQ(host->menuState, QStringLiteral("NODOCS_OPEN"));
    EXPECT_EQ(host->currentPath(), home.home());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Cache/~pagoratmp2.tif"))));

    host->undoAll();
    EXPECT_EQ(pageNames(working), names({1, 2, 3, 4, 5}));
}

TEST_F(PageOrderTest, ImportOpensWithTheViewedPageAndAppendsPastTheEnd) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("two.tif"), 2), 2));
    frmImportCore probe(true, QStringLiteral("2"), false, {}, {});
    EXPECT_TRUE(probe.insertEnabled());
    EXPECT_TRUE(probe.insertChosen());
    EXPECT_EQ(probe.pageBox, QStringLiteral("2"));
    frmImportCore empty(false, QStringLiteral("2"), false, {}, {});
    EXPECT_FALSE(empty.insertEnabled());
    EXPECT_FALSE(empty.insertChosen());

    // A page past the end appends.
    fake->queueFileName(namedPages(QStringLiteral("one.tif"), 1, 7));
    answerImport(QStringLiteral("9999"));
    pages.importImage(2);
    EXPECT_EQ(pageNames(host->workingFile()), names({1, 2, 7}));
}

TEST_F(PageOrderTest, ImportIntoAnEmptyViewerCopiesTheFileUnchanged) {
    std::vector<FixturePage> mixed = bitonalPages(2);
    mixed[1].bits = 8;
    mixed[1].compression = 5;  // LZW grey
    const QString file = path(QStringLiteral("mixed.tif"));
    ASSERT_TRUE(writeTiff(file, mixed));
    fake->queueFileName(file);
    answerImport({});
    pages.importImage(0);
    EXPECT_EQ(readAll(host->workingFile()), readAll(file));
    EXPECT_TRUE(host->thumbnailsShown());
}

TEST_F(PageOrderTest, ImportRefusesAnEmptyPageBoxAndAnUnreadableFile) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("two.tif"), 2)));
    const QByteArray before = readAll(host->workingFile());
    bool closed = true;
    answerImport(QStringLiteral(" "), &closed);
    pages.importImage(1);
    EXPECT_FALSE(closed);
    EXPECT_EQ(fake->last(), QStringLiteral("Please insert a page number."));
    EXPECT_EQ(fake->messages.back().icon, MsgIcon::Critical);

    const QString junk = path(QStringLiteral("junk.tif"));
    writeAll(junk, "II*\0garbage");
    fake->queueFileName(junk);
    answerImport({});
    pages.importImage(1);
    EXPECT_TRUE(fake->last().contains(QStringLiteral("nothing was imported")));
    EXPECT_EQ(readAll(host->workingFile()), before);

    // The page box takes digits only, and 0 is refused.
    frmImportCore dialog(true, QStringLiteral("1"), false, {}, {});
    EXPECT_FALSE(frmImportCore::acceptsKey(0, QStringLiteral("a")));
    EXPECT_TRUE(frmImportCore::acceptsKey(0, QStringLiteral("7")));
    dialog.pageBox = QStringLiteral("0");
    dialog.pageBoxDone();
    EXPECT_EQ(fake->last(), QStringLiteral("Value must be greater than 0"));
    EXPECT_TRUE(dialog.pageBox.isEmpty());
}

TEST_F(PageOrderTest, UncompressedColourSettingWritesImportedColourPagesUncompressed) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("one.tif"), 1)));
    std::vector<FixturePage> colour(2);
    colour[0].seed = 5;  // bitonal G4: copied as stored
    colour[1].bits = 24;
    colour[1].compression = 5;  // LZW
    const QString file = path(QStringLiteral("colour.tif"));
    ASSERT_TRUE(writeTiff(file, colour));
    g().options.setFlag(QStringLiteral("UseUncompressedColourTIFS"), true);
    fake->queueFileName(file);
    answerImport({});
    pages.importImage(0);
    const QString working = host->workingFile();
    ASSERT_EQ(ImagingControl::pageCount(working), 3);
    EXPECT_EQ(storedBytes(working, 2), storedBytes(file, 1));
    PageInfo info;
    QString error;
    ASSERT_TRUE(ImagingControl::pageInfo(working, 3, &info, &error));
    EXPECT_EQ(info.compression, 1);
    PageImage a, b;
    ASSERT_TRUE(ImagingControl::loadPage(working, 3, &a, &error));
    ASSERT_TRUE(ImagingControl::loadPage(file, 2, &b, &error));
    EXPECT_TRUE(a.samePixels(b));
}

struct MoveCase {
    int s, n, m;
    std::vector<int> expected;  // empty: refused
};

class MoveTest : public PageOrderTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, GivesThePageOrder) {
    const MoveCase& c = GetParam();
    const QString five = namedPages(QStringLiteral("five.tif"), 5);
    ASSERT_TRUE(host->open(five));
    const QByteArray before = readAll(host->workingFile());
    answerMove(QString::number(c.s), QString::number(c.n), QString::number(c.m));
    pages.movePages(1);
    if (c.expected.empty()) {
        EXPECT_EQ(fake->messages.size(), 1);
        EXPECT_EQ(fake->messages.back().icon, MsgIcon::Exclamation);
        EXPECT_EQ(readAll(host->workingFile()), before) << "a refused move changes nothing";
        return;
    }
    QStringList want;
    for (int p : c.expected)
        want << QStringLiteral("note %1").arg(p);
    EXPECT_EQ(pageNames(host->workingFile()), want);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(storedBytes(host->workingFile(), i), storedBytes(five, c.expected[size_t(i - 1)]));
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));
    EXPECT_TRUE(host->mbModified);
}

INSTANTIATE_TEST_SUITE_P(Moves,
                         MoveTest,
                         ::testing::Values(MoveCase{4, 2, 2, {1, 4, 5, 2, 3}},
                                           MoveCase{1, 1, 3, {2, 3, 1, 4, 5}},
                                           MoveCase{2, 1, 6, {1, 3, 4, 5, 2}},  // the defaults: to the end
                                           MoveCase{1, 2, 5, {3, 4, 5, 1, 2}},
                                           MoveCase{4, 2, 1, {4, 5, 1, 2, 3}},  // S + N - 1 = T
                                           MoveCase{5, 2, 1, {}},               // S + N - 1 = T + 1
                                           MoveCase{2, 3, 3, {}},               // target inside the run
                                           MoveCase{2, 3, 4, {}},
                                           MoveCase{1, 1, 7, {}},  // past the end
                                           MoveCase{3, 1, 3, {}}));

TEST_F(PageOrderTest, MoveRefusalsSayWhy) {
    EXPECT_EQ(PageEdits::moveRefusal(3, 1, 3, 5), QStringLiteral("Starting Page must not equal Move To Page"));
    EXPECT_EQ(PageEdits::moveRefusal(5, 2, 1, 5),
              QStringLiteral("Starting Page + Number Of Pages must be <= Total Number Of Pages"));
    EXPECT_TRUE(PageEdits::moveRefusal(2, 3, 3, 5).contains(QStringLiteral("inside the pages being moved")));
    EXPECT_TRUE(PageEdits::moveRefusal(1, 1, 7, 5).contains(QStringLiteral("not be greater than 6")));
    EXPECT_TRUE(PageEdits::moveRefusal(4, 2, 2, 5).isEmpty());

    // The boxes: defaults from the viewed page and the count; 0 and text are put back.
    frmMoveCore dialog(5, 3, {});
    EXPECT_EQ(dialog.startingPage, QStringLiteral("3"));
    EXPECT_EQ(dialog.numPages, QStringLiteral("1"));
    EXPECT_EQ(dialog.moveToPage, QStringLiteral("6"));
    EXPECT_EQ(dialog.totalLabel(), QStringLiteral("Total Page Count = 5"));
    dialog.numPages = QStringLiteral("0");
    EXPECT_FALSE(dialog.boxDone(frmMoveCore::Box::NumPages));
    EXPECT_EQ(fake->last(), QStringLiteral("Value must be greater than 0"));
    EXPECT_EQ(dialog.numPages, QStringLiteral("1"));
    dialog.moveToPage = QStringLiteral("x");
    EXPECT_FALSE(dialog.boxDone(frmMoveCore::Box::MoveToPage));
    EXPECT_EQ(fake->last(), QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
    EXPECT_EQ(dialog.moveToPage, QStringLiteral("6"));
}

class RecordingScan final : public ScanLink {
  public:
    void showActions(const QString& action, int start, int count) override {
        calls << QStringLiteral("%1 %2 %3").arg(action).arg(start).arg(count);
    }
    bool scanRunning() const override { return false; }
    void closeConnection() override {}
    QStringList calls;
};

TEST_F(PageOrderTest, ThumbnailCommandsHandOverToTheActionsWindow) {
    ASSERT_TRUE(host->open(namedPages(QStringLiteral("three.tif"), 3)));
    pages.appendPages(2);
    EXPECT_EQ(fake->last(), QStringLiteral("Scanning is not available in this version."));

    RecordingScan scan;
    viewerLinks().scan = &scan;
    pages.appendPages(2);
    pages.insertPages(1);
    pages.replacePages(3);
    pages.deletePages(2);
    viewerLinks().scan = nullptr;
    EXPECT_EQ(scan.calls, (QStringList{"APPEND 2 1", "INSERT 1 1", "REPLACE 3 1", "DELETE 2 1"}));
    EXPECT_EQ(host->calls.count(QStringLiteral("snapshot")), 1) << "only Delete takes the undo-all snapshot";
    EXPECT_TRUE(host->isEnabled(HostControl::UndoAll));

    pages.selectAll();
    EXPECT_TRUE(host->calls.contains(QStringLiteral("selectAll")));
}

}  // namespace
