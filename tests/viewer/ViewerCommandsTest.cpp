// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up, move, save and close commands reached the way a person reaches
// them: the viewer's menus, pop-ups, keys and toolbar, on the real page store.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <QCoreApplication>
#include <QFile>

#include "ViewerFixture.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/SafeFile.h"
#include "startup/Globals.h"
#include "viewer/PageCommands.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmImportCore.h"
#include "viewer/frmMoveCore.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class ViewerCommandsTest : public ViewerFixture {
  protected:
    ViewerCommandsTest() {
        g().options.setFlag(QStringLiteral("UseBatchScanning"), true);
        core = std::make_unique<ViewerCore>(store, commands);
        commands.attach(*core);
        core->setViewport(QSize(400, 300));
        core->load();
    }
    ~ViewerCommandsTest() override { core.reset(); }
    void open(const QString& file) { ASSERT_TRUE(core->gxLoadImageFile(file, {}, 1)); }
    PageImage page(int n) {
        PageImage image;
        QString error;
        EXPECT_TRUE(ImagingControl::loadPage(store.workFile(), n, &image, &error)) << error.toStdString();
        return image;
    }

    PageStore store;
    PageCommands commands;
    std::unique_ptr<ViewerCore> core;
};

TEST_F(ViewerCommandsTest, ToolbarRotateAllAndUndoAll) {
    open(namedPages(QStringLiteral("five.tif"), 5));
    const QByteArray before = readAll(store.workFile());
    core->trigger(Ctl::BtnRotateLeft);
    EXPECT_EQ(page(3).width(), 61);
    EXPECT_EQ(page(3).height(), 203);
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnUndoAll));
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnSave));
    EXPECT_EQ(pageNames(store.workFile()).size(), 5);

    core->trigger(Ctl::BtnUndoAll);
    EXPECT_EQ(readAll(store.workFile()), before);
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnUndoAll));
}

TEST_F(ViewerCommandsTest, KeyOnTheShownPageThenUndoFromThePagePopup) {
    open(namedPages(QStringLiteral("two.tif"), 2));
    const PageImage original = page(1);
    core->trigger(Ctl::PopRotateLeft);
    EXPECT_TRUE(store.mbChanged());
    EXPECT_EQ(store.viewedImage().width(), 61);
    EXPECT_TRUE(core->controls().enabled(Ctl::PopUndo));
    core->trigger(Ctl::PopUndo);
    EXPECT_TRUE(store.viewedImage().samePixels(original));
    EXPECT_FALSE(core->controls().enabled(Ctl::PopUndo));

    // F12 turns the shown page right; going to the next page writes it back.
    EXPECT_TRUE(core->handleKey(Qt::Key_F12, Qt::NoModifier));
    EXPECT_EQ(store.viewedImage().height(), 203);
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(page(1).height(), 203);
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2"}));
}

TEST_F(ViewerCommandsTest, AnOperationRightAfterAPageChangeTurnsTheNewPage) {
    open(namedPages(QStringLiteral("two.tif"), 2));
    const QByteArray first = storedBytes(store.workFile(), 1);
    // The next page is on screen before the store has loaded it for editing.
    core->trigger(Ctl::BtnNextPage);
    core->trigger(Ctl::PopRotateRight);
    QCoreApplication::processEvents();
    core->trigger(Ctl::BtnPrevPage);  // writes page 2 back
    EXPECT_EQ(storedBytes(store.workFile(), 1), first);
    PageImage turned = expectedImage(bitonalPages(2)[1]);
    turned.rotate(-90);
    EXPECT_TRUE(page(2).samePixels(turned));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2"}));

    // Undo after the page was left does not put page 2 on page 1.
    core->trigger(Ctl::PopUndo);
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(storedBytes(store.workFile(), 1), first);
}

TEST_F(ViewerCommandsTest, UndoEndsWhenThePagesAreReloadedOrThePageIsLeft) {
    open(namedPages(QStringLiteral("five.tif"), 5));
    core->trigger(Ctl::BtnNextPage);
    core->trigger(Ctl::PopRotateLeft);
    ASSERT_TRUE(core->controls().enabled(Ctl::PopUndo));
    // A scan or a separator page puts a new page 2 in place and the viewer reloads on it.
    ASSERT_TRUE(store.lxSaveChanges());
    ASSERT_TRUE(
        ImagingControl::insertImage(store.workFile(), 2, whitePage(120, 160, 500, "new"), kCompressBitonal).ok());
    core->gxLoadImage(2);
    EXPECT_FALSE(core->controls().enabled(Ctl::PopUndo));
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnUndo));
    EXPECT_TRUE(core->handleKey(Qt::Key_Z, Qt::ControlModifier));
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "new", "note 2", "note 3", "note 4", "note 5"}));
    EXPECT_EQ(page(2).width(), 120) << "the new page 2 keeps its own image";

    // Leaving the page ends Undo too.
    core->trigger(Ctl::PopRotateRight);
    ASSERT_TRUE(core->controls().enabled(Ctl::PopUndo));
    core->trigger(Ctl::BtnNextPage);
    EXPECT_FALSE(core->controls().enabled(Ctl::PopUndo));
}

TEST_F(ViewerCommandsTest, NegativeIsCheckedAndUndoneWithTheWholeFile) {
    open(namedPages(QStringLiteral("two.tif"), 2));
    const QByteArray before = readAll(store.workFile());
    core->trigger(Ctl::PopNegative);
    EXPECT_TRUE(core->isChecked(Ctl::PopNegative));
    core->trigger(Ctl::PopUndo);
    EXPECT_FALSE(core->isChecked(Ctl::PopNegative));
    EXPECT_FALSE(store.mbChanged());
    EXPECT_EQ(readAll(store.workFile()), before);
}

TEST_F(ViewerCommandsTest, MoveFromTheThumbnailPopup) {
    open(namedPages(QStringLiteral("five.tif"), 5));
    fake->onModal(QStringLiteral("frmMove"), [](ModalWindow& w) {
        auto& dialog = static_cast<frmMoveCore&>(w);
        dialog.startingPage = QStringLiteral("4");
        dialog.numPages = QStringLiteral("2");
        dialog.moveToPage = QStringLiteral("2");
        return dialog.moveClicked() ? 1 : 0;
    });
    ASSERT_TRUE(core->prepareThumbnailPopup(0));
    core->trigger(Ctl::ThMove);
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 4", "note 5", "note 2", "note 3"}));
    EXPECT_EQ(core->panelCount(), QStringLiteral("Pages: 5"));
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnUndoAll));
}

TEST_F(ViewerCommandsTest, TheUndoAllSnapshotOfARewriteIsNotReachedByLaterEdits) {
    open(namedPages(QStringLiteral("three.tif"), 3));
    const QByteArray before = readAll(store.workFile());
    fake->onModal(QStringLiteral("frmMove"), [](ModalWindow& w) {
        auto& dialog = static_cast<frmMoveCore&>(w);
        dialog.startingPage = QStringLiteral("1");
        dialog.moveToPage = QStringLiteral("4");
        return dialog.moveClicked() ? 1 : 0;
    });
    core->trigger(Ctl::ThMove);
    ASSERT_EQ(pageNames(store.workFile()), (QStringList{"note 2", "note 3", "note 1"}));
    // An edit written back in place changes the working file only.
    core->trigger(Ctl::PopRotate180);
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(readAll(store.undoFile()), before);

    // A move that fails leaves a snapshot that in-place edits do not reach either.
    const QByteArray now = readAll(store.workFile());
    setIoFaultHook([](IoStep step, const QString& p, uint64_t) {
        return step == IoStep::Write && p.contains(QLatin1String(".Pagoratmp.tif.pagora-")) ? ENOSPC : 0;
    });
    core->trigger(Ctl::ThMove);
    setIoFaultHook(nullptr);
    EXPECT_EQ(readAll(store.workFile()), now);
    core->trigger(Ctl::PopRotate180);
    core->trigger(Ctl::BtnPrevPage);
    EXPECT_EQ(readAll(store.undoFile()), now);
    core->trigger(Ctl::BtnUndoAll);
    EXPECT_EQ(readAll(store.workFile()), now);

    // When not even the snapshot's own copy can be written, there is no Undo All rather than a wrong one.
    setIoFaultHook([](IoStep step, const QString&, uint64_t) { return step == IoStep::Write ? ENOSPC : 0; });
    core->trigger(Ctl::ThMove);
    setIoFaultHook(nullptr);
    EXPECT_FALSE(QFile::exists(store.undoFile()));
    EXPECT_EQ(readAll(store.workFile()), now);
}

TEST_F(ViewerCommandsTest, ShiftDeleteRemovesBlankPagesAndSaveWritesTheFile) {
    const QString file = path(QStringLiteral("blanks.tif"));
    ASSERT_TRUE(writePages(file, {skewedTextPage(300, 300, 0, "text"), whitePage(100, 100, 0, "white"),
                                  skewedTextPage(200, 300, 0, "more")}));
    open(file);
    EXPECT_TRUE(core->handleKey(Qt::Key_Delete, Qt::ShiftModifier));
    EXPECT_EQ(fake->last(), QStringLiteral("1 blank page was deleted."));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"text", "more"}));

    const QString target = path(QStringLiteral("Output/clean.tif"));
    fake->queueFileName(target);
    core->trigger(Ctl::Save);
    EXPECT_EQ(pageNames(target), (QStringList{"text", "more"}));
    EXPECT_EQ(store.mcOriginalFileName(), target);
    EXPECT_EQ(core->panelName(), QStringLiteral("File: clean.tif"));
}

TEST_F(ViewerCommandsTest, DeletingEveryPageEmptiesTheViewerAndUndoAllBringsThemBack) {
    const QString file = path(QStringLiteral("white.tif"));
    ASSERT_TRUE(writePages(file, {whitePage(200, 100, 0, "a"), whitePage(200, 100, 1, "b")}));
    open(file);
    ASSERT_TRUE(core->prepareThumbnailPopup(0));
    core->trigger(Ctl::ThDeleteBlankPages);
    EXPECT_EQ(fake->last(), QStringLiteral("2 blank pages were deleted."));
    EXPECT_FALSE(QFile::exists(store.workFile()));
    EXPECT_EQ(core->pageCount(), 0);
    EXPECT_EQ(core->slots()[0].page, 0);
    EXPECT_EQ(core->lastMenuState(), MenuState::NodocsInitial);
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnUndoAll));

    core->trigger(Ctl::BtnUndoAll);
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"a", "b"}));
    EXPECT_EQ(core->panelCount(), QStringLiteral("Pages: 2"));
}

TEST_F(ViewerCommandsTest, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
    open(namedPages(QStringLiteral("two.tif"), 2));
    core->trigger(Ctl::ThRotateAll180);
    fake->queueAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(core->closeViewer());
    EXPECT_TRUE(QFile::exists(store.workFile()));
    fake->queueAnswer(MsgAnswer::No);
    EXPECT_TRUE(core->closeViewer());
    EXPECT_FALSE(QFile::exists(store.workFile()));

    // A file shown on its own (single-file mode) is closed without a question; the file itself stays.
    g().gbStandAlone = false;
    g().gbSingleFileMode = true;
    const QString single = namedPages(QStringLiteral("single.tif"), 2);
    open(single);
    core->trigger(Ctl::ThRotateAll180);
    fake->clear();
    EXPECT_TRUE(core->closeViewer());
    EXPECT_TRUE(fake->messages.isEmpty());
    EXPECT_EQ(pageNames(single), (QStringList{"note 1", "note 2"}));
}

TEST_F(ViewerCommandsTest, UndoAllKeepsTheEditsBeforeItsSnapshotUnsaved) {
    open(namedPages(QStringLiteral("two.tif"), 2));
    EXPECT_TRUE(core->handleKey(Qt::Key_F12, Qt::NoModifier));  // the shown page turned
    core->trigger(Ctl::ThRotateAll180);                         // snapshot with that turn in it
    EXPECT_TRUE(core->handleKey(Qt::Key_F6, Qt::NoModifier));   // back to the turned page
    EXPECT_EQ(page(1).height(), 203);
    fake->clear();
    fake->queueAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(core->closeViewer());
    EXPECT_EQ(fake->last(), QStringLiteral("Do you want to save the changes you made?"));
    EXPECT_TRUE(QFile::exists(store.workFile()));

    // Undo All of the only change leaves nothing to save.
    open(namedPages(QStringLiteral("other.tif"), 2));
    core->trigger(Ctl::ThRotateAll180);
    core->trigger(Ctl::BtnUndoAll);
    fake->clear();
    EXPECT_TRUE(core->closeViewer());
    EXPECT_TRUE(fake->messages.isEmpty());
}

TEST_F(ViewerCommandsTest, FileCloseAsksBeforeChangesAreThrownAway) {
    const QString file = namedPages(QStringLiteral("two.tif"), 2);
    open(file);
    core->trigger(Ctl::ThRotateAll180);
    const QByteArray turned = readAll(store.workFile());

    fake->clear();
    fake->queueAnswer(MsgAnswer::Cancel);
    core->trigger(Ctl::Close);
    EXPECT_EQ(fake->last(), QStringLiteral("Do you want to save the changes you made?"));
    EXPECT_EQ(readAll(store.workFile()), turned);
    EXPECT_EQ(core->slots()[0].page, 1);

    // Yes with the Save dialog cancelled: nothing is saved and nothing is closed.
    fake->queueAnswer(MsgAnswer::Yes);
    core->trigger(Ctl::Close);
    EXPECT_EQ(readAll(store.workFile()), turned);
    EXPECT_EQ(core->slots()[0].page, 1);

    // Yes and a file: saved, then closed.
    const QString target = path(QStringLiteral("Output/turned.tif"));
    fake->queueAnswer(MsgAnswer::Yes);
    fake->queueFileName(target);
    core->trigger(Ctl::Close);
    EXPECT_EQ(pageNames(target), (QStringList{"note 1", "note 2"}));
    EXPECT_EQ(ImagingControl::pageCount(target), 2);
    EXPECT_EQ(core->slots()[0].page, 0);
    EXPECT_FALSE(QFile::exists(store.workFile()));

    // No: closed without saving; the file opened is as it was.
    const QByteArray before = readAll(file);
    open(file);
    EXPECT_TRUE(core->handleKey(Qt::Key_F12, Qt::NoModifier));
    fake->queueAnswer(MsgAnswer::No);
    core->trigger(Ctl::Close);
    EXPECT_EQ(core->slots()[0].page, 0);
    EXPECT_EQ(readAll(file), before);

    // Nothing changed: no question.
    open(file);
    fake->clear();
    core->trigger(Ctl::Close);
    EXPECT_TRUE(fake->messages.isEmpty());
    EXPECT_EQ(core->slots()[0].page, 0);
}

TEST_F(ViewerCommandsTest, AnUnreadablePageIsPassedOverAndNamedOnce) {
    const QString file = namedPages(QStringLiteral("four.tif"), 4);
    ASSERT_TRUE(damagePage(file, 3, PageDamage::StripPastEnd));
    open(file);
    const QByteArray stored = storedBytes(store.workFile(), 3);

    fake->clear();
    const QString target = path(QStringLiteral("Output/saved.tif"));
    fake->queueFileName(target);
    core->trigger(Ctl::Save);
    ASSERT_EQ(fake->messages.size(), 1) << fake->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(fake->last().endsWith(QStringLiteral("Page 3 could not be read; it was kept exactly as it is stored.")))
        << fake->last().toStdString();
    EXPECT_EQ(pageNames(target), (QStringList{"note 1", "note 2", "note 3", "note 4"}));
    EXPECT_EQ(storedBytes(target, 3), stored);

    fake->clear();
    core->trigger(Ctl::BtnRotateLeft);
    EXPECT_EQ(fake->texts(), QStringList{"Page 3 could not be read; it was kept exactly as it is stored."});
    EXPECT_EQ(page(1).width(), 61);
    EXPECT_EQ(page(4).width(), 61);
    EXPECT_EQ(storedBytes(store.workFile(), 3), stored);
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 2", "note 3", "note 4"}));
}

TEST_F(ViewerCommandsTest, SixteenBitPagesKeepTheirDepthUnlessChanged) {
    std::vector<FixturePage> pages = bitonalPages(3);
    pages[1].bits = 16;
    pages[1].photometric = 1;
    pages[1].compression = COMPRESSION_LZW;
    const QString file = path(QStringLiteral("deep.tif"));
    ASSERT_TRUE(writeTiff(file, pages, true));
    open(file);
    EXPECT_EQ(bitsPerSample(store.workFile(), 2), 16);
    EXPECT_EQ(samples16(store.workFile(), 2), samples16(file, 2));

    // Saved unchanged: still 16 bits.
    const QString target = path(QStringLiteral("Output/deep.tif"));
    fake->queueFileName(target);
    core->trigger(Ctl::Save);
    EXPECT_EQ(samples16(target, 2), samples16(file, 2));

    // A change to the page must reduce it: said once, when it is written.
    core->trigger(Ctl::BtnNextPage);
    fake->clear();
    EXPECT_TRUE(core->handleKey(Qt::Key_F12, Qt::NoModifier));
    core->trigger(Ctl::BtnNextPage);
    core->trigger(Ctl::BtnPrevPage);
    EXPECT_TRUE(core->handleKey(Qt::Key_F12, Qt::NoModifier));
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(fake->texts(), QStringList{"Page 2 had more than 8 bits per sample; changed, it is now stored with 8."});
    EXPECT_EQ(bitsPerSample(store.workFile(), 2), 8);

    // On all pages: one warning naming the pages.
    open(file);
    fake->clear();
    core->trigger(Ctl::BtnRotate180);
    EXPECT_EQ(fake->texts(), QStringList{"Page 2 had more than 8 bits per sample; changed, it is now stored with 8."});
}

TEST_F(ViewerCommandsTest, ImportAndMoveKeepTheDocumentsNameAndSaveTarget) {
    g().options.setFlag(QStringLiteral("UseAutoNaming"), true);
    g().options.set(QStringLiteral("ImageBaseFileName"), QStringLiteral("scan"));
    g().options.set(QStringLiteral("ImageBaseNumber"), QStringLiteral("7"));
    const QString file = namedPages(QStringLiteral("letter.tif"), 2);
    open(file);
    fake->onModal(QStringLiteral("frmImport"), [](ModalWindow& w) {
        auto& dialog = static_cast<frmImportCore&>(w);
        dialog.chooseAppend();
        return dialog.importClicked() ? 1 : 0;
    });
    fake->queueFileName(namedPages(QStringLiteral("more.tif"), 1, 5));
    core->trigger(Ctl::ImportImage);
    ASSERT_EQ(core->pageCount(), 3);
    EXPECT_EQ(core->panelName(), QStringLiteral("File: letter.tif"));
    EXPECT_EQ(store.mcOriginalFileName(), file);

    fake->onModal(QStringLiteral("frmMove"), [](ModalWindow& w) {
        auto& dialog = static_cast<frmMoveCore&>(w);
        dialog.startingPage = QStringLiteral("3");
        dialog.moveToPage = QStringLiteral("1");
        return dialog.moveClicked() ? 1 : 0;
    });
    core->trigger(Ctl::ThMove);
    ASSERT_EQ(pageNames(store.workFile()), (QStringList{"note 5", "note 1", "note 2"}));
    EXPECT_EQ(core->panelName(), QStringLiteral("File: letter.tif"));

    // Save writes to the document's file and uses no number of the automatic names.
    fake->queueFileName(file);
    core->trigger(Ctl::Save);
    EXPECT_EQ(pageNames(file), (QStringList{"note 5", "note 1", "note 2"}));
    EXPECT_EQ(g().options.text(QStringLiteral("ImageBaseNumber")), QStringLiteral("7"));
    EXPECT_EQ(core->panelName(), QStringLiteral("File: letter.tif"));
}

}  // namespace

// Every clean-up control of the menus, pop-ups and toolbar reaches its own operation
// through the page commands' rows: the progress window names it, and a turn turns the
// pages the way its caption says.
TEST_F(ViewerCommandsTest, EveryCleanupControlRunsItsOperation) {
    const QString deskewAll = QStringLiteral("Deskewing Document(s) ... Please Wait");
    const QString fineAll = QStringLiteral("Despeckling Document(s) - Fine ... Please Wait");
    const QString roughAll = QStringLiteral("Despeckling Document(s) - Rough ... Please Wait");
    const QString borderAll = QStringLiteral("Remove Border(s) ... Please Wait");
    const QString invertAll = QStringLiteral("Inverting Document(s) ... Please Wait");
    const QString rotateAll = QStringLiteral("Rotating Document(s) ... Please Wait");
    struct Case {
        Ctl control;
        QString caption;
        int turn;  // degrees counter-clockwise the pages were turned (rotations only)
    };
    const Case cases[] = {
        {Ctl::DeskewAll, deskewAll, 0},
        {Ctl::ThDeskew, deskewAll, 0},
        {Ctl::BtnDeskew, deskewAll, 0},
        {Ctl::DespeckleFineAll, fineAll, 0},
        {Ctl::ThDespeckleFine, fineAll, 0},
        {Ctl::BtnDespeckleFine, fineAll, 0},
        {Ctl::DespeckleRoughAll, roughAll, 0},
        {Ctl::ThDespeckleRough, roughAll, 0},
        {Ctl::BtnDespeckleRough, roughAll, 0},
        {Ctl::RemoveBorderAll, borderAll, 0},
        {Ctl::ThRemoveBorder, borderAll, 0},
        {Ctl::BtnRemoveBorder, borderAll, 0},
        {Ctl::ThNegativeAll, invertAll, 0},
        {Ctl::BtnInvert, invertAll, 0},
        {Ctl::ThRotateAllLeft, rotateAll, 90},
        {Ctl::BtnRotateLeft, rotateAll, 90},
        {Ctl::ThRotateAllRight, rotateAll, -90},
        {Ctl::BtnRotateRight, rotateAll, -90},
        {Ctl::ThRotateAll180, rotateAll, 180},
        {Ctl::BtnRotate180, rotateAll, 180},
        {Ctl::PopDeskew, QStringLiteral("Deskewing Page ... Please Wait"), 0},
        {Ctl::PopDespeckleFine, QStringLiteral("Despeckling Page - Fine ... Please Wait"), 0},
        {Ctl::PopDespeckleRough, QStringLiteral("Despeckling Page - Rough ... Please Wait"), 0},
        {Ctl::PopRemoveBorder, QStringLiteral("Removing Page Border ... Please Wait"), 0},
    };
    const QString file = namedPages(QStringLiteral("two.tif"), 2);
    for (const Case& c : cases) {
        open(file);
        fake->clear();
        fake->queueInput(QStringLiteral("1"));  // Remove Border: how many pixels
        core->trigger(c.control);
        QStringList captions;
        for (const auto& task : fake->tasks)
            captions << task.caption;
        EXPECT_EQ(captions, QStringList{c.caption}) << objectNameOf(c.control).toStdString();
        if (c.turn != 0) {
            PageImage turned = expectedImage(bitonalPages(2)[1]);
            turned.rotate(c.turn);
            EXPECT_TRUE(page(2).samePixels(turned)) << objectNameOf(c.control).toStdString();
        }
    }
}

TEST_F(ViewerCommandsTest, ADraggedThumbnailTakesThePlaceOfThePageItIsDroppedOn) {
    open(namedPages(QStringLiteral("five.tif"), 5));
    EXPECT_TRUE(core->dragPage(4, 2));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 1", "note 4", "note 2", "note 3", "note 5"}));
    EXPECT_TRUE(core->dragPage(1, 5));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 4", "note 2", "note 3", "note 5", "note 1"}));
    // Onto itself or past the end: nothing moves.
    EXPECT_FALSE(core->dragPage(3, 3));
    EXPECT_FALSE(core->dragPage(2, 6));
    EXPECT_EQ(pageNames(store.workFile()), (QStringList{"note 4", "note 2", "note 3", "note 5", "note 1"}));
}
