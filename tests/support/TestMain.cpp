// SPDX-License-Identifier: GPL-3.0-or-later
// Every test runs inside a QApplication on the offscreen platform; the engine's tests, which link
// no widgets, inside a QGuiApplication.
#include <gtest/gtest.h>
#ifdef PAGORA_TEST_NO_WIDGETS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PAGORA_SECRET_STORE"))
        qputenv("PAGORA_SECRET_STORE", "memory");
    if (qEnvironmentVariableIsEmpty("PAGORA_TEST_DATA"))
        qputenv("PAGORA_TEST_DATA", PAGORA_TEST_DATA_DIR);
    if (qEnvironmentVariableIsEmpty("PAGORA_BIN"))
        qputenv("PAGORA_BIN", PAGORA_BIN_DIR);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
