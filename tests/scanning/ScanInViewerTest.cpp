// SPDX-License-Identifier: GPL-3.0-or-later
// Scanning from the viewer window as the program puts it together: the menus
// after a scan that failed, the one scanner setting of the viewer and the
// operator action window, and the all-separators question of a scan.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ScanTestSupport.h"
#include "app/pagora/WorkstationCommands.h"
#include "imaging/ImagingControl.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScanningState.h"
#include "scanning/frmActionsCore.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class ScanInViewerTest : public ScanFixture {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        viewer = std::make_unique<frmMain>(nullptr, nullptr, &commands);
        commands.attach(viewer.get());
        // The viewer's "S&elect Scanner" picks the test device.
        ui->onModal(QStringLiteral("frmSelectSource"), [this](ModalWindow& m) {
            static_cast<frmSelectSourceCore&>(m).selectName(pick);
            return int(frmSelectSourceCore::Chosen);
        });
    }
    void TearDown() override {
        viewer.reset();
        ScanFixture::TearDown();
    }
    ViewerCore& core() { return viewer->core(); }
    // The operator action window scans one sheet as soon as it opens.
    void scanWhenTheWindowOpens() {
        ui->onModal(QStringLiteral("frmActions"), [](ModalWindow& m) {
            auto& w = static_cast<frmActionsCore&>(m);
            w.setText(ActCtl::TxtPagesToScan, QStringLiteral("1"));
            w.click(ActCtl::CmdScanDelete);
            return 1;
        });
    }
    static void setTestDeviceOption(const QString& name, const QString& value) {
        SaneScanner sane;  // the backend keeps the value for the next session
        ASSERT_TRUE(sane.openSession(QStringLiteral("test:0"), nullptr));
        sane.setOption(name, value);
        sane.closeSession();
    }
    int asked(const QString& text) const {
        int n = 0;
        for (const auto& m : ui.fake.messages)
            n += m.text == text;
        return n;
    }

    WorkstationCommands commands;
    std::unique_ptr<frmMain> viewer;
    QString pick = QStringLiteral("test:0");
};

TEST_F(ScanInViewerTest, AJamOnTheFirstSheetLeavesOpenAndScanOffered) {
    core().trigger(Ctl::SelectScanner);
    setTestDeviceOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
    scanWhenTheWindowOpens();
    core().trigger(Ctl::ScanItem);
    ASSERT_TRUE(ui->saw(QStringLiteral("Unable to acquire.  Error code is:6")));
    EXPECT_FALSE(core().hasFile());

    // An empty viewer again: Open and Scan in the File menu and on the toolbar.
    const ControlStates& c = core().controls();
    for (Ctl id : {Ctl::FileOpen, Ctl::ScanMenu, Ctl::ScanItem, Ctl::SelectScanner, Ctl::BtnOpen, Ctl::BtnScan}) {
        EXPECT_TRUE(c.visible(id)) << int(id);
        EXPECT_TRUE(c.enabled(id)) << int(id);
    }
    EXPECT_FALSE(c.enabled(Ctl::Save));

    // And scanning again works (a page of lines, no separator sheet).
    resetTestDevice();
    setTestDeviceOption(QStringLiteral("test-picture"), QStringLiteral("Grid"));
    ui->clear();
    core().trigger(Ctl::BtnScan);
    EXPECT_TRUE(core().hasFile());
    EXPECT_EQ(ImagingControl::pageCount(workFile()), 1);
}

TEST_F(ScanInViewerTest, TheScannerChosenInTheViewerIsTheOneTheScanWindowShows) {
    pick = QStringLiteral("test:1");
    core().trigger(Ctl::SelectScanner);
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    QString shown;
    ui->onModal(QStringLiteral("frmActions"), [&](ModalWindow& m) {
        shown = static_cast<frmActionsCore&>(m).control(ActCtl::TxtScanner).text;
        return 0;
    });
    core().trigger(Ctl::ScanItem);
    EXPECT_EQ(shown, QStringLiteral("test:1"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    // Kept as the scanner of the job type in use, for the next start.
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("Scanner")), QStringLiteral("test:1"));
}

TEST_F(ScanInViewerTest, AllSeparatorsIsAskedOnceForTheScanOfABlackSheetAndItsSave) {
    const QString question = QStringLiteral(
        "All remaining pages appear to be separators.  Do you wish to delete the remainder of this batch?");
    core().trigger(Ctl::SelectScanner);  // the test device scans a solid black sheet
    scanWhenTheWindowOpens();
    ui->queueAnswer(MsgAnswer::No);  // keep the batch
    core().trigger(Ctl::ScanItem);
    ASSERT_EQ(ImagingControl::pageCount(workFile()), 1);
    EXPECT_EQ(asked(question), 1);

    const QString saved = home->path(QStringLiteral("black.tif"));
    ui->queueFileName(saved);
    core().trigger(Ctl::Save);
    ASSERT_EQ(ImagingControl::pageCount(saved), 1);
    EXPECT_EQ(asked(question), 1);
    EXPECT_TRUE(core().hasFile());

    // Another black sheet is another batch of separators: asked again.
    ui->queueAnswer(MsgAnswer::No);
    core().trigger(Ctl::ScanItem);
    EXPECT_EQ(ImagingControl::pageCount(workFile()), 2);
    EXPECT_EQ(asked(question), 2);
}

}  // namespace
