// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner adapter, selection, detection and negotiation against SANE's
// own "test" backend (two virtual devices, test:0 and test:1).
#include <gtest/gtest.h>
#include <sane/sane.h>

#include "ScanTestSupport.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Each test runs in ScanFixture's private home with the SANE test backend, so every device name
// used here is one of that backend's virtual devices and every settings write lands in the test's
// own store.
class ScannerSetupTest : public ScanFixture {
  protected:
    // scanner() and sane() return the same global component; sane() downcasts it so a test can set
    // raw backend options, which holds only while the real SANE component is the one installed, as
    // the fixture arranges.
    ScannerComponent& scanner() { return scannerComponent(); }
    SaneScanner& sane() { return static_cast<SaneScanner&>(scannerComponent()); }

    // A small test frame: 1 x 1 inch at 75 dpi, black and white.
    NegotiationInput smallJob(bool feeder) {
        // The fields are strings as typed in the operator window; a Custom paper size makes the
        // custom width and height (in inches) the frame, and the "3" pages becomes the transfer
        // count that TransferCountAndColourAndErrors counts back.
        NegotiationInput in;
        in.pagesToScan = QStringLiteral("3");
        in.feeder = feeder;
        in.paperSize = QStringLiteral("Custom");
        in.customWidth = QStringLiteral("1");
        in.customHeight = QStringLiteral("1");
        in.density = QStringLiteral("75");
        return in;
    }
    // An ASSERT failing inside this void helper returns only from the helper, so callers go on
    // running after a failed selection or detection.
    void selectTestScanner() {
        ASSERT_EQ(selectSourceByName(QStringLiteral("test:0")), SelectResult::Selected);
        ASSERT_TRUE(detectCapabilities());
    }
};

TEST_F(ScannerSetupTest, ListsTheTestDevicesAndSelectsByExactName) {
    QString error;
    // The source manager is opened first, and the device list is read from it.
    ASSERT_TRUE(scanner().openSourceManager(&error)) << error.toStdString();
    QStringList names;
    for (const ScannerSourceInfo& s : scanner().sources())
        names << s.name;
    EXPECT_TRUE(names.contains(QStringLiteral("test:0")));
    EXPECT_TRUE(names.contains(QStringLiteral("test:1")));

    EXPECT_EQ(selectSourceByName(QStringLiteral("test:1")), SelectResult::Selected);
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    // A name no device has is reported, and the scanner does not change behind the user's back.
    EXPECT_EQ(selectSourceByName(QStringLiteral("test:")), SelectResult::NotFound);
    EXPECT_EQ(selectSourceByName(QStringLiteral("Fujitsu fi-7160")), SelectResult::NotFound);
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    // No detectCapabilities call has run yet, so the detection request is still pending after the
    // failed selections.
    EXPECT_TRUE(scanState().caps.detectionRequested);
}

TEST_F(ScannerSetupTest, DetectionOfTheTestDevice) {
    // The setting is stored as False first, so the later check shows detection writing back that
    // it found a feeder.
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("ScannerHasADF"), QStringLiteral("False"));
    selectTestScanner();
    const ScannerCapabilities& caps = scanState().caps;
    EXPECT_TRUE(caps.colourAvailable);
    EXPECT_FALSE(caps.duplexAvailable);
    EXPECT_TRUE(caps.feederPresent);
    // The test backend offers no brightness or contrast option, so both read as unavailable.
    EXPECT_FALSE(caps.brightnessAvailable());
    EXPECT_FALSE(caps.contrastAvailable());
    EXPECT_FALSE(caps.detectionRequested);
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("ScannerHasADF")), QStringLiteral("True"));
    EXPECT_FALSE(scanner().isSessionOpen());  // detection closes its own session
    EXPECT_TRUE(ui->texts().isEmpty());       // outside debug mode detection says nothing

    // A device that is gone: detection fails instead of guessing.
    setCurrentScanner(QStringLiteral("test:9"));
    // setCurrentScanner takes a name no device has without the lookup that gave NotFound above, so
    // the missing device is met by detection itself.
    EXPECT_FALSE(detectCapabilities());
}

TEST_F(ScannerSetupTest, DebugModeAnnouncesEachDetectionStep) {
    // The flag is set before selection so that every message from the session opening onward is
    // recorded.
    g().gbDebug = true;
    ASSERT_EQ(selectSourceByName(QStringLiteral("test:0")), SelectResult::Selected);
    ASSERT_TRUE(detectCapabilities());
    const QStringList expected{
        "Debug: Opening TWAIN Session",
        "Debug: Negotiating Colour availability with scanner",
        "Debug: Negotiating Duplex availability with scanner",
        "Debug: Negotiating A4 availability with scanner",
        "Debug: Negotiating Brightness availability with scanner",
        "Debug: Negotiating Contrast availability with scanner",
        "Debug: Negotiating ADF availability with scanner",
    };
    // The whole list is compared, so the order of the steps and the absence of any other message
    // are both checked.
    EXPECT_EQ(ui->texts(), expected);
}

TEST_F(ScannerSetupTest, FeederGivesTenPagesThenReportsItEmpty) {
    selectTestScanner();
    const NegotiationResult n = negotiateScanPass(smallJob(true), ScanPass::Front);
    ASSERT_EQ(n.kind, NegotiationResult::Ready) << n.error.toStdString();
    // With -1 the loop ends only when the device stops giving pages; the test backend's feeder
    // gives ten.
    scanner().setTransferCount(-1);
    int pages = 0;
    ScannedPage page;
    ScanStatus st;
    while ((st = scanner().acquirePage(page)) == ScanStatus::Good) {
        ++pages;
        EXPECT_EQ(page.bitsPerPixel, 1);
        // One inch is 25.4 mm; the device takes whole millimetres: 25 mm at 75 dpi.
        EXPECT_EQ(page.width, 73);
        // The height is cut the same way: 25 mm is 25 / 25.4 × 75 ≈ 73.8 dots, kept as 73 whole
        // pixels.
        EXPECT_EQ(page.height, 73);
        EXPECT_DOUBLE_EQ(page.xDpi, 75);
    }
    // The run ends with NoDocuments, not with an error status.
    EXPECT_EQ(st, ScanStatus::NoDocuments);
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(scanner().lastErrorCode(), 0);  // an empty feeder is no error
    scanner().endAcquisition();
}

TEST_F(ScannerSetupTest, TransferCountAndColourAndErrors) {
    selectTestScanner();
    // A flatbed job, so only the count of three sent during negotiation stops the loop.
    NegotiationInput in = smallJob(false);
    in.colour = true;
    ASSERT_EQ(negotiateScanPass(in, ScanPass::Front).kind, NegotiationResult::Ready);
    ScannedPage page;
    int pages = 0;
    while (scanner().acquirePage(page) == ScanStatus::Good)
        ++pages;
    EXPECT_EQ(pages, 3);  // the transfer count sent
    scanner().endAcquisition();

    // The acquisition was ended above, so the pass is negotiated again before another page is
    // fetched.
    ASSERT_EQ(negotiateScanPass(in, ScanPass::Front).kind, NegotiationResult::Ready);
    ASSERT_EQ(scanner().acquirePage(page), ScanStatus::Good);
    EXPECT_EQ(page.bitsPerPixel, 24);
    // Three bytes per pixel with no padding between rows: 73 × 73 × 3 = 15987 bytes.
    EXPECT_EQ(page.data.size(), 73 * 73 * 3);
    // The device jams on the next page.
    ASSERT_TRUE(sane().setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED")));
    EXPECT_EQ(scanner().acquirePage(page), ScanStatus::Jammed);
    // lastErrorCode keeps the raw SANE status, while acquirePage has turned it into a ScanStatus.
    EXPECT_EQ(scanner().lastErrorCode(), int(SANE_STATUS_JAMMED));
    EXPECT_EQ(scanner().acquirePage(page), ScanStatus::NoDocuments);  // the acquisition is over
    scanner().endAcquisition();
}

TEST_F(ScannerSetupTest, NegotiationQuestionsInDebugMode) {
    selectTestScanner();
    g().gbDebug = true;
    // The messages from selection and detection are dropped, so only the negotiation messages are
    // compared.
    ui->clear();
    NegotiationInput in = smallJob(true);
    in.duplex = true;
    in.manualDuplexMode = true;
    // No answers are queued here, and in the expected list every question is followed by its step.
    ASSERT_EQ(negotiateScanPass(in, ScanPass::Back).kind, NegotiationResult::Ready);
    const QStringList t = ui->texts();
    const QStringList expectedStart{
        "Set the number of pages?",
        "Debug: Setting Pages To Scan = 3 on the scanner",
        "Set colour/B&W?",
        "Debug: Setting B&W on the scanner",
        "Set ADF?",
        "Debug: Setting ADF on the scanner",
        "Turn document over, reload into ADF, then press OK to continue",
        "Set Manual Duplex?",
        "Debug: Setting Manual Duplex on the scanner",
        "Set Units to Inches?",
        "Debug: Setting Units to Inches on the scanner",
        "Debug: Glass Width = 7.87402",
        "Debug: Glass Height = 7.87402",
        "Set Custom Papersize?",
        "Debug: Setting Papersize to Custom on the scanner",
        "Set Custom Image Layout?",
        "Debug: Setting Image Layout to Custom on the scanner",
        "Set X Density?",
        "Debug: Setting X Density on the scanner",
        "Set Y Density?",
        "Debug: Setting Y Density on the scanner",
        "Set Units to Inches?",
        "Debug: Setting Units to Inches on the scanner",
        "Set TWAIN MultiPage TIFS?",
        "Debug: Setting TWAIN driver to use Multipage TIFS",
    };
    EXPECT_EQ(t, expectedStart);

    // "No" skips a step: a flatbed pass at the device's own resolution.
    ui->clear();
    // The answers are used in order: Yes to the page-count question, Ok to the message that
    // follows it, No to the colour question.
    ui->queueAnswer(MsgAnswer::Yes);  // pages
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::No);  // colour
    ASSERT_EQ(negotiateScanPass(smallJob(false), ScanPass::Front).kind, NegotiationResult::Ready);
    EXPECT_FALSE(ui->saw(QStringLiteral("Debug: Setting B&W on the scanner")));
    // With colour declined no B&W step runs, and since the job has no feeder the source is set to
    // Flatbed.
    EXPECT_TRUE(ui->saw(QStringLiteral("Debug: Setting Flatbed on the scanner")));
}

TEST_F(ScannerSetupTest, NMFDSetsOnlyThePageCountAndCancelClosesTheSession) {
    selectTestScanner();
    g().gbDebug = true;
    ui->clear();
    NegotiationInput in = smallJob(true);
    // With NMFD only the page count and the multipage step are sent, as the expected list shows.
    in.useNMFD = true;
    in.pagesToScan.clear();
    const NegotiationResult n = negotiateScanPass(in, ScanPass::Front);
    EXPECT_EQ(n.pagesToScan, 1);  // empty pages to scan sends one
    EXPECT_EQ(ui->texts(),
              (QStringList{"Set the number of pages?", "Debug: Setting Pages To Scan = 1 on the scanner",
                           "Set TWAIN MultiPage TIFS?", "Debug: Setting TWAIN driver to use Multipage TIFS"}));

    g().gbDebug = false;
    ui->clear();
    in = smallJob(true);
    in.duplex = true;
    in.manualDuplexMode = true;
    // Cancel answers the load-pages prompt, which the Front pass of a manual duplex job shows even
    // outside debug mode.
    ui->queueAnswer(MsgAnswer::Cancel);
    EXPECT_EQ(negotiateScanPass(in, ScanPass::Front).kind, NegotiationResult::Cancelled);
    EXPECT_EQ(ui->texts(), QStringList{"Load pages Front First into the ADF, then press OK to continue"});
    // A cancelled negotiation leaves no session open.
    EXPECT_FALSE(scanner().isSessionOpen());
}

TEST_F(ScannerSetupTest, SourceDialogMakesThePickCurrent) {
    // The handler takes the place of the modal dialog: it picks test:1 in the chooser core and
    // returns Chosen as the dialog's result.
    ui->onModal(QStringLiteral("frmSelectSource"), [](ModalWindow& w) {
        auto& chooser = static_cast<frmSelectSourceCore&>(w);
        EXPECT_FALSE(chooser.sources().isEmpty());
        EXPECT_TRUE(chooser.selectName(QStringLiteral("test:1")));
        return int(frmSelectSourceCore::Chosen);
    });
    QStringList statusTexts;
    // The id is kept so the listener can be removed before statusTexts, which it captures by
    // reference, goes out of scope.
    const int listener = addSourceTextListener([&](const QString& t) { statusTexts << t; });
    EXPECT_EQ(showSourceDialog(), SourceDialogResult::Chosen);
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    // value(0) gives an empty string when no text arrived, so an empty list fails the check
    // instead of reading out of range.
    EXPECT_EQ(statusTexts.value(0), QStringLiteral("Scanner: test:1"));
    removeSourceTextListener(listener);

    ui->onModal(QStringLiteral("frmSelectSource"), [](ModalWindow&) { return int(frmSelectSourceCore::Cancelled); });
    EXPECT_EQ(showSourceDialog(), SourceDialogResult::Cancelled);
    // The pick made before the cancel stays current.
    EXPECT_EQ(scanState().currentScanner, QStringLiteral("test:1"));
    EXPECT_TRUE(ui->texts().isEmpty());  // a cancel is silent
}

}  // namespace
