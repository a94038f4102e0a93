// SPDX-License-Identifier: GPL-3.0-or-later
// The rotate, import and move windows over their cores, on the offscreen platform.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "viewer/frmImport.h"
#include "viewer/frmImportCore.h"
#include "viewer/frmMove.h"
#include "viewer/frmMoveCore.h"
#include "viewer/frmRotate.h"
#include "viewer/frmRotateCore.h"

using namespace pagora;

namespace {

template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(CleanupWindows, RotateTakesOnlyItsKeysAndReturnsTheAngle) {
    test::TestHome home;
    test::ScopedFakeUi fake;
    frmRotateCore core;
    frmRotate w(core);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pagora - Rotate"));
    auto* box = child<QLineEdit>(w, "txtAngle");
    box->clear();
    QTest::keyClicks(box, QStringLiteral("-9a3"));  // 9 and a beep and are dropped
    EXPECT_EQ(box->text(), QStringLiteral("-3"));
    child<QPushButton>(w, "cmdOK")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(core.result(), QStringLiteral("-3"));

    frmRotateCore other;
    frmRotate cancelled(other);
    child<QLineEdit>(cancelled, "txtAngle")->setText(QStringLiteral("4"));
    child<QPushButton>(cancelled, "cmdCancel")->click();
    EXPECT_EQ(other.result(), QStringLiteral("0"));
}

TEST(CleanupWindows, MoveShowsItsBoxesAndStaysOpenOnARefusal) {
    test::TestHome home;
    test::ScopedFakeUi fake;
    QList<int> moved;
    frmMoveCore core(6, 2, [&](int s, int n, int m) {
        moved = {s, n, m};
        return true;
    });
    frmMove w(core);
    EXPECT_EQ(child<QLineEdit>(w, "txtStartingPage")->text(), QStringLiteral("2"));
    EXPECT_EQ(child<QLineEdit>(w, "txtNumPages")->text(), QStringLiteral("1"));
    auto* target = child<QLineEdit>(w, "txtMoveToPage");
    EXPECT_EQ(target->text(), QStringLiteral("7"));
    EXPECT_EQ(target->toolTip(), QStringLiteral("Move the pages to start at this page number"));
    EXPECT_EQ(child<QLabel>(w, "lblTotalPages")->text(), QStringLiteral("Total Page Count = 6"));

    target->setText(QStringLiteral("2"));
    child<QPushButton>(w, "cmdMove")->click();
    EXPECT_EQ(fake->last(), QStringLiteral("Starting Page must not equal Move To Page"));
    EXPECT_TRUE(moved.isEmpty());
    target->setText(QStringLiteral("0"));
    child<QPushButton>(w, "cmdMove")->click();
    EXPECT_EQ(target->text(), QStringLiteral("7")) << "a refused box gets its first value back";
    target->setText(QStringLiteral("5"));
    child<QPushButton>(w, "cmdMove")->click();
    EXPECT_EQ(moved, (QList<int>{2, 1, 5}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(CleanupWindows, ImportEnablesThePageBoxForInsertOnly) {
    test::TestHome home;
    test::ScopedFakeUi fake;
    frmImportCore core(true, QStringLiteral("3"), false, {}, {});
    frmImport w(core);
    auto* insert = child<QRadioButton>(w, "optImport_1");
    auto* box = child<QLineEdit>(w, "txtStartingPage");
    EXPECT_TRUE(insert->isChecked());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    EXPECT_EQ(box->maxLength(), 4);
    child<QRadioButton>(w, "optImport_0")->click();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(core.insertChosen());

    frmImportCore appendOnly(false, {}, false, {}, {});
    frmImport w2(appendOnly);
    EXPECT_FALSE(child<QRadioButton>(w2, "optImport_1")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(w2, "optImport_0")->isChecked());
}

}  // namespace
