// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "support/TestData.h"

namespace pagora {
class SettingsStore;
}

namespace pagora::test {

// A private Pagora home, settings file and machine-wide file for one test.
// Installs a settings store (memory keyring) and fresh globals; restores on destruction.
class TestHome {
  public:
    explicit TestHome(bool withCache = true);
    ~TestHome();

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString path(const QString& relative) const;
    QString userIni() const { return m_dir.path() + QStringLiteral("/config/Pagora/Pagora.ini"); }
    QString machineIni() const { return m_dir.path() + QStringLiteral("/etc/Pagora/machine.ini"); }
    SettingsStore& store();

    // Writes text into a file under the test folder (parents made).
    void writeFile(const QString& absolutePath, const QByteArray& content) const;

  private:
    QTemporaryDir m_dir;
};

}  // namespace pagora::test
