// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

namespace pagora {

// Who the user is in the DMS and which library the workstation works in.
// The DMS client will answer these; until it is there, the settings do.
class DmsIdentity {
  public:
    virtual ~DmsIdentity();
    // The DMS network user id of the current user (gcNetUserID).
    virtual QString netUserID() const = 0;
    // The current DMS library (gcDOCSLibrary).
    virtual QString currentLibrary() const = 0;
};

// The logged-on user in capitals, unless the machine-wide values name another
// ("DMS User" under SOFTWARE\Tamsel\Pagora; a per-user setting cannot); the library
// of section "DMS", key "Library" of the per-user settings, else gcRelayLibrary.
class SettingsDmsIdentity final : public DmsIdentity {
  public:
    QString netUserID() const override;
    QString currentLibrary() const override;
};

// The identity in use (the settings-backed one unless another was installed).
DmsIdentity& dmsIdentity();
void setDmsIdentity(std::unique_ptr<DmsIdentity> identity);

}  // namespace pagora
