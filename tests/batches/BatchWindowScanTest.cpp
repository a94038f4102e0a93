// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window's widget, and its Scan with the program's own scanner against SANE's test device:
// the first scan of a new batch starts at once, later scans go through the operator
// action window in "APPEND" mode for the pages still expected.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ScanTestSupport.h"
#include "batches/frmBatch.h"
#include "batches/frmBatchCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/DmsIdentity.h"
#include "db/USERTABLE.h"
#include "scanning/ScanRun.h"
#include "scanning/ScanningState.h"
#include "scanning/frmActionsCore.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Reports SCAN1 in library DOCS. SCAN1 is added as a scan user below, so it is the user the batch
// window starts with, shown as Sam Scan in the second test.
class ScanUser final : public DmsIdentity {
  public:
    QString netUserID() const override { return QStringLiteral("SCAN1"); }
    QString currentLibrary() const override { return QStringLiteral("DOCS"); }
};

class BatchWindowScan : public ScanFixture {};

// Runs the batch window core against SANE's test device "test:0". The first Scan of a new
// three-page batch runs without the operator action window and leaves three pages. Raising the
// count to four makes the next Scan go through that window.
TEST_F(BatchWindowScan, FirstScanDirectThenTheOperatorWindowForTheRest) {
    useSaneTestBackend();
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    ScanUser identity;
    USERTABLE users(identity);
    users.moScanUsers.add(QStringLiteral("SCAN1"), QStringLiteral("Sam Scan|SCAN1"));
    users.moScanUsers.add(QStringLiteral("QA1"), QStringLiteral("Quinn Qa|QA1"));
    users.moProfileUsers.add(QStringLiteral("PROF1"), QStringLiteral("Pat Profile|PROF1"));
    AUDITTABLE audit(users);
    BATCHTABLE batches(users, audit);

    setCurrentScanner(QStringLiteral("test:0"));
    frmBatchCore w(users, batches);
    w.load();
    w.NewBatchMode();
    EXPECT_EQ(w.control(BatchCtl::StaSource).text, "Scanner: test:0");
    w.setText(BatchCtl::TxtName, QStringLiteral("sane1"));
    w.setText(BatchCtl::TxtCount, QStringLiteral("3"));
    ASSERT_TRUE(w.selectUser(BatchCtl::CboQAUser, QStringLiteral("QA1")));
    ASSERT_TRUE(w.selectUser(BatchCtl::CboUser, QStringLiteral("PROF1")));
    ASSERT_TRUE(w.control(BatchCtl::CmdScanDelete).enabled);

    int windows = 0;
    // Counts each modal opening of the action window and presses its Scan/Delete button, returning
    // 1 as the window's result.
    ui->onModal(QStringLiteral("frmActions"), [&](ModalWindow& m) {
        ++windows;
        static_cast<frmActionsCore&>(m).click(ActCtl::CmdScanDelete);
        return 1;
    });
    w.click(BatchCtl::CmdScanDelete);
    // No action window for the first scan, and the work file holds the three pages the count asked
    // for.
    EXPECT_EQ(windows, 0) << "the first scan starts without the window";
    EXPECT_EQ(scanFilePageCount(workFile()), 3) << "for the batch's page count";
    EXPECT_EQ(w.control(BatchCtl::StaCount).text, "Pages: 3");
    EXPECT_TRUE(w.control(BatchCtl::CmdView).enabled);
    EXPECT_TRUE(w.control(BatchCtl::CmdSaveUpdate).enabled);

    // One page more expected: the operator action window appends it.
    w.setText(BatchCtl::TxtCount, QStringLiteral("4"));
    w.click(BatchCtl::CmdScanDelete);
    EXPECT_EQ(windows, 1);
    // Only growth past three pages is checked, not an exact total.
    EXPECT_GT(scanFilePageCount(workFile()), 3) << "appended to the batch";
    // Unloading the window removes the batch's work file.
    w.unload();
    EXPECT_FALSE(QFile::exists(workFile()));
}

}  // namespace

namespace {

// The widget shows the core and hands typed keys through its filters.
TEST_F(BatchWindowScan, TheWindowFollowsItsCore) {
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    ScanUser identity;
    USERTABLE users(identity);
    users.moScanUsers.add(QStringLiteral("SCAN1"), QStringLiteral("Sam Scan|SCAN1"));
    users.moScanUsers.add(QStringLiteral("QA1"), QStringLiteral("Quinn Qa|QA1"));
    users.moProfileUsers.add(QStringLiteral("PROF1"), QStringLiteral("Pat Profile|PROF1"));
    users.moAdminUsers.add(QStringLiteral("ADMIN1"), QStringLiteral("Ann Admin|ADMIN1"));
    AUDITTABLE audit(users);
    BATCHTABLE batches(users, audit);
    FileBatchScanner scanner(QString{});
    frmBatchCore::Services services;
    services.scanner = &scanner;
    frmBatchCore core(users, batches, services);
    frmBatch window(core);
    core.load();
    core.NewBatchMode();
    window.show();
    EXPECT_EQ(window.windowTitle(), "Pagora - Batch Details");

    auto* name = qobject_cast<QLineEdit*>(window.control(BatchCtl::TxtName));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // The typed text ends up as "ABCDE": the quote, bar and slash are dropped and the letters are
    // upper-cased, and the core's copy of the name matches.
    QTest::keyClicks(name, QStringLiteral("ab'c|d/e"));
    EXPECT_EQ(name->text(), "ABCDE");
    EXPECT_EQ(core.control(BatchCtl::TxtName).text, "ABCDE");

    // The lists: members of the group, then the administrators who are not, by full name.
    auto* profile = qobject_cast<QComboBox*>(window.control(BatchCtl::CboUser));
    ASSERT_NE(profile, nullptr);
    // Index 0 is Ann Admin, so choosing index 1 must map back to the user id PROF1.
    EXPECT_EQ(profile->count(), 2);
    EXPECT_EQ(profile->itemText(0), "Ann Admin");
    profile->setCurrentIndex(1);
    EXPECT_EQ(core.userIdOf(BatchCtl::CboUser), "PROF1");
    auto* scanUser = qobject_cast<QComboBox*>(window.control(BatchCtl::CboUserFrom));
    // The scan-user list starts on Sam Scan, the full name of SCAN1, the identity's user.
    EXPECT_EQ(scanUser->currentText(), "Sam Scan");

    auto* exit = qobject_cast<QPushButton*>(window.control(BatchCtl::CmdExit));
    auto* save = qobject_cast<QPushButton*>(window.control(BatchCtl::CmdSaveUpdate));
    // For a new batch, Save is labelled "&Save" and starts disabled.
    EXPECT_EQ(save->text(), "&Save");
    EXPECT_FALSE(save->isEnabled());
    // After load the core is registered as the viewer's batch window link. Clicking Exit hides the
    // widget and clears that link.
    ASSERT_EQ(viewerLinks().batchWindow, &core);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(viewerLinks().batchWindow, nullptr) << "the window unloaded";
}

}  // namespace
