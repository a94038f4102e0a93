// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <span>

namespace pagora {

class SettingsStore;

enum class KeyType { Flag, Number, Text, Choice };

// When start-up loads a key into the option values.
enum ReadAt : unsigned {
    ReadByOwner = 0,     // read by the owning window or object when it is used
    ReadStandAlone = 1,  // stand-alone (and debug)
    ReadDms = 2,         // DMS set-up (batch and edit modes)
    ReadSingleFile = 4,  // also in single-file mode
};

struct GeneralKey {
    const char* name;
    KeyType type;
    const char* defaultValue;  // "@HOME@" stands for the program folder
    unsigned readAt;
    const char* meaning;
};

// The general keys of section "Settings", one row each.
std::span<const GeneralKey> generalKeys();
const GeneralKey* findGeneralKey(const QString& name);

enum class RunModeForSettings { StandAlone, Dms, SingleFile };

// The option values in force: every general key with its default, the keys of
// the run mode loaded from the store. Lookups match names without regard to case.
class GeneralSettings {
  public:
    GeneralSettings();

    // The defaults, with the program folder put into the folder defaults.
    void resetToDefaults(const QString& programFolder);
    // Loads the keys the run mode reads at start. Returns one message per value
    // that is neither a flag nor a number where one is required; such a key keeps its default.
    QStringList load(const SettingsStore& store, RunModeForSettings mode, const QString& programFolder);

    QString text(const QString& key) const;
    bool flag(const QString& key) const;
    double number(const QString& key) const;
    int integer(const QString& key) const { return int(number(key)); }
    void set(const QString& key, const QString& value);
    void setFlag(const QString& key, bool on);
    bool contains(const QString& key) const;

    static QString defaultFor(const GeneralKey& key, const QString& programFolder);

  private:
    QHash<QString, QString> m_values;  // lower-case key -> text
};

}  // namespace pagora
