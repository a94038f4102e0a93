// SPDX-License-Identifier: GPL-3.0-or-later
// Every test runs inside a QApplication on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PAGORA_SECRET_STORE"))
        qputenv("PAGORA_SECRET_STORE", "memory");
    if (qEnvironmentVariableIsEmpty("PAGORA_TEST_DATA"))
        qputenv("PAGORA_TEST_DATA", PAGORA_TEST_DATA_DIR);
    if (qEnvironmentVariableIsEmpty("PAGORA_BIN"))
        qputenv("PAGORA_BIN", PAGORA_BIN_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
