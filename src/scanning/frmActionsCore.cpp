// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/frmActionsCore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "common/Log.h"
#include "profiling/BarcodeReader.h"
#include "profiling/SeparatorSearch.h"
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

// The controls of a job type (the frame and the list commands).
constexpr std::initializer_list<ActCtl> kJobTypeControls = {
    ActCtl::FraTWAIN,        ActCtl::LstSettings,     ActCtl::CmdNewSetting,     ActCtl::CmdDeleteSetting,
    ActCtl::CmdExport,       ActCtl::CmdImport,       ActCtl::ChkUseColour,      ActCtl::ChkUseADF,
    ActCtl::ChkUseDuplex,    ActCtl::ChkUseLandscape, ActCtl::ChkUseNMFD,        ActCtl::LstPaperSize,
    ActCtl::TxtCustomHeight, ActCtl::TxtCustomWidth,  ActCtl::LblCustom,         ActCtl::LstDensity,
    ActCtl::TxtBrightness,   ActCtl::TxtContrast,     ActCtl::ChkIERotateLeft90, ActCtl::ChkIERotateRight90,
    ActCtl::ChkIEDeskew,     ActCtl::ChkIEDespeckle1, ActCtl::ChkIEDespeckle3,   ActCtl::ChkIEDeleteBlankPages,
    ActCtl::LstKFI,
};

// How a key of the job type record takes its value from its control.
enum class Field {
    Box,           // a check box: "1" or "0"
    DeviceDuplex,  // the duplex box on a scanner that turns sheets itself, else "0"
    ManualDuplex,  // the duplex box on a scanner without duplex (two passes), else "0"
    Text,          // the text of a box or the selected item of a list
    CustomSize,    // the text of a custom size box, saved only with the size "Custom"
    Patch,         // the patch separator list: its type, empty for "None"
};
struct JobTypeField {
    ActCtl control;
    const char* key;  // as saved and exported (the store matches keys without regard to case)
    Field kind;
    bool OnTheFlyCleanup::*onTheFly;  // the scan state flag an on-the-fly box sets, or none
};
// The job type record and the window's controls: the save writes these keys, the export
// writes them in this order, and loading reads each control from its row's key.
constexpr JobTypeField kJobTypeFields[] = {
    {ActCtl::ChkUseColour, "UseColour", Field::Box, nullptr},
    {ActCtl::ChkUseADF, "UseAdf", Field::Box, nullptr},
    {ActCtl::ChkUseDuplex, "UseDuplex", Field::DeviceDuplex, nullptr},
    {ActCtl::ChkUseDuplex, "UseManualDuplex", Field::ManualDuplex, nullptr},
    {ActCtl::ChkUseLandscape, "Landscape", Field::Box, nullptr},
    {ActCtl::ChkUseNMFD, "UseNMFD", Field::Box, nullptr},
    {ActCtl::LstPaperSize, "Papersize", Field::Text, nullptr},
    {ActCtl::TxtCustomHeight, "CustomHeight", Field::CustomSize, nullptr},
    {ActCtl::TxtCustomWidth, "CustomWidth", Field::CustomSize, nullptr},
    {ActCtl::LstPaperSize, "LastPapersize", Field::Text, nullptr},
    {ActCtl::LstDensity, "Density", Field::Text, nullptr},
    {ActCtl::LstDensity, "LastDensity", Field::Text, nullptr},
    {ActCtl::TxtBrightness, "Brightness", Field::Text, nullptr},
    {ActCtl::TxtContrast, "Contrast", Field::Text, nullptr},
    {ActCtl::ChkIERotateLeft90, "IERotateLeft90", Field::Box, &OnTheFlyCleanup::rotateLeft},
    {ActCtl::ChkIERotateRight90, "IERotateRight90", Field::Box, &OnTheFlyCleanup::rotateRight},
    {ActCtl::ChkIEDeskew, "IEDeskew", Field::Box, &OnTheFlyCleanup::deskew},
    {ActCtl::ChkIEDespeckle1, "IEDespeckle1", Field::Box, &OnTheFlyCleanup::despeckleFine},
    {ActCtl::ChkIEDespeckle3, "IEDespeckle3", Field::Box, &OnTheFlyCleanup::despeckleRough},
    {ActCtl::ChkIEDeleteBlankPages, "IEDeleteBlankPages", Field::Box, &OnTheFlyCleanup::deleteBlankPages},
    {ActCtl::LstPatchSeparator, "PatchSeparator", Field::Patch, nullptr},
};

// The key a control is loaded from: its first row (of the kind, when one is given).
QString fieldKey(ActCtl control, std::optional<Field> kind = std::nullopt) {
    for (const JobTypeField& f : kJobTypeFields)
        if (f.control == control && (!kind || f.kind == *kind))
            return QString::fromLatin1(f.key);
    Q_ASSERT(false);
    return {};
}

// The value a row of the record takes from the window as it stands.
QString fieldValue(const frmActionsCore::Controls& c, const JobTypeField& f) {
    const bool deviceDuplex = scanState().caps.duplexAvailable;
    switch (f.kind) {
        case Field::Box:
            return checkText(c.at(f.control).checked);
        case Field::DeviceDuplex:
            return deviceDuplex ? checkText(c.at(f.control).checked) : QStringLiteral("0");
        case Field::ManualDuplex:
            return deviceDuplex ? QStringLiteral("0") : checkText(c.at(f.control).checked);
        case Field::Text:
        case Field::CustomSize:
            return c.at(f.control).text;
        case Field::Patch:
            return SeparatorRule::patchTypeOf(c.at(f.control).text);
    }
    return {};
}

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
        ActCtl id;
        const char* caption;
        const char* tip;
    };
    // clang-format off
    const Init init[] = {
        {ActCtl::OptOption1, "Append Pages", "Appends pages after the displayed pages"},
        {ActCtl::OptOption0, "Insert Pages", "Insert pages into the displayed pages"},
        {ActCtl::OptOption2, "Replace Pages", "Replaces pages in the displayed pages"},
        {ActCtl::OptOption3, "Delete Pages", "Deletes pages from the displayed pages"},
        {ActCtl::TxtPagesToScan, "", "Set the number of pages to scan"},
        {ActCtl::LblPagesToScan, "Pages to scan", ""},
        {ActCtl::TxtStartingPage, "", "Insert/Replace/Delete starting from page"},
        {ActCtl::LblStartingPage, "Starting Page", ""},
        {ActCtl::ChkCloseTwain, "Close the scanner after the scan", "Ends the session with the scanner and closes this window when the last page is in; leave it ticked unless you were told otherwise"},
        {ActCtl::ChkShowTWAIN, "Use the scanner's settings", "Tick this to set up your own permanent scanner settings below (job types)"},
        {ActCtl::LblSettings, "Available Job Types:", ""},
        {ActCtl::LstSettings, "", "Select a scanner job type from this list"},
        {ActCtl::CmdNewSetting, "+", "New (+): create a new job type based on the current Scanner Settings"},
        {ActCtl::CmdDeleteSetting, "-", "Delete (-): remove the currently selected job type from the list"},
        {ActCtl::CmdExport, "E", "Export (E): write all job types (except Default) to a CSV file"},
        {ActCtl::CmdImport, "I", "Import (I): selectively import job types from a CSV file"},
        {ActCtl::FraTWAIN, "Scanner Settings", ""},
        {ActCtl::ChkUseColour, "Use Colour", "Scan in colour instead of black and white"},
        {ActCtl::ChkUseADF, "Use ADF", "Feed the pages from the automatic document feeder (ADF) instead of the glass"},
        {ActCtl::ChkUseDuplex, "Use Duplex", "Scan both sides of each sheet"},
        {ActCtl::ChkUseLandscape, "Landscape", "The pages lie across: the scan area is turned through 90 degrees"},
        {ActCtl::ChkUseNMFD, "Use NMFD", "Networked multifunction device (NMFD): only the number of pages is sent; colour, feeder, size and the other settings stay as the device has them"},
        {ActCtl::LblDensity, "Density (dpi)", ""},
        {ActCtl::LstDensity, "", "Select the scanner density"},
        {ActCtl::LblPaperSize, "Paper Size", ""},
        {ActCtl::LstPaperSize, "", "Select the scanner papersize"},
        {ActCtl::LblCustom, "Custom     H                  W", ""},
        {ActCtl::TxtCustomHeight, "", "Height in Inches"},
        {ActCtl::TxtCustomWidth, "", "Width in Inches"},
        {ActCtl::LblBrightness, "Brightness", ""},
        {ActCtl::TxtBrightness, "", "Enter a value between 1 and 255 (default 128)"},
        {ActCtl::LblContrast, "Contrast", ""},
        {ActCtl::TxtContrast, "", "Enter a value between 1 and 255 (default 128)"},
        {ActCtl::ChkIERotateLeft90, "-90", "Turn each page a quarter turn anticlockwise as it is scanned"},
        {ActCtl::ChkIERotateRight90, "+90", "Turn each page a quarter turn clockwise as it is scanned"},
        {ActCtl::ChkIEDeskew, "DS", "Deskew (DS): straighten each page as it is scanned"},
        {ActCtl::ChkIEDespeckle1, "DSP1", "Despeckle 1 x 1 (DSP1): remove single-dot specks from each page as it is scanned"},
        {ActCtl::ChkIEDespeckle3, "DSP3", "Despeckle 3 x 3 (DSP3): remove specks up to 3 dots across from each page as it is scanned"},
        {ActCtl::ChkIEDeleteBlankPages, "DBP", "Delete blank pages (DBP): remove the blank pages of the scan when it has finished"},
        {ActCtl::LblKFI, "Available KFI Types:", ""},
        {ActCtl::LstKFI, "", "Select a KFI type from this list"},
        {ActCtl::CmdSelectScanner, "Select Scanner", "Click here to choose another scanner"},
        {ActCtl::TxtScanner, "", "This is the scanner you have selected"},
        {ActCtl::ChkUseBatchScanning, "Batch Scanning", "Choose Batch Scanning or Document Scanning"},
        {ActCtl::FraBatchScanning, "", ""},
        {ActCtl::OptSeparator1, "Separators", "Using separator pages to indicate document start/end within batch"},
        {ActCtl::OptSeparator0, "Fixed Pages", "Using a fixed page count to indicate where documents start/end within batch"},
        {ActCtl::OptSeparator2, "Barcode", "Using barcodes on the first page of a document to indicate where it starts within batch"},
        {ActCtl::TxtFixedPageCount, "", "0 defaults to using separator pages, >=1 documents are split based on this value"},
        {ActCtl::ChkUseBarcodeAsFilename, "BFN", "Barcode file name (BFN): use the barcode as the file name of each document"},
        {ActCtl::LstBarcodes, "", "Choose your barcode type from this list"},
        {ActCtl::OptBarcodeLocation0, "A", "A (anywhere): the barcode is located anywhere on the page"},
        {ActCtl::OptBarcodeLocation1, "T", "T (top): the barcode is located on the top third of the page"},
        {ActCtl::OptBarcodeLocation2, "M", "M (middle): the barcode is located on the middle third of the page"},
        {ActCtl::OptBarcodeLocation3, "B", "B (bottom): the barcode is located on the bottom third of the page"},
        {ActCtl::LstPatchSeparator, "", "Separator sheets: None for black or white sheets, or the patch code of the patch sheets between documents"},
        {ActCtl::CmdSaveSettings, "S&ave Settings", "Save your job type settings"},
        {ActCtl::CmdScanDelete, "&Scan", "Start scanning"},
        {ActCtl::CmdExit, "E&xit", "Close this screen"},
    };
    // clang-format on
    for (const Init& i : init) {
        FormControl& c = m_c[i.id];
        c.caption = QString::fromLatin1(i.caption);
        c.toolTip = QString::fromLatin1(i.tip);
    }
    m_c.setItems(ActCtl::LstDensity, densityNames());
    // A stored density not in the list leaves the selection as it was: never empty.
    m_c.selectText(ActCtl::LstDensity, QStringLiteral("200"));
    m_c.setItems(ActCtl::LstPaperSize, paperSizeNames());
    m_c.setItems(ActCtl::LstBarcodes, barcodeTypeNames());
    m_c.setItems(ActCtl::LstPatchSeparator, patchSeparatorNames());
    m_c.selectText(ActCtl::LstPatchSeparator, patchSeparatorNames().front());
    // txtScanner only shows the name: the widget makes it read-only.
    m_c[ActCtl::CmdSaveSettings].enabled = false;
    m_c[ActCtl::TxtStartingPage].visible = false;
    m_c[ActCtl::LblStartingPage].visible = false;
    m_c[ActCtl::LstKFI].visible = false;
    m_c[ActCtl::LblKFI].visible = false;
    selectOption(ActGroup::Option, int(ScanOption::Append));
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
    const FormControl& l = m_c.at(ActCtl::LstSettings);
    return l.index >= 0 ? l.items[l.index] : QString();
}

void frmActionsCore::setJobTypeControlsEnabled(bool on) {
    for (ActCtl id : kJobTypeControls)
        m_c[id].enabled = on;
}

// ---- Opening -------------------------------------------------------------

void frmActionsCore::open() {
    const Globals& gl = g();
    // 2. Scan enabled; the viewer out of the way when asked.
    m_c[ActCtl::CmdScanDelete].enabled = true;
    if (gl.options.flag(QStringLiteral("Minimise Viewer During Scan"))) {
        m_host.setViewerMinimised(true);
        m_minimisedViewer = true;
    }

    // 3. Without an image only a first scan is possible.
    const bool image = m_host.showsImage();
    m_c[ActCtl::OptOption1].caption = image ? QStringLiteral("Append Pages") : QStringLiteral("Scan Pages");
    for (int i : {0, 2, 3})
        m_c[optionControl(ActGroup::Option, i)].enabled = image;

    // 4. The action the caller asked for.
    const QString a = m_in.action;
    const QString startText = m_in.startingPage == -1 ? QString() : QString::number(m_in.startingPage);
    auto lockTo = [&](int index) {
        for (int i = 0; i < 4; ++i)
            if (i != index)
                m_c[optionControl(ActGroup::Option, i)].enabled = false;
    };
    if (a == QLatin1String("APPEND") || a == QLatin1String("INSERT") || a == QLatin1String("REPLACE")) {
        const int index = a == QLatin1String("APPEND") ? 1 : a == QLatin1String("INSERT") ? 0 : 2;
        m_c[optionControl(ActGroup::Option, index)].enabled = true;
        optionClicked(index);
        if (m_in.startingPage != -1)
            setStartingText(startText);
        lockTo(index);
        m_c[ActCtl::ChkShowTWAIN].enabled = true;
    } else if (a == QLatin1String("DELETE")) {
        m_c[ActCtl::OptOption3].enabled = true;
        optionClicked(3);
        if (m_in.startingPage != -1)
            setStartingText(startText);
        setPagesText(QStringLiteral("1"));
        lockTo(3);
        m_c[ActCtl::ChkShowTWAIN].enabled = false;
        m_c[ActCtl::FraTWAIN].enabled = false;
    } else {
        m_c[ActCtl::OptOption3].enabled = false;
    }

    // 5, 6, 7.
    const bool closeTwain = settingsStore().getFlag(kSettings, QStringLiteral("Close Twain After Scan"), true);
    m_c[ActCtl::ChkCloseTwain].checked = closeTwain;
    scanState().closeTwainAfterScan = closeTwain;
    FormControl& batch = m_c[ActCtl::ChkUseBatchScanning];
    if (gl.gbBatchMode || gl.gbEditMode) {
        batch.checked = true;
        batch.enabled = false;
    } else {
        batch.checked = gl.options.flag(QStringLiteral("UseBatchScanning"));
    }
    // A home where no scanner was ever chosen uses the only one connected.
    chooseTheOnlyScanner();
    m_c[ActCtl::TxtScanner].text = scanState().currentScanner;

    // 8. Job types, with the last one loaded.
    if (settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true)) {
        m_c[ActCtl::ChkShowTWAIN].checked = true;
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
        m_c[ActCtl::TxtFixedPageCount].visible = true;
    } else {
        m_c[ActCtl::TxtFixedPageCount].visible = false;
        m_c.setEnabled(
            {ActCtl::OptSeparator0, ActCtl::OptSeparator1, ActCtl::OptSeparator2, ActCtl::ChkUseBarcodeAsFilename},
            false);
    }
    notify();
}

void frmActionsCore::activate() {
    if (m_activated)
        return;
    m_activated = true;
    m_c[ActCtl::CmdScanDelete].enabled = true;
    m_focus = ActCtl::CmdScanDelete;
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
    FormControl& c = m_c[ActCtl::TxtPagesToScan];
    if (c.text == text)
        return;
    c.text = text;
    checkPages();
}

void frmActionsCore::setStartingText(const QString& text) {
    FormControl& c = m_c[ActCtl::TxtStartingPage];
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
    FormControl& scan = m_c[ActCtl::CmdScanDelete];
    const QString text = m_c.at(ActCtl::TxtPagesToScan).text;
    const auto n = shortNumber(text);
    if (text.trimmed().isEmpty()) {
        scan.enabled = false;
    } else if (n && *n <= 0) {
        ui().critical(QStringLiteral("Value must be greater than 0"));
        m_focus = ActCtl::TxtPagesToScan;
        setPagesText(QString());
        scan.enabled = false;
    } else if (!n) {
        ui().critical(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
        scan.enabled = false;
    } else {
        scan.enabled = true;
        const auto start = shortNumber(m_c.at(ActCtl::TxtStartingPage).text);
        if (selectedOption(ActGroup::Option) == int(ScanOption::Delete) && start && *start > 0) {
            const QString file = m_in.currFileName.isEmpty() ? g().gcWorkFile : m_in.currFileName;
            const int count = scanFilePageCount(file);
            if (count < *start + *n - 1 && *start <= count)
                setPagesText(QString::number(count - *start + 1));
        }
    }
    --m_pagesDepth;
}

void frmActionsCore::checkStarting() {
    const QString text = m_c.at(ActCtl::TxtStartingPage).text;
    if (text.trimmed().isEmpty())
        return;
    const auto n = shortNumber(text);
    if (n && *n <= 0) {
        ui().critical(QStringLiteral("Value must be greater than 0"));
        m_focus = ActCtl::TxtStartingPage;
        setStartingText(QString());
    } else if (!n) {
        ui().critical(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
    }
}

void frmActionsCore::validate(ActCtl control) {
    const bool brightness = control == ActCtl::TxtBrightness;
    if (!brightness && control != ActCtl::TxtContrast)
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

frmActionsCore::KeyVerdict frmActionsCore::filterKey(ActCtl control, QChar ch, const QString& currentText) {
    if (ch == QLatin1Char('\b') || ch == QLatin1Char('\t'))
        return KeyVerdict::Accept;
    const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (control == ActCtl::TxtPagesToScan || control == ActCtl::TxtStartingPage)
        return digit ? KeyVerdict::Accept : KeyVerdict::Beep;
    if (control == ActCtl::TxtCustomHeight || control == ActCtl::TxtCustomWidth) {
        if (digit || (ch == QLatin1Char('.') && !currentText.contains(QLatin1Char('.'))))
            return KeyVerdict::Accept;
        return KeyVerdict::Drop;
    }
    if (control == ActCtl::TxtBrightness || control == ActCtl::TxtContrast || control == ActCtl::TxtFixedPageCount)
        return digit ? KeyVerdict::Accept : KeyVerdict::Drop;
    return KeyVerdict::Accept;
}

int frmActionsCore::maxLength(ActCtl control) {
    if (control == ActCtl::TxtPagesToScan || control == ActCtl::TxtStartingPage)
        return 4;
    return 32767;
}

void frmActionsCore::setText(ActCtl control, const QString& text) {
    if (control == ActCtl::TxtPagesToScan)
        setPagesText(text);
    else if (control == ActCtl::TxtStartingPage)
        setStartingText(text);
    else
        m_c[control].text = text;
    notify();
}

// ---- Options -------------------------------------------------------------

void frmActionsCore::showStartingBox(const QString& label) {
    FormControl& box = m_c[ActCtl::TxtStartingPage];
    if (!box.visible && m_in.startingPage > 0)
        setStartingText(QString::number(m_in.startingPage));
    box.visible = true;
    FormControl& l = m_c[ActCtl::LblStartingPage];
    l.visible = true;
    l.caption = label;
}

void frmActionsCore::optionClicked(int index) {
    selectOption(ActGroup::Option, index);
    m_c[ActCtl::LblPagesToScan].caption = QStringLiteral("Pages to scan");
    m_c[ActCtl::CmdScanDelete].caption = QStringLiteral("&Scan");
    switch (ScanOption(index)) {
        case ScanOption::Append:
            m_c[ActCtl::TxtStartingPage].visible = false;
            m_c[ActCtl::LblStartingPage].visible = false;
            break;
        case ScanOption::Insert:
            showStartingBox(QStringLiteral("Insert Before Page"));
            break;
        case ScanOption::Replace:
            showStartingBox(QStringLiteral("Starting Page"));
            break;
        case ScanOption::Delete:
            showStartingBox(QStringLiteral("Starting Page"));
            m_c[ActCtl::LblPagesToScan].caption = QStringLiteral("Pages to delete");
            m_c[ActCtl::CmdScanDelete].caption = QStringLiteral("&Delete");
            break;
    }
}

void frmActionsCore::clickOption(ActGroup group, int index) {
    if (index < 0 || index >= optionCount(group))
        return;
    switch (group) {
        case ActGroup::Option:
            if (m_c.at(optionControl(group, index)).enabled)
                optionClicked(index);
            break;
        case ActGroup::Separator:
            separatorClicked(index);
            break;
        case ActGroup::BarcodeLocation:
            selectOption(group, index);
            break;
    }
    notify();
}

void frmActionsCore::selectOption(ActGroup group, int index) {
    m_c.selectOption(optionControl(group, 0), optionCount(group), index);
}

int frmActionsCore::selectedOption(ActGroup group) const {
    return m_c.selectedOption(optionControl(group, 0), optionCount(group));
}

// ---- Job types on and off, loading -----------------------------------------

void frmActionsCore::fillJobTypeList() {
    QStringList items{JobTypeStore::kDefaultName};
    items << m_store.settingNames();
    m_c.setItems(ActCtl::LstSettings, items);
}

void frmActionsCore::switchJobTypes(bool on) {
    scanState().useJobTypeSettings = on;
    if (!on) {
        setJobTypeControlsEnabled(false);
        m_c[ActCtl::TxtScanner].text = scanState().currentScanner;
        return;
    }
    setJobTypeControlsEnabled(true);
    m_c.setEnabled({ActCtl::TxtCustomHeight, ActCtl::TxtCustomWidth, ActCtl::LblCustom}, false);
    m_c[ActCtl::TxtFixedPageCount].text = g().options.text(QStringLiteral("FixedPageCount"));
    fillJobTypeList();
    FormControl& kfi = m_c[ActCtl::LstKFI];
    kfi.visible = false;
    m_c[ActCtl::LblKFI].visible = false;
    m_c.setItems(ActCtl::LstKFI, {JobTypeStore::kDefaultName});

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
        m_c.setItems(ActCtl::LstKFI, kfiItems);
        const QString want = scanState().currentKFIName;
        m_c.selectText(ActCtl::LstKFI, !want.isEmpty() && kfiNames.contains(want) ? want : JobTypeStore::kDefaultName);
        kfi.visible = true;
        m_c[ActCtl::LblKFI].visible = true;
    } else {
        m_c.selectText(ActCtl::LstKFI, JobTypeStore::kDefaultName);
    }
    m_c[ActCtl::CmdSaveSettings].enabled = true;
}

bool frmActionsCore::selectSource(const QString& name) {
    const SelectResult r = selectSourceByName(name);
    if (r == SelectResult::NoSourceManager) {
        m_c[ActCtl::TxtScanner].text = QStringLiteral("NONE");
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
    if (!m_c.at(ActCtl::ChkShowTWAIN).enabled &&
        settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true)) {
        m_c[ActCtl::ChkShowTWAIN].checked = true;
        setJobTypeControlsEnabled(false);
        setPagesText(QStringLiteral("1"));
    }
}

void frmActionsCore::loadJobType(int index, bool load) {
    FormControl& list = m_c[ActCtl::LstSettings];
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
    FormControl& scanner = m_c[ActCtl::TxtScanner];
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
    if (selected && m_c.at(ActCtl::ChkShowTWAIN).enabled) {
        if (caps.detectionRequested && !detectCapabilities()) {
            ui().critical(QStringLiteral("Error detecting scanner, aborting operation!"));
            requestClose();
            return;
        }
        setPagesText(pagesRule());
    }
    applyDeleteLock();
    const bool deleteLocked = !m_c.at(ActCtl::ChkShowTWAIN).enabled;

    // 3.
    if (!deleteLocked)
        m_c.setEnabled({ActCtl::LstSettings, ActCtl::CmdNewSetting, ActCtl::CmdDeleteSetting, ActCtl::CmdExport,
                        ActCtl::CmdImport},
                       true);

    // 4. Colour.
    FormControl& colour = m_c[ActCtl::ChkUseColour];
    colour.checked = caps.colourAvailable && m_store.flag(jt, fieldKey(ActCtl::ChkUseColour));
    colour.enabled = caps.colourAvailable && !deleteLocked;
    scanState().useNMFD = m_store.flag(jt, fieldKey(ActCtl::ChkUseNMFD));

    // 5. Feeder, and pages to scan with it.
    FormControl& adf = m_c[ActCtl::ChkUseADF];
    adf.checked = caps.feederPresent && m_store.flag(jt, fieldKey(ActCtl::ChkUseADF));
    adf.enabled = caps.feederPresent && !deleteLocked;
    if (!deleteLocked) {
        if (adf.checked || scanState().useNMFD) {
            setPagesText(QString::number(D));
        } else {
            scanState().rememberedPagesToScan = m_c.at(ActCtl::TxtPagesToScan).text;
            setPagesText(QStringLiteral("1"));
        }
    }

    // 6. Duplex: the device's own, or two passes through the feeder.
    FormControl& duplex = m_c[ActCtl::ChkUseDuplex];
    if (caps.duplexAvailable) {
        duplex.caption = QStringLiteral("Use Duplex");
        duplex.checked = m_store.flag(jt, fieldKey(ActCtl::ChkUseDuplex, Field::DeviceDuplex));
        duplex.enabled = true;
        caps.manualDuplexMode = false;
    } else if (caps.feederPresent) {
        duplex.caption = QStringLiteral("Use Duplex (Manual)");
        duplex.checked = m_store.flag(jt, fieldKey(ActCtl::ChkUseDuplex, Field::ManualDuplex));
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
    const QString size = m_store.value(jt, fieldKey(ActCtl::LstPaperSize));
    m_c.selectText(ActCtl::LstPaperSize, size);
    FormControl& h = m_c[ActCtl::TxtCustomHeight];
    FormControl& w = m_c[ActCtl::TxtCustomWidth];
    if (size == QLatin1String("Custom")) {
        h.text = m_store.value(jt, fieldKey(ActCtl::TxtCustomHeight));
        w.text = m_store.value(jt, fieldKey(ActCtl::TxtCustomWidth));
        h.enabled = w.enabled = m_c[ActCtl::LblCustom].enabled = !deleteLocked;
    } else {
        // A custom size of the job type loaded before must not stay open.
        h.text.clear();
        w.text.clear();
        h.enabled = w.enabled = m_c[ActCtl::LblCustom].enabled = false;
    }
    m_c[ActCtl::LstPaperSize].enabled = !deleteLocked;

    // 8. Landscape and density.
    scanState().landscape = m_store.flag(jt, fieldKey(ActCtl::ChkUseLandscape));
    m_c[ActCtl::ChkUseLandscape].checked = scanState().landscape;
    m_c[ActCtl::ChkUseLandscape].enabled = !deleteLocked;
    {
        FormControl& dens = m_c[ActCtl::LstDensity];
        const int i = dens.items.indexOf(m_store.value(jt, fieldKey(ActCtl::LstDensity)));
        if (i >= 0) {
            dens.index = i;
            dens.text = dens.items[i];
        }
        dens.enabled = !deleteLocked;
    }

    // 9. Brightness and contrast.
    auto level = [&](ActCtl control, bool available) {
        FormControl& c = m_c[control];
        if (available) {
            const QString v = m_store.value(jt, fieldKey(control));
            c.text = v.isEmpty() ? QStringLiteral("128") : v;
            c.enabled = !deleteLocked;
        } else {
            c.text = QStringLiteral("128");
            c.enabled = false;
        }
    };
    level(ActCtl::TxtBrightness, caps.brightnessAvailable());
    level(ActCtl::TxtContrast, caps.contrastAvailable());

    // 10. NMFD.
    m_c[ActCtl::ChkUseNMFD].checked = scanState().useNMFD;
    if (!deleteLocked)
        nmfdClicked();

    // 11. On-the-fly clean-up, KFI type and separation values.
    for (const JobTypeField& f : kJobTypeFields) {
        if (!f.onTheFly)
            continue;
        const bool on = m_store.flag(jt, QString::fromLatin1(f.key));
        m_c[f.control].checked = on;
        scanState().onTheFly.*(f.onTheFly) = on;
    }
    scanState().currentKFIName = m_store.value(jt, QStringLiteral("KFIName"));
    GeneralSettings& opt = g().options;
    opt.set(QStringLiteral("FixedPageCount"), m_store.value(jt, QStringLiteral("FixedPageCount")));
    opt.set(QStringLiteral("UseBarcodeAsFileName"), m_store.value(jt, QStringLiteral("UseBarcodeAsFileName")));
    const QString barcode = m_store.value(jt, QStringLiteral("BarcodeType"));
    opt.set(QStringLiteral("BarcodeType"), barcode);
    m_c.selectText(ActCtl::LstBarcodes, barcode);
    const QString location = m_store.value(jt, QStringLiteral("BarcodeLocation"));
    opt.set(QStringLiteral("BarcodeLocation"), location);
    int loc = -1;
    for (int i = 0; i < 4; ++i)
        if (location == QLatin1String(kLocations[i]))
            loc = i;
    selectOption(ActGroup::BarcodeLocation, loc);
    const QString patch = SeparatorRule::patchTypeOf(m_store.value(jt, QStringLiteral("PatchSeparator")));
    opt.set(QStringLiteral("PatchSeparator"), patch);
    m_c.selectText(ActCtl::LstPatchSeparator, patch.isEmpty() ? patchSeparatorNames().front() : patch);

    // 12. Batch scanning (fixed on in batch and edit modes).
    FormControl& batch = m_c[ActCtl::ChkUseBatchScanning];
    if (!(g().gbBatchMode || g().gbEditMode))
        batch.checked = m_store.flag(jt, QStringLiteral("UseBatchScanning"));
    batchScanningClicked();
}

// ---- Clicks on the setting controls -------------------------------------------

void frmActionsCore::batchScanningClicked() {
    if (!g().gbStandAlone)
        return;
    const bool on = m_c.at(ActCtl::ChkUseBatchScanning).checked;
    if (!on) {
        m_c.setEnabled({ActCtl::FraBatchScanning, ActCtl::OptSeparator0, ActCtl::OptSeparator1, ActCtl::OptSeparator2,
                        ActCtl::TxtFixedPageCount, ActCtl::ChkUseBarcodeAsFilename, ActCtl::LstBarcodes,
                        ActCtl::OptBarcodeLocation0, ActCtl::OptBarcodeLocation1, ActCtl::OptBarcodeLocation2,
                        ActCtl::OptBarcodeLocation3, ActCtl::LstPatchSeparator},
                       false);
        return;
    }
    m_c.setEnabled({ActCtl::FraBatchScanning, ActCtl::OptSeparator0, ActCtl::OptSeparator1, ActCtl::OptSeparator2},
                   true);
    m_c[ActCtl::OptSeparator2].visible = true;
    const QString count = g().options.text(QStringLiteral("FixedPageCount"));
    if (count == QLatin1String("-1")) {
        selectOption(ActGroup::Separator, 2);
        FormControl& bfn = m_c[ActCtl::ChkUseBarcodeAsFilename];
        bfn.enabled = true;
        bfn.checked = g().options.flag(QStringLiteral("UseBarcodeAsFileName"));
        m_c.setEnabled({ActCtl::LstBarcodes, ActCtl::OptBarcodeLocation0, ActCtl::OptBarcodeLocation1,
                        ActCtl::OptBarcodeLocation2, ActCtl::OptBarcodeLocation3},
                       true);
    } else if (count == QLatin1String("0")) {
        selectOption(ActGroup::Separator, 1);
        m_c[ActCtl::TxtFixedPageCount].text = QStringLiteral("0");
        m_c[ActCtl::LstPatchSeparator].enabled = true;
    } else if (QString::compare(count, QLatin1String("0")) > 0) {
        selectOption(ActGroup::Separator, 0);
        m_c[ActCtl::TxtFixedPageCount].text = count;
    } else {
        selectOption(ActGroup::Separator, -1);
    }
}

void frmActionsCore::separatorClicked(int index) {
    selectOption(ActGroup::Separator, index);
    FormControl& count = m_c[ActCtl::TxtFixedPageCount];
    m_c[ActCtl::LstPatchSeparator].enabled = index == 1;
    const auto barcodeControls = {ActCtl::ChkUseBarcodeAsFilename, ActCtl::LstBarcodes,
                                  ActCtl::OptBarcodeLocation0,     ActCtl::OptBarcodeLocation1,
                                  ActCtl::OptBarcodeLocation2,     ActCtl::OptBarcodeLocation3};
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
        m_c.selectText(ActCtl::LstBarcodes, m_store.value(jt, QStringLiteral("BarcodeType")));
        const QString location = m_store.value(jt, QStringLiteral("BarcodeLocation"));
        int loc = -1;
        for (int i = 0; i < 4; ++i)
            if (location == QLatin1String(kLocations[i]))
                loc = i;
        selectOption(ActGroup::BarcodeLocation, loc);
    }
}

void frmActionsCore::nmfdClicked() {
    const ScannerCapabilities& caps = scanState().caps;
    const bool on = m_c.at(ActCtl::ChkUseNMFD).checked;
    scanState().useNMFD = on;
    const auto deviceControls = {ActCtl::ChkUseADF,       ActCtl::ChkUseDuplex,   ActCtl::ChkUseColour,
                                 ActCtl::ChkUseLandscape, ActCtl::LstDensity,     ActCtl::LstPaperSize,
                                 ActCtl::TxtCustomHeight, ActCtl::TxtCustomWidth, ActCtl::LblCustom,
                                 ActCtl::TxtBrightness,   ActCtl::TxtContrast};
    if (on) {
        if (m_c.at(ActCtl::TxtPagesToScan).text == QLatin1String("1")) {
            ui().warn(
                QStringLiteral("Warning: Your pages to scan count is currently set to 1, only 1 page will be read!"));
            m_focus = ActCtl::TxtPagesToScan;
        } else {
            m_c.setEnabled(deviceControls, false);
        }
        return;
    }
    m_c[ActCtl::ChkUseADF].enabled = caps.feederPresent;
    m_c[ActCtl::ChkUseDuplex].enabled = caps.duplexAvailable || caps.manualDuplexMode;
    m_c[ActCtl::ChkUseColour].enabled = caps.colourAvailable;
    m_c.setEnabled({ActCtl::ChkUseLandscape, ActCtl::LstDensity, ActCtl::LstPaperSize}, true);
    const bool custom = m_c.at(ActCtl::LstPaperSize).text == QLatin1String("Custom");
    m_c.setEnabled({ActCtl::TxtCustomHeight, ActCtl::TxtCustomWidth, ActCtl::LblCustom}, custom);
    // A device without brightness or contrast keeps those boxes closed.
    m_c[ActCtl::TxtBrightness].enabled = caps.brightnessAvailable();
    m_c[ActCtl::TxtContrast].enabled = caps.contrastAvailable();
}

void frmActionsCore::feederClicked() {
    const bool on = m_c.at(ActCtl::ChkUseADF).checked;
    if (on || m_c.at(ActCtl::ChkUseNMFD).checked) {
        const QString remembered = scanState().rememberedPagesToScan;
        setPagesText(remembered.isEmpty() ? QString::number(defaultPagesToScan()) : remembered);
    } else {
        scanState().rememberedPagesToScan = m_c.at(ActCtl::TxtPagesToScan).text;
        setPagesText(QStringLiteral("1"));
    }
}

void frmActionsCore::paperSizeClicked() {
    FormControl& h = m_c[ActCtl::TxtCustomHeight];
    FormControl& w = m_c[ActCtl::TxtCustomWidth];
    if (m_c.at(ActCtl::LstPaperSize).text != QLatin1String("Custom")) {
        h.text.clear();
        w.text.clear();
        h.enabled = w.enabled = m_c[ActCtl::LblCustom].enabled = false;
        return;
    }
    const QString jt = selectedJobType();
    const QString hv = m_store.value(jt, fieldKey(ActCtl::TxtCustomHeight), QString());
    const QString wv = m_store.value(jt, fieldKey(ActCtl::TxtCustomWidth), QString());
    h.text = hv.isEmpty() ? QStringLiteral("11") : hv;
    w.text = wv.isEmpty() ? QStringLiteral("8.5") : wv;
    h.enabled = w.enabled = m_c[ActCtl::LblCustom].enabled = true;
}

void frmActionsCore::onTheFlyClicked(ActCtl control) {
    for (const JobTypeField& f : kJobTypeFields)
        if (f.onTheFly && control == f.control)
            scanState().onTheFly.*(f.onTheFly) = m_c.at(control).checked;
    if (control == ActCtl::ChkUseLandscape)
        scanState().landscape = m_c.at(control).checked;
}

void frmActionsCore::setChecked(ActCtl control, bool checked) {
    FormControl& c = m_c[control];
    c.checked = checked;
    if (control == ActCtl::ChkShowTWAIN)
        switchJobTypes(checked);
    else if (control == ActCtl::ChkUseNMFD)
        nmfdClicked();
    else if (control == ActCtl::ChkUseADF)
        feederClicked();
    else if (control == ActCtl::ChkUseBatchScanning)
        batchScanningClicked();
    else if (control == ActCtl::ChkCloseTwain)
        scanState().closeTwainAfterScan = checked;
    else
        onTheFlyClicked(control);
    notify();
}

void frmActionsCore::selectItem(ActCtl control, int index) {
    FormControl& c = m_c[control];
    if (control == ActCtl::LstSettings) {
        const bool load = !m_justAdded;
        m_justAdded = false;
        loadJobType(index, load);
    } else {
        c.index = index >= 0 && index < c.items.size() ? index : -1;
        c.text = c.index >= 0 ? c.items[c.index] : QString();
        if (control == ActCtl::LstPaperSize)
            paperSizeClicked();
    }
    notify();
}

void frmActionsCore::click(ActCtl button) {
    if (button == ActCtl::CmdNewSetting)
        newJobType();
    else if (button == ActCtl::CmdDeleteSetting)
        deleteJobType();
    else if (button == ActCtl::CmdExport)
        exportJobTypes();
    else if (button == ActCtl::CmdImport)
        importJobTypes();
    else if (button == ActCtl::CmdSelectScanner)
        selectScanner();
    else if (button == ActCtl::CmdSaveSettings) {
        if (saveJobType())
            m_focus = ActCtl::CmdScanDelete;
    } else if (button == ActCtl::CmdScanDelete)
        scanOrDelete();
    else if (button == ActCtl::CmdExit)
        requestClose();
    notify();
}

// ---- Saving, new, delete ----------------------------------------------------

bool frmActionsCore::saveJobType() {
    const FormControl& h = m_c.at(ActCtl::TxtCustomHeight);
    const FormControl& w = m_c.at(ActCtl::TxtCustomWidth);
    if ((h.enabled || w.enabled) && (h.text.trimmed().isEmpty() || w.text.trimmed().isEmpty())) {
        ui().warn(QStringLiteral("Invalid Custom Paper Size"));
        m_focus = ActCtl::TxtCustomHeight;
        return false;
    }
    SettingsStore& st = settingsStore();
    const QString jt = selectedJobType().isEmpty() ? JobTypeStore::kDefaultName : selectedJobType();
    GeneralSettings& opt = g().options;

    // 2. Job types on or off.
    const bool useJobTypes = m_c.at(ActCtl::ChkShowTWAIN).checked;
    st.save(kSettings, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
    scanState().useJobTypeSettings = useJobTypes;

    // 3. Separation.
    const bool batch = m_c.at(ActCtl::ChkUseBatchScanning).checked;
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
        switch (selectedOption(ActGroup::Separator)) {
            case 1: {
                separation(QStringLiteral("0"), false, QStringLiteral("False"));
                const QString patch = SeparatorRule::patchTypeOf(m_c.at(ActCtl::LstPatchSeparator).text);
                m_store.setValue(jt, QStringLiteral("PatchSeparator"), patch);
                opt.set(QStringLiteral("PatchSeparator"), patch);
                break;
            }
            case 0:
                separation(m_c.at(ActCtl::TxtFixedPageCount).text, true, QStringLiteral("False"));
                break;
            case 2: {
                separation(QStringLiteral("-1"), true, flagText(m_c.at(ActCtl::ChkUseBarcodeAsFilename).checked));
                const QString type = m_c.at(ActCtl::LstBarcodes).text;
                m_store.setValue(jt, QStringLiteral("BarcodeType"), type);
                opt.set(QStringLiteral("BarcodeType"), type);
                const int loc = selectedOption(ActGroup::BarcodeLocation);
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
        m_c[ActCtl::TxtFixedPageCount].text = QStringLiteral("0");
        separation(QStringLiteral("0"), false, QString());
    }
    opt.setFlag(QStringLiteral("UseBatchScanning"), batch);

    // 4.
    const bool closeTwain = m_c.at(ActCtl::ChkCloseTwain).checked;
    st.save(kSettings, QStringLiteral("Close Twain After Scan"), flagText(closeTwain));
    scanState().closeTwainAfterScan = closeTwain;
    opt.setFlag(QStringLiteral("Close Twain After Scan"), closeTwain);

    // 5. The record.
    const QString scanner = m_c.at(ActCtl::TxtScanner).text;
    if (!m_c.at(ActCtl::FraTWAIN).enabled) {
        m_store.setValue(jt, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
        m_store.setValue(jt, QStringLiteral("Scanner"), scanner);
        return true;
    }
    const bool custom = m_c.at(ActCtl::LstPaperSize).text == QLatin1String("Custom");
    for (const JobTypeField& f : kJobTypeFields)
        if (f.kind != Field::CustomSize || custom)
            m_store.setValue(jt, QString::fromLatin1(f.key), fieldValue(m_c, f));
    scanState().caps.manualDuplexMode = !scanState().caps.duplexAvailable;
    m_store.setValue(jt, QStringLiteral("UseTWAINSettings"), checkText(useJobTypes));
    m_store.setValue(jt, QStringLiteral("Scanner"), scanner);
    m_store.saveSettingNames(m_c.at(ActCtl::LstSettings).items);
    const QString kfi = m_c.at(ActCtl::LstKFI).text;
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
        FormControl& list = m_c[ActCtl::LstSettings];
        // "_Defaults" is dropped whenever the list is read back, so it is taken too.
        if (list.items.contains(name) || name == QLatin1String("_Defaults")) {
            ui().warn(QStringLiteral("Job type name ") + name + QStringLiteral(" is already in use, try another name"));
            continue;
        }
        list.items << name;
        m_justAdded = true;
        selectItem(ActCtl::LstSettings, list.items.size() - 1);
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
    FormControl& list = m_c[ActCtl::LstSettings];
    list.items.removeAt(list.index);
    selectItem(ActCtl::LstSettings, 0);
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
    const QStringList items = m_c.at(ActCtl::LstSettings).items;
    m_exporting = true;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i] == JobTypeStore::kDefaultName)
            continue;
        selectItem(ActCtl::LstSettings, i);
        if (m_close)
            break;
        for (const JobTypeField& f : kJobTypeFields)
            text += exchangeLineText(items[i], QString::fromLatin1(f.key), fieldValue(m_c, f));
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
    FormControl& list = m_c[ActCtl::LstSettings];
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
    m_c[ActCtl::TxtScanner].text = name;
    const QString jt = selectedJobType().isEmpty() ? JobTypeStore::kDefaultName : selectedJobType();
    m_store.setValue(jt, QStringLiteral("Scanner"), name);
    if (name != before)
        scanState().caps.detectionRequested = true;
    const bool useJobTypes = settingsStore().getFlag(kSettings, QStringLiteral("UseTWAINSettings"), true);
    if (m_c.at(ActCtl::ChkShowTWAIN).enabled) {
        if (scanState().caps.detectionRequested && !detectCapabilities()) {
            ui().critical(QStringLiteral("Error detecting scanner, aborting operation!"));
            requestClose();
            return;
        }
        setPagesText(pagesRule());
        if (useJobTypes)
            m_c[ActCtl::ChkShowTWAIN].checked = true;
    } else if (useJobTypes) {
        m_c[ActCtl::ChkShowTWAIN].checked = true;
        setJobTypeControlsEnabled(false);
        setPagesText(QStringLiteral("1"));
    }
    m_c[ActCtl::CmdSaveSettings].enabled = true;
    if (m_c.at(ActCtl::ChkShowTWAIN).checked)
        switchJobTypes(true);
}

// ---- Scan or delete ----------------------------------------------------------

ScanRequest frmActionsCore::buildRequest() const {
    ScanRequest r;
    r.option = ScanOption(std::max(0, selectedOption(ActGroup::Option)));
    r.pagesText = m_c.at(ActCtl::TxtPagesToScan).text;
    r.startingText = m_c.at(ActCtl::TxtStartingPage).text;
    r.currFileName = m_in.currFileName;
    NegotiationInput& n = r.negotiation;
    n.pagesToScan = r.pagesText;
    n.useNMFD = m_c.at(ActCtl::ChkUseNMFD).checked;
    n.useTwainSettings = m_c.at(ActCtl::ChkShowTWAIN).checked;
    n.colour = m_c.at(ActCtl::ChkUseColour).checked;
    n.feeder = m_c.at(ActCtl::ChkUseADF).checked;
    n.duplex = m_c.at(ActCtl::ChkUseDuplex).checked;
    n.manualDuplexMode = scanState().caps.manualDuplexMode;
    n.paperSize = m_c.at(ActCtl::LstPaperSize).text;
    n.customHeight = m_c.at(ActCtl::TxtCustomHeight).text;
    n.customWidth = m_c.at(ActCtl::TxtCustomWidth).text;
    n.landscape = m_c.at(ActCtl::ChkUseLandscape).checked;
    n.density = m_c.at(ActCtl::LstDensity).text;
    n.brightness = m_c.at(ActCtl::TxtBrightness).text;
    n.brightnessEnabled = m_c.at(ActCtl::TxtBrightness).enabled;
    n.contrast = m_c.at(ActCtl::TxtContrast).text;
    n.contrastEnabled = m_c.at(ActCtl::TxtContrast).enabled;
    r.cleanup = scanState().onTheFly;
    r.density = n.density;
    r.paperSize = n.paperSize;
    return r;
}

void frmActionsCore::scanOrDelete() {
    if (!m_c.at(ActCtl::CmdScanDelete).enabled)
        return;
    const ScanRequest request = buildRequest();
    // The job type is saved first, as it always has been; a refused save (an
    // empty custom size) stops the scan before anything is changed.
    if (!saveJobType())
        return;
    m_c[ActCtl::CmdScanDelete].enabled = false;
    notify();
    m_outcome = m_runner ? m_runner(request, m_host) : runScan(request, m_host);
    m_c[ActCtl::CmdScanDelete].enabled = true;
    // The window stays open when nothing was touched: a loading prompt the
    // operator cancelled, or a scanner that could not be used (another can be chosen).
    if (m_outcome.kind != ScanOutcome::Cancelled && m_outcome.kind != ScanOutcome::Failed)
        requestClose();
}

}  // namespace pagora
