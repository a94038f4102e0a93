// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/JobTypeStore.h"

#include "common/Paths.h"
#include "folders/WorkFolders.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

const QString JobTypeStore::kDefaultName = QStringLiteral("_Default");

namespace {
const QString kSettings = QStringLiteral("Settings");

// clang-format off
constexpr JobTypeKey kKeys[] = {
    {"Scanner",              "NONE"},
    {"UseTWAINSettings",     nullptr},
    {"UseColour",            "0"},
    {"UseADF",               "0"},
    {"UseDuplex",            "0"},
    {"UseManualDuplex",      "0"},
    {"Landscape",            "0"},
    {"UseNMFD",              "0"},
    {"PaperSize",            "A4"},
    {"CustomHeight",         "11"},
    {"CustomWidth",          "8.5"},
    {"LastPapersize",        nullptr},
    {"Density",              "200"},
    {"LastDensity",          nullptr},
    {"Brightness",           "128"},
    {"Contrast",             "128"},
    {"IERotateLeft90",       "0"},
    {"IERotateRight90",      "0"},
    {"IEDeskew",             "0"},
    {"IEDespeckle1",         "0"},
    {"IEDespeckle3",         "0"},
    {"IEDeleteBlankPages",   "0"},
    {"KFIName",              ""},
    {"UseBatchScanning",     "1"},
    {"FixedPageCount",       "0"},
    {"UseFixedPageCount",    nullptr},
    {"UseBarcodeAsFileName", "0"},
    {"BarcodeType",          "UNKNOWN"},
    {"BarcodeLocation",      "A"},
    {"PatchSeparator",       ""},
};

constexpr const char* kExported[] = {
    "UseColour", "UseAdf", "UseDuplex", "UseManualDuplex", "Landscape", "UseNMFD", "Papersize",
    "CustomHeight", "CustomWidth", "LastPapersize", "Density", "LastDensity", "Brightness", "Contrast",
    "IERotateLeft90", "IERotateRight90", "IEDeskew", "IEDespeckle1", "IEDespeckle3", "IEDeleteBlankPages",
    "PatchSeparator",
};

// clang-format on
}  // namespace

std::span<const JobTypeKey> jobTypeKeys() {
    return kKeys;
}

const char* jobTypeDefault(const QString& key) {
    for (const JobTypeKey& k : kKeys)
        if (key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
            return k.defaultValue;
    return nullptr;
}

std::span<const char* const> exportedJobTypeKeys() {
    return kExported;
}

QStringList patchSeparatorNames() {
    return {QStringLiteral("None"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"),    QStringLiteral("6"), QStringLiteral("T")};
}

QStringList densityNames() {
    return {QStringLiteral("75"),  QStringLiteral("150"), QStringLiteral("200"),
            QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("600")};
}

JobTypeStore::JobTypeStore(SettingsStore& store) : m_store(store) {}

QString JobTypeStore::sectionFor(const QString& jobType) {
    if (jobType.isEmpty() || jobType == kDefaultName)
        return kSettings;
    return kSettings + QLatin1Char('_') + jobType;
}

QString JobTypeStore::cleanName(const QString& typed) {
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(',') || c == QLatin1Char(';') ||
            c == QLatin1Char('[') || c == QLatin1Char(']') || c.category() == QChar::Other_Control)
            continue;
        out += c;
    }
    return out.trimmed();
}

QStringList JobTypeStore::settingNames() const {
    QStringList out;
    const QStringList parts = m_store.get(kSettings, QStringLiteral("SettingNames")).split(QLatin1Char(';'));
    for (const QString& p : parts)
        if (!p.isEmpty() && p != QLatin1String("_Defaults"))
            out << p;
    return out;
}

bool JobTypeStore::saveSettingNames(const QStringList& list) {
    QString text;
    for (const QString& n : list)
        if (n != kDefaultName && !n.isEmpty())
            text += n + QLatin1Char(';');
    return m_store.save(kSettings, QStringLiteral("SettingNames"), text);
}

QString JobTypeStore::lastSettingName() const {
    return m_store.get(kSettings, QStringLiteral("LastSettingName"));
}

void JobTypeStore::setLastSettingName(const QString& jobType) {
    m_store.save(kSettings, QStringLiteral("LastSettingName"), jobType == kDefaultName ? QString() : jobType);
}

QString JobTypeStore::value(const QString& jobType, const QString& key) const {
    const char* d = jobTypeDefault(key);
    return m_store.get(sectionFor(jobType), key, d ? QString::fromLatin1(d) : QString());
}

QString JobTypeStore::value(const QString& jobType, const QString& key, const QString& defaultValue) const {
    return m_store.get(sectionFor(jobType), key, defaultValue);
}

bool JobTypeStore::setValue(const QString& jobType, const QString& key, const QString& value) {
    return m_store.save(sectionFor(jobType), key, value);
}

bool JobTypeStore::flag(const QString& jobType, const QString& key) const {
    return parseFlag(value(jobType, key)).value_or(false);
}

std::optional<ExchangeLine> parseExchangeLine(const QString& line) {
    const int first = line.indexOf(QLatin1Char(','));
    if (first <= 0)
        return std::nullopt;
    const QString rest = line.mid(first + 1);
    const int second = rest.indexOf(QLatin1Char(','));
    if (second < 1)
        return std::nullopt;
    ExchangeLine out;
    out.name = JobTypeStore::cleanName(line.left(first));
    out.key = rest.left(second).trimmed();
    out.value = rest.mid(second + 1);
    // A key that would change the layout of the store is not a setting.
    if (out.name.isEmpty() || out.key.isEmpty() || out.key.contains(QLatin1Char('=')) ||
        out.key.startsWith(QLatin1Char('[')) || out.key.startsWith(QLatin1Char(';')) ||
        out.key.startsWith(QLatin1Char('#')) || out.value.contains(QLatin1Char('\n')))
        return std::nullopt;
    return out;
}

QString exchangeLineText(const QString& name, const QString& key, const QString& value) {
    return name + QLatin1Char(',') + key + QLatin1Char(',') + value + QStringLiteral("\r\n");
}

QString jobTypeExchangeFile() {
    return joinPath(g().gcProgramFolder, QLatin1Char('\\') + folder::Jobtypes + QStringLiteral("\\import.txt"));
}

}  // namespace pagora
