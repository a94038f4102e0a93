// SPDX-License-Identifier: GPL-3.0-or-later
// The operator action window's rules and the job type store, driven through
// the window's headless core.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "ScanTestSupport.h"
#include "profiling/BarcodeReader.h"
#include "profiling/DocumentSeparation.h"
#include "scanning/JobTypeStore.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/frmActionsCore.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

const QString S = QStringLiteral("Settings");

class ViewerHost : public ScanHost {
  public:
    bool image = false;
    bool showsImage() const override { return image; }
};

class OperatorActionsTest : public ScanFixture {
  protected:
    std::unique_ptr<frmActionsCore> openWindow(const QString& action = {}, int start = -1, int pages = 1) {
        frmActionsCore::Inputs in;
        in.action = action;
        in.startingPage = start;
        in.pagesToScan = pages;
        in.currFileName = workFile();
        auto core = std::make_unique<frmActionsCore>(host, in);
        core->setScanRunner([this](const ScanRequest& r, ScanHost&) {
            requests.push_back(r);
            ScanOutcome o;
            o.kind = ScanOutcome::Finished;
            return o;
        });
        core->open();
        return core;
    }
    QString stored(const QString& section, const QString& key) { return settingsStore().get(section, key); }
    void store(const QString& section, const QString& key, const QString& value) {
        settingsStore().save(section, key, value);
    }

    ViewerHost host;
    QVector<ScanRequest> requests;
};

TEST_F(OperatorActionsTest, FreshUserHasOnlyTheDefaultJobTypeWhichLivesInSettings) {
    auto w = openWindow();
    EXPECT_EQ(w->control(ActCtl::LstSettings).items, QStringList{"_Default"});
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("_Default"));
    EXPECT_EQ(w->control(ActCtl::TxtScanner).text, QStringLiteral("NONE"));
    EXPECT_EQ(w->control(ActCtl::LstPaperSize).text, QStringLiteral("A4"));
    EXPECT_EQ(w->control(ActCtl::LstDensity).text, QStringLiteral("200"));
    EXPECT_TRUE(w->control(ActCtl::CmdSaveSettings).enabled);

    w->selectItem(ActCtl::LstDensity, 3);    // 300
    w->clickOption(ActGroup::Separator, 0);  // fixed pages
    w->setText(ActCtl::TxtFixedPageCount, QStringLiteral("5"));
    w->setChecked(ActCtl::ChkIEDeskew, true);
    w->click(ActCtl::CmdSaveSettings);
    EXPECT_EQ(stored(S, "Density"), QStringLiteral("300"));
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("5"));
    EXPECT_EQ(stored(S, "UseFixedPageCount"), QStringLiteral("True"));
    EXPECT_EQ(stored(S, "IEDeskew"), QStringLiteral("1"));
    EXPECT_EQ(stored(S, "UseTWAINSettings"), QStringLiteral("1"));
    EXPECT_EQ(stored(S, "LastSettingName"), QString());
    EXPECT_EQ(g().options.text(QStringLiteral("FixedPageCount")), QStringLiteral("5"));
    EXPECT_TRUE(scanState().onTheFly.deskew);
    EXPECT_EQ(w->focusControl(), ActCtl::CmdScanDelete);
}

// The test backend with one device connected: test:0.
class OneDevice final : public ScannerComponent {
  public:
    explicit OneDevice(SaneScanner& real) : m_real(real) {}
    bool openSourceManager(QString* e, bool rescan) override { return m_real.openSourceManager(e, rescan); }
    QVector<ScannerSourceInfo> sources() const override { return m_real.sources().mid(0, 1); }
    bool openSession(const QString& s, QString* e) override { return m_real.openSession(s, e); }
    void closeSession() override { m_real.closeSession(); }
    bool isSessionOpen() const override { return m_real.isSessionOpen(); }
    QString sessionSource() const override { return m_real.sessionSource(); }
    bool isSupported(ScanCap c) override { return m_real.isSupported(c); }
    std::optional<CapReading> read(ScanCap c) override { return m_real.read(c); }
    bool set(ScanCap c, double v) override { return m_real.set(c, v); }
    bool setImageLayout(const QRectF& r) override { return m_real.setImageLayout(r); }
    void setTransferCount(int n) override { m_real.setTransferCount(n); }
    ScanStatus acquirePage(ScannedPage& page) override { return m_real.acquirePage(page); }
    void endAcquisition() override { m_real.endAcquisition(); }
    void cancel() override { m_real.cancel(); }
    int lastErrorCode() const override { return m_real.lastErrorCode(); }
    QString lastErrorText() const override { return m_real.lastErrorText(); }

  private:
    SaneScanner& m_real;
};

// A fresh home with one scanner connected scans with it: nobody has to choose it.
TEST_F(OperatorActionsTest, TheOnlyScannerConnectedIsChosen) {
    setScannerComponent(nullptr);
    OneDevice one(static_cast<SaneScanner&>(scannerComponent()));
    setScannerComponent(&one);
    auto w = openWindow();
    EXPECT_EQ(w->control(ActCtl::TxtScanner).text, QStringLiteral("test:0"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:0"));
    EXPECT_FALSE(scanState().caps.detectionRequested);
    EXPECT_TRUE(w->control(ActCtl::ChkUseADF).enabled);  // detected: the test device has a feeder
    EXPECT_TRUE(ui->messages.isEmpty());
    w.reset();
    setScannerComponent(nullptr);
}

// A job type that names no scanner uses the one chosen elsewhere (the viewer's
// Select Scanner) instead of putting NONE in its place.
TEST_F(OperatorActionsTest, AJobTypeWithoutAScannerKeepsTheOneChosen) {
    ASSERT_EQ(selectSourceByName(QStringLiteral("test:1")), SelectResult::Selected);
    auto w = openWindow();
    EXPECT_EQ(w->control(ActCtl::TxtScanner).text, QStringLiteral("test:1"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    w->click(ActCtl::CmdScanDelete);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(stored(S, "Scanner"), QStringLiteral("test:1"));
}

// Captions say what they do on this system; abbreviations are spelt out in tool tips.
TEST_F(OperatorActionsTest, CaptionsAndToolTipsSayWhatTheyDo) {
    auto w = openWindow();
    EXPECT_EQ(w->control(ActCtl::FraTWAIN).caption, QStringLiteral("Scanner Settings"));
    EXPECT_EQ(w->control(ActCtl::ChkShowTWAIN).caption, QStringLiteral("Use the scanner's settings"));
    EXPECT_EQ(w->control(ActCtl::ChkCloseTwain).caption, QStringLiteral("Close the scanner after the scan"));
    EXPECT_TRUE(
        w->control(ActCtl::ChkCloseTwain).toolTip.startsWith(QStringLiteral("Ends the session with the scanner")));
    for (int i = 0; i < int(ActCtl::Count); ++i) {
        const FormControl& c = w->control(ActCtl(i));
        EXPECT_FALSE(c.caption.contains(QStringLiteral("TWAIN"))) << controlName(ActCtl(i)).toStdString();
        EXPECT_FALSE(c.toolTip.contains(QStringLiteral("TWAIN"))) << controlName(ActCtl(i)).toStdString();
    }
    const std::pair<ActCtl, const char*> spelt[] = {
        {ActCtl::ChkIEDeskew, "Deskew (DS)"},
        {ActCtl::ChkIEDespeckle1, "Despeckle 1 x 1 (DSP1)"},
        {ActCtl::ChkIEDespeckle3, "Despeckle 3 x 3 (DSP3)"},
        {ActCtl::ChkIEDeleteBlankPages, "Delete blank pages (DBP)"},
        {ActCtl::ChkUseNMFD, "Networked multifunction device (NMFD)"},
        {ActCtl::ChkUseBarcodeAsFilename, "Barcode file name (BFN)"},
        {ActCtl::OptBarcodeLocation0, "A (anywhere)"},
        {ActCtl::OptBarcodeLocation1, "T (top)"},
        {ActCtl::OptBarcodeLocation2, "M (middle)"},
        {ActCtl::OptBarcodeLocation3, "B (bottom)"},
        {ActCtl::CmdNewSetting, "New (+)"},
        {ActCtl::CmdDeleteSetting, "Delete (-)"},
        {ActCtl::CmdExport, "Export (E)"},
        {ActCtl::CmdImport, "Import (I)"},
        {ActCtl::ChkUseADF, "Feed the pages from the automatic document feeder (ADF)"},
    };
    for (const auto& [control, start] : spelt)
        EXPECT_TRUE(w->control(control).toolTip.startsWith(QLatin1String(start))) << controlName(control).toStdString();
}

TEST_F(OperatorActionsTest, NewJobTypeNamesAreCleanedAndUnique) {
    auto w = openWindow();
    ui->queueInput(QStringLiteral("A,B;"));
    w->click(ActCtl::CmdNewSetting);
    EXPECT_EQ(w->control(ActCtl::LstSettings).items, (QStringList{"_Default", "AB"}));
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("AB"));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("AB;"));
    EXPECT_EQ(stored(QStringLiteral("Settings_AB"), "Density"), QStringLiteral("200"));

    ui->queueInput(QStringLiteral("A'B\""));
    ui->queueInput(QStringLiteral("[Letters]"));
    w->click(ActCtl::CmdNewSetting);
    EXPECT_EQ(ui->last(), QStringLiteral("Job type name AB is already in use, try another name"));
    EXPECT_EQ(w->control(ActCtl::LstSettings).items, (QStringList{"_Default", "AB", "Letters"}));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("AB;Letters;"));

    ui->clear();
    ui->queueInput(std::nullopt);
    w->click(ActCtl::CmdNewSetting);
    EXPECT_EQ(w->control(ActCtl::LstSettings).items.size(), 3);
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(OperatorActionsTest, DeletingJobTypes) {
    store(S, "SettingNames", "Invoices;Letters;");
    auto w = openWindow();
    w->click(ActCtl::CmdDeleteSetting);
    EXPECT_EQ(ui->last(), QStringLiteral("You are not allowed to delete the default entry from the list"));

    w->selectItem(ActCtl::LstSettings, 1);
    ui->queueAnswer(MsgAnswer::No);
    w->click(ActCtl::CmdDeleteSetting);
    EXPECT_EQ(w->control(ActCtl::LstSettings).items.size(), 3);
    w->click(ActCtl::CmdDeleteSetting);
    EXPECT_EQ(ui->last(), QStringLiteral("Are you sure you want to delete jobtype Invoices?"));
    EXPECT_EQ(w->control(ActCtl::LstSettings).items, (QStringList{"_Default", "Letters"}));
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("_Default"));
    // Closed without saving: the name is still listed next time.
    w->click(ActCtl::CmdExit);
    EXPECT_TRUE(w->closeRequested());
    auto again = openWindow();
    EXPECT_EQ(again->control(ActCtl::LstSettings).items, (QStringList{"_Default", "Invoices", "Letters"}));
}

TEST_F(OperatorActionsTest, ExportThenImportRestoresJobTypes) {
    store(S, "SettingNames", "Invoices;Letters;");
    const QString inv = QStringLiteral("Settings_Invoices"), let = QStringLiteral("Settings_Letters");
    for (const auto& [k, v] : {std::pair{"Scanner", "test:0"},
                               {"UseColour", "1"},
                               {"UseAdf", "1"},
                               {"UseManualDuplex", "1"},
                               {"Papersize", "Custom"},
                               {"CustomHeight", "6"},
                               {"CustomWidth", "4"},
                               {"Density", "300"},
                               {"IEDeskew", "1"},
                               {"PatchSeparator", "T"}})
        store(inv, k, v);
    for (const auto& [k, v] : {std::pair{"Scanner", "test:0"},
                               {"Papersize", "Letter"},
                               {"Density", "150"},
                               {"Landscape", "1"},
                               {"IEDeleteBlankPages", "1"},
                               {"Brightness", "90"}})
        store(let, k, v);
    auto w = openWindow();
    w->click(ActCtl::CmdExport);
    const QString path = jobTypeExchangeFile();
    EXPECT_EQ(ui->last(), QStringLiteral("2 job types exported to ") + path);
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("Letters"));

    const QString text = QString::fromUtf8(fileBytes(path));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = text.trimmed().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 42);
    EXPECT_EQ(lines.mid(0, 10), (QStringList{"Invoices,UseColour,1", "Invoices,UseAdf,1", "Invoices,UseDuplex,0",
                                             "Invoices,UseManualDuplex,1", "Invoices,Landscape,0", "Invoices,UseNMFD,0",
                                             "Invoices,Papersize,Custom", "Invoices,CustomHeight,6",
                                             "Invoices,CustomWidth,4", "Invoices,LastPapersize,Custom"}));
    EXPECT_EQ(lines[10], QStringLiteral("Invoices,Density,300"));
    EXPECT_EQ(lines[12], QStringLiteral("Invoices,Brightness,128"));  // the test device has no brightness
    EXPECT_EQ(lines[16], QStringLiteral("Invoices,IEDeskew,1"));
    EXPECT_EQ(lines[20], QStringLiteral("Invoices,PatchSeparator,T"));  // the patch sheets travel with the job type
    EXPECT_EQ(lines[27], QStringLiteral("Letters,Papersize,Letter"));
    EXPECT_EQ(lines[28], QStringLiteral("Letters,CustomHeight,"));
    EXPECT_EQ(lines[40], QStringLiteral("Letters,IEDeleteBlankPages,1"));
    EXPECT_EQ(lines[41], QStringLiteral("Letters,PatchSeparator,"));

    // Another workstation: Invoices changed, Letters unknown.
    store(inv, "Density", "75");
    store(inv, "PatchSeparator", "");
    store(S, "SettingNames", "Invoices;");
    ui->clear();
    auto other = openWindow();
    other->click(ActCtl::CmdImport);
    EXPECT_EQ(ui->texts(),
              (QStringList{"Do you want to overwrite the existing job type Invoices with the new settings?",
                           "2 job types were imported"}));
    EXPECT_EQ(stored(inv, "Density"), QStringLiteral("300"));
    EXPECT_EQ(stored(inv, "PatchSeparator"), QStringLiteral("T"));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("Invoices;Letters;"));
    EXPECT_EQ(other->control(ActCtl::LstSettings).items, (QStringList{"_Default", "Invoices", "Letters"}));

    // Overwrite question answered No: the file is left alone.
    ui->queueAnswer(MsgAnswer::No);
    other->click(ActCtl::CmdExport);
    EXPECT_EQ(fileBytes(path), text.toUtf8());
}

// Save, export and load go through one table of keys and controls: what a save stores is
// what the export writes, key for key, and loading the job type shows the controls again.
TEST_F(OperatorActionsTest, SaveExportAndLoadAgreeOnEveryKey) {
    store(S, "SettingNames", "Invoices;");
    store(S, "LastSettingName", "Invoices");
    store(QStringLiteral("Settings_Invoices"), "Scanner", "test:0");
    auto w = openWindow();
    ASSERT_EQ(w->selectedJobType(), QStringLiteral("Invoices"));
    w->setChecked(ActCtl::ChkUseColour, true);
    w->setChecked(ActCtl::ChkUseDuplex, true);
    w->setChecked(ActCtl::ChkUseLandscape, true);
    w->selectItem(ActCtl::LstPaperSize, int(w->control(ActCtl::LstPaperSize).items.indexOf(QStringLiteral("Custom"))));
    w->setText(ActCtl::TxtCustomHeight, QStringLiteral("7.5"));
    w->setText(ActCtl::TxtCustomWidth, QStringLiteral("5"));
    w->selectItem(ActCtl::LstDensity, int(w->control(ActCtl::LstDensity).items.indexOf(QStringLiteral("600"))));
    for (ActCtl box : {ActCtl::ChkIERotateRight90, ActCtl::ChkIEDespeckle3, ActCtl::ChkIEDeleteBlankPages})
        w->setChecked(box, true);
    w->click(ActCtl::CmdSaveSettings);
    const FormControl before[] = {w->control(ActCtl::ChkUseColour),   w->control(ActCtl::ChkUseDuplex),
                                  w->control(ActCtl::LstPaperSize),   w->control(ActCtl::TxtCustomHeight),
                                  w->control(ActCtl::LstDensity),     w->control(ActCtl::ChkIEDespeckle3),
                                  w->control(ActCtl::ChkUseLandscape)};

    w->click(ActCtl::CmdExport);
    const QStringList lines =
        QString::fromUtf8(fileBytes(jobTypeExchangeFile())).trimmed().split(QStringLiteral("\r\n"));
    QStringList keys;
    for (const QString& line : lines) {
        const auto parsed = parseExchangeLine(line);
        ASSERT_TRUE(parsed) << line.toStdString();
        keys << parsed->key;
        EXPECT_EQ(parsed->value, stored(QStringLiteral("Settings_Invoices"), parsed->key)) << line.toStdString();
    }
    QStringList exported;
    for (const char* k : exportedJobTypeKeys())
        exported << QLatin1String(k);
    EXPECT_EQ(keys, exported);
    EXPECT_EQ(stored(QStringLiteral("Settings_Invoices"), "CustomHeight"), QStringLiteral("7.5"));
    EXPECT_EQ(stored(QStringLiteral("Settings_Invoices"), "IEDespeckle3"), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("Settings_Invoices"), "Density"), QStringLiteral("600"));

    // Away to the default job type and back: the controls show what was saved.
    w->selectItem(ActCtl::LstSettings, 0);
    EXPECT_FALSE(w->control(ActCtl::ChkIEDespeckle3).checked);
    w->selectItem(ActCtl::LstSettings, 1);
    const FormControl after[] = {w->control(ActCtl::ChkUseColour),   w->control(ActCtl::ChkUseDuplex),
                                 w->control(ActCtl::LstPaperSize),   w->control(ActCtl::TxtCustomHeight),
                                 w->control(ActCtl::LstDensity),     w->control(ActCtl::ChkIEDespeckle3),
                                 w->control(ActCtl::ChkUseLandscape)};
    for (size_t i = 0; i < std::size(before); ++i) {
        EXPECT_EQ(after[i].checked, before[i].checked) << i;
        EXPECT_EQ(after[i].text, before[i].text) << i;
    }
    EXPECT_TRUE(scanState().onTheFly.despeckleRough);
    EXPECT_TRUE(scanState().onTheFly.deleteBlankPages);
}

// Every control has one name, the window's widget of that id carries it, and a name the
// window does not have is no control.
TEST_F(OperatorActionsTest, ControlNamesAreOnePerId) {
    QSet<QString> names;
    for (int i = 0; i < int(ActCtl::Count); ++i) {
        const QString name = controlName(ActCtl(i));
        EXPECT_FALSE(name.isEmpty()) << i;
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        EXPECT_EQ(actionsControl(name), ActCtl(i)) << name.toStdString();
    }
    EXPECT_EQ(controlName(optionControl(ActGroup::Option, 3)), QStringLiteral("optOption(3)"));
    EXPECT_EQ(controlName(optionControl(ActGroup::Separator, 2)), QStringLiteral("optSeparator(2)"));
    EXPECT_EQ(controlName(optionControl(ActGroup::BarcodeLocation, 0)), QStringLiteral("optBarcodeLocation(0)"));
    EXPECT_FALSE(actionsControl(QStringLiteral("txtPagesToScann")));
    EXPECT_FALSE(actionsControl(QStringLiteral("optOption(4)")));
}

TEST_F(OperatorActionsTest, ImportSkipsBadLinesAndHonoursTheAnswer) {
    store(S, "SettingNames", "Existing;");
    store(QStringLiteral("Settings_Existing"), "Density", "200");
    auto w = openWindow();
    w->click(ActCtl::CmdImport);
    EXPECT_EQ(ui->last(),
              QStringLiteral("The import file ") + jobTypeExchangeFile() + QStringLiteral(" does not exist, aborting"));

    home->writeFile(jobTypeExchangeFile(),
                    "no commas here\r\n"
                    ",Density,300\r\n"
                    "Name,,x\r\n"
                    "Existing,Density,600\r\n"
                    "Existing,Papersize,A3\r\n"
                    "New,Notes,a,b\r\n"
                    "New,Density,75\r\n"
                    "Odd;Name,Key=1,v\r\n");
    ui->clear();
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::No);  // do not overwrite Existing
    w->click(ActCtl::CmdImport);
    EXPECT_EQ(ui->texts(),
              (QStringList{"Skipping Invalid line data at line number 1", "Skipping Invalid line data at line number 2",
                           "Skipping Invalid line data at line number 3",
                           "Do you want to overwrite the existing job type Existing with the new settings?",
                           "Skipping Invalid line data at line number 8", "1 job types were imported"}));
    EXPECT_EQ(stored(QStringLiteral("Settings_Existing"), "Density"), QStringLiteral("200"));
    EXPECT_EQ(stored(QStringLiteral("Settings_New"), "Notes"), QStringLiteral("a,b"));  // commas kept
    EXPECT_EQ(stored(QStringLiteral("Settings_New"), "Density"), QStringLiteral("75"));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("Existing;New;"));
}

TEST_F(OperatorActionsTest, PagesRule) {
    struct Case {
        bool feeder;
        int D;
        QString action;
        int v;
        QString offered;
    };
    const Case cases[] = {
        {true, 255, "APPEND", 6, "255"},  // batch window, 6 pages still expected
        {true, 5, "APPEND", 6, "6"},     {false, 255, "APPEND", 6, "255"},
        {false, 1, "APPEND", 6, "1"},    {true, 255, "", 1, "255"},  // the Scan menu
        {false, 255, "", 1, "255"},      {true, 255, "INSERT", 1, "1"},
        {false, 255, "REPLACE", 1, "1"}, {true, 255, "DELETE", 3, "3"},
    };
    for (const Case& c : cases) {
        g().options.set(QStringLiteral("DefaultPagesToScan"), QString::number(c.D));
        frmActionsCore::Inputs in;
        in.action = c.action;
        in.pagesToScan = c.v;
        frmActionsCore w(host, in);
        scanState().caps.feederPresent = c.feeder;
        EXPECT_EQ(w.pagesRule(), c.offered) << c.feeder << " " << c.D << " " << c.action.toStdString() << " " << c.v;
    }
}

TEST_F(OperatorActionsTest, FieldChecks) {
    auto w = openWindow();
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("0"));
    EXPECT_EQ(ui->last(), QStringLiteral("Value must be greater than 0"));
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QString());
    EXPECT_FALSE(w->control(ActCtl::CmdScanDelete).enabled);
    EXPECT_EQ(w->focusControl(), ActCtl::TxtPagesToScan);
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("7"));
    EXPECT_TRUE(w->control(ActCtl::CmdScanDelete).enabled);
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("4x"));
    EXPECT_EQ(ui->last(), QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
    EXPECT_FALSE(w->control(ActCtl::CmdScanDelete).enabled);

    for (const char* bad : {"0", "256", "", "abc"}) {
        ui->clear();
        w->setText(ActCtl::TxtBrightness, QLatin1String(bad));
        w->validate(ActCtl::TxtBrightness);
        EXPECT_EQ(ui->last(), QStringLiteral("Please enter a brightness value between 1 and 255")) << bad;
        EXPECT_EQ(ui->messages.back().icon, MsgIcon::None);
        EXPECT_EQ(w->control(ActCtl::TxtBrightness).text, QStringLiteral("128"));
    }
    ui->clear();
    w->setText(ActCtl::TxtContrast, QStringLiteral("200"));
    w->validate(ActCtl::TxtContrast);
    EXPECT_TRUE(ui->messages.isEmpty());

    using V = frmActionsCore::KeyVerdict;
    EXPECT_EQ(frmActionsCore::filterKey(ActCtl::TxtPagesToScan, QLatin1Char('a'), {}), V::Beep);
    EXPECT_EQ(frmActionsCore::filterKey(ActCtl::TxtPagesToScan, QLatin1Char('\b'), {}), V::Accept);
    EXPECT_EQ(frmActionsCore::filterKey(ActCtl::TxtBrightness, QLatin1Char('-'), {}), V::Drop);
    EXPECT_EQ(frmActionsCore::filterKey(ActCtl::TxtCustomWidth, QLatin1Char('.'), QStringLiteral("8")), V::Accept);
    EXPECT_EQ(frmActionsCore::filterKey(ActCtl::TxtCustomWidth, QLatin1Char('.'), QStringLiteral("8.5")), V::Drop);
    EXPECT_EQ(frmActionsCore::maxLength(ActCtl::TxtStartingPage), 4);
}

TEST_F(OperatorActionsTest, DeleteOptionAndWindowWithoutImage) {
    writeTestTiff(workFile(), 10);
    host.image = true;
    auto w = openWindow(QStringLiteral("DELETE"), 8);
    EXPECT_TRUE(w->control(ActCtl::OptOption3).checked);
    EXPECT_EQ(w->control(ActCtl::CmdScanDelete).caption, QStringLiteral("&Delete"));
    EXPECT_EQ(w->control(ActCtl::LblPagesToScan).caption, QStringLiteral("Pages to delete"));
    EXPECT_EQ(w->control(ActCtl::TxtStartingPage).text, QStringLiteral("8"));
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QStringLiteral("1"));
    EXPECT_FALSE(w->control(ActCtl::ChkShowTWAIN).enabled);
    EXPECT_FALSE(w->control(ActCtl::FraTWAIN).enabled);
    EXPECT_FALSE(w->control(ActCtl::OptOption1).enabled);
    // Pages past the end of the file are cut to what is there.
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("5"));
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QStringLiteral("3"));

    w->click(ActCtl::CmdScanDelete);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].option, ScanOption::Delete);
    EXPECT_EQ(requests[0].startingText, QStringLiteral("8"));
    EXPECT_TRUE(w->closeRequested());

    host.image = false;
    auto first = openWindow();
    EXPECT_EQ(first->control(ActCtl::OptOption1).caption, QStringLiteral("Scan Pages"));
    EXPECT_FALSE(first->control(ActCtl::OptOption0).enabled);
    EXPECT_FALSE(first->control(ActCtl::OptOption2).enabled);
    EXPECT_FALSE(first->control(ActCtl::OptOption3).enabled);
    EXPECT_FALSE(first->control(ActCtl::TxtStartingPage).visible);

    host.image = true;
    auto insert = openWindow(QStringLiteral("INSERT"), 4);
    EXPECT_EQ(insert->control(ActCtl::LblStartingPage).caption, QStringLiteral("Insert Before Page"));
    EXPECT_EQ(insert->control(ActCtl::TxtStartingPage).text, QStringLiteral("4"));
    EXPECT_FALSE(insert->control(ActCtl::OptOption3).enabled);
}

TEST_F(OperatorActionsTest, ScannerOfTheJobTypeAndSelectScanner) {
    // A job type whose scanner is not connected: said so, and no other scanner is used.
    store(S, "Scanner", "Fujitsu fi-7160");
    auto w = openWindow();
    EXPECT_TRUE(ui->saw(scannerNotFoundMessage(QStringLiteral("Fujitsu fi-7160"))));
    EXPECT_EQ(w->control(ActCtl::TxtScanner).text, QStringLiteral("Fujitsu fi-7160"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("Fujitsu fi-7160"));

    ui->onModal(QStringLiteral("frmSelectSource"), [](ModalWindow& m) {
        static_cast<frmSelectSourceCore&>(m).selectName(QStringLiteral("test:0"));
        return int(frmSelectSourceCore::Chosen);
    });
    w->click(ActCtl::CmdSelectScanner);
    EXPECT_EQ(w->control(ActCtl::TxtScanner).text, QStringLiteral("test:0"));
    EXPECT_EQ(stored(S, "Scanner"), QStringLiteral("test:0"));
    EXPECT_FALSE(scanState().caps.detectionRequested);
    // The test device: colour, a feeder, duplex in two passes, no brightness.
    EXPECT_TRUE(w->control(ActCtl::ChkUseColour).enabled);
    EXPECT_TRUE(w->control(ActCtl::ChkUseADF).enabled);
    EXPECT_EQ(w->control(ActCtl::ChkUseDuplex).caption, QStringLiteral("Use Duplex (Manual)"));
    EXPECT_TRUE(w->control(ActCtl::ChkUseDuplex).enabled);
    EXPECT_FALSE(w->control(ActCtl::TxtBrightness).enabled);
    EXPECT_TRUE(scanState().caps.manualDuplexMode);

    // Feeder ticked: the default pages; cleared: one page, and the count is remembered.
    w->setChecked(ActCtl::ChkUseADF, true);
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QStringLiteral("255"));
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("40"));
    w->setChecked(ActCtl::ChkUseADF, false);
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QStringLiteral("1"));
    w->setChecked(ActCtl::ChkUseADF, true);
    EXPECT_EQ(w->control(ActCtl::TxtPagesToScan).text, QStringLiteral("40"));
}

TEST_F(OperatorActionsTest, NMFDWarnsAtOnePageAndOtherwiseLocksTheDeviceSettings) {
    auto w = openWindow();
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("1"));
    w->setChecked(ActCtl::ChkUseNMFD, true);
    EXPECT_EQ(ui->last(),
              QStringLiteral("Warning: Your pages to scan count is currently set to 1, only 1 page will be read!"));
    EXPECT_TRUE(w->control(ActCtl::LstDensity).enabled);
    EXPECT_TRUE(scanState().useNMFD);

    w->setChecked(ActCtl::ChkUseNMFD, false);
    w->setText(ActCtl::TxtPagesToScan, QStringLiteral("20"));
    w->setChecked(ActCtl::ChkUseNMFD, true);
    for (ActCtl c :
         {ActCtl::LstDensity, ActCtl::LstPaperSize, ActCtl::ChkUseLandscape, ActCtl::ChkUseColour, ActCtl::ChkUseADF})
        EXPECT_FALSE(w->control(c).enabled) << controlName(c).toStdString();
    w->setChecked(ActCtl::ChkUseNMFD, false);
    EXPECT_TRUE(w->control(ActCtl::LstDensity).enabled);
}

TEST_F(OperatorActionsTest, SeparationChoices) {
    auto w = openWindow();
    EXPECT_TRUE(w->control(ActCtl::OptSeparator1).checked);  // FixedPageCount "0"
    w->clickOption(ActGroup::Separator, 2);
    EXPECT_TRUE(w->control(ActCtl::LstBarcodes).enabled);
    EXPECT_EQ(w->control(ActCtl::LstBarcodes).text, QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(w->control(ActCtl::OptBarcodeLocation0).checked);
    w->selectItem(ActCtl::LstBarcodes, barcodeTypeNames().indexOf(QStringLiteral("CODE 39")));
    w->setChecked(ActCtl::ChkUseBarcodeAsFilename, true);
    w->clickOption(ActGroup::BarcodeLocation, 3);
    w->click(ActCtl::CmdSaveSettings);
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("-1"));
    EXPECT_EQ(stored(S, "UseBarcodeAsFileName"), QStringLiteral("True"));
    EXPECT_EQ(stored(S, "BarcodeType"), QStringLiteral("CODE 39"));
    EXPECT_EQ(stored(S, "BarcodeLocation"), QStringLiteral("B"));
    EXPECT_EQ(g().options.text(QStringLiteral("BarcodeLocation")), QStringLiteral("B"));

    // Separator sheets that carry a patch code: the list goes with the Separators option.
    EXPECT_FALSE(w->control(ActCtl::LstPatchSeparator).enabled);
    w->clickOption(ActGroup::Separator, 1);
    EXPECT_TRUE(w->control(ActCtl::LstPatchSeparator).enabled);
    EXPECT_EQ(w->control(ActCtl::LstPatchSeparator).text, QStringLiteral("None"));
    w->selectItem(ActCtl::LstPatchSeparator, patchSeparatorNames().indexOf(QStringLiteral("T")));
    w->click(ActCtl::CmdSaveSettings);
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("0"));
    EXPECT_EQ(stored(S, "PatchSeparator"), QStringLiteral("T"));
    EXPECT_EQ(SeparationSettings::fromOptions(g().options).rule.patchType, QStringLiteral("T"));
    w->selectItem(ActCtl::LstPatchSeparator, 0);
    w->click(ActCtl::CmdSaveSettings);
    EXPECT_EQ(stored(S, "PatchSeparator"), QString());
    EXPECT_FALSE(SeparationSettings::fromOptions(g().options).rule.byPatch());

    w->setChecked(ActCtl::ChkUseBatchScanning, false);
    EXPECT_FALSE(w->control(ActCtl::OptSeparator0).enabled);
    EXPECT_FALSE(w->control(ActCtl::LstPatchSeparator).enabled);
    w->click(ActCtl::CmdSaveSettings);
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("0"));
    EXPECT_EQ(stored(S, "UseBatchScanning"), QStringLiteral("0"));
}

}  // namespace
