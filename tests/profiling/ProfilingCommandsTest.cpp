// SPDX-License-Identifier: GPL-3.0-or-later
// The profiling commands in the viewer: its load searches the separators, the
// Profile command files the first document and the viewer shows the rest, the
// thumbnail pop-up inserts the separator sheet.
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "common/Paths.h"
#include "profiling/ProfilingCommands.h"
#include "profiling/ProfilingFixtures.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "viewer/PageCollection.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;
using namespace pagora::test;

namespace {

QList<int> range(int first, int last) {
    return PageCollection::range(first, last).items();
}

class ProfilingCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home.home();
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = home.path(QStringLiteral("Cache"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        G.gcOutputFolder = home.path(QStringLiteral("Output"));
        QDir().mkpath(G.gcOutputFolder);
        batch = home.path(QStringLiteral("batch.tif"));
        core = std::make_unique<ViewerCore>(store, commands);
        commands.attach(core.get());
        core->setViewport(QSize(400, 300));
        core->load();
    }
    void TearDown() override { core.reset(); }

    TestHome home;
    ScopedFakeUi ui;
    PageStore store;
    ProfilingViewerCommands commands;
    std::unique_ptr<ViewerCore> core;
    QString batch;
};

}  // namespace

TEST_F(ProfilingCommandsTest, ProfileFromTheViewerFilesTheFirstDocument) {
    ASSERT_TRUE(writeBatch(batch, 12, {4, 9}));
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));
    EXPECT_EQ(store.moSeparatorPages().items(), QList<int>({4, 9}));
    EXPECT_EQ(store.moSelectedPages().items(), range(1, 3));
    EXPECT_EQ(core->slots()[3].colour, FrameColour::Red);

    core->trigger(Ctl::Profile);
    EXPECT_EQ(pagesIn(joinPath(g().gcOutputFolder, QStringLiteral("Image_1.tif"))), 3);
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(storedData(joinPath(g().gcOutputFolder, QStringLiteral("Image_1.tif")), p), storedData(batch, p));
    EXPECT_EQ(store.pageCount(), 8);
    EXPECT_EQ(core->panelCount(), QStringLiteral("Pages: 8"));
    EXPECT_EQ(store.moSeparatorPages().items(), QList<int>({5}));
    EXPECT_EQ(store.moSelectedPages().items(), range(1, 4));
    EXPECT_TRUE(core->controls().enabled(Ctl::Profile)) << "every way out enables the command again";
    EXPECT_TRUE(core->controls().enabled(Ctl::BtnUndoAll));
    EXPECT_TRUE(QFileInfo::exists(store.undoFile()));
}

TEST_F(ProfilingCommandsTest, InsertSeparatorFromTheThumbnailPopup) {
    ASSERT_TRUE(writeBatch(batch, 6, {}));
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));
    ASSERT_TRUE(core->prepareThumbnailPopup(2));
    EXPECT_TRUE(core->controls().visible(Ctl::ThInsertSeparator));
    core->trigger(Ctl::ThInsertSeparator);
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("Unable to locate a default separator file")));
    EXPECT_EQ(store.pageCount(), 6);

    const QString sheet = home.path(QStringLiteral("Samples/def_sep.tif"));
    QDir().mkpath(home.path(QStringLiteral("Samples")));
    ASSERT_TRUE(writeBatch(sheet, 1, {1}));
    ASSERT_TRUE(core->prepareThumbnailPopup(2));
    core->trigger(Ctl::ThInsertSeparator);
    EXPECT_EQ(store.pageCount(), 7);
    EXPECT_EQ(storedData(store.workFile(), 3), storedData(sheet, 1));
    EXPECT_EQ(storedData(store.workFile(), 4), storedData(batch, 3));
    EXPECT_EQ(store.moSeparatorPages().items(), QList<int>({3})) << "the reload searched again";
    EXPECT_EQ(store.moSelectedPages().items(), range(1, 2));
    EXPECT_TRUE(store.mbUndoAllEnabled());
}

TEST_F(ProfilingCommandsTest, MakeAndClearSeparatorRepaintTheStrip) {
    ASSERT_TRUE(writeBatch(batch, 6, {2, 5}));
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));
    commands.profiling().makeSeparator(4);
    EXPECT_EQ(store.moSeparatorPages().items(), QList<int>({4}));
    EXPECT_EQ(store.mnSeparatorPage(), 4);
    EXPECT_EQ(store.moSelectedPages().items(), range(1, 3));
    EXPECT_EQ(core->slots()[3].colour, FrameColour::Red);
    EXPECT_EQ(core->slots()[1].colour, FrameColour::Yellow);
    commands.profiling().clearSeparator(4);
    EXPECT_TRUE(store.moSeparatorPages().isEmpty());
    EXPECT_EQ(store.moSelectedPages().items(), range(1, 4));
    EXPECT_EQ(core->slots()[3].colour, FrameColour::Yellow);
}

// Make and Clear Separator of the thumbnail pop-up reach their own commands, on the page clicked.
TEST_F(ProfilingCommandsTest, MakeAndClearSeparatorFromThePopupActOnTheClickedPage) {
    ASSERT_TRUE(writeBatch(batch, 6, {2, 5}));
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));
    ASSERT_TRUE(core->prepareThumbnailPopup(3));
    ASSERT_EQ(core->commandTarget().clickedPage, 4);
    core->trigger(Ctl::ThMakeSeparator);
    EXPECT_TRUE(store.moSeparatorPages().contains(4));
    ASSERT_TRUE(core->prepareThumbnailPopup(3));
    core->trigger(Ctl::ThClearSeparator);
    EXPECT_FALSE(store.moSeparatorPages().contains(4));
}

// The window: the Profile entry of the menu (F5) and the toolbar button reach the run.
TEST(ProfilingWindow, MenuAndToolbarProfile) {
    TestHome home;
    ScopedFakeUi ui;
    Globals& G = g();
    G.gbStandAlone = true;
    G.gcProgramFolder = home.home();
    G.options.resetToDefaults(G.gcProgramFolder);
    G.gcCacheFolder = home.path(QStringLiteral("Cache"));
    G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
    G.gcOutputFolder = home.path(QStringLiteral("Output"));
    QDir().mkpath(G.gcOutputFolder);
    const QString batch = home.path(QStringLiteral("batch.tif"));
    ASSERT_TRUE(writeBatch(batch, 8, {3, 6}));

    ProfilingViewerCommands commands;
    frmMain window(nullptr, nullptr, &commands);
    commands.attach(&window.core());
    ASSERT_TRUE(window.core().gxLoadImageFile(batch, {}, 1));
    QAction* menu = window.action(Ctl::Profile);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->shortcut(), QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(menu->isEnabled());
    menu->trigger();
    EXPECT_EQ(pagesIn(joinPath(G.gcOutputFolder, QStringLiteral("Image_1.tif"))), 2);
    EXPECT_EQ(window.core().pageCount(), 5);
    EXPECT_TRUE(menu->isEnabled());
    window.action(Ctl::BtnProfile)->trigger();
    EXPECT_EQ(pagesIn(joinPath(G.gcOutputFolder, QStringLiteral("Image_2.tif"))), 2);
    EXPECT_EQ(window.core().pageCount(), 2);
}

namespace {
// The e-mail window of e-mail mode, noting the files it was opened for.
class RecordingEmail final : public EmailHooks {
  public:
    void showEmailWindow() override { shown << g().gcEmailFiles; }
    QStringList shown;
};
}  // namespace

TEST_F(ProfilingCommandsTest, EmailButtonMailsTheProfiledDocumentsOrTheFileItself) {
    RecordingEmail email;
    commands.profiling().services().email = &email;
    g().gbEmailConfigured = true;
    g().options.set(QStringLiteral("UseAutoProfiling"), QStringLiteral("1"));
    g().options.set(QStringLiteral("SuppressProfileMessages"), QStringLiteral("1"));
    ASSERT_TRUE(writeBatch(batch, 12, {4, 9}));
    ASSERT_TRUE(core->gxLoadImageFile(batch, {}, 1));

    // Batch scanning: the batch is profiled, then the window opens for every document stored.
    core->trigger(Ctl::BtnEmail);
    ASSERT_EQ(email.shown.size(), 1);
    QStringList stored;
    for (int n = 1; n <= 3; ++n)
        stored << QDir::toNativeSeparators(joinPath(g().gcOutputFolder, QStringLiteral("Image_%1.tif").arg(n)));
    EXPECT_EQ(email.shown[0], stored.join(QLatin1Char(';')) + QLatin1Char(';'));
    EXPECT_FALSE(g().gbEmailMode);

    // Without batch scanning: the file as saved, nothing profiled.
    g().options.set(QStringLiteral("UseBatchScanning"), QStringLiteral("0"));
    const QString single = home.path(QStringLiteral("single.tif"));
    ASSERT_TRUE(writeBatch(single, 2, {}));
    ASSERT_TRUE(core->gxLoadImageFile(single, {}, 1));
    core->trigger(Ctl::BtnEmail);
    ASSERT_EQ(email.shown.size(), 2);
    EXPECT_EQ(email.shown[1], QDir::toNativeSeparators(single) + QLatin1Char(';'));
    EXPECT_EQ(store.pageCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(joinPath(g().gcOutputFolder, QStringLiteral("Image_4.tif"))));
}
