// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "settings/IniFile.h"
#include "settings/SecretStore.h"

namespace pagora {

// "True"/"False" in any case, or a number (nonzero is true). nullopt otherwise.
std::optional<bool> parseFlag(const QString& text);
// A decimal number, with an optional sign and decimal point. nullopt otherwise.
std::optional<double> parseNumber(const QString& text);
// How the program writes flags.
inline QString flagText(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}
inline QString checkText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The per-user settings store of application "Pagora" and the machine-wide values.
//
// Per user: $XDG_CONFIG_HOME/Pagora/Pagora.ini (default ~/.config).
// Machine-wide: the first Pagora/machine.ini found along $XDG_CONFIG_DIRS
// (default /etc/xdg); its sections are registry key paths such as
// [SOFTWARE\Tamsel\Pagora].
// Password keys go to the desktop keyring and are never written to the file.
class SettingsStore {
  public:
    SettingsStore(QString userIniPath, QStringList machineIniPaths, std::unique_ptr<SecretStore> secrets);
    // The store in the default places, with the default secret store.
    static std::unique_ptr<SettingsStore> openDefault();
    static QString defaultUserIniPath();
    static QStringList defaultMachineIniPaths();

    QString get(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    std::optional<QString> find(const QString& section, const QString& key) const;
    // A failure is logged and reported in the result (callers may ignore it, as the program always has).
    bool save(const QString& section, const QString& key, const QString& value);

    // A flag; a malformed value yields the default (and is logged).
    bool getFlag(const QString& section, const QString& key, bool defaultValue) const;
    int getInt(const QString& section, const QString& key, int defaultValue) const;

    QStringList sections() const { return m_user.sections(); }
    QStringList keys(const QString& section) const { return m_user.keys(section); }

    // HKEY_LOCAL_MACHINE reads: "" when the key or value is missing; otherwise cleaned text.
    QString readMachineValue(const QString& keyPath, const QString& valueName) const;

    static bool isSecretKey(const QString& key);
    SecretStore& secrets() { return *m_secrets; }
    QString userIniPath() const { return m_user.path(); }
    QString lastError() const { return m_error; }

  private:
    IniFile m_user;
    QStringList m_machinePaths;
    std::unique_ptr<SecretStore> m_secrets;
    QString m_error;
};

}  // namespace pagora

namespace pagora {

// First use of a table layout section: when its "InitReg" key is missing
// (read as "XYZ"), the defaults are written and "InitReg" becomes "ABC".
// Returns true when the defaults were written.
bool applyFirstUseDefaults(SettingsStore& store,
                           const QString& section,
                           const QList<QPair<QString, QString>>& defaults);

}  // namespace pagora
