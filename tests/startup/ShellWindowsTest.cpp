// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "startup/frmAbout.h"
#include "startup/frmMsgBox.h"
#include "startup/frmStatusDisplay.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;

TEST(ShellWindows, MsgBoxReportsWhichButtonClosedIt) {
    for (bool clickLeft : {true, false}) {
        frmMsgBox box;
        QTimer::singleShot(0, &box, [&] { box.findChild<QPushButton*>(clickLeft ? "cmdLeft" : "cmdRight")->click(); });
        bool left = false, right = false;
        const bool result = box.gxMsgBox("Delete the batch?", "Delete", "Keep", 48, &left, &right);
        EXPECT_EQ(result, clickLeft);
        EXPECT_EQ(left, clickLeft);
        EXPECT_EQ(right, !clickLeft);
        EXPECT_EQ(box.windowTitle(), "Pagora");
        EXPECT_GE(box.findChild<QPushButton*>("cmdLeft")->width(), 1215 / 15);
    }
}

namespace {
// What the program writes to stderr (its log) while f runs.
template <class F>
QString stderrDuring(F f) {
    QTemporaryFile capture;
    if (!capture.open())
        return {};
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}
}  // namespace

TEST(ShellWindows, LongTaskRunsOffTheWindowThreadAndSavesTheStatusPlace) {
    test::TestHome home;
    WidgetUserInterface wui;
    std::atomic<bool> offThread{false};
    const auto main = QThread::currentThread();
    bool ok = false;
    const QString log = stderrDuring([&] {
        ok = wui.runLongTask("Deskewing ... Please Wait", 10, [&](TaskProgress& p) {
            offThread = QThread::currentThread() != main;
            for (int i = 1; i <= 10; ++i)
                p.setValue(i);
            return true;
        });
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(offThread);
    EXPECT_FALSE(log.contains("cancelled")) << "closing the window after the work is no cancel: " << log.toStdString();
    EXPECT_TRUE(home.store().find("Settings", "StatusDisplay_Left").has_value());
}

// Without a window: the work runs off the calling thread while the caller's events go on, and a
// work that ends before the waiting starts is not waited for without end.
TEST(ShellWindows, LongTaskWithoutAWindowKeepsEventsGoingAndSeesAQuickEnd) {
    test::FakeUserInterface fake;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(fake.runLongTask("quick", 0, [](TaskProgress&) { return true; }));
    EXPECT_FALSE(fake.runLongTask("fails", 0, [](TaskProgress&) { return false; }));

    std::atomic<bool> fired{false};
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(fake.runLongTask("waits for the timer", 0, [&](TaskProgress&) {
        for (int waited = 0; !fired && waited < 5000; ++waited)
            QThread::msleep(1);
        return fired.load();
    }));
}

TEST(ShellWindows, AboutWindowPlacesItselfFromStoredKeys) {
    test::TestHome home;
    g().gbStandAlone = true;
    home.store().save("Settings", "About_Left", "1500");
    home.store().save("Settings", "About_Top", "3000");
    frmAbout about;
    QTimer::singleShot(0, &about, [&] { about.accept(); });
    about.exec();
    EXPECT_EQ(about.windowTitle(), "Pagora - About Pagora Professional");
    EXPECT_EQ(about.pos(), QPoint(100, 200));
    EXPECT_TRUE(about.findChild<QLabel*>("lblDate")->text().startsWith("Version:  "));
}
