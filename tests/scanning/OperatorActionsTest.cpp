// SPDX-License-Identifier: GPL-3.0-or-later
// The operator action window's rules and the job type store, driven through
// the window's headless core.
#include <gtest/gtest.h>

#include <QFile>

#include "ScanTestSupport.h"
#include "profiling/BarcodeReader.h"
#include "scanning/JobTypeStore.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/SourceChooser.h"
#include "scanning/frmActionsCore.h"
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
    EXPECT_EQ(w->control("LstSettings").items, QStringList{"_Default"});
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("_Default"));
    EXPECT_EQ(w->control("txtScanner").text, QStringLiteral("NONE"));
    EXPECT_EQ(w->control("lstPaperSize").text, QStringLiteral("A4"));
    EXPECT_EQ(w->control("lstDensity").text, QStringLiteral("200"));
    EXPECT_TRUE(w->control("cmdSaveSettings").enabled);

    w->selectItem(QStringLiteral("lstDensity"), 3);     // 300
    w->clickOption(QStringLiteral("optSeparator"), 0);  // fixed pages
    w->setText(QStringLiteral("txtFixedPageCount"), QStringLiteral("5"));
    w->setChecked(QStringLiteral("chkIEDeskew"), true);
    w->click(QStringLiteral("cmdSaveSettings"));
    EXPECT_EQ(stored(S, "Density"), QStringLiteral("300"));
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("5"));
    EXPECT_EQ(stored(S, "UseFixedPageCount"), QStringLiteral("True"));
    EXPECT_EQ(stored(S, "IEDeskew"), QStringLiteral("1"));
    EXPECT_EQ(stored(S, "UseTWAINSettings"), QStringLiteral("1"));
    EXPECT_EQ(stored(S, "LastSettingName"), QString());
    EXPECT_EQ(g().options.text(QStringLiteral("FixedPageCount")), QStringLiteral("5"));
    EXPECT_TRUE(scanState().onTheFly.deskew);
    EXPECT_EQ(w->focusControl(), QStringLiteral("cmdScanDelete"));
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
    EXPECT_EQ(w->control("txtScanner").text, QStringLiteral("test:0"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:0"));
    EXPECT_FALSE(scanState().caps.detectionRequested);
    EXPECT_TRUE(w->control("chkUseADF").enabled);  // detected: the test device has a feeder
    EXPECT_TRUE(ui->messages.isEmpty());
    w.reset();
    setScannerComponent(nullptr);
}

// A job type that names no scanner uses the one chosen elsewhere (the viewer's
// Select Scanner) instead of putting NONE in its place.
TEST_F(OperatorActionsTest, AJobTypeWithoutAScannerKeepsTheOneChosen) {
    ASSERT_EQ(selectSourceByName(QStringLiteral("test:1")), SelectResult::Selected);
    auto w = openWindow();
    EXPECT_EQ(w->control("txtScanner").text, QStringLiteral("test:1"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    w->click(QStringLiteral("cmdScanDelete"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(stored(S, "Scanner"), QStringLiteral("test:1"));
}

// Captions say what they do on this system; abbreviations are spelt out in tool tips.
TEST_F(OperatorActionsTest, CaptionsAndToolTipsSayWhatTheyDo) {
    auto w = openWindow();
    EXPECT_EQ(w->control("fraTWAIN").caption, QStringLiteral("Scanner Settings"));
    EXPECT_EQ(w->control("ChkShowTWAIN").caption, QStringLiteral("Use the scanner's settings"));
    EXPECT_EQ(w->control("chkCloseTwain").caption, QStringLiteral("Close the scanner after the scan"));
    EXPECT_TRUE(w->control("chkCloseTwain").toolTip.startsWith(QStringLiteral("Ends the session with the scanner")));
    for (const QString& name : w->controls().names()) {
        EXPECT_FALSE(w->control(name).caption.contains(QStringLiteral("TWAIN"))) << name.toStdString();
        EXPECT_FALSE(w->control(name).toolTip.contains(QStringLiteral("TWAIN"))) << name.toStdString();
    }
    const std::pair<const char*, const char*> spelt[] = {
        {"chkIEDeskew", "Deskew (DS)"},
        {"chkIEDespeckle1", "Despeckle 1 x 1 (DSP1)"},
        {"chkIEDespeckle3", "Despeckle 3 x 3 (DSP3)"},
        {"chkIEDeleteBlankPages", "Delete blank pages (DBP)"},
        {"chkUseNMFD", "Networked multifunction device (NMFD)"},
        {"chkUseBarcodeAsFilename", "Barcode file name (BFN)"},
        {"optBarcodeLocation(0)", "A (anywhere)"},
        {"optBarcodeLocation(1)", "T (top)"},
        {"optBarcodeLocation(2)", "M (middle)"},
        {"optBarcodeLocation(3)", "B (bottom)"},
        {"cmdNewSetting", "New (+)"},
        {"cmdDeleteSetting", "Delete (-)"},
        {"cmdExport", "Export (E)"},
        {"cmdImport", "Import (I)"},
        {"chkUseADF", "Feed the pages from the automatic document feeder (ADF)"},
    };
    for (const auto& [control, start] : spelt)
        EXPECT_TRUE(w->control(QLatin1String(control)).toolTip.startsWith(QLatin1String(start))) << control;
}

TEST_F(OperatorActionsTest, NewJobTypeNamesAreCleanedAndUnique) {
    auto w = openWindow();
    ui->queueInput(QStringLiteral("A,B;"));
    w->click(QStringLiteral("cmdNewSetting"));
    EXPECT_EQ(w->control("LstSettings").items, (QStringList{"_Default", "AB"}));
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("AB"));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("AB;"));
    EXPECT_EQ(stored(QStringLiteral("Settings_AB"), "Density"), QStringLiteral("200"));

    ui->queueInput(QStringLiteral("A'B\""));
    ui->queueInput(QStringLiteral("[Letters]"));
    w->click(QStringLiteral("cmdNewSetting"));
    EXPECT_EQ(ui->last(), QStringLiteral("Job type name AB is already in use, try another name"));
    EXPECT_EQ(w->control("LstSettings").items, (QStringList{"_Default", "AB", "Letters"}));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("AB;Letters;"));

    ui->clear();
    ui->queueInput(std::nullopt);
    w->click(QStringLiteral("cmdNewSetting"));
    EXPECT_EQ(w->control("LstSettings").items.size(), 3);
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(OperatorActionsTest, DeletingJobTypes) {
    store(S, "SettingNames", "Invoices;Letters;");
    auto w = openWindow();
    w->click(QStringLiteral("cmdDeleteSetting"));
    EXPECT_EQ(ui->last(), QStringLiteral("You are not allowed to delete the default entry from the list"));

    w->selectItem(QStringLiteral("LstSettings"), 1);
    ui->queueAnswer(MsgAnswer::No);
    w->click(QStringLiteral("cmdDeleteSetting"));
    EXPECT_EQ(w->control("LstSettings").items.size(), 3);
    w->click(QStringLiteral("cmdDeleteSetting"));
    EXPECT_EQ(ui->last(), QStringLiteral("Are you sure you want to delete jobtype Invoices?"));
    EXPECT_EQ(w->control("LstSettings").items, (QStringList{"_Default", "Letters"}));
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("_Default"));
    // Closed without saving: the name is still listed next time.
    w->click(QStringLiteral("cmdExit"));
    EXPECT_TRUE(w->closeRequested());
    auto again = openWindow();
    EXPECT_EQ(again->control("LstSettings").items, (QStringList{"_Default", "Invoices", "Letters"}));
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
                               {"IEDeskew", "1"}})
        store(inv, k, v);
    for (const auto& [k, v] : {std::pair{"Scanner", "test:0"},
                               {"Papersize", "Letter"},
                               {"Density", "150"},
                               {"Landscape", "1"},
                               {"IEDeleteBlankPages", "1"},
                               {"Brightness", "90"}})
        store(let, k, v);
    auto w = openWindow();
    w->click(QStringLiteral("cmdExport"));
    const QString path = jobTypeExchangeFile();
    EXPECT_EQ(ui->last(), QStringLiteral("2 job types exported to ") + path);
    EXPECT_EQ(w->selectedJobType(), QStringLiteral("Letters"));

    const QString text = QString::fromUtf8(fileBytes(path));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = text.trimmed().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.mid(0, 10), (QStringList{"Invoices,UseColour,1", "Invoices,UseAdf,1", "Invoices,UseDuplex,0",
                                             "Invoices,UseManualDuplex,1", "Invoices,Landscape,0", "Invoices,UseNMFD,0",
                                             "Invoices,Papersize,Custom", "Invoices,CustomHeight,6",
                                             "Invoices,CustomWidth,4", "Invoices,LastPapersize,Custom"}));
    EXPECT_EQ(lines[10], QStringLiteral("Invoices,Density,300"));
    EXPECT_EQ(lines[12], QStringLiteral("Invoices,Brightness,128"));  // the test device has no brightness
    EXPECT_EQ(lines[16], QStringLiteral("Invoices,IEDeskew,1"));
    EXPECT_EQ(lines[26], QStringLiteral("Letters,Papersize,Letter"));
    EXPECT_EQ(lines[27], QStringLiteral("Letters,CustomHeight,"));
    EXPECT_EQ(lines[39], QStringLiteral("Letters,IEDeleteBlankPages,1"));

    // Another workstation: Invoices changed, Letters unknown.
    store(inv, "Density", "75");
    store(S, "SettingNames", "Invoices;");
    ui->clear();
    auto other = openWindow();
    other->click(QStringLiteral("cmdImport"));
    EXPECT_EQ(ui->texts(),
              (QStringList{"Do you want to overwrite the existing job type Invoices with the new settings?",
                           "2 job types were imported"}));
    EXPECT_EQ(stored(inv, "Density"), QStringLiteral("300"));
    EXPECT_EQ(stored(S, "SettingNames"), QStringLiteral("Invoices;Letters;"));
    EXPECT_EQ(other->control("LstSettings").items, (QStringList{"_Default", "Invoices", "Letters"}));

    // Overwrite question answered No: the file is left alone.
    ui->queueAnswer(MsgAnswer::No);
    other->click(QStringLiteral("cmdExport"));
    EXPECT_EQ(fileBytes(path), text.toUtf8());
}

TEST_F(OperatorActionsTest, ImportSkipsBadLinesAndHonoursTheAnswer) {
    store(S, "SettingNames", "Existing;");
    store(QStringLiteral("Settings_Existing"), "Density", "200");
    auto w = openWindow();
    w->click(QStringLiteral("cmdImport"));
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
    w->click(QStringLiteral("cmdImport"));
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
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("0"));
    EXPECT_EQ(ui->last(), QStringLiteral("Value must be greater than 0"));
    EXPECT_EQ(w->control("txtPagesToScan").text, QString());
    EXPECT_FALSE(w->control("cmdScanDelete").enabled);
    EXPECT_EQ(w->focusControl(), QStringLiteral("txtPagesToScan"));
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("7"));
    EXPECT_TRUE(w->control("cmdScanDelete").enabled);
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("4x"));
    EXPECT_EQ(ui->last(), QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
    EXPECT_FALSE(w->control("cmdScanDelete").enabled);

    for (const char* bad : {"0", "256", "", "abc"}) {
        ui->clear();
        w->setText(QStringLiteral("txtBrightness"), QLatin1String(bad));
        w->validate(QStringLiteral("txtBrightness"));
        EXPECT_EQ(ui->last(), QStringLiteral("Please enter a brightness value between 1 and 255")) << bad;
        EXPECT_EQ(ui->messages.back().icon, MsgIcon::None);
        EXPECT_EQ(w->control("txtBrightness").text, QStringLiteral("128"));
    }
    ui->clear();
    w->setText(QStringLiteral("txtContrast"), QStringLiteral("200"));
    w->validate(QStringLiteral("txtContrast"));
    EXPECT_TRUE(ui->messages.isEmpty());

    using V = frmActionsCore::KeyVerdict;
    EXPECT_EQ(frmActionsCore::filterKey(QStringLiteral("txtPagesToScan"), QLatin1Char('a'), {}), V::Beep);
    EXPECT_EQ(frmActionsCore::filterKey(QStringLiteral("txtPagesToScan"), QLatin1Char('\b'), {}), V::Accept);
    EXPECT_EQ(frmActionsCore::filterKey(QStringLiteral("txtBrightness"), QLatin1Char('-'), {}), V::Drop);
    EXPECT_EQ(frmActionsCore::filterKey(QStringLiteral("txtCustomWidth"), QLatin1Char('.'), QStringLiteral("8")),
              V::Accept);
    EXPECT_EQ(frmActionsCore::filterKey(QStringLiteral("txtCustomWidth"), QLatin1Char('.'), QStringLiteral("8.5")),
              V::Drop);
    EXPECT_EQ(frmActionsCore::maxLength(QStringLiteral("txtStartingPage")), 4);
}

TEST_F(OperatorActionsTest, DeleteOptionAndWindowWithoutImage) {
    writeTestTiff(workFile(), 10);
    host.image = true;
    auto w = openWindow(QStringLiteral("DELETE"), 8);
    EXPECT_TRUE(w->control("optOption(3)").checked);
    EXPECT_EQ(w->control("cmdScanDelete").caption, QStringLiteral("&Delete"));
    EXPECT_EQ(w->control("lblPagesToScan").caption, QStringLiteral("Pages to delete"));
    EXPECT_EQ(w->control("txtStartingPage").text, QStringLiteral("8"));
    EXPECT_EQ(w->control("txtPagesToScan").text, QStringLiteral("1"));
    EXPECT_FALSE(w->control("ChkShowTWAIN").enabled);
    EXPECT_FALSE(w->control("fraTWAIN").enabled);
    EXPECT_FALSE(w->control("optOption(1)").enabled);
    // Pages past the end of the file are cut to what is there.
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("5"));
    EXPECT_EQ(w->control("txtPagesToScan").text, QStringLiteral("3"));

    w->click(QStringLiteral("cmdScanDelete"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].option, ScanOption::Delete);
    EXPECT_EQ(requests[0].startingText, QStringLiteral("8"));
    EXPECT_TRUE(w->closeRequested());

    host.image = false;
    auto first = openWindow();
    EXPECT_EQ(first->control("optOption(1)").caption, QStringLiteral("Scan Pages"));
    EXPECT_FALSE(first->control("optOption(0)").enabled);
    EXPECT_FALSE(first->control("optOption(2)").enabled);
    EXPECT_FALSE(first->control("optOption(3)").enabled);
    EXPECT_FALSE(first->control("txtStartingPage").visible);

    host.image = true;
    auto insert = openWindow(QStringLiteral("INSERT"), 4);
    EXPECT_EQ(insert->control("lblStartingPage").caption, QStringLiteral("Insert Before Page"));
    EXPECT_EQ(insert->control("txtStartingPage").text, QStringLiteral("4"));
    EXPECT_FALSE(insert->control("optOption(3)").enabled);
}

TEST_F(OperatorActionsTest, ScannerOfTheJobTypeAndSelectScanner) {
    // A job type whose scanner is not connected: said so, and no other scanner is used.
    store(S, "Scanner", "Fujitsu fi-7160");
    auto w = openWindow();
    EXPECT_TRUE(ui->saw(scannerNotFoundMessage(QStringLiteral("Fujitsu fi-7160"))));
    EXPECT_EQ(w->control("txtScanner").text, QStringLiteral("Fujitsu fi-7160"));
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("Fujitsu fi-7160"));

    ui->onModal(QStringLiteral("frmSelectSource"), [](ModalWindow& m) {
        static_cast<SourceChooser&>(m).selectName(QStringLiteral("test:0"));
        return int(SourceChooser::Chosen);
    });
    w->click(QStringLiteral("cmdSelectScanner"));
    EXPECT_EQ(w->control("txtScanner").text, QStringLiteral("test:0"));
    EXPECT_EQ(stored(S, "Scanner"), QStringLiteral("test:0"));
    EXPECT_FALSE(scanState().caps.detectionRequested);
    // The test device: colour, a feeder, duplex in two passes, no brightness.
    EXPECT_TRUE(w->control("chkUseColour").enabled);
    EXPECT_TRUE(w->control("chkUseADF").enabled);
    EXPECT_EQ(w->control("chkUseDuplex").caption, QStringLiteral("Use Duplex (Manual)"));
    EXPECT_TRUE(w->control("chkUseDuplex").enabled);
    EXPECT_FALSE(w->control("txtBrightness").enabled);
    EXPECT_TRUE(scanState().caps.manualDuplexMode);

    // Feeder ticked: the default pages; cleared: one page, and the count is remembered.
    w->setChecked(QStringLiteral("chkUseADF"), true);
    EXPECT_EQ(w->control("txtPagesToScan").text, QStringLiteral("255"));
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("40"));
    w->setChecked(QStringLiteral("chkUseADF"), false);
    EXPECT_EQ(w->control("txtPagesToScan").text, QStringLiteral("1"));
    w->setChecked(QStringLiteral("chkUseADF"), true);
    EXPECT_EQ(w->control("txtPagesToScan").text, QStringLiteral("40"));
}

TEST_F(OperatorActionsTest, NMFDWarnsAtOnePageAndOtherwiseLocksTheDeviceSettings) {
    auto w = openWindow();
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("1"));
    w->setChecked(QStringLiteral("chkUseNMFD"), true);
    EXPECT_EQ(ui->last(),
              QStringLiteral("Warning: Your pages to scan count is currently set to 1, only 1 page will be read!"));
    EXPECT_TRUE(w->control("lstDensity").enabled);
    EXPECT_TRUE(scanState().useNMFD);

    w->setChecked(QStringLiteral("chkUseNMFD"), false);
    w->setText(QStringLiteral("txtPagesToScan"), QStringLiteral("20"));
    w->setChecked(QStringLiteral("chkUseNMFD"), true);
    for (const char* c : {"lstDensity", "lstPaperSize", "chkUseLandscape", "chkUseColour", "chkUseADF"})
        EXPECT_FALSE(w->control(QLatin1String(c)).enabled) << c;
    w->setChecked(QStringLiteral("chkUseNMFD"), false);
    EXPECT_TRUE(w->control("lstDensity").enabled);
}

TEST_F(OperatorActionsTest, SeparationChoices) {
    auto w = openWindow();
    EXPECT_TRUE(w->control("optSeparator(1)").checked);  // FixedPageCount "0"
    w->clickOption(QStringLiteral("optSeparator"), 2);
    EXPECT_TRUE(w->control("lstBarcodes").enabled);
    EXPECT_EQ(w->control("lstBarcodes").text, QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(w->control("optBarcodeLocation(0)").checked);
    w->selectItem(QStringLiteral("lstBarcodes"), barcodeTypeNames().indexOf(QStringLiteral("CODE 39")));
    w->setChecked(QStringLiteral("chkUseBarcodeAsFilename"), true);
    w->clickOption(QStringLiteral("optBarcodeLocation"), 3);
    w->click(QStringLiteral("cmdSaveSettings"));
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("-1"));
    EXPECT_EQ(stored(S, "UseBarcodeAsFileName"), QStringLiteral("True"));
    EXPECT_EQ(stored(S, "BarcodeType"), QStringLiteral("CODE 39"));
    EXPECT_EQ(stored(S, "BarcodeLocation"), QStringLiteral("B"));
    EXPECT_EQ(g().options.text(QStringLiteral("BarcodeLocation")), QStringLiteral("B"));

    w->setChecked(QStringLiteral("ChkUseBatchScanning"), false);
    EXPECT_FALSE(w->control("optSeparator(0)").enabled);
    w->click(QStringLiteral("cmdSaveSettings"));
    EXPECT_EQ(stored(S, "FixedPageCount"), QStringLiteral("0"));
    EXPECT_EQ(stored(S, "UseBatchScanning"), QStringLiteral("0"));
}

}  // namespace
