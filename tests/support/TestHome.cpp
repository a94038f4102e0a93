// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora::test {

TestHome::TestHome(bool withCache) {
    QDir().mkpath(home());
    if (withCache)
        QDir().mkpath(home() + QStringLiteral("/Cache"));
    resetGlobals();
    setSettingsStore(
        std::make_unique<SettingsStore>(userIni(), QStringList{machineIni()}, std::make_unique<MemorySecretStore>()));
}

TestHome::~TestHome() {
    setSettingsStore(nullptr);
    resetGlobals();
}

QString TestHome::path(const QString& relative) const {
    return home() + QLatin1Char('/') + relative;
}

SettingsStore& TestHome::store() {
    return settingsStore();
}

void TestHome::writeFile(const QString& absolutePath, const QByteArray& content) const {
    QDir().mkpath(QFileInfo(absolutePath).absolutePath());
    QFile f(absolutePath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

}  // namespace pagora::test
