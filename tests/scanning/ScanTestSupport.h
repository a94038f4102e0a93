// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace pagora::test {

// Puts the test device's fault and picture options back: the backend keeps
// option values from one session to the next.
void resetTestDevice();

// The SANE "test" backend for this test binary only: SANE_CONFIG_DIR points at
// a private folder whose dll.conf names "test" (set before SANE starts).
void useSaneTestBackend();

// Writes a TIFF of small bitonal pages (test fixtures); page p is p pixels wide + 8.
void writeTestTiff(const QString& path, int pages);
QByteArray fileBytes(const QString& path);

// A private home with the program's folders and globals set as start-up
// sets them in stand-alone mode, the scripted user interface, fresh
// scanning values and the real SANE component.
class ScanFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString workFile() const;

    std::unique_ptr<TestHome> home;
    ScopedFakeUi ui;
};

}  // namespace pagora::test
