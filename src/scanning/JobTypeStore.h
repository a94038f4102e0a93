// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace pagora {

class SettingsStore;

// The job types: named sets of scanner settings and on-the-fly clean-up
// options in the per-user settings store. "_Default" has no section of its
// own: its keys are those of section "Settings", which also holds the general
// separation values read at start-up.
class JobTypeStore {
  public:
    static const QString kDefaultName;  // "_Default"

    explicit JobTypeStore(SettingsStore& store);

    // "Settings" for "_Default", else "Settings_" + name.
    static QString sectionFor(const QString& jobType);
    // A job type name with what would break the name list, the exchange file
    // or the store removed: double quotes, apostrophes, commas, semicolons,
    // square brackets and control characters; blanks at either end trimmed.
    static QString cleanName(const QString& typed);

    // The names of SettingNames in list order, without empty names and "_Defaults".
    QStringList settingNames() const;
    // Rewrites SettingNames from a list (its "_Default" entry is left out).
    bool saveSettingNames(const QStringList& list);

    QString lastSettingName() const;
    void setLastSettingName(const QString& jobType);  // "_Default" is stored as empty

    // A key of a job type, with the record's default when missing.
    QString value(const QString& jobType, const QString& key) const;
    QString value(const QString& jobType, const QString& key, const QString& defaultValue) const;
    bool setValue(const QString& jobType, const QString& key, const QString& value);
    // A stored 0/1 or True/False value as a flag ("1", "-1", "True").
    bool flag(const QString& jobType, const QString& key) const;

    SettingsStore& store() { return m_store; }

  private:
    SettingsStore& m_store;
};

// One row of the job type record: the key as written and its default when
// missing at load time (null: none).
struct JobTypeKey {
    const char* key;
    const char* defaultValue;
};
std::span<const JobTypeKey> jobTypeKeys();
const char* jobTypeDefault(const QString& key);

// The 20 keys an export writes for each job type, in order.
std::span<const char* const> exportedJobTypeKeys();

// One line of the job type exchange file: name, key, and the value (the rest
// of the line after the second comma, commas and all).
struct ExchangeLine {
    QString name;
    QString key;
    QString value;
};
// nullopt for a line the import skips: no first comma or one at the start, no
// comma after a non-empty key, or a key the store cannot hold.
std::optional<ExchangeLine> parseExchangeLine(const QString& line);
QString exchangeLineText(const QString& name, const QString& key, const QString& value);

// The exchange file: "import.txt" in the Jobtypes folder of the program folder.
QString jobTypeExchangeFile();

// The densities offered.
QStringList densityNames();
// The patch separator list: "None" (separator sheets by whiteness), then the patch types.
QStringList patchSeparatorNames();

}  // namespace pagora
