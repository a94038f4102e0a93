// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/GeneralSettings.h"

#include "common/Log.h"
#include "common/Paths.h"
#include "settings/SettingsStore.h"

namespace pagora {

namespace {
constexpr unsigned S = ReadStandAlone, D = ReadDms, SD = ReadStandAlone | ReadDms, NONE = ReadByOwner;
using K = KeyType;

// clang-format off
constexpr GeneralKey kGeneralKeys[] = {
    // start-up and display
    {"Hide Splash Screen",           K::Flag,   "False",    NONE, "Start-up window has zero size"},
    {"Close Twain After Scan",       K::Flag,   "1",        SD | ReadSingleFile, "Close the scanner interface after each scan"},
    {"FitToWindow",                  K::Flag,   "0",        SD,   "Show pages fitted to the window"},
    {"ZoomToFit",                    K::Number, "2",        NONE, "Last fit mode chosen in the viewer"},
    {"Minimise Viewer During Scan",  K::Flag,   "0",        S,    "Minimise the viewer while scanning"},
    {"File_Distribute",              K::Choice, "N",        SD,   "Hardcopy Watermarking"},
    {"BorderPixelCrop",              K::Number, "10",       NONE, "Border width removed by the border commands"},
    // folders and files
    {"DefOutputDirectory",           K::Text,   "@HOME@\\Output", S,  "Default Output Directory"},
    {"DefInputDirectory",            K::Text,   "@HOME@\\Input",  SD, "Input folder"},
    {"DefPDFOutputDirectory",        K::Text,   "@HOME@\\Output", S,  "PDF output folder"},
    {"DeleteDirectory",              K::Text,   "@HOME@\\Deleted", SD, "Deleted Images Directory"},
    {"ProfileFileType",              K::Choice, "TIF",      SD,   "File type written at profiling"},
    {"CreatePDF",                    K::Flag,   "0",        S,    "Also make PDF files"},
    {"UseUncompressedColourTIFS",    K::Flag,   "0",        SD,   "Use Uncompressed Colour TIFS"},
    {"UseSecureTIFFormat",           K::Flag,   "0",        S,    "Write the secured TIFF format"},
    {"DeleteAfterSave",              K::Flag,   "0",        SD,   "Delete option of profiling"},
    // separation, barcodes and fixed page counts
    {"SepType",                      K::Choice, "BLANK",    SD,   "Kind of separator pages"},
    {"PctWhite",                     K::Number, "1000",     SD,   "Percentage White Space for Separator"},
    {"PctWhiteBP",                   K::Number, "9999",     SD,   "Percentage White Space for blank pages"},
    {"UseBlackSeparator",            K::Flag,   "1",        SD,   "Accept black separator pages"},
    {"Barcode",                      K::Text,   "",         SD,   "Barcode text that marks a separator"},
    {"BarcodeType",                  K::Text,   "UNKNOWN",  SD,   "Barcode symbology"},
    {"BarcodeLocation",              K::Choice, "A",        SD,   "Where on the page to look for the barcode"},
    {"PatchSeparator",               K::Text,   "",         SD,   "Patch code of the separator sheets (none: by whiteness)"},
    {"UseBarcodeAsFileName",         K::Flag,   "0",        SD,   "Name documents after their barcode"},
    {"UseFixedPageCount",            K::Flag,   "0",        SD,   "Split documents by a fixed page count"},
    {"FixedPageCount",               K::Number, "0",        SD,   "Pages per document"},
    {"DontFindSeparators1",          K::Flag,   "0",        SD,   "Don't Search For Separator Pages"},
    // naming, profiling and audit
    {"IntegrationType",              K::Choice, "NONE",     SD,   "Profiling target"},
    {"ProfileAppName",               K::Text,   "PAGORA",   SD,   "DOCS Application Name"},
    {"UseAutoNaming",                K::Flag,   "1",        SD,   "Use Auto Naming"},
    {"ImageBaseFileName",            K::Text,   "Image_",   S,    "Image Base Filename"},
    {"ImageBaseNumber",              K::Number, "1",        S,    "Next number of automatic file names"},
    {"ImageBaseNumberFillZeros",     K::Number, "0",        S,    "Fill Zero's"},
    {"UseAutoProfiling",             K::Flag,   "0",        SD,   "Use Auto Profiling"},
    {"SuppressProfileMessages",      K::Flag,   "0",        SD,   "Suppress profile messages"},
    {"ForceQA",                      K::Flag,   "0",        SD,   "Operator Must QA Before Profiling"},
    {"AddAuditStamp",                K::Flag,   "0",        SD,   "Stamp the first page of each document"},
    {"AuditComment",                 K::Text,   "",         SD,   "Audit comment"},
    // scanning
    {"UseBatchScanning",             K::Flag,   "1",        S,    "Use Batch Scanning"},
    {"DefaultPagesToScan",           K::Number, "255",      SD,   "Default number of pages to scan"},
    {"UseTWAINSettings",             K::Flag,   "1",        S,    "Use TWAIN Settings"},
    {"EnableInputQueuePolling",      K::Flag,   "0",        SD,   "Enable Input Queue Processing"},
    {"ScannerHasADF",                K::Flag,   "-1",       NONE, "The selected scanner has a document feeder"},
    {"LastDensity",                  K::Text,   "",         NONE, "Density of the last scan"},
    {"LastPaperSize",                K::Text,   "",         NONE, "Paper size of the last scan"},
    {"SettingNames",                 K::Text,   "",         NONE, "Names of the job types"},
    {"LastSettingName",              K::Text,   "",         NONE, "Last job type used"},
    // batches and roles
    {"Scan User Can QA",             K::Flag,   "False",    NONE, "The scan user may also be the QA user"},
    {"Show All Users Batches",       K::Flag,   "False",    NONE, "Show all users' batches"},
    {"Refresh_Rate",                 K::Number, "15",       NONE, "Refresh interval of the batch list"},
    {"ViewAfterScan",                K::Flag,   "1",        NONE, "View After Acquire"},
    // OCR
    {"UseOCREngine1",                K::Flag,   "1",        SD,   "Use OCR engine 1"},
    {"OCREachDocument",              K::Flag,   "0",        SD,   "Ask whether to OCR each document"},
    {"OverWriteOCRText",             K::Flag,   "0",        SD,   "Overwrite existing OCR text"},
    {"RemoveCRLF",                   K::Flag,   "0",        SD,   "Remove CR LF from OCR text"},
};
// clang-format on

const QString kSection = QStringLiteral("Settings");
}  // namespace

std::span<const GeneralKey> generalKeys() {
    return kGeneralKeys;
}

const GeneralKey* findGeneralKey(const QString& name) {
    for (const GeneralKey& k : kGeneralKeys)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QString GeneralSettings::defaultFor(const GeneralKey& key, const QString& programFolder) {
    QString d = QString::fromLatin1(key.defaultValue);
    if (d.startsWith(QLatin1String("@HOME@")))
        d = joinPath(programFolder, d.mid(6));
    return d;
}

GeneralSettings::GeneralSettings() {
    resetToDefaults(QString());
}

void GeneralSettings::resetToDefaults(const QString& programFolder) {
    m_values.clear();
    for (const GeneralKey& k : kGeneralKeys)
        m_values.insert(QString::fromLatin1(k.name).toLower(), defaultFor(k, programFolder));
}

QStringList GeneralSettings::load(const SettingsStore& store, RunModeForSettings mode, const QString& programFolder) {
    resetToDefaults(programFolder);
    const unsigned want = mode == RunModeForSettings::StandAlone ? ReadStandAlone
                          : mode == RunModeForSettings::Dms      ? ReadDms
                                                                 : ReadSingleFile;
    QStringList errors;
    for (const GeneralKey& k : kGeneralKeys) {
        if (!(k.readAt & want))
            continue;
        const QString name = QString::fromLatin1(k.name);
        const auto stored = store.find(kSection, name);
        if (!stored)
            continue;
        // An empty value stands for the default: the program never writes one for these keys.
        if (stored->trimmed().isEmpty() && k.type != KeyType::Text)
            continue;
        if (k.type == KeyType::Flag && !parseFlag(*stored)) {
            errors << QStringLiteral("The setting \"%1\" holds \"%2\", which is not True, False or a number.")
                          .arg(name, *stored);
            continue;
        }
        if (k.type == KeyType::Number && !parseNumber(*stored)) {
            errors << QStringLiteral("The setting \"%1\" holds \"%2\", which is not a number.").arg(name, *stored);
            continue;
        }
        m_values.insert(name.toLower(), *stored);
    }
    return errors;
}

QString GeneralSettings::text(const QString& key) const {
    auto it = m_values.constFind(key.toLower());
    if (it == m_values.constEnd()) {
        logLine(LogKind::Debug, QStringLiteral("settings: unknown option ") + key);
        return {};
    }
    return *it;
}

bool GeneralSettings::flag(const QString& key) const {
    return parseFlag(text(key)).value_or(false);
}

double GeneralSettings::number(const QString& key) const {
    return parseNumber(text(key)).value_or(0.0);
}

void GeneralSettings::set(const QString& key, const QString& value) {
    m_values.insert(key.toLower(), value);
}

void GeneralSettings::setFlag(const QString& key, bool on) {
    set(key, on ? QStringLiteral("True") : QStringLiteral("False"));
}

bool GeneralSettings::contains(const QString& key) const {
    return m_values.contains(key.toLower());
}

}  // namespace pagora
