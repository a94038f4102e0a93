// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's rules without a window: opening, paging, the page box, zoom,
// keys, selection, QA marking and ForceQA, Properties and Copy.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <tiffio.h>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/SampleTiff.h"
#include "support/TestHome.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmInputZoomCore.h"

using namespace pagora;

namespace {

struct RecordingCommands : ViewerCommands {
    QStringList calls;
    QString markedBatch;
    int markedPages = 0;
    QString scanner;
    PageStore* target = nullptr;
    QList<int> separators;  // what the separator search finds
    void findSeparators() override {
        if (!target || separators.isEmpty())
            return;
        target->replaceMarks(target->moSelectedPages().items(), separators, separators.first());
    }
    void scan() override { calls << "scan"; }
    void deletePages(int page) override { calls << QStringLiteral("deletePages %1").arg(page); }
    void deleteBlankPages() override { calls << "deleteBlankPages"; }
    void rotatePage(RotateKind k) override { calls << QStringLiteral("rotatePage %1").arg(int(k)); }
    void cleanupPage(CleanupKind k) override { calls << QStringLiteral("cleanupPage %1").arg(int(k)); }
    void rotateAllPages(RotateKind k) override { calls << QStringLiteral("rotateAllPages %1").arg(int(k)); }
    void undo() override { calls << "undo"; }
    void undoAll() override { calls << "undoAll"; }
    void printPage(int page) override { calls << QStringLiteral("printPage %1").arg(page); }
    void appendPages(int page) override { calls << QStringLiteral("append %1").arg(page); }
    bool markBatchQAd(const QString& batch, int pages) override {
        markedBatch = batch;
        markedPages = pages;
        return true;
    }
    QString scannerSourceName() override { return scanner; }
};

class Viewer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        mixed = dir->filePath("mixed.tif");
        ASSERT_TRUE(test::writeSampleTiff(mixed, test::mixedSixPages()));
        onePage = dir->filePath("one.tif");
        ASSERT_TRUE(test::writeSampleTiff(onePage, test::mixedSixPages().mid(0, 1)));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        g().gcCacheFolder = home.path("Cache");
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
        g().options.setFlag("UseBatchScanning", true);
        storeOwner = std::make_unique<PageStore>();
        commands.target = storeOwner.get();
    }
    void TearDown() override { storeOwner.reset(); }
    PageStore& S() { return *storeOwner; }

    // A viewer loaded in the current run mode, with the mixed batch open.
    std::unique_ptr<ViewerCore> openViewer(const QString& file = mixed, const QString& batch = {}) {
        auto core = std::make_unique<ViewerCore>(S(), commands);
        core->setViewport(QSize(400, 300));
        core->load();
        if (!file.isEmpty())
            core->gxLoadImageFile(file, batch, 1);
        return core;
    }

    static QTemporaryDir* dir;
    static QString mixed;
    static QString onePage;
    test::TestHome home;
    test::ScopedFakeUi ui;
    RecordingCommands commands;
    std::unique_ptr<PageStore> storeOwner;
};
QTemporaryDir* Viewer::dir = nullptr;
QString Viewer::mixed;
QString Viewer::onePage;

std::vector<int> slotPages(const ViewerCore& core) {
    std::vector<int> pages;
    for (const SlotState& s : core.slots())
        pages.push_back(s.page);
    return pages;
}

}  // namespace

TEST_F(Viewer, OpenFromTheFileMenuAndPageThroughWithKeysAndToolbar) {
    auto core = openViewer({});
    EXPECT_EQ(core->lastMenuState(), MenuState::NodocsInitial);
    ui->queueFileName(mixed);
    core->trigger(Ctl::FileOpen);
    EXPECT_EQ(core->panelCount(), "Pages: 6");
    EXPECT_EQ(core->panelName(), "File: mixed.tif");
    EXPECT_EQ(core->lastMenuState(), MenuState::NodocsOpen);
    EXPECT_EQ(slotPages(*core), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(core->slots()[2].landscape);   // page 3
    EXPECT_FALSE(core->slots()[4].landscape);  // the fax page, once its rows are stretched
    EXPECT_TRUE(core->scrollBar().visible);
    EXPECT_EQ(core->scrollBar().maximum, 2);
    EXPECT_EQ(core->pageBoxText(), "1");
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnPrevPage));
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnNextPage));

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(core->handleKey(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_EQ(core->viewedPage(), 5);
    // Next from the bottom slot: the strip moves on and the new page is on screen.
    core->trigger(Ctl::BtnNextPage);
    EXPECT_EQ(core->viewedPage(), 6);
    EXPECT_EQ(slotPages(*core), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(core->viewedSlot(), 4);
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnNextPage));
    core->handleKey(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(core->viewedPage(), 1);
    EXPECT_EQ(core->topThumbPage(), 1);
    core->handleKey(Qt::Key_End, Qt::NoModifier);
    EXPECT_EQ(core->viewedPage(), 6);
    core->handleKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(core->viewedPage(), 5);
    core->pageBoxEntered("2");
    EXPECT_EQ(core->viewedPage(), 2);
    EXPECT_EQ(core->pageBoxText(), "2");
    core->selectSlot(3);  // the strip holds pages 2 to 6
    EXPECT_EQ(core->viewedPage(), 5);
}

TEST_F(Viewer, PageBoxAndGotoRefuseZeroAndNonNumbers) {
    auto core = openViewer();
    core->pageBoxEntered("3");
    EXPECT_EQ(core->pageBoxEdited("0"), "3");
    EXPECT_EQ(ui->last(), "Value must be greater than 0");
    EXPECT_EQ(core->pageBoxEdited("x1"), "3");
    EXPECT_EQ(ui->last(), "Invalid number, please re-enter.  Value must be greater than 0.");
    core->lxGotoPage(0, false);
    EXPECT_EQ(ui->last(), "Value must be greater than 0");
    EXPECT_EQ(core->viewedPage(), 3);
    core->lxGotoPage(99, false);  // past the end: the last page
    EXPECT_EQ(core->viewedPage(), 6);
}

TEST_F(Viewer, PdfAndTextFilesGoToTheDesktopAndADiscardNeedsAYes) {
    auto core = openViewer();
    ui->queueFileName(dir->filePath("guide.PDF"));
    core->trigger(Ctl::FileOpen);
    ui->queueFileName(dir->filePath("notes.txt"));
    core->trigger(Ctl::FileOpen);
    EXPECT_EQ(ui->opened, (QStringList{dir->filePath("guide.PDF"), dir->filePath("notes.txt")}));
    EXPECT_EQ(core->panelCount(), "Pages: 6");
    ui->queueFileName(onePage);
    ui->queueAnswer(MsgAnswer::No);
    core->trigger(Ctl::FileOpen);
    EXPECT_TRUE(ui->saw("You are about to discard the current thumbnail pages!  Continue?"));
    EXPECT_EQ(core->panelCount(), "Pages: 6");
    ui->queueFileName(onePage);
    ui->queueAnswer(MsgAnswer::Yes);
    core->trigger(Ctl::FileOpen);
    EXPECT_EQ(core->panelCount(), "Pages: 1");
    EXPECT_EQ(S().mcOriginalFileName(), onePage);
}

TEST_F(Viewer, AFileThatIsNoTiffSaysSoAndShowsNoImage) {
    const QString bad = dir->filePath("bad.tif");
    home.writeFile(bad, "this is not a picture");
    auto core = openViewer(bad);
    EXPECT_TRUE(ui->saw("Unable to open"));
    EXPECT_EQ(core->lastMenuState(), MenuState::NodocsInitial);
    EXPECT_EQ(core->pageCount(), 0);
}

TEST_F(Viewer, ZoomCommands) {
    auto core = openViewer();
    const ZoomModel& z = core->zoom();
    EXPECT_EQ(z.checked(), ZoomEntry::FitWidth);  // FitToWindow is off by default
    EXPECT_NEAR(z.factor(), 400.0 / 827, 1e-9);
    core->trigger(Ctl::ZoomFitWindow);
    EXPECT_NEAR(z.factor(), 300.0 / 1169, 1e-9);
    EXPECT_EQ(home.store().get("Settings", "ZoomToFit"), "2");
    EXPECT_EQ(core->panelZoom(), ZoomModel::panelText(z.factor()));
    const double fitted = z.factor();
    core->trigger(Ctl::BtnZoomIn);
    EXPECT_NEAR(z.factor(), fitted * 1.5, 1e-9);
    EXPECT_EQ(z.checked(), ZoomEntry::Other);
    EXPECT_FALSE(core->controls().enabled(Ctl::PopUndo));  // every zoom ends Undo
    core->handleKey(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_NEAR(z.factor(), fitted, 1e-9);
    core->trigger(Ctl::Zoom200);
    EXPECT_TRUE(core->isChecked(Ctl::Zoom200));
    EXPECT_FALSE(core->isChecked(Ctl::ZoomOther));
    EXPECT_EQ(core->panelZoom(), "Zoom factor: 200.00%");
    ui->onModal("frmInputZoom", [](ModalWindow& w) {
        auto& d = static_cast<frmInputZoomCore&>(w);
        EXPECT_EQ(d.text(), "200");
        d.setText("250");
        return d.ok() ? 1 : 0;
    });
    core->trigger(Ctl::ZoomOther);
    EXPECT_DOUBLE_EQ(z.factor(), 2.5);
    EXPECT_TRUE(core->isChecked(Ctl::ZoomOther));
    // Keypad scrolling moves the view 50 pixels.
    core->setScroll(QPointF(100, 100));
    core->handleKey(Qt::Key_2, Qt::KeypadModifier);
    core->handleKey(Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(core->scroll(), QPointF(150, 150));
    core->handleKey(Qt::Key_8, Qt::KeypadModifier);
    core->handleKey(Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(core->scroll(), QPointF(100, 100));
    // Drag a 100 x 75 rectangle: it fills the 400 x 300 view.
    core->zoomPreset(ZoomEntry::Z50);
    core->dragZoom(QRectF(10, 20, 100, 75));
    EXPECT_DOUBLE_EQ(z.factor(), 2.0);
    EXPECT_TRUE(core->isChecked(Ctl::ZoomOther));
    // Fit To Width is remembered for the double click.
    core->trigger(Ctl::ZoomFitWidth);
    EXPECT_EQ(home.store().get("Settings", "ZoomToFit"), "0");
    core->zoomPreset(ZoomEntry::Z100);
    core->viewDoubleClicked();
    EXPECT_EQ(z.checked(), ZoomEntry::FitWidth);
    EXPECT_EQ(core->scroll(), QPointF(0, 0));
    // The next page is fitted the same way.
    core->nextPage();
    EXPECT_NEAR(z.factor(), 400.0 / 827, 1e-9);
}

TEST_F(Viewer, TheFaxPageShowsAtItsPaperProportions) {
    auto core = openViewer();
    core->lxGotoPage(5, false);
    const QSizeF d = core->viewDisplaySize();
    EXPECT_DOUBLE_EQ(d.width(), 1728);
    EXPECT_NEAR(d.height(), 1143 * 204.0 / 98.0, 1e-6);
}

TEST_F(Viewer, KeysFollowTheAvailableCommandsAndTheGuard) {
    commands.scanner = "test:0";
    auto core = openViewer();
    EXPECT_EQ(core->panelSource(), "Scanner: test:0");
    core->lxGotoPage(3, false);
    core->handleKey(Qt::Key_Delete, Qt::NoModifier);
    core->handleKey(Qt::Key_Delete, Qt::ShiftModifier);
    core->handleKey(Qt::Key_Insert, Qt::NoModifier);
    core->handleKey(Qt::Key_F11, Qt::NoModifier);
    core->handleKey(Qt::Key_F9, Qt::NoModifier);
    core->handleKey(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(commands.calls, (QStringList{"deletePages 3", "deleteBlankPages", "scan", "rotatePage 0", "cleanupPage 0",
                                           "printPage 3"}));
    // A held F11 turns the page once.
    commands.calls.clear();
    core->handleKey(Qt::Key_F11, Qt::NoModifier, true);
    EXPECT_TRUE(commands.calls.isEmpty());
    // Ctrl+Z and F6: Undo All when it is available, else Undo.
    core->controls().setEnabled(Ctl::ThUndoAll, false);
    core->controls().setEnabled(Ctl::PopUndo, true);
    core->handleKey(Qt::Key_Z, Qt::ControlModifier);
    core->controls().setEnabled(Ctl::ThUndoAll, true);
    core->handleKey(Qt::Key_F6, Qt::NoModifier);
    EXPECT_EQ(commands.calls, (QStringList{"undo", "undoAll"}));
    // Escape closes the viewer.
    QSignalSpy close(core.get(), &ViewerCore::closeRequested);
    core->handleKey(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(close.count(), 1);
    // Where the table forbids deleting pages, the Delete key does nothing.
    commands.calls.clear();
    core->lxSetMenus(MenuState::StandaloneOpen);
    core->lxSetMenus(MenuState::StandaloneInitial);
    core->handleKey(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(Viewer, KeysDoNothingWithoutAFileAndToolbarCommandsDoNotOverlap) {
    auto core = openViewer({});
    EXPECT_FALSE(core->handleKey(Qt::Key_PageDown, Qt::NoModifier));
    core->gxLoadImageFile(mixed, {}, 1);
    // A toolbar command that arrives while another runs is dropped.
    struct Reentrant : RecordingCommands {
        ViewerCore* core = nullptr;
        void rotateAllPages(RotateKind k) override {
            calls << "rotateAllPages";
            core->trigger(Ctl::BtnRotateRight);
            core->handleKey(Qt::Key_F12, Qt::NoModifier);
        }
    } reentrant;
    ViewerCore second(S(), reentrant);
    reentrant.core = &second;
    second.load();
    second.gxLoadImageFile(mixed, {}, 1);
    second.trigger(Ctl::BtnRotateLeft);
    EXPECT_EQ(reentrant.calls, QStringList{"rotateAllPages"});
}

TEST_F(Viewer, SelectionWithCtrlShiftAndDoubleClickWhenTheFixedPageCountIsOn) {
    g().options.setFlag("UseFixedPageCount", true);
    g().options.set("FixedPageCount", "2");
    auto core = openViewer();
    EXPECT_EQ(S().moSelectedPages().items(), (QList<int>{1, 2}));
    EXPECT_EQ(core->slots()[0].colour, FrameColour::Yellow);
    EXPECT_EQ(core->slots()[2].colour, FrameColour::Neutral);
    core->selectSlot(3, SlotClick{true, false, false});  // Ctrl+click page 4
    EXPECT_TRUE(S().moSelectedPages().contains(4));
    EXPECT_EQ(core->slots()[3].colour, FrameColour::Yellow);
    core->selectSlot(3, SlotClick{true, false, false});  // again: off
    EXPECT_FALSE(S().moSelectedPages().contains(4));
    core->selectSlot(1);
    core->selectSlot(4, SlotClick{false, true, false});  // Shift+click from slot 1 to slot 4
    EXPECT_TRUE(S().moSelectedPages().contains(3) && S().moSelectedPages().contains(4) &&
                S().moSelectedPages().contains(5));
    core->selectSlot(0, SlotClick{false, false, true});  // double click toggles page 1 off
    EXPECT_FALSE(S().moSelectedPages().contains(1));
}

TEST_F(Viewer, CtrlClickOnASeparatorChangesNothing) {
    g().options.setFlag("UseFixedPageCount", true);
    g().options.set("FixedPageCount", "9");
    commands.separators = {3};
    auto core = openViewer();
    ASSERT_EQ(core->slots()[2].colour, FrameColour::Red);
    core->selectSlot(2, SlotClick{true, false, false});
    EXPECT_EQ(core->slots()[2].colour, FrameColour::Red);
    EXPECT_FALSE(S().moSelectedPages().contains(3));
}

TEST_F(Viewer, QaOfABatchCountsEveryPageLookedAtThenMarksIt) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    auto core = std::make_unique<ViewerCore>(S(), commands);
    core->load();
    core->store().setQaMode(true);
    core->gxLoadImageFile(mixed, "B0017", 1);
    EXPECT_EQ(core->lastMenuState(), MenuState::BatchInitial);
    EXPECT_EQ(core->panelName(), "Batch: B0017");
    EXPECT_TRUE(S().moPageQAd().contains(1));
    EXPECT_EQ(core->slots()[0].colour, FrameColour::Green);
    EXPECT_FALSE(core->controls().enabled(Ctl::MarkQA));
    for (int p = 2; p <= 5; ++p)
        core->lxGotoPage(p, false);
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnQA));
    core->lxGotoPage(6, false);
    EXPECT_TRUE(core->controls().enabled(Ctl::MarkQA));
    EXPECT_TRUE(core->controls().enabled(Ctl::QAMenu));
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnQA));
    // A toolbar operation on all pages makes every page to be looked at again.
    core->trigger(Ctl::BtnRotate180);
    EXPECT_EQ(S().moPageQAd().count(), 0);
    EXPECT_FALSE(core->controls().enabled(Ctl::BtnQA));
    for (int p = 1; p <= 6; ++p)
        core->lxGotoPage(p, false);
    QSignalSpy hidden(core.get(), &ViewerCore::hideRequested);
    core->trigger(Ctl::MarkQA);
    EXPECT_EQ(commands.markedBatch, "B0017");
    EXPECT_EQ(commands.markedPages, 6);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(core->store().mbQA());
    EXPECT_EQ(core->lastMenuState(), MenuState::Clear);
}

TEST_F(Viewer, AOnePageBatchInQaCanBeMarkedAtOnce) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    ViewerCore core(S(), commands);
    core.load();
    core.store().setQaMode(true);
    core.gxLoadImageFile(onePage, "ONE", 1);
    EXPECT_TRUE(core.controls().enabled(Ctl::MarkQA));
}

TEST_F(Viewer, ForceQaInStandAloneMode) {
    struct Case {
        const char* name;
        bool fixed;
        int fixedCount;
        bool autoProfiling;
        QList<int> separators;
        QList<int> visit;  // pages selected after the load (which looks at page 1)
        bool documentQAd;
        bool batchQAd;
        QString message;  // shown once, "&Profile" having been disabled before each visit
        bool profileEnabledAfterFirstVisit;
    };
    const Case cases[] = {
        {"plain, not all looked at", false, 0, false, {}, {2, 3}, false, false, "", false},
        {"plain, all looked at",
         false,
         0,
         false,
         {},
         {2, 3, 4, 5, 6},
         true,
         false,
         "Document QA'ed, profiling enabled",
         false},
        {"separator at 3", false, 0, false, {3}, {2, 3}, true, false, "Document QA'ed, profiling enabled", true},
        {"auto profiling",
         false,
         0,
         true,
         {},
         {2, 3, 4, 5, 6},
         false,
         true,
         "Batch QA'ed, auto profiling enabled",
         true},
        {"fixed count 2", true, 2, false, {}, {2}, true, false, "Document QA'ed, profiling enabled", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().options.setFlag("ForceQA", true);
        g().options.setFlag("UseFixedPageCount", c.fixed);
        g().options.set("FixedPageCount", QString::number(c.fixedCount));
        g().options.setFlag("UseAutoProfiling", c.autoProfiling);
        PageStore s;
        commands.target = &s;
        commands.separators = c.separators;
        ViewerCore core(s, commands);
        core.load();
        core.gxLoadImageFile(mixed, {}, 1);
        EXPECT_TRUE(s.moPageQAd().contains(1));
        ui->clear();
        bool first = true;
        for (int p : c.visit) {
            // As the profiling command leaves it when the pages have not been looked at.
            core.controls().setEnabled(Ctl::Profile, false);
            core.controls().setEnabled(Ctl::BtnProfile, false);
            core.lxGotoPage(p, false);
            if (first) {
                EXPECT_EQ(core.controls().enabled(Ctl::Profile), c.profileEnabledAfterFirstVisit);
            }
            first = false;
        }
        EXPECT_EQ(g().gbDocumentQAd, c.documentQAd);
        EXPECT_EQ(g().gbBatchQAd, c.batchQAd);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui->messages.isEmpty());
        } else
            EXPECT_EQ(ui->texts().filter(c.message).size(), 1);
        if (c.documentQAd || c.batchQAd) {
            EXPECT_TRUE(core.controls().enabled(Ctl::BtnProfile));
            EXPECT_FALSE(core.controls().enabled(Ctl::MarkQA));
        }
    }
}

TEST_F(Viewer, PropertiesOfABitonalFaxPage) {
    auto core = openViewer();
    core->lxGotoPage(5, false);
    const QString text = core->propertiesText();
    EXPECT_TRUE(text.startsWith("This is a bitonal image.\nScanned at 204 dpi (X) by 98 dpi (Y).\n"))
        << text.toStdString();
    const QRegularExpression shares(
        "white pixels on this page is (\\d\\d\\.\\d\\d)%\\.\n"
        "The % black pixels on this page is (\\d\\d\\.\\d\\d)%\\.$");
    const auto m = shares.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() + m.captured(2).toDouble(), 100.0, 0.011);
    g().gcLastBarcodeType = "CODE39";
    EXPECT_TRUE(core->propertiesText().endsWith("\nThe last detected barcode type was CODE39."));
}

TEST_F(Viewer, CopyPutsTheVisiblePartOnTheClipboard) {
    auto core = openViewer();
    core->zoomPreset(ZoomEntry::Z100);
    core->trigger(Ctl::PopCopy);
    EXPECT_EQ(ui->last(), "Image copied to clipboard");
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(400, 300));
    core->trigger(Ctl::Zoom25);  // the whole page is smaller than the view
    core->trigger(Ctl::PopCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(207, 292));
}

TEST_F(Viewer, ScrollingTheStripKeepsTheViewedPage) {
    auto core = openViewer();
    core->stripScrolled(2);
    EXPECT_EQ(slotPages(*core), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(core->viewedPage(), 1);
    EXPECT_EQ(core->viewedSlot(), -1);
    EXPECT_EQ(core->topThumbPage(), 2);
    core->stripScrolled(1);
    EXPECT_EQ(core->viewedSlot(), 0);
}

TEST_F(Viewer, SingleFileModeOpensTheFileNamedOnTheCommandLine) {
    g().gbStandAlone = false;
    g().gbSingleFileMode = true;
    g().gcTargetFile = mixed;
    ViewerCore core(S(), commands);
    core.load();
    EXPECT_EQ(core.lastMenuState(), MenuState::StandaloneOpen);
    EXPECT_EQ(core.panelCount(), "Pages: 6");
    EXPECT_FALSE(core.controls().enabled(Ctl::FileOpen));
    EXPECT_FALSE(core.controls().enabled(Ctl::PopCopy));
    EXPECT_FALSE(core.controls().enabled(Ctl::ThumbPopup));
    EXPECT_TRUE(core.controls().enabled(Ctl::Print));
    EXPECT_FALSE(core.controls().enabled(Ctl::Save));
    EXPECT_FALSE(core.sourcePanelVisible());
    EXPECT_FALSE(core.prepareThumbnailPopup(0));
}

TEST_F(Viewer, ScaleToGreyTogglesAndUndoTogglesItBack) {
    auto core = openViewer();
    EXPECT_TRUE(core->scaleToGrey());
    core->trigger(Ctl::PopScaleToGrey);
    EXPECT_FALSE(core->scaleToGrey());
    EXPECT_TRUE(core->controls().enabled(Ctl::PopUndo));
    core->trigger(Ctl::PopUndo);
    EXPECT_TRUE(core->scaleToGrey());
    EXPECT_FALSE(core->controls().enabled(Ctl::PopUndo));
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(Viewer, TheStoreHoldsThePageOnViewAndAnEditedPageGoesBackWhenLeft) {
    auto core = openViewer();
    core->lxGotoPage(3, false);
    // The store reads the page when it is first used, not on the way through; a command finds it.
    core->trigger(Ctl::PopProperties);
    EXPECT_FALSE(S().viewedImageLoaded());
    EXPECT_EQ(S().viewedImage().width(), 1169);  // the landscape page
    EXPECT_EQ(S().mnViewedPage(), 3);
    // A one-page operation turns it: the view shows the turned page before it is written back.
    PageImage turned = S().viewedImage();
    ASSERT_TRUE(turned.rotate(90));
    S().setViewedImage(turned);
    core->viewedImageChanged();
    EXPECT_FALSE(core->slots()[2].landscape);
    EXPECT_DOUBLE_EQ(core->viewDisplaySize().width(), 827);
    // Leaving the page writes it back; the file now holds it turned, the other pages as they were.
    core->nextPage();
    EXPECT_FALSE(S().mbChanged());
    PageInfo info;
    QString error;
    ASSERT_TRUE(ImagingControl::pageInfo(S().workFile(), 3, &info, &error)) << error.toStdString();
    EXPECT_EQ(info.width, 827u);
    EXPECT_EQ(info.height, 1169u);
    ASSERT_TRUE(core->cache().waitForIdle());
    EXPECT_FALSE(core->cache().thumbnail(3, core->thumbnailBox(false)).isNull());
    core->lxGotoPage(3, false);
    EXPECT_DOUBLE_EQ(core->viewDisplaySize().width(), 827);
}

TEST_F(Viewer, APageThatCannotBeDecodedShowsAPlaceholderAndTheFileIsLeftAlone) {
    // Page 2's compressed data overwritten with zeros, which no G4 decoder accepts.
    const QString damaged = dir->filePath("damaged.tif");
    ASSERT_TRUE(test::writeSampleTiff(damaged, test::mixedSixPages().mid(0, 3)));
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(damaged).constData(), "r");
        ASSERT_TRUE(tif);
        TIFFSetDirectory(tif, 1);
        const toff_t* offsets = nullptr;
        const toff_t* sizes = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
        const qint64 at = qint64(offsets[0]), len = qint64(sizes[0]);
        TIFFClose(tif);
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(QByteArray(len, char(0)));
    }
    auto core = openViewer(damaged);
    ASSERT_EQ(core->pageCount(), 3);
    ASSERT_TRUE(core->cache().waitForIdle());
    EXPECT_FALSE(core->slots()[1].error.isEmpty());
    EXPECT_TRUE(core->slots()[0].error.isEmpty());
    const QByteArray before = [&] {
        QFile f(S().workFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    core->lxGotoPage(2, false);
    core->ensureStorePage();
    EXPECT_EQ(core->viewedPage(), 2);
    EXPECT_FALSE(core->cache().errorOf(2).isEmpty());
    // Moving on works, and nothing was written to repair the page.
    core->lxGotoPage(3, false);
    EXPECT_EQ(core->viewedPage(), 3);
    QFile after(S().workFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}
