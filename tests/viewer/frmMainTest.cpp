// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer window on the offscreen platform: its controls, their states in
// every run mode, keys and clicks through the real event path, painting.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include "common/Paths.h"
#include "imaging/ImagingControl.h"
#include "imaging/TiffFixtures.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/frmShortcutKeys.h"
#include "support/FakeUserInterface.h"
#include "support/SampleTiff.h"
#include "support/TestHome.h"
#include "viewer/PageCommands.h"
#include "viewer/PageView.h"
#include "viewer/ThumbnailStrip.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;

namespace {

class Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        mixed = dir->filePath("mixed.tif");
        ASSERT_TRUE(test::writeSampleTiff(mixed, test::mixedSixPages()));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        g().gcCacheFolder = home.path("Cache");
        g().gcWorkFile = joinPath(g().gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        g().gbStandAlone = true;
    }

    static QTemporaryDir* dir;
    static QString mixed;
    test::TestHome home;
    test::ScopedFakeUi ui;
};
QTemporaryDir* Window::dir = nullptr;
QString Window::mixed;

}  // namespace

TEST_F(Window, EveryControlCarriesItsCaptionKeyAndTooltip) {
    frmMain w;
    for (const ControlInfo& info : controlInfo()) {
        QAction* a = w.action(info.id);
        ASSERT_TRUE(a) << info.objectName;
        EXPECT_EQ(a->objectName(),
                  QString::fromLatin1(info.objectName == std::string("txtPageNum") ? "PageNumSep" : info.objectName));
        if (info.kind == CtlKind::Button) {
            if (*info.toolTip) {
                EXPECT_EQ(a->toolTip(), QString::fromUtf8(info.toolTip));
            }
            EXPECT_FALSE(a->icon().isNull()) << info.objectName;
        } else if (info.kind != CtlKind::Box) {
            EXPECT_EQ(a->text(), QString::fromUtf8(info.caption));
        }
        if (*info.shortcut) {
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(info.shortcut))) << info.objectName;
        }
    }
    // The menu bar in its order, and the page box between the page buttons.
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Image", "A&nnotate", "&QA", "&Admin", "&Help"}));
    const QList<QAction*> bar = w.findChild<QToolBar*>("tbrToolbar")->actions();
    const auto at = [&](const char* name) {
        for (int i = 0; i < bar.size(); ++i)
            if (bar[i]->objectName() == QLatin1String(name))
                return i;
        return -1;
    };
    EXPECT_EQ(at("PageNumSep"), at("PrevPage") + 1);
    EXPECT_EQ(at("NextPage"), at("PageNumSep") + 1);
    EXPECT_EQ(w.action(Ctl::BtnRotateLeft)->toolTip(), "Rotate All -90");
    EXPECT_EQ(w.action(Ctl::BtnDespeckleFine)->toolTip(), "Despeckle All Fine (1x1)   F4");
    // The reference card lists the viewer's keys.
    bool pageDown = false;
    for (const ShortcutKeyRow& r : shortcutKeyRows())
        pageDown = pageDown || (r.keys == "Page Down" && r.command == "Next page");
    EXPECT_TRUE(pageDown);
    EXPECT_EQ(w.windowTitle(), "Pagora - Viewer");
}

TEST_F(Window, ControlsFollowTheMenuStatesInEveryRunMode) {
    struct Mode {
        const char* name;
        bool standAlone, batch, edit, singleFile;
    };
    const Mode modes[] = {{"stand-alone", true, false, false, false},
                          {"batch", false, true, false, false},
                          {"edit", false, false, true, false},
                          {"single file", false, false, false, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        g().gbStandAlone = m.standAlone;
        g().gbBatchMode = m.batch;
        g().gbEditMode = m.edit;
        g().gbSingleFileMode = m.singleFile;
        frmMain w;
        w.core().load();
        for (int column = 0; column < kMenuStateColumns; ++column) {
            w.core().lxSetMenus(MenuState(column));
            for (const ControlInfo& info : controlInfo()) {
                QAction* a = w.action(info.id);
                // A hidden action counts as disabled; its own setting shows again with it.
                if (a->isVisible()) {
                    EXPECT_EQ(a->isEnabled(), w.core().controls().enabled(info.id))
                        << menuStateName(MenuState(column)).toStdString() << " " << info.objectName;
                }
                EXPECT_EQ(a->isVisible(), w.core().controls().visible(info.id))
                    << menuStateName(MenuState(column)).toStdString() << " " << info.objectName;
            }
        }
        // Stand-alone only: the OCR button (shown disabled) and the e-mail button (when e-mail is configured).
        EXPECT_EQ(w.action(Ctl::BtnOCR)->isVisible(), m.standAlone);
        EXPECT_FALSE(w.action(Ctl::BtnEmail)->isVisible());
        EXPECT_EQ(w.action(Ctl::AnnotateMenu)->isVisible(), m.edit);
    }
}

TEST_F(Window, PagingWithKeysClicksAndTheBoxThroughTheWindow) {
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));
    QTest::keyClick(w.pageView(), Qt::Key_PageDown);
    EXPECT_EQ(w.core().viewedPage(), 2);
    EXPECT_EQ(w.pageNumberBox()->text(), "2");
    // A click on the third thumbnail.
    ThumbnailStrip* strip = w.thumbnailStrip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->thumbRect(2).center());
    EXPECT_EQ(w.core().viewedPage(), 3);
    // Digits go into the page box; Enter goes there; letters are refused.
    QLineEdit* box = w.pageNumberBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "5x");
    EXPECT_EQ(box->text(), "5");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.core().viewedPage(), 5);
    // The scroll bar moves the strip.
    QScrollBar* bar = strip->scrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 2);
    bar->setValue(2);
    EXPECT_EQ(w.core().slots()[0].page, 2);
    EXPECT_EQ(w.panel("Count")->text(), "Pages: 6");
    EXPECT_TRUE(w.panel("Zoom")->text().startsWith("Zoom factor: "));
}

TEST_F(Window, ThePageViewPaintsThePageInGrey) {
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));
    ASSERT_TRUE(w.core().cache().waitForIdle());
    w.pageView()->paintNow();
    EXPECT_GT(w.pageView()->pagePaints(), 0);
    const QImage shot = w.pageView()->viewport()->grab().toImage();
    // Text on white, smoothed: there are greys between black and white.
    int greys = 0, whites = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const int v = qGray(shot.pixel(x, y));
            whites += v == 255;
            greys += v > 20 && v < 235;
        }
    EXPECT_GT(whites, 1000);
    EXPECT_GT(greys, 50);
}

TEST_F(Window, MinimumSizeAndPlacementKeys) {
    // A place where the window fits on the 800 x 600 offscreen screen.
    home.store().save("Settings", "Main_Left", "300");
    home.store().save("Settings", "Main_Top", "300");
    {
        frmMain w;
        w.showPlaced();
        EXPECT_EQ(w.pos(), QPoint(20, 20));
        w.resize(300, 200);
        EXPECT_GE(w.width(), 11415 / 15);
        EXPECT_GE(w.height(), 8425 / 15);
        w.move(150, 120);
        w.close();
    }
    EXPECT_EQ(home.store().get("Settings", "Main_Left"), "2250");
    EXPECT_EQ(home.store().get("Settings", "Main_Top"), "1800");
}

TEST_F(Window, ABiggerWindowScalesTheThumbnails) {
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));
    const QSize small = w.thumbnailStrip()->thumbRect(0).size();
    w.resize(1400, 1000);
    QCoreApplication::processEvents();
    const QSize big = w.thumbnailStrip()->thumbRect(0).size();
    EXPECT_GT(big.width(), small.width());
    EXPECT_GT(big.height(), small.height());
    // The landscape page's slot stays landscape.
    const QRect landscape = w.thumbnailStrip()->thumbRect(2);
    EXPECT_GT(landscape.width(), landscape.height());
}

TEST_F(Window, StatusPanelsShowTheirTextsAndNeverOverlap) {
    const QString file = dir->filePath("Pagoratmp-quarterly-statements-2026.tif");
    ASSERT_TRUE(test::writeTiff(file, test::bitonalPages(255, 40, 30)));
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(file, {}, 1));
    w.core().setScannerSource(QStringLiteral("Fujitsu fi-7160 with imprinter and a long model name"));
    for (const QSize size : {QSize(1024, 700), w.minimumSize()}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QCoreApplication::processEvents();
        const QWidget* bar = w.findChild<QWidget*>("staStatus");
        const QWidget* tools = w.findChild<QWidget*>("tbrToolbar1");
        ASSERT_TRUE(bar && tools);
        EXPECT_FALSE(bar->geometry().intersects(tools->geometry()));
        EXPECT_LE(bar->geometry().right(), bar->parentWidget()->width() - 1);
        int right = -1;
        for (const char* key : {"Name", "Count", "Zoom", "Source", "Annotate"}) {
            QLabel* p = w.panel(key);
            if (!p->isVisible())
                continue;
            EXPECT_GT(p->x(), right) << key;
            right = p->geometry().right();
            EXPECT_LE(right, bar->width() - 1) << key;
        }
        // The count and the zoom whole; the name whole or cut short with the whole name at hand.
        EXPECT_EQ(w.panel("Count")->text(), "Pages: 255");
        EXPECT_EQ(w.panel("Zoom")->text(), w.core().panelZoom());
        EXPECT_TRUE(w.panel("Zoom")->text().endsWith("%"));
        for (const char* key : {"Count", "Zoom"}) {
            QLabel* p = w.panel(key);
            EXPECT_GE(p->contentsRect().width(), p->fontMetrics().horizontalAdvance(p->text())) << key;
        }
        QLabel* name = w.panel("Name");
        if (name->text() != w.core().panelName()) {
            EXPECT_EQ(name->toolTip(), w.core().panelName());
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026)));
        }
        EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(name->text()));
    }
    // At 1024 pixels the name has room.
    w.resize(1024, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.panel("Name")->text(), w.core().panelName());
}

TEST_F(Window, StandardKeysSaveCloseExitAndZoom) {
    PageCommands commands;
    frmMain w(nullptr, nullptr, &commands);
    commands.attach(w.core());
    w.core().load();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));

    // Ctrl++ and Ctrl+- zoom as the keypad keys do; so does Ctrl+wheel over the page.
    QString zoom = w.core().panelZoom();
    QTest::keyClick(w.pageView(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NE(w.core().panelZoom(), zoom);
    zoom = w.core().panelZoom();
    QTest::keyClick(w.pageView(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NE(w.core().panelZoom(), zoom);
    for (const int delta : {120, -120}) {
        zoom = w.core().panelZoom();
        const QPointF at = w.pageView()->viewport()->rect().center();
        QWheelEvent wheel(at, w.pageView()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.pageView()->viewport(), &wheel);
        EXPECT_NE(w.core().panelZoom(), zoom) << delta;
    }

    // Ctrl+S saves, Ctrl+W closes the file, Ctrl+Q closes the window. Ctrl+O stays Open Queue.
    EXPECT_EQ(w.action(Ctl::OpenQueue)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    w.core().trigger(Ctl::BtnRotateLeft);
    const QString target = home.path("keys.tif");
    ui.fake.queueFileName(target);
    QTest::keyClick(w.pageView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ImagingControl::pageCount(target), 6);
    QTest::keyClick(w.pageView(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.core().slots()[0].page, 0);
    QTest::keyClick(w.pageView(), Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Window, AfterOpeningTheKeysGoToThePage) {
    frmMain w;
    w.core().load();
    w.show();
    EXPECT_EQ(w.focusWidget(), w.pageView());
    w.pageNumberBox()->setFocus();
    ui.fake.queueFileName(mixed);
    w.core().trigger(Ctl::FileOpen);
    ASSERT_EQ(w.core().pageCount(), 6);
    EXPECT_EQ(w.focusWidget(), w.pageView());
}

TEST_F(Window, TheWheelOverTheThumbnailsScrollsTheStrip) {
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));
    ThumbnailStrip* strip = w.thumbnailStrip();
    auto turn = [&](int delta) {
        const QPointF at = strip->thumbRect(1).center();
        QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
    };
    turn(-120);
    EXPECT_GT(w.core().slots()[0].page, 1);
    turn(120);
    EXPECT_EQ(w.core().slots()[0].page, 1);
}

TEST_F(Window, DraggingAThumbnailOntoAnotherAsksToMoveItsPageThere) {
    frmMain w;
    w.core().load();
    w.show();
    ASSERT_TRUE(w.core().gxLoadImageFile(mixed, {}, 1));
    ThumbnailStrip* strip = w.thumbnailStrip();
    QSignalSpy dragged(strip, &ThumbnailStrip::pageDragged);
    auto mouse = [&](QEvent::Type type, int slot, QPoint offset, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at = strip->thumbRect(slot).center() + offset;
        QMouseEvent e(type, at, strip->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(strip, &e);
    };
    // A click without moving is a click: nothing is dragged.
    mouse(QEvent::MouseButtonPress, 2, {}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 2, {}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dragged.count(), 0);
    // Page 3 pressed, carried over to the first slot and let go there.
    mouse(QEvent::MouseButtonPress, 2, {}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 2, QPoint(0, -20), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 0, {}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 0, {}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(dragged.count(), 1);
    EXPECT_EQ(dragged[0][0].toInt(), 3);
    EXPECT_EQ(dragged[0][1].toInt(), 1);
}

TEST_F(Window, ADroppedFileOpensAndRecentFilesReopen) {
    frmMain w;
    w.core().load();
    w.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mixed)});
    const QPointF at = w.rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.core().pageCount(), 6);
    EXPECT_EQ(w.core().panelName(), "File: mixed.tif");

    // Two files dragged at once are not taken.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(mixed), QUrl::fromLocalFile(mixed)});
    QDragEnterEvent enterTwo(at.toPoint(), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enterTwo);
    EXPECT_FALSE(enterTwo.isAccepted());

    // Every file opened goes to the top of File > Recent Files; eight are kept.
    QStringList opened;
    for (int i = 1; i <= 9; ++i) {
        const QString copy = home.path(QStringLiteral("copy%1.tif").arg(i));
        ASSERT_TRUE(QFile::copy(mixed, copy));
        ASSERT_TRUE(w.core().openFile(copy));
        opened.prepend(copy);
    }
    EXPECT_EQ(w.core().recentFiles(), opened.mid(0, 8));
    QMenu* recent = w.findChild<QMenu*>("mnuRecentFiles");
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->actions().size(), 8);
    EXPECT_EQ(recent->actions()[0]->text(), "&1 copy9.tif");
    recent->actions()[3]->trigger();
    EXPECT_EQ(w.core().panelName(), "File: copy6.tif");
    EXPECT_EQ(w.core().recentFiles().front(), opened[3]);
    EXPECT_EQ(home.store().get("Recent Files", "File1"), opened[3]);
}

TEST_F(Window, TheWindowKeepsItsSizeAndHasTheProgramsIcon) {
    QSize first;
    {
        frmMain w;
        EXPECT_FALSE(w.windowIcon().isNull());
        w.showPlaced();
        first = w.size();
        // Larger than the design size, and still inside the offscreen test screen (800 x 600).
        w.resize(790, 590);
        w.close();
    }
    EXPECT_EQ(first, QSize(11430 / 15, 8425 / 15));
    frmMain again;
    again.showPlaced();
    EXPECT_EQ(again.size(), QSize(790, 590));
}
