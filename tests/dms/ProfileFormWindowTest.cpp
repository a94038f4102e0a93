// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "dms/frmProfile.h"
#include "dms/frmProfileCore.h"
#include "support/FakeUserInterface.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Runs `step` on the profile window once it is open.
void whenOpen(const std::function<void(QWidget&)>& step) {
    QTimer::singleShot(0, [step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmProfile") && w->isVisible())
                return step(*w);
        ADD_FAILURE() << "the profile window is not open";
    });
}

}  // namespace

TEST(ProfileFormWindow, OkFilesWhatWasTypedAndCancelFilesNothing) {
    ScopedFakeUi ui;
    frmProfile::registerWindow();
    frmProfileCore core;
    core.fields.name = QStringLiteral("Draft");
    core.fields.author = QStringLiteral("PAT");
    core.fields.type = QStringLiteral("DOC");
    whenOpen([](QWidget& w) {
        w.findChild<QLineEdit*>(QStringLiteral("txtDocName"))->setText(QStringLiteral("Lease 2024"));
        w.findChild<QComboBox*>(QStringLiteral("cboDocType"))->setCurrentText(QStringLiteral("contract"));
        w.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    EXPECT_EQ(core.execWidget(nullptr), int(kDmsFiled));
    EXPECT_EQ(core.fields.name, QStringLiteral("Lease 2024"));
    EXPECT_EQ(core.fields.type, QStringLiteral("CONTRACT"));

    // An empty name keeps the window open with a warning; Cancel then files nothing.
    frmProfileCore empty;
    empty.fields.author = QStringLiteral("PAT");
    whenOpen([](QWidget& w) {
        w.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        EXPECT_TRUE(w.isVisible());
        w.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    EXPECT_EQ(empty.execWidget(nullptr), int(kDmsCancelled));
    EXPECT_EQ(ui->last(), QStringLiteral("Please enter a document name."));
}
