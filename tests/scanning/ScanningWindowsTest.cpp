// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets of the operator action and source selection windows show their
// cores and hand the user's keys and clicks to them (offscreen).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "ScanTestSupport.h"
#include "scanning/ScannerComponent.h"
#include "scanning/frmActions.h"
#include "scanning/frmActionsCore.h"
#include "scanning/frmSelectSource.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class ScanningWindowsTest : public ScanFixture {};

TEST_F(ScanningWindowsTest, OperatorActionWindowFollowsItsCore) {
    ScanHost host;
    frmActionsCore core(host, {});
    core.open();
    frmActions w(core);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pagora -  Operator Action"));
    // One widget per control, named after it.
    for (int i = 0; i < int(ActCtl::Count); ++i) {
        QWidget* widget = w.controlWidget(ActCtl(i));
        ASSERT_TRUE(widget) << controlName(ActCtl(i)).toStdString();
        EXPECT_EQ(widget->objectName(), controlName(ActCtl(i)));
        EXPECT_EQ(w.findChild<QWidget*>(controlName(ActCtl(i))), widget);
    }
    auto* pages = w.findChild<QLineEdit*>(controlName(ActCtl::TxtPagesToScan));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->text(), core.control(ActCtl::TxtPagesToScan).text);
    EXPECT_EQ(pages->maxLength(), 4);
    EXPECT_EQ(w.findChild<QRadioButton*>(controlName(ActCtl::OptOption1))->text(), QStringLiteral("Scan Pages"));
    EXPECT_FALSE(w.findChild<QRadioButton*>(controlName(ActCtl::OptOption3))->isEnabled());
    EXPECT_EQ(w.findChild<QComboBox*>(controlName(ActCtl::LstDensity))->currentText(), QStringLiteral("200"));
    EXPECT_EQ(w.findChild<QListWidget*>(controlName(ActCtl::LstSettings))->count(), 1);
    EXPECT_EQ(w.findChild<QPushButton*>(controlName(ActCtl::CmdSaveSettings))->toolTip(),
              QStringLiteral("Save your job type settings"));

    // Letters are refused in pages to scan; digits go to the core.
    pages->clear();
    core.setText(ActCtl::TxtPagesToScan, QString());
    QTest::keyClicks(pages, QStringLiteral("1x2"));
    EXPECT_EQ(pages->text(), QStringLiteral("12"));
    EXPECT_EQ(core.control(ActCtl::TxtPagesToScan).text, QStringLiteral("12"));

    // A click on "Use NMFD" reaches the core, and its rules come back to the widgets.
    w.findChild<QCheckBox*>(controlName(ActCtl::ChkUseNMFD))->click();
    EXPECT_TRUE(core.control(ActCtl::ChkUseNMFD).checked);
    EXPECT_FALSE(w.findChild<QComboBox*>(controlName(ActCtl::LstDensity))->isEnabled());

    // Exit closes it.
    w.show();
    w.findChild<QPushButton*>(controlName(ActCtl::CmdExit))->click();
    EXPECT_TRUE(core.closeRequested());
}

// A place stored on a larger screen (or at a smaller scale) is not used where
// the window would not be on this one; the window fits the screen and its
// Scan button is in view, the settings scrolling above it when they must.
TEST_F(ScanningWindowsTest, OperatorActionWindowOpensOnTheScreenWithScanInView) {
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Actions_Left"),
                         QString::number(pixelsToTwips(1500)));
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Actions_Top"),
                         QString::number(pixelsToTwips(900)));
    ScanHost host;
    frmActionsCore core(host, {});
    core.open();
    frmActions w(core);
    w.show();
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
                                                    << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    auto* scan = w.findChild<QPushButton*>(controlName(ActCtl::CmdScanDelete));
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->isVisible());
    EXPECT_TRUE(screen.contains(QRect(scan->mapToGlobal(QPoint(0, 0)), scan->size())));
    w.findChild<QPushButton*>(controlName(ActCtl::CmdExit))->click();
}

TEST_F(ScanningWindowsTest, SourceWindowListsTheDevices) {
    QString error;
    ASSERT_TRUE(scannerComponent().openSourceManager(&error));
    frmSelectSourceCore chooser(scannerComponent().sources(), QStringLiteral("test:1"));
    frmSelectSource w(chooser);
    auto* list = w.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 2);
    EXPECT_TRUE(list->item(chooser.selectedIndex())->text().startsWith(QStringLiteral("test:1")));
    list->setCurrentRow(0);
    EXPECT_EQ(chooser.selectedName(), QStringLiteral("test:0"));
}

}  // namespace
