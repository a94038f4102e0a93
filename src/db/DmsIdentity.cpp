// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/DmsIdentity.h"

#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

DmsIdentity::~DmsIdentity() = default;

QString SettingsDmsIdentity::netUserID() const {
    QString id;
    // Only the machine-wide values may make the workstation act as another user.
    if (hasSettingsStore())
        id = settingsStore()
                 .readMachineValue(QStringLiteral("SOFTWARE\\Tamsel\\Pagora"), QStringLiteral("DMS User"))
                 .trimmed();
    if (id.isEmpty())
        id = logonUserName();
    return id.toUpper();
}

QString SettingsDmsIdentity::currentLibrary() const {
    QString library;
    if (hasSettingsStore())
        library = gcCleanText(settingsStore().get(QStringLiteral("DMS"), QStringLiteral("Library")));
    return library.isEmpty() ? g().gcRelayLibrary : library;
}

namespace {
std::unique_ptr<DmsIdentity>& identitySlot() {
    static std::unique_ptr<DmsIdentity> identity;
    return identity;
}
}  // namespace

DmsIdentity& dmsIdentity() {
    auto& slot = identitySlot();
    if (!slot)
        slot = std::make_unique<SettingsDmsIdentity>();
    return *slot;
}

void setDmsIdentity(std::unique_ptr<DmsIdentity> identity) {
    identitySlot() = std::move(identity);
}

}  // namespace pagora
