// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/CleanText.h"
#include "common/Log.h"

namespace pagora {

// Worked cases: " true " gives true, "FALSE" gives false, "0.0" gives false, "-2" gives true, and
// "yes" or "" gives nullopt.
std::optional<bool> parseFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (auto n = parseNumber(t))
        return *n != 0.0;
    return std::nullopt;
}

std::optional<double> parseNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Plain decimal notation only: no hex, no exponent, no thousands separators.
    int i = 0;
    // At most one sign is allowed. A lone "+" or "-" is rejected further down because no digit
    // follows it.
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))
        ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        // isDigit() accepts digits from any script, so the check below 128 keeps only ASCII 0-9. A
        // second '.', an 'e' or a ',' stops the scan with nullopt.
        if (t[i].isDigit() && t[i].unicode() < 128)
            digits = true;
        else if (t[i] == QLatin1Char('.') && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

SettingsStore::SettingsStore(QString userIniPath, QStringList machineIniPaths, std::unique_ptr<SecretStore> secrets)
    : m_user(std::move(userIniPath)), m_machinePaths(std::move(machineIniPaths)), m_secrets(std::move(secrets)) {
    // A missing secret store is replaced, so m_secrets is never null. Passwords then last only as
    // long as the process.
    if (!m_secrets)
        m_secrets = std::make_unique<MemorySecretStore>();
}

QString SettingsStore::defaultUserIniPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // This follows the XDG rule: an unset or empty XDG_CONFIG_HOME means ~/.config.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pagora/Pagora.ini");
}

QStringList SettingsStore::defaultMachineIniPaths() {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    QStringList out;
    // Empty parts are skipped, so "/a::/b" gives two paths. Their order is kept, and
    // readMachineValue() takes the first file that has the value.
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out << d + QStringLiteral("/Pagora/machine.ini");
    return out;
}

std::unique_ptr<SettingsStore> SettingsStore::openDefault() {
    return std::make_unique<SettingsStore>(defaultUserIniPath(), defaultMachineIniPaths(), makeDefaultSecretStore());
}

bool SettingsStore::isSecretKey(const QString& key) {
    // After trimming and lower-casing, "SmtpPassword", "DB_PASSWD" and "ApiSecret" all count as
    // secret keys.
    const QString k = key.trimmed().toLower();
    // Every key that holds a password: the program's own families and any other "...passw..." key.
    return k.contains(QLatin1String("passw")) || k.endsWith(QLatin1String("passwd")) ||
           k.endsWith(QLatin1String("secret"));
}

std::optional<QString> SettingsStore::find(const QString& section, const QString& key) const {
    // A secret key is looked up only in the secret store, under "section/key". A value with that
    // key in the INI file is never read.
    if (isSecretKey(key))
        return m_secrets->read(section + QLatin1Char('/') + key);
    return m_user.value(section, key);
}

QString SettingsStore::get(const QString& section, const QString& key, const QString& defaultValue) const {
    return find(section, key).value_or(defaultValue);
}

bool SettingsStore::save(const QString& section, const QString& key, const QString& value) {
    // A secret is never written to the INI file. When the keyring write fails, m_error records why
    // and the file stays as it was.
    if (isSecretKey(key)) {
        if (!m_secrets->write(section + QLatin1Char('/') + key, value)) {
            m_error =
                QStringLiteral("The password could not be stored in the desktop keyring: ") + m_secrets->errorString();
            return false;
        }
        return true;
    }
    if (!m_user.setValue(section, key, value)) {
        m_error = m_user.errorString();
        return false;
    }
    return true;
}

bool SettingsStore::getFlag(const QString& section, const QString& key, bool defaultValue) const {
    const auto text = find(section, key);
    // A missing or blank value gives the default quietly. Only text that is present but malformed
    // is logged.
    if (!text || text->trimmed().isEmpty())
        return defaultValue;
    if (auto f = parseFlag(*text))
        return *f;
    logLine(LogKind::Warning,
            QStringLiteral("settings: [%1] %2 = \"%3\" is not a flag; using the default").arg(section, key, *text));
    return defaultValue;
}

int SettingsStore::getInt(const QString& section, const QString& key, int defaultValue) const {
    const auto text = find(section, key);
    if (!text || text->trimmed().isEmpty())
        return defaultValue;
    // The conversion truncates toward zero: "12.9" gives 12 and "-3.7" gives -3.
    if (auto n = parseNumber(*text))
        return int(*n);
    logLine(LogKind::Warning,
            QStringLiteral("settings: [%1] %2 = \"%3\" is not a number; using the default").arg(section, key, *text));
    return defaultValue;
}

QString SettingsStore::readMachineValue(const QString& keyPath, const QString& valueName) const {
    // Files are tried in $XDG_CONFIG_DIRS order, and each existing one is read afresh on every
    // call. The first file that holds the value wins, even if that value is empty.
    for (const QString& path : m_machinePaths) {
        if (!QFileInfo::exists(path))
            continue;
        IniFile ini(path);
        if (auto v = ini.value(keyPath, valueName))
            return gcCleanText(*v);
    }
    return {};
}

}  // namespace pagora

namespace pagora {

bool applyFirstUseDefaults(SettingsStore& store,
                           const QString& section,
                           const QList<QPair<QString, QString>>& defaults) {
    // "XYZ" is the sentinel for a missing key. Any stored InitReg other than "XYZ" means the
    // section was already set up.
    if (store.get(section, QStringLiteral("InitReg"), QStringLiteral("XYZ")) != QLatin1String("XYZ"))
        return false;
    // The results of save() are ignored, so a write that fails still counts as done and the
    // function returns true.
    for (const auto& [key, value] : defaults)
        store.save(section, key, value);
    // The marker is written last, after all the defaults.
    store.save(section, QStringLiteral("InitReg"), QStringLiteral("ABC"));
    return true;
}

}  // namespace pagora
