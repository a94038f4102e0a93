// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/frmActionsCore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "common/Log.h"
#include "profiling/BarcodeReader.h"
#include "scanning/PaperSize.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

const QString kSettings = QStringLiteral("Settings");
frmActionsCore::WidgetRunner g_runner;

QString L(const char* s) {
    return QString::fromLatin1(s);
}

// The controls of a job type (the frame and the list commands).
constexpr std::initializer_list<const char*> kJobTypeControls = {
    "fraTWAIN",    "LstSettings",     "cmdNewSetting",   "cmdDeleteSetting",      "cmdExport",
    "cmdImport",   "chkUseColour",    "chkUseADF",       "chkUseDuplex",          "chkUseLandscape",
    "chkUseNMFD",  "lstPaperSize",    "txtCustomHeight", "txtCustomWidth",        "lblCustom",
    "lstDensity",  "txtBrightness",   "txtContrast",     "chkIERotateLeft90",     "chkIERotateRight90",
    "chkIEDeskew", "chkIEDespeckle1", "chkIEDespeckle3", "chkIEDeleteBlankPages", "lstKFI",
};

// The six on-the-fly boxes and their keys.
struct OnTheFlyBox {
    const char* control;
    const char* key;
    bool OnTheFlyCleanup::*flag;
};
constexpr OnTheFlyBox kOnTheFly[] = {
    {"chkIERotateLeft90", "IERotateLeft90", &OnTheFlyCleanup::rotateLeft},
    {"chkIERotateRight90", "IERotateRight90", &OnTheFlyCleanup::rotateRight},
    {"chkIEDeskew", "IEDeskew", &OnTheFlyCleanup::deskew},
    {"chkIEDespeckle1", "IEDespeckle1", &OnTheFlyCleanup::despeckleFine},
    {"chkIEDespeckle3", "IEDespeckle3", &OnTheFlyCleanup::despeckleRough},
    {"chkIEDeleteBlankPages", "IEDeleteBlankPages", &OnTheFlyCleanup::deleteBlankPages},
};

const char* const kLocations[] = {"A", "T", "M", "B"};

int defaultPagesToScan() {
    return g().options.integer(QStringLiteral("DefaultPagesToScan"));
}

// A whole number in the 16-bit range, with an optional sign.
std::optional<int> shortNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < -32768 || v > 32767)
        return std::nullopt;
    return v;
}

}  // namespace

frmActionsCore::frmActionsCore(ScanHost& host, Inputs inputs)
    : m_host(host), m_in(std::move(inputs)), m_store(settingsStore()) {
    // Captions and tool tips as the window has always shown them.
    struct Init {
        const char* name;
        const char* caption;
        const char* tip;
    };
    // clang-format off
    const Init init[] = {
        {"optOption(1)", "Append Pages", "Appends pages after the displayed pages"},
        {"optOption(0)", "Insert Pages", "Insert pages into the displayed pages"},
        {"optOption(2)", "Replace Pages", "Replaces pages in the displayed pages"},
        {"optOption(3)", "Delete Pages", "Deletes pages from the displayed pages"},
        {"txtPagesToScan", "", "Set the number of pages to scan"},
        {"lblPagesToScan", "Pages to scan", ""},
        {"txtStartingPage", "", "Insert/Replace/Delete starting from page"},
        {"lblStartingPage", "Starting Page", ""},
        {"chkCloseTwain", "Close the scanner after the scan", "Ends the session with the scanner and closes this window when the last page is in; leave it ticked unless you were told otherwise"},
        {"ChkShowTWAIN", "Use the scanner's settings", "Tick this to set up your own permanent scanner settings below (job types)"},
        {"lblSettings", "Available Job Types:", ""},
        {"LstSettings", "", "Select a scanner job type from this list"},
        {"cmdNewSetting", "+", "New (+): create a new job type based on the current Scanner Settings"},
        {"cmdDeleteSetting", "-", "Delete (-): remove the currently selected job type from the list"},
        {"cmdExport", "E", "Export (E): write all job types (except Default) to a CSV file"},
        {"cmdImport", "I", "Import (I): selectively import job types from a CSV file"},
        {"fraTWAIN", "Scanner Settings", ""},
        {"chkUseColour", "Use Colour", "Scan in colour instead of black and white"},
        {"chkUseADF", "Use ADF", "Feed the pages from the automatic document feeder (ADF) instead of the glass"},
        {"chkUseDuplex", "Use Duplex", "Scan both sides of each sheet"},
        {"chkUseLandscape", "Landscape", "The pages lie across: the scan area is turned through 90 degrees"},
        {"chkUseNMFD", "Use NMFD", "Networked multifunction device (NMFD): only the number of pages is sent; colour, feeder, size and the other settings stay as the device has them"},
        {"lblDensity", "Density (dpi)", ""},
        {"lstDensity", "", "Select the scanner density"},
        {"lblPaperSize", "Paper Size", ""},
        {"lstPaperSize", "", "Select the scanner papersize"},
        {"lblCustom", "Custom     H                  W", ""},
        {"txtCustomHeight", "", "Height in Inches"},
        {"txtCustomWidth", "", "Width in Inches"},
        {"lblBrightness", "Brightness", ""},
        {"txtBrightness", "", "Enter a value between 1 and 255 (default 128)"},
        {"lblContrast", "Contrast", ""},
        {"txtContrast", "", "Enter a value between 1 and 255 (default 128)"},
        {"chkIERotateLeft90", "-90", "Turn each page a quarter turn anticlockwise as it is scanned"},
        {"chkIERotateRight90", "+90", "Turn each page a quarter turn clockwise as it is scanned"},
        {"chkIEDeskew", "DS", "Deskew (DS): straighten each page as it is scanned"},
        {"chkIEDespeckle1", "DSP1", "Despeckle 1 x 1 (DSP1): remove single-dot specks from each page as it is scanned"},
        {"chkIEDespeckle3", "DSP3", "Despeckle 3 x 3 (DSP3): remove specks up to 3 dots across from each page as it is scanned"},
        {"chkIEDeleteBlankPages", "DBP", "Delete blank pages (DBP): remove the blank pages of the scan when it has finished"},
        {"lblKFI", "Available KFI Types:", ""},
        {"lstKFI", "", "Select a KFI type from this list"},
        {"cmdSelectScanner", "Select Scanner", "Click here to choose another scanner"},
        {"txtScanner", "", "This is the scanner you have selected"},
        {"ChkUseBatchScanning", "Batch Scanning", "Choose Batch Scanning or Document Scanning"},
        {"fraBatchScanning", "", ""},
        {"optSeparator(1)", "Separators", "Using separator pages to indicate document start/end within batch"},
        {"optSeparator(0)", "Fixed Pages", "Using a fixed page count to indicate where documents start/end within batch"},
        {"optSeparator(2)", "Barcode", "Using barcodes on the first page of a document to indicate where it starts within batch"},
        {"txtFixedPageCount", "", "0 defaults to using separator pages, >=1 documents are split based on this value"},
        {"chkUseBarcodeAsFilename", "BFN", "Barcode file name (BFN): use the barcode as the file name of each document"},
        {"lstBarcodes", "", "Choose your barcode type from this list"},
        {"optBarcodeLocation(0)", "A", "A (anywhere): the barcode is located anywhere on the page"},
        {"optBarcodeLocation(1)", "T", "T (top): the barcode is located on the top third of the page"},
        {"optBarcodeLocation(2)", "M", "M (middle): the barcode is located on the middle third of the page"},
        {"optBarcodeLocation(3)", "B", "B (bottom): the barcode is located on the bottom third of the page"},
        {"cmdSaveSettings", "S&ave Settings", "Save your job type settings"},
        {"cmdScanDelete", "&Scan", "Start scanning"},
        {"cmdExit", "E&xit", "Close this screen"},
    };
    // clang-format on
    for (const Init& i : init) {
        FormControl& c = m_c[L(i.name)];
        c.caption = L(i.caption);
        c.toolTip = L(i.tip);
    }
    m_c.setItems(QStringLiteral("lstDensity"), densityNames());
    // A stored density not in the list leaves the selection as it was: never empty.
    m_c.selectText(QStringLiteral("lstDensity"), QStringLiteral("200"));
    m_c.setItems(QStringLiteral("lstPaperSize"), paperSizeNames());
    m_c.setItems(QStringLiteral("lstBarcodes"), barcodeTypeNames());
    // txtScanner only shows the name: the widget makes it read-only.
    m_c[QStringLiteral("cmdSaveSettings")].enabled = false;
    m_c[QStringLiteral("txtStartingPage")].visible = false;
    m_c[QStringLiteral("lblStartingPage")].visible = false;
    m_c[QStringLiteral("lstKFI")].visible = false;
    m_c[QStringLiteral("lblKFI")].visible = false;
    m_c.selectOption(QStringLiteral("optOption"), 4, int(ScanOption::Append));
    setJobTypeControlsEnabled(false);
}

int frmActionsCore::execWidget(QWidget* parent) {
    return g_runner ? g_runner(*this, parent) : 0;
}

void frmActionsCore::setWidgetRunner(WidgetRunner runner) {
    g_runner = std::move(runner);
}

void frmActionsCore::notify() {
    if (changed)
        changed();
}

QString frmActionsCore::selectedJobType() const {
    const FormControl& l = m_c.at(QStringLiteral("LstSettings"));
    return l.index >= 0 ? l.items[l.index] : QString();
}

void frmActionsCore::setJobTypeControlsEnabled(bool on) {
    for (const char* n : kJobTypeControls)
        m_c[L(n)].enabled = on;
}

// ---- Opening -------------------------------------------------------------

void frmActionsCore::open() {
    const Globals& gl = g();
    // 2. Scan enabled; the viewer out of the way when asked.
    m_c[QStringLiteral("cmdScanDelete")].enabled = true;
    if (gl.options.flag(QStringLiteral("Minimise Viewer During Scan"))) {
        m_host.setViewerMinimised(true);
        m_minimisedViewer = true;
    }

    // 3. Without an image only a first scan is possible.
    const bool image = m_host.showsImage();
    m_c[QStringLiteral("optOption(1)")].caption = image ? QStringLiteral("Append Pages") : QStringLiteral("Scan Pages");
    for (int i : {0, 2, 3})
        m_c[optionName(QStringLiteral("optOption"), i)].enabled = image;

    // 4. The action the caller asked for.
    const QString a = m_in.action;
    const QString startText = m_in.startingPage == -1 ? QString() : QString::number(m_in.startingPage);
    auto lockTo = [&](int index) {
        for (int i = 0; i < 4; ++i)
            if (i != index)
                m_c[optionName(QStringLiteral("optOption"), i)].enabled = false;
    };
    if (a == QLatin1String("APPEND") || a == QLatin1String("INSERT") || a == QLatin1String("REPLACE")) {
        const int index = a == QLatin1String("APPEND") ? 1 : a == QLatin1String("INSERT") ? 0 : 2;
        m_c[optionName(QStringLiteral("optOption"), index)].enabled = true;
        optionClicked(index);
        if (m_in.startingPage != -1)
            setStartingText(startText);
        lockTo(index);
        m_c[QStringLiteral("ChkShowTWAIN")].enabled = true;
    } else if (a == QLatin1String("DELETE")) {
        m_c[QStringLiteral("optOption(3)")].enabled = true;
        optionClicked(3);
        if (m_in.startingPage != -1)
            setStartingText(startText);
        setPagesText(QStringLiteral("1"));
        lockTo(3);
        m_c[QStringLiteral("ChkShowTWAIN")].enabled = false;
        m_c[QStringLiteral("fraTWAIN")].enabled = false;
    } else {
        m_c[QStringLiteral("optOption(3)")].enabled = false;
    }

    // 5, 6, 7.
    const bool closeTwain = settingsStore().getFlag(kSettings, QStringLiteral("Close Twain After Scan"), true);
    m_c[QStringLiteral("chkCloseTwain")].checked = closeTwain;
    scanState().closeTwainAfterScan = closeTwain;
    FormControl& batch = m_c[QStringLiteral("ChkUseBatchScanning")];
    if (gl.gbBatchMode || gl.gbEditMode) {
        batch.checked = true;
        batch.enabled = false;
    } else {
        batch.checked = gl.options.flag(QStringLiteral("UseBatchScanning"));
    }
    // A home where no scanner was ever chosen uses the only one connected.
    chooseTheOnlyScanner();
    m_c[QStringLiteral("txtScanner")].text = scanState().currentScanner;

    // 8. Job types, with the last one loaded.
    if (settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true)) {
        m_c[QStringLiteral("ChkShowTWAIN")].checked = true;
        switchJobTypes(true);
        if (m_close) {
            notify();
            return;
        }
    }

    // 9, 10.
    scanState().caps.feederPresent = settingsStore().getFlag(kSettings, QStringLiteral("ScannerHasADF"), true);
    setPagesText(pagesRule());

    // 11. Separation is chosen here only in stand-alone mode.
    if (gl.gbStandAlone) {
        m_c[QStringLiteral("txtFixedPageCount")].visible = true;
    } else {
        m_c[QStringLiteral("txtFixedPageCount")].visible = false;
        m_c.setEnabled({"optSeparator(0)", "optSeparator(1)", "optSeparator(2)", "chkUseBarcodeAsFilename"}, false);
    }
    notify();
}

void frmActionsCore::activate() {
    if (m_activated)
        return;
    m_activated = true;
    m_c[QStringLiteral("cmdScanDelete")].enabled = true;
    m_focus = QStringLiteral("cmdScanDelete");
    notify();
}

void frmActionsCore::unload() {
    if (m_minimisedViewer) {
        m_host.setViewerMinimised(false);
        m_minimisedViewer = false;
    }
}

QString frmActionsCore::pagesRule() const {
    const int D = defaultPagesToScan();
    const int v = m_in.pagesToScan;
    const QString& a = m_in.action;
    if (scanState().caps.feederPresent && v > 0) {
        if (!a.isEmpty() && (a != QLatin1String("APPEND") || D <= v))
            return QString::number(v);
        return QString::number(D);
    }
    if (a.isEmpty() || (a == QLatin1String("APPEND") && D > 1))
        return QString::number(D);
    return QStringLiteral("1");
}

// ---- Text boxes and their checks -------------------------------------------

void frmActionsCore::setPagesText(const QString& text) {
    FormControl& c = m_c[QStringLiteral("txtPagesToScan")];
    if (c.text == text)
        return;
    c.text = text;
    checkPages();
}

void frmActionsCore::setStartingText(const QString& text) {
    FormControl& c = m_c[QStringLiteral("txtStartingPage")];
    if (c.text == text)
        return;
    c.text = text;
    checkStarting();
}

void frmActionsCore::checkPages() {
    // Guards against a loop through the corrections below.
    if (m_pagesDepth > 4)
        return;
    ++m_pagesDepth;
    FormControl& scan = m_c[QStringLiteral("cmdScanDelete")];
    const QString text = m_c.at(QStringLiteral("txtPagesToScan")).text;
    const auto n = shortNumber(text);
    if (text.trimmed().isEmpty()) {
        scan.enabled = false;
    } else if (n && *n <= 0) {
        ui().critical(QStringLiteral("Value must be greater than 0"));
        m_focus = QStringLiteral("txtPagesToScan");
        setPagesText(QString());
        scan.enabled = false;
    } else if (!n) {
        ui().critical(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
        scan.enabled = false;
    } else {
        scan.enabled = true;
        const auto start = shortNumber(m_c.at(QStringLiteral("txtStartingPage")).text);
        if (m_c.selectedOption(QStringLiteral("optOption"), 4) == int(ScanOption::Delete) && start && *start > 0) {
            const QString file = m_in.currFileName.isEmpty() ? g().gcWorkFile : m_in.currFileName;
            const int count = scanFilePageCount(file);
            if (count < *start + *n - 1 && *start <= count)
                setPagesText(QString::number(count - *start + 1));
        }
    }
    --m_pagesDepth;
}

void frmActionsCore::checkStarting() {
    const QString text = m_c.at(QStringLiteral("txtStartingPage")).text;
    if (text.trimmed().isEmpty())
        return;
    const auto n = shortNumber(text);
    if (n && *n <= 0) {
        ui().critical(QStringLiteral("Value must be greater than 0"));
        m_focus = QStringLiteral("txtStartingPage");
        setStartingText(QString());
    } else if (!n) {
        ui().critical(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
    }
}

void frmActionsCore::validate(const QString& control) {
    const bool brightness = control == QLatin1String("txtBrightness");
    if (!brightness && control != QLatin1String("txtContrast"))
        return;
    FormControl& c = m_c[control];
    bool ok = false;
    const int v = c.text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > 255) {
        ui().message(brightness ? QStringLiteral("Please enter a brightness value between 1 and 255")
                                : QStringLiteral("Please enter a contrast value between 1 and 255"),
                     MsgIcon::None);
        c.text = QStringLiteral("128");
        m_focus = control;
    }
    notify();
}

frmActionsCore::KeyVerdict frmActionsCore::filterKey(const QString& control, QChar ch, const QString& currentText) {
    if (ch == QLatin1Char('\b') || ch == QLatin1Char('\t'))
        return KeyVerdict::Accept;
    const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (control == QLatin1String("txtPagesToScan") || control == QLatin1String("txtStartingPage"))
        return digit ? KeyVerdict::Accept : KeyVerdict::Beep;
    if (control == QLatin1String("txtCustomHeight") || control == QLatin1String("txtCustomWidth")) {
        if (digit || (ch == QLatin1Char('.') && !currentText.contains(QLatin1Char('.'))))
            return KeyVerdict::Accept;
        return KeyVerdict::Drop;
    }
    if (control == QLatin1String("txtBrightness") || control == QLatin1String("txtContrast") ||
        control == QLatin1String("txtFixedPageCount"))
        return digit ? KeyVerdict::Accept : KeyVerdict::Drop;
    return KeyVerdict::Accept;
}

int frmActionsCore::maxLength(const QString& control) {
    if (control == QLatin1String("txtPagesToScan") || control == QLatin1String("txtStartingPage"))
        return 4;
    return 32767;
}

void frmActionsCore::setText(const QString& control, const QString& text) {
    if (control == QLatin1String("txtPagesToScan"))
        setPagesText(text);
    else if (control == QLatin1String("txtStartingPage"))
        setStartingText(text);
    else
        m_c[control].text = text;
    notify();
}

// ---- Options -------------------------------------------------------------

void frmActionsCore::showStartingBox(const QString& label) {
    FormControl& box = m_c[QStringLiteral("txtStartingPage")];
    if (!box.visible && m_in.startingPage > 0)
        setStartingText(QString::number(m_in.startingPage));
    box.visible = true;
    FormControl& l = m_c[QStringLiteral("lblStartingPage")];
    l.visible = true;
    l.caption = label;
}

void frmActionsCore::optionClicked(int index) {
    m_c.selectOption(QStringLiteral("optOption"), 4, index);
    m_c[QStringLiteral("lblPagesToScan")].caption = QStringLiteral("Pages to scan");
    m_c[QStringLiteral("cmdScanDelete")].caption = QStringLiteral("&Scan");
    switch (ScanOption(index)) {
        case ScanOption::Append:
            m_c[QStringLiteral("txtStartingPage")].visible = false;
            m_c[QStringLiteral("lblStartingPage")].visible = false;
            break;
        case ScanOption::Insert:
            showStartingBox(QStringLiteral("Insert Before Page"));
            break;
        case ScanOption::Replace:
            showStartingBox(QStringLiteral("Starting Page"));
            break;
        case ScanOption::Delete:
            showStartingBox(QStringLiteral("Starting Page"));
            m_c[QStringLiteral("lblPagesToScan")].caption = QStringLiteral("Pages to delete");
            m_c[QStringLiteral("cmdScanDelete")].caption = QStringLiteral("&Delete");
            break;
    }
}

void frmActionsCore::clickOption(const QString& group, int index) {
    if (group == QLatin1String("optOption")) {
        if (m_c.at(optionName(group, index)).enabled)
            optionClicked(index);
    } else if (group == QLatin1String("optSeparator")) {
        separatorClicked(index);
    } else if (group == QLatin1String("optBarcodeLocation")) {
        m_c.selectOption(group, 4, index);
    }
    notify();
}

// ---- Job types on and off, loading -----------------------------------------

void frmActionsCore::fillJobTypeList() {
    QStringList items{JobTypeStore::kDefaultName};
    items << m_store.settingNames();
    m_c.setItems(QStringLiteral("LstSettings"), items);
}

void frmActionsCore::switchJobTypes(bool on) {
    scanState().useJobTypeSettings = on;
    if (!on) {
        setJobTypeControlsEnabled(false);
        m_c[QStringLiteral("txtScanner")].text = scanState().currentScanner;
        return;
    }
    setJobTypeControlsEnabled(true);
    m_c.setEnabled({"txtCustomHeight", "txtCustomWidth", "lblCustom"}, false);
    m_c[QStringLiteral("txtFixedPageCount")].text = g().options.text(QStringLiteral("FixedPageCount"));
    fillJobTypeList();
    FormControl& kfi = m_c[QStringLiteral("lstKFI")];
    kfi.visible = false;
    m_c[QStringLiteral("lblKFI")].visible = false;
    m_c.setItems(QStringLiteral("lstKFI"), {JobTypeStore::kDefaultName});

    const QString last = m_store.lastSettingName();
    const QStringList names = m_store.settingNames();
    const int index = !last.isEmpty() && names.contains(last) ? names.indexOf(last) + 1 : 0;
    loadJobType(index, true);
    if (m_close)
        return;

    if (g().options.text(QStringLiteral("IntegrationType")).compare(QLatin1String("KFI"), Qt::CaseInsensitive) == 0) {
        QStringList kfiItems{JobTypeStore::kDefaultName};
        const QStringList kfiNames = settingsStore()
                                         .get(QStringLiteral("KFI"), QStringLiteral("KFINames"))
                                         .split(QLatin1Char(';'), Qt::SkipEmptyParts);
        kfiItems << kfiNames;
        m_c.setItems(QStringLiteral("lstKFI"), kfiItems);
        const QString want = scanState().currentKFIName;
        m_c.selectText(QStringLiteral("lstKFI"),
                       !want.isEmpty() && kfiNames.contains(want) ? want : JobTypeStore::kDefaultName);
        kfi.visible = true;
        m_c[QStringLiteral("lblKFI")].visible = true;
    } else {
        m_c.selectText(QStringLiteral("lstKFI"), JobTypeStore::kDefaultName);
    }
    m_c[QStringLiteral("cmdSaveSettings")].enabled = true;
}

bool frmActionsCore::selectSource(const QString& name) {
    const SelectResult r = selectSourceByName(name);
    if (r == SelectResult::NoSourceManager) {
        m_c[QStringLiteral("txtScanner")].text = QStringLiteral("NONE");
        return false;
    }
    if (r == SelectResult::NotFound) {
        // Never scan with another scanner than the job type names: the name
        // stays current (so a scan fails with a clear message) and the user is told.
        setCurrentScanner(name);
        if (name != QLatin1String("NONE") && !name.isEmpty() && !m_exporting)
            ui().warn(scannerNotFoundMessage(name));
        return false;
    }
    return true;
}

void frmActionsCore::applyDeleteLock() {
    // The Delete option: job type values are not used, only one page is offered.
    if (!m_c.at(QStringLiteral("ChkShowTWAIN")).enabled &&
        settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true)) {
        m_c[QStringLiteral("ChkShowTWAIN")].checked = true;
        setJobTypeControlsEnabled(false);
        setPagesText(QStringLiteral("1"));
    }
}

void frmActionsCore::loadJobType(int index, bool load) {
    FormControl& list = m_c[QStringLiteral("LstSettings")];
    list.index = index >= 0 && index < list.items.size() ? index : -1;
    list.text = list.index >= 0 ? list.items[list.index] : QString();
    const QString jt = list.text;
    m_store.setLastSettingName(jt);
    if (!load || jt.isEmpty())
        return;
    ScannerCapabilities& caps = scanState().caps;
    const int D = defaultPagesToScan();

    // 1. The job type's scanner. One that names none uses the scanner chosen
    // elsewhere (the viewer's Select Scanner, or the only one connected).
    QString stored = m_store.value(jt, QStringLiteral("Scanner"));
    if (stored.isEmpty() || stored == QLatin1String("NONE")) {
        chooseTheOnlyScanner();
        stored = scanState().currentScanner;
    }
    FormControl& scanner = m_c[QStringLiteral("txtScanner")];
    bool selected = false;
    if (stored != scanner.text) {
        scanner.text = stored;
        setCurrentScanner(stored);
        selected = selectSource(stored);
    } else {
        scanner.text = stored;
        if (caps.detectionRequested)
            selected = selectSource(stored);
    }

    // 2. Detection for a scanner that changed.
    if (selected && m_c.at(QStringLiteral("ChkShowTWAIN")).enabled) {
        if (caps.detectionRequested && !detectCapabilities()) {
            ui().critical(QStringLiteral("Error detecting scanner, aborting operation!"));
            requestClose();
            return;
        }
        setPagesText(pagesRule());
    }
    applyDeleteLock();
    const bool deleteLocked = !m_c.at(QStringLiteral("ChkShowTWAIN")).enabled;

    // 3.
    if (!deleteLocked)
        m_c.setEnabled({"LstSettings", "cmdNewSetting", "cmdDeleteSetting", "cmdExport", "cmdImport"}, true);

    // 4. Colour.
    FormControl& colour = m_c[QStringLiteral("chkUseColour")];
    colour.checked = caps.colourAvailable && m_store.flag(jt, QStringLiteral("UseColour"));
    colour.enabled = caps.colourAvailable && !deleteLocked;
    scanState().useNMFD = m_store.flag(jt, QStringLiteral("UseNMFD"));

    // 5. Feeder, and pages to scan with it.
    FormControl& adf = m_c[QStringLiteral("chkUseADF")];
    adf.checked = caps.feederPresent && m_store.flag(jt, QStringLiteral("UseADF"));
    adf.enabled = caps.feederPresent && !deleteLocked;
    if (!deleteLocked) {
        if (adf.checked || scanState().useNMFD) {
            setPagesText(QString::number(D));
        } else {
            scanState().rememberedPagesToScan = m_c.at(QStringLiteral("txtPagesToScan")).text;
            setPagesText(QStringLiteral("1"));
        }
    }

    // 6. Duplex: the device's own, or two passes through the feeder.
    FormControl& duplex = m_c[QStringLiteral("chkUseDuplex")];
    if (caps.duplexAvailable) {
        duplex.caption = QStringLiteral("Use Duplex");
        duplex.checked = m_store.flag(jt, QStringLiteral("UseDuplex"));
        duplex.enabled = true;
        caps.manualDuplexMode = false;
    } else if (caps.feederPresent) {
        duplex.caption = QStringLiteral("Use Duplex (Manual)");
        duplex.checked = m_store.flag(jt, QStringLiteral("UseManualDuplex"));
        duplex.enabled = true;
        caps.manualDuplexMode = true;
    } else {
        duplex.caption = QStringLiteral("Use Duplex");
        duplex.checked = false;
        duplex.enabled = false;
        caps.manualDuplexMode = false;
    }
    if (deleteLocked)
        duplex.enabled = false;

    // 7. Paper size.
    const QString size = m_store.value(jt, QStringLiteral("PaperSize"));
    m_c.selectText(QStringLiteral("lstPaperSize"), size);
    FormControl& h = m_c[QStringLiteral("txtCustomHeight")];
    FormControl& w = m_c[QStringLiteral("txtCustomWidth")];
    if (size == QLatin1String("Custom")) {
        h.text = m_store.value(jt, QStringLiteral("CustomHeight"));
        w.text = m_store.value(jt, QStringLiteral("CustomWidth"));
        h.enabled = w.enabled = m_c[QStringLiteral("lblCustom")].enabled = !deleteLocked;
    } else {
        // A custom size of the job type loaded before must not stay open.
        h.text.clear();
        w.text.clear();
        h.enabled = w.enabled = m_c[QStringLiteral("lblCustom")].enabled = false;
    }
    m_c[QStringLiteral("lstPaperSize")].enabled = !deleteLocked;

    // 8. Landscape and density.
    scanState().landscape = m_store.flag(jt, QStringLiteral("Landscape"));
    m_c[QStringLiteral("chkUseLandscape")].checked = scanState().landscape;
    m_c[QStringLiteral("chkUseLandscape")].enabled = !deleteLocked;
    {
        FormControl& dens = m_c[QStringLiteral("lstDensity")];
        const int i = dens.items.indexOf(m_store.value(jt, QStringLiteral("Density")));
        if (i >= 0) {
            dens.index = i;
            dens.text = dens.items[i];
        }
        dens.enabled = !deleteLocked;
    }

    // 9. Brightness and contrast.
    auto level = [&](const char* control, const char* key, bool available) {
        FormControl& c = m_c[L(control)];
        if (available) {
            const QString v = m_store.value(jt, L(key));
            c.text = v.isEmpty() ? QStringLiteral("128") : v;
            c.enabled = !deleteLocked;
        } else {
            c.text = QStringLiteral("128");
            c.enabled = false;
        }
    };
    level("txtBrightness", "Brightness", caps.brightnessAvailable());
    level("txtContrast", "Contrast", caps.contrastAvailable());

    // 10. NMFD.
    m_c[QStringLiteral("chkUseNMFD")].checked = scanState().useNMFD;
    if (!deleteLocked)
        nmfdClicked();

    // 11. On-the-fly clean-up, KFI type and separation values.
    for (const OnTheFlyBox& b : kOnTheFly) {
        const bool on = m_store.flag(jt, L(b.key));
        m_c[L(b.control)].checked = on;
        scanState().onTheFly.*(b.flag) = on;
    }
    scanState().currentKFIName = m_store.value(jt, QStringLiteral("KFIName"));
    GeneralSettings& opt = g().options;
    opt.set(QStringLiteral("FixedPageCount"), m_store.value(jt, QStringLiteral("FixedPageCount")));
    opt.set(QStringLiteral("UseBarcodeAsFileName"), m_store.value(jt, QStringLiteral("UseBarcodeAsFileName")));
    const QString barcode = m_store.value(jt, QStringLiteral("BarcodeType"));
    opt.set(QStringLiteral("BarcodeType"), barcode);
    m_c.selectText(QStringLiteral("lstBarcodes"), barcode);
    const QString location = m_store.value(jt, QStringLiteral("BarcodeLocation"));
    opt.set(QStringLiteral("BarcodeLocation"), location);
    int loc = -1;
    for (int i = 0; i < 4; ++i)
        if (location == QLatin1String(kLocations[i]))
            loc = i;
    m_c.selectOption(QStringLiteral("optBarcodeLocation"), 4, loc);

    // 12. Batch scanning (fixed on in batch and edit modes).
    FormControl& batch = m_c[QStringLiteral("ChkUseBatchScanning")];
    if (!(g().gbBatchMode || g().gbEditMode))
        batch.checked = m_store.flag(jt, QStringLiteral("UseBatchScanning"));
    batchScanningClicked();
}

// ---- Clicks on the setting controls -------------------------------------------

void frmActionsCore::batchScanningClicked() {
    if (!g().gbStandAlone)
        return;
    const bool on = m_c.at(QStringLiteral("ChkUseBatchScanning")).checked;
    if (!on) {
        m_c.setEnabled({"fraBatchScanning", "optSeparator(0)", "optSeparator(1)", "optSeparator(2)",
                        "txtFixedPageCount", "chkUseBarcodeAsFilename", "lstBarcodes", "optBarcodeLocation(0)",
                        "optBarcodeLocation(1)", "optBarcodeLocation(2)", "optBarcodeLocation(3)"},
                       false);
        return;
    }
    m_c.setEnabled({"fraBatchScanning", "optSeparator(0)", "optSeparator(1)", "optSeparator(2)"}, true);
    m_c[QStringLiteral("optSeparator(2)")].visible = true;
    const QString count = g().options.text(QStringLiteral("FixedPageCount"));
    if (count == QLatin1String("-1")) {
        m_c.selectOption(QStringLiteral("optSeparator"), 3, 2);
        FormControl& bfn = m_c[QStringLiteral("chkUseBarcodeAsFilename")];
        bfn.enabled = true;
        bfn.checked = g().options.flag(QStringLiteral("UseBarcodeAsFileName"));
        m_c.setEnabled({"lstBarcodes", "optBarcodeLocation(0)", "optBarcodeLocation(1)", "optBarcodeLocation(2)",
                        "optBarcodeLocation(3)"},
                       true);
    } else if (count == QLatin1String("0")) {
        m_c.selectOption(QStringLiteral("optSeparator"), 3, 1);
        m_c[QStringLiteral("txtFixedPageCount")].text = QStringLiteral("0");
    } else if (QString::compare(count, QLatin1String("0")) > 0) {
        m_c.selectOption(QStringLiteral("optSeparator"), 3, 0);
        m_c[QStringLiteral("txtFixedPageCount")].text = count;
    } else {
        m_c.selectOption(QStringLiteral("optSeparator"), 3, -1);
    }
}

void frmActionsCore::separatorClicked(int index) {
    m_c.selectOption(QStringLiteral("optSeparator"), 3, index);
    FormControl& count = m_c[QStringLiteral("txtFixedPageCount")];
    const auto barcodeControls = {"chkUseBarcodeAsFilename", "lstBarcodes",           "optBarcodeLocation(0)",
                                  "optBarcodeLocation(1)",   "optBarcodeLocation(2)", "optBarcodeLocation(3)"};
    if (index == 0) {  // Fixed Pages
        count.text = QStringLiteral("1");
        count.enabled = true;
        m_c.setEnabled(barcodeControls, false);
    } else if (index == 1) {  // Separators
        count.text = QStringLiteral("0");
        count.enabled = false;
        m_c.setEnabled(barcodeControls, false);
    } else if (index == 2) {  // Barcode
        count.text = QStringLiteral("0");
        count.enabled = false;
        m_c.setEnabled(barcodeControls, true);
        const QString jt = selectedJobType();
        m_c.selectText(QStringLiteral("lstBarcodes"), m_store.value(jt, QStringLiteral("BarcodeType")));
        const QString location = m_store.value(jt, QStringLiteral("BarcodeLocation"));
        int loc = -1;
        for (int i = 0; i < 4; ++i)
            if (location == QLatin1String(kLocations[i]))
                loc = i;
        m_c.selectOption(QStringLiteral("optBarcodeLocation"), 4, loc);
    }
}

void frmActionsCore::nmfdClicked() {
    const ScannerCapabilities& caps = scanState().caps;
    const bool on = m_c.at(QStringLiteral("chkUseNMFD")).checked;
    scanState().useNMFD = on;
    const auto deviceControls = {"chkUseADF",  "chkUseDuplex",  "chkUseColour",    "chkUseLandscape",
                                 "lstDensity", "lstPaperSize",  "txtCustomHeight", "txtCustomWidth",
                                 "lblCustom",  "txtBrightness", "txtContrast"};
    if (on) {
        if (m_c.at(QStringLiteral("txtPagesToScan")).text == QLatin1String("1")) {
            ui().warn(
                QStringLiteral("Warning: Your pages to scan count is currently set to 1, only 1 page will be read!"));
            m_focus = QStringLiteral("txtPagesToScan");
        } else {
            m_c.setEnabled(deviceControls, false);
        }
        return;
    }
    m_c[QStringLiteral("chkUseADF")].enabled = caps.feederPresent;
    m_c[QStringLiteral("chkUseDuplex")].enabled = caps.duplexAvailable || caps.manualDuplexMode;
    m_c[QStringLiteral("chkUseColour")].enabled = caps.colourAvailable;
    m_c.setEnabled({"chkUseLandscape", "lstDensity", "lstPaperSize"}, true);
    const bool custom = m_c.at(QStringLiteral("lstPaperSize")).text == QLatin1String("Custom");
    m_c.setEnabled({"txtCustomHeight", "txtCustomWidth", "lblCustom"}, custom);
    // A device without brightness or contrast keeps those boxes closed.
    m_c[QStringLiteral("txtBrightness")].enabled = caps.brightnessAvailable();
    m_c[QStringLiteral("txtContrast")].enabled = caps.contrastAvailable();
}

void frmActionsCore::feederClicked() {
    const bool on = m_c.at(QStringLiteral("chkUseADF")).checked;
    if (on || m_c.at(QStringLiteral("chkUseNMFD")).checked) {
        const QString remembered = scanState().rememberedPagesToScan;
        setPagesText(remembered.isEmpty() ? QString::number(defaultPagesToScan()) : remembered);
    } else {
        scanState().rememberedPagesToScan = m_c.at(QStringLiteral("txtPagesToScan")).text;
        setPagesText(QStringLiteral("1"));
    }
}

void frmActionsCore::paperSizeClicked() {
    FormControl& h = m_c[QStringLiteral("txtCustomHeight")];
    FormControl& w = m_c[QStringLiteral("txtCustomWidth")];
    if (m_c.at(QStringLiteral("lstPaperSize")).text != QLatin1String("Custom")) {
        h.text.clear();
        w.text.clear();
        h.enabled = w.enabled = m_c[QStringLiteral("lblCustom")].enabled = false;
        return;
    }
    const QString jt = selectedJobType();
    const QString hv = m_store.value(jt, QStringLiteral("CustomHeight"), QString());
    const QString wv = m_store.value(jt, QStringLiteral("CustomWidth"), QString());
    h.text = hv.isEmpty() ? QStringLiteral("11") : hv;
    w.text = wv.isEmpty() ? QStringLiteral("8.5") : wv;
    h.enabled = w.enabled = m_c[QStringLiteral("lblCustom")].enabled = true;
}

void frmActionsCore::onTheFlyClicked(const QString& control) {
    for (const OnTheFlyBox& b : kOnTheFly)
        if (control == QLatin1String(b.control))
            scanState().onTheFly.*(b.flag) = m_c.at(control).checked;
    if (control == QLatin1String("chkUseLandscape"))
        scanState().landscape = m_c.at(control).checked;
}

void frmActionsCore::setChecked(const QString& control, bool checked) {
    FormControl& c = m_c[control];
    c.checked = checked;
    if (control == QLatin1String("ChkShowTWAIN"))
        switchJobTypes(checked);
    else if (control == QLatin1String("chkUseNMFD"))
        nmfdClicked();
    else if (control == QLatin1String("chkUseADF"))
        feederClicked();
    else if (control == QLatin1String("ChkUseBatchScanning"))
        batchScanningClicked();
    else if (control == QLatin1String("chkCloseTwain"))
        scanState().closeTwainAfterScan = checked;
    else
        onTheFlyClicked(control);
    notify();
}

void frmActionsCore::selectItem(const QString& control, int index) {
    FormControl& c = m_c[control];
    if (control == QLatin1String("LstSettings")) {
        const bool load = !m_justAdded;
        m_justAdded = false;
        loadJobType(index, load);
    } else {
        c.index = index >= 0 && index < c.items.size() ? index : -1;
        c.text = c.index >= 0 ? c.items[c.index] : QString();
        if (control == QLatin1String("lstPaperSize"))
            paperSizeClicked();
    }
    notify();
}

void frmActionsCore::click(const QString& button) {
    if (button == QLatin1String("cmdNewSetting"))
        newJobType();
    else if (button == QLatin1String("cmdDeleteSetting"))
        deleteJobType();
    else if (button == QLatin1String("cmdExport"))
        exportJobTypes();
    else if (button == QLatin1String("cmdImport"))
        importJobTypes();
    else if (button == QLatin1String("cmdSelectScanner"))
        selectScanner();
    else if (button == QLatin1String("cmdSaveSettings")) {
        if (saveJobType())
            m_focus = QStringLiteral("cmdScanDelete");
    } else if (button == QLatin1String("cmdScanDelete"))
        scanOrDelete();
    else if (button == QLatin1String("cmdExit"))
        requestClose();
    notify();
}

// ---- Saving, new, delete ----------------------------------------------------

bool frmActionsCore::saveJobType() {
    const FormControl& h = m_c.at(QStringLiteral("txtCustomHeight"));
    const FormControl& w = m_c.at(QStringLiteral("txtCustomWidth"));
    if ((h.enabled || w.enabled) && (h.text.trimmed().isEmpty() || w.text.trimmed().isEmpty())) {
        ui().warn(QStringLiteral("Invalid Custom Paper Size"));
        m_focus = QStringLiteral("txtCustomHeight");
        return false;
    }
    SettingsStore& st = settingsStore();
    const QString jt = selectedJobType().isEmpty() ? JobTypeStore::kDefaultName : selectedJobType();
    GeneralSettings& opt = g().options;

    // 2. Job types on or off.
    const bool useJobTypes = m_c.at(QStringLiteral("ChkShowTWAIN")).checked;
    st.save(kSettings, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
    scanState().useJobTypeSettings = useJobTypes;

    // 3. Separation.
    const bool batch = m_c.at(QStringLiteral("ChkUseBatchScanning")).checked;
    m_store.setValue(jt, QStringLiteral("UseBatchScanning"), checkText(batch));
    auto separation = [&](const QString& count, bool fixed, const QString& bfn) {
        m_store.setValue(jt, QStringLiteral("FixedPageCount"), count);
        m_store.setValue(jt, QStringLiteral("UseFixedPageCount"), flagText(fixed));
        opt.set(QStringLiteral("FixedPageCount"), count);
        opt.setFlag(QStringLiteral("UseFixedPageCount"), fixed);
        if (!bfn.isEmpty()) {
            m_store.setValue(jt, QStringLiteral("UseBarcodeAsFileName"), bfn);
            opt.set(QStringLiteral("UseBarcodeAsFileName"), bfn);
        }
    };
    if (batch) {
        switch (m_c.selectedOption(QStringLiteral("optSeparator"), 3)) {
            case 1:
                separation(QStringLiteral("0"), false, QStringLiteral("False"));
                break;
            case 0:
                separation(m_c.at(QStringLiteral("txtFixedPageCount")).text, true, QStringLiteral("False"));
                break;
            case 2: {
                separation(QStringLiteral("-1"), true,
                           flagText(m_c.at(QStringLiteral("chkUseBarcodeAsFilename")).checked));
                const QString type = m_c.at(QStringLiteral("lstBarcodes")).text;
                m_store.setValue(jt, QStringLiteral("BarcodeType"), type);
                opt.set(QStringLiteral("BarcodeType"), type);
                const int loc = m_c.selectedOption(QStringLiteral("optBarcodeLocation"), 4);
                if (loc >= 0) {
                    m_store.setValue(jt, QStringLiteral("BarcodeLocation"), QLatin1String(kLocations[loc]));
                    opt.set(QStringLiteral("BarcodeLocation"), QLatin1String(kLocations[loc]));
                }
                break;
            }
            default:
                break;
        }
    } else {
        m_c[QStringLiteral("txtFixedPageCount")].text = QStringLiteral("0");
        separation(QStringLiteral("0"), false, QString());
    }
    opt.setFlag(QStringLiteral("UseBatchScanning"), batch);

    // 4.
    const bool closeTwain = m_c.at(QStringLiteral("chkCloseTwain")).checked;
    st.save(kSettings, QStringLiteral("Close Twain After Scan"), flagText(closeTwain));
    scanState().closeTwainAfterScan = closeTwain;
    opt.setFlag(QStringLiteral("Close Twain After Scan"), closeTwain);

    // 5. The record.
    const QString scanner = m_c.at(QStringLiteral("txtScanner")).text;
    if (!m_c.at(QStringLiteral("fraTWAIN")).enabled) {
        m_store.setValue(jt, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
        m_store.setValue(jt, QStringLiteral("Scanner"), scanner);
        return true;
    }
    auto box = [&](const char* control) { return checkText(m_c.at(L(control)).checked); };
    ScannerCapabilities& caps = scanState().caps;
    m_store.setValue(jt, QStringLiteral("UseColour"), box("chkUseColour"));
    m_store.setValue(jt, QStringLiteral("UseAdf"), box("chkUseADF"));
    if (caps.duplexAvailable) {
        m_store.setValue(jt, QStringLiteral("UseDuplex"), box("chkUseDuplex"));
        m_store.setValue(jt, QStringLiteral("UseManualDuplex"), QStringLiteral("0"));
        caps.manualDuplexMode = false;
    } else {
        m_store.setValue(jt, QStringLiteral("UseDuplex"), QStringLiteral("0"));
        m_store.setValue(jt, QStringLiteral("UseManualDuplex"), box("chkUseDuplex"));
        caps.manualDuplexMode = true;
    }
    m_store.setValue(jt, QStringLiteral("Landscape"), box("chkUseLandscape"));
    m_store.setValue(jt, QStringLiteral("UseNMFD"), box("chkUseNMFD"));
    const QString size = m_c.at(QStringLiteral("lstPaperSize")).text;
    m_store.setValue(jt, QStringLiteral("Papersize"), size);
    if (size == QLatin1String("Custom")) {
        m_store.setValue(jt, QStringLiteral("CustomHeight"), h.text);
        m_store.setValue(jt, QStringLiteral("CustomWidth"), w.text);
    }
    m_store.setValue(jt, QStringLiteral("LastPapersize"), size);
    const QString density = m_c.at(QStringLiteral("lstDensity")).text;
    m_store.setValue(jt, QStringLiteral("Density"), density);
    m_store.setValue(jt, QStringLiteral("LastDensity"), density);
    m_store.setValue(jt, QStringLiteral("Brightness"), m_c.at(QStringLiteral("txtBrightness")).text);
    m_store.setValue(jt, QStringLiteral("Contrast"), m_c.at(QStringLiteral("txtContrast")).text);
    m_store.setValue(jt, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
    m_store.setValue(jt, QStringLiteral("Scanner"), scanner);
    for (const OnTheFlyBox& b : kOnTheFly)
        m_store.setValue(jt, L(b.key), box(b.control));
    m_store.saveSettingNames(m_c.at(QStringLiteral("LstSettings")).items);
    const QString kfi = m_c.at(QStringLiteral("lstKFI")).text;
    m_store.setValue(jt, QStringLiteral("KFIName"), kfi == JobTypeStore::kDefaultName ? QString() : kfi);
    return true;
}

void frmActionsCore::newJobType() {
    for (;;) {
        const auto answer = ui().inputText(QStringLiteral("Enter a job type name for these settings"),
                                           QStringLiteral("Save Settings As"));
        if (!answer || answer->isEmpty())
            return;
        const QString name = JobTypeStore::cleanName(*answer);
        if (name.isEmpty())
            return;
        FormControl& list = m_c[QStringLiteral("LstSettings")];
        // "_Defaults" is dropped whenever the list is read back, so it is taken too.
        if (list.items.contains(name) || name == QLatin1String("_Defaults")) {
            ui().warn(QStringLiteral("Job type name ") + name + QStringLiteral(" is already in use, try another name"));
            continue;
        }
        list.items << name;
        m_justAdded = true;
        selectItem(QStringLiteral("LstSettings"), list.items.size() - 1);
        saveJobType();
        return;
    }
}

void frmActionsCore::deleteJobType() {
    const QString jt = selectedJobType();
    if (jt.isEmpty() || jt == JobTypeStore::kDefaultName) {
        ui().warn(QStringLiteral("You are not allowed to delete the default entry from the list"));
        return;
    }
    if (!ui().askYesNo(QStringLiteral("Are you sure you want to delete jobtype ") + jt + QLatin1Char('?')))
        return;
    FormControl& list = m_c[QStringLiteral("LstSettings")];
    list.items.removeAt(list.index);
    selectItem(QStringLiteral("LstSettings"), 0);
}

// ---- Export and import --------------------------------------------------------

void frmActionsCore::exportJobTypes() {
    const QString path = jobTypeExchangeFile();
    if (QFileInfo::exists(path)) {
        if (!ui().askYesNo(QStringLiteral("Is it OK to overwrite the existing export file ") + path + QLatin1Char('?')))
            return;
        QFile f(path);
        if (!f.remove()) {
            ui().critical(QStringLiteral("Error deleting the existing jobtype export file, ") + f.errorString());
            return;
        }
    }
    QString text;
    int count = 0;
    const QStringList items = m_c.at(QStringLiteral("LstSettings")).items;
    m_exporting = true;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i] == JobTypeStore::kDefaultName)
            continue;
        selectItem(QStringLiteral("LstSettings"), i);
        if (m_close)
            break;
        const bool hasDuplex = scanState().caps.duplexAvailable;
        const QString duplexBox = checkText(m_c.at(QStringLiteral("chkUseDuplex")).checked);
        for (const char* key : exportedJobTypeKeys()) {
            const QString k = L(key);
            QString v;
            if (k == QLatin1String("UseColour"))
                v = checkText(m_c.at(QStringLiteral("chkUseColour")).checked);
            else if (k == QLatin1String("UseAdf"))
                v = checkText(m_c.at(QStringLiteral("chkUseADF")).checked);
            else if (k == QLatin1String("UseDuplex"))
                v = hasDuplex ? duplexBox : QStringLiteral("0");
            else if (k == QLatin1String("UseManualDuplex"))
                v = hasDuplex ? QStringLiteral("0") : duplexBox;
            else if (k == QLatin1String("Landscape"))
                v = checkText(m_c.at(QStringLiteral("chkUseLandscape")).checked);
            else if (k == QLatin1String("UseNMFD"))
                v = checkText(m_c.at(QStringLiteral("chkUseNMFD")).checked);
            else if (k == QLatin1String("Papersize") || k == QLatin1String("LastPapersize"))
                v = m_c.at(QStringLiteral("lstPaperSize")).text;
            else if (k == QLatin1String("CustomHeight"))
                v = m_c.at(QStringLiteral("txtCustomHeight")).text;
            else if (k == QLatin1String("CustomWidth"))
                v = m_c.at(QStringLiteral("txtCustomWidth")).text;
            else if (k == QLatin1String("Density") || k == QLatin1String("LastDensity"))
                v = m_c.at(QStringLiteral("lstDensity")).text;
            else if (k == QLatin1String("Brightness"))
                v = m_c.at(QStringLiteral("txtBrightness")).text;
            else if (k == QLatin1String("Contrast"))
                v = m_c.at(QStringLiteral("txtContrast")).text;
            else
                for (const OnTheFlyBox& b : kOnTheFly)
                    if (k == QLatin1String(b.key))
                        v = checkText(m_c.at(L(b.control)).checked);
            text += exchangeLineText(items[i], k, v);
        }
        ++count;
    }
    m_exporting = false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        ui().critical(QStringLiteral("Error writing the jobtype export file, ") + out.errorString());
        return;
    }
    ui().inform(QString::number(count) + QStringLiteral(" job types exported to ") + path);
}

void frmActionsCore::importJobTypes() {
    const QString path = jobTypeExchangeFile();
    QFile f(path);
    if (!QFileInfo::exists(path)) {
        ui().critical(QStringLiteral("The import file ") + path + QStringLiteral(" does not exist, aborting"));
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        ui().critical(QStringLiteral("The import file ") + path + QStringLiteral(" could not be read: ") +
                      f.errorString());
        return;
    }
    const QString all = QString::fromUtf8(f.readAll());
    QStringList lines = all.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    FormControl& list = m_c[QStringLiteral("LstSettings")];
    QString block;
    bool accepted = false;
    int count = 0;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto parsed = parseExchangeLine(line);
        if (!parsed) {
            ui().warn(QStringLiteral("Skipping Invalid line data at line number ") + QString::number(n + 1));
            continue;
        }
        if (parsed->name != block) {
            block = parsed->name;
            if (list.items.contains(block)) {
                accepted = ui().askYesNo(QStringLiteral("Do you want to overwrite the existing job type ") + block +
                                         QStringLiteral(" with the new settings?"));
            } else {
                list.items << block;
                m_store.saveSettingNames(list.items);
                accepted = true;
            }
            if (accepted)
                ++count;
        }
        if (accepted)
            m_store.setValue(block, parsed->key, parsed->value);
    }
    ui().inform(QString::number(count) + QStringLiteral(" job types were imported"));
}

// ---- Scanner selection ---------------------------------------------------------

void frmActionsCore::selectScanner() {
    const QString before = scanState().currentScanner;
    if (showSourceDialog() != SourceDialogResult::Chosen)
        return;
    const QString name = scanState().currentScanner;
    m_c[QStringLiteral("txtScanner")].text = name;
    const QString jt = selectedJobType().isEmpty() ? JobTypeStore::kDefaultName : selectedJobType();
    m_store.setValue(jt, QStringLiteral("Scanner"), name);
    if (name != before)
        scanState().caps.detectionRequested = true;
    const bool useJobTypes = settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true);
    if (m_c.at(QStringLiteral("ChkShowTWAIN")).enabled) {
        if (scanState().caps.detectionRequested && !detectCapabilities()) {
            ui().critical(QStringLiteral("Error detecting scanner, aborting operation!"));
            requestClose();
            return;
        }
        setPagesText(pagesRule());
        if (useJobTypes)
            m_c[QStringLiteral("ChkShowTWAIN")].checked = true;
    } else if (useJobTypes) {
        m_c[QStringLiteral("ChkShowTWAIN")].checked = true;
        setJobTypeControlsEnabled(false);
        setPagesText(QStringLiteral("1"));
    }
    m_c[QStringLiteral("cmdSaveSettings")].enabled = true;
    if (m_c.at(QStringLiteral("ChkShowTWAIN")).checked)
        switchJobTypes(true);
}

// ---- Scan or delete ----------------------------------------------------------

ScanRequest frmActionsCore::buildRequest() const {
    ScanRequest r;
    r.option = ScanOption(std::max(0, m_c.selectedOption(QStringLiteral("optOption"), 4)));
    r.pagesText = m_c.at(QStringLiteral("txtPagesToScan")).text;
    r.startingText = m_c.at(QStringLiteral("txtStartingPage")).text;
    r.currFileName = m_in.currFileName;
    NegotiationInput& n = r.negotiation;
    n.pagesToScan = r.pagesText;
    n.useNMFD = m_c.at(QStringLiteral("chkUseNMFD")).checked;
    n.useTwainSettings = m_c.at(QStringLiteral("ChkShowTWAIN")).checked;
    n.colour = m_c.at(QStringLiteral("chkUseColour")).checked;
    n.feeder = m_c.at(QStringLiteral("chkUseADF")).checked;
    n.duplex = m_c.at(QStringLiteral("chkUseDuplex")).checked;
    n.manualDuplexMode = scanState().caps.manualDuplexMode;
    n.paperSize = m_c.at(QStringLiteral("lstPaperSize")).text;
    n.customHeight = m_c.at(QStringLiteral("txtCustomHeight")).text;
    n.customWidth = m_c.at(QStringLiteral("txtCustomWidth")).text;
    n.landscape = m_c.at(QStringLiteral("chkUseLandscape")).checked;
    n.density = m_c.at(QStringLiteral("lstDensity")).text;
    n.brightness = m_c.at(QStringLiteral("txtBrightness")).text;
    n.brightnessEnabled = m_c.at(QStringLiteral("txtBrightness")).enabled;
    n.contrast = m_c.at(QStringLiteral("txtContrast")).text;
    n.contrastEnabled = m_c.at(QStringLiteral("txtContrast")).enabled;
    r.cleanup = scanState().onTheFly;
    r.density = n.density;
    r.paperSize = n.paperSize;
    return r;
}

void frmActionsCore::scanOrDelete() {
    if (!m_c.at(QStringLiteral("cmdScanDelete")).enabled)
        return;
    const ScanRequest request = buildRequest();
    // The job type is saved first, as it always has been; a refused save (an
    // empty custom size) stops the scan before anything is changed.
    if (!saveJobType())
        return;
    m_c[QStringLiteral("cmdScanDelete")].enabled = false;
    notify();
    m_outcome = m_runner ? m_runner(request, m_host) : runScan(request, m_host);
    m_c[QStringLiteral("cmdScanDelete")].enabled = true;
    // The window stays open when nothing was touched: a loading prompt the
    // operator cancelled, or a scanner that could not be used (another can be chosen).
    if (m_outcome.kind != ScanOutcome::Cancelled && m_outcome.kind != ScanOutcome::Failed)
        requestClose();
}

}  // namespace pagora
