// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScannerSetup.h"

#include <cmath>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "scanning/JobTypeStore.h"
#include "scanning/PaperSize.h"
#include "scanning/ScanningState.h"
#include "scanning/frmSelectSourceCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

// ---- Values ----------------------------------------------------------------

std::optional<int> halfRangeOf(const CapReading& r) {
    // Half the span of the allowed values, as a whole number. A List spans from its first item to
    // its last, and a Range from minimum to maximum; a single value or an empty list has no span.
    // Example: Range -127..127 gives 254/2 = 127, while Range 0..255 gives 127.5, which rounds to
    // the even 128.
    double span = 0;
    if (r.kind == CapKind::List) {
        if (r.items.isEmpty())
            return std::nullopt;
        span = r.items.last() - r.items.first();
    } else if (r.kind == CapKind::Range) {
        span = r.maximum - r.minimum;
    } else {
        return std::nullopt;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    return int(std::nearbyint(span / 2));
}

// The lower end of the same span, whichever of the two ends is smaller, so a list given high to
// low still yields its lowest item; 0 for a single value or an empty list.
double lowEndOf(const CapReading& r) {
    if (r.kind == CapKind::List && !r.items.isEmpty())
        return std::min(r.items.first(), r.items.last());
    if (r.kind == CapKind::Range)
        return std::min(r.minimum, r.maximum);
    return 0;
}

// Maps a 0..255 setting whose middle is 128 onto the device's span, whose middle is low + |h|.
// Example with h = 50, low = 0: v = 255 gives d = 127 and s = 50, stepped to 49, result 99; v = 0
// gives s = -6400/127 = -50, stepped to -49, result 1; v = 128 gives 50. With h = 0, as after a
// failed detection, the result is always low.
double scannerScaleValue(int v, int h, double low) {
    const int d = v - 128;
    // Integer arithmetic: the fraction is discarded towards 0.
    long long s = (long long)d * h / 127;
    // Each non-zero offset is pulled one unit towards 0 before it is added to the middle.
    if (s < 0)
        s += 1;
    else if (s > 0)
        s -= 1;
    const double middle = low + std::abs(h);
    return middle + double(s);
}

// The scan frame in inches for a page of in.width by in.height. On the flatbed the frame starts at
// the glass corner, with width and height swapped for landscape. In the feeder, across is the page
// side across the feed path; with centring the frame shifts by half the spare glass width, and its
// right edge is always trimmed by 0.02. Example: glass 8.5 and A4 portrait 8.27 x 11.69 give
// offset 0.115 and a frame from (0.115, 0) to (8.365, 11.69).
QRectF imageLayoutFor(const LayoutInput& in) {
    const double W = in.width, H = in.height;
    if (!in.feeder)
        return in.landscape ? QRectF(QPointF(0, 0), QPointF(H, W)) : QRectF(QPointF(0, 0), QPointF(W, H));
    const double across = in.landscape ? H : W;
    const double along = in.landscape ? W : H;
    double offset = 0;
    if (in.centring) {
        // Unknown glass width: a small 0.01 margin, except for a custom landscape page, which
        // starts at 0.
        if (in.glassWidth <= 0)
            offset = in.custom && in.landscape ? 0 : 0.01;
        else {
            offset = (in.glassWidth - across) / 2;
            // A page as wide as the glass or wider would get no offset or a negative one, so it
            // gets the small margin instead.
            if (offset <= 0)
                offset = 0.01;
        }
    }
    return QRectF(QPointF(offset, 0), QPointF(across + offset - 0.02, along));
}

// ---- Selection and detection ----------------------------------------------

static bool hasSource(const QString& name) {
    // Searches the list that sources() returns; no probing happens here.
    for (const ScannerSourceInfo& s : scannerComponent().sources())
        if (s.name == name)
            return true;
    return false;
}

SelectResult selectSourceByName(const QString& name) {
    // Returns NoSourceManager, falling back to the "NONE" scanner, when scanner support is
    // missing. Returns NotFound when the name is still absent after one rescan, and Selected
    // otherwise.
    ScannerComponent& c = scannerComponent();
    QString error;
    if (!c.openSourceManager(&error)) {
        logLine(LogKind::Warning, QStringLiteral("scanner: ") + error);
        setCurrentScanner(QStringLiteral("NONE"));
        return SelectResult::NoSourceManager;
    }
    // Set before the name is checked, so detection is requested even when the name is not found;
    // on NotFound the current scanner is left as it was.
    scanState().caps.detectionRequested = true;
    // A scanner plugged in since the list was read: look once more.
    if (!hasSource(name) && name != QLatin1String("NONE") && !name.isEmpty())
        c.openSourceManager(&error, true);
    if (!hasSource(name)) {
        logLine(LogKind::Warning, QStringLiteral("scanner: no source named \"%1\"").arg(name));
        return SelectResult::NotFound;
    }
    setCurrentScanner(name);
    return SelectResult::Selected;
}

QString scannerNotFoundMessage(const QString& name) {
    return QStringLiteral(
               "The scanner \"%1\" of this job type is not connected. Choose a scanner with Select Scanner "
               "before scanning.")
        .arg(name);
}

QString noScannerMessage() {
    return QStringLiteral(
        "No scanner is selected. Choose one with Select Scanner in this window, or with File > Scan > Select "
        "Scanner in the viewer.");
}

// Empty and "NONE" both mean no scanner; "NONE" is what selectSourceByName stores when scanner
// support is missing.
static bool noScanner(const QString& name) {
    return name.isEmpty() || name == QLatin1String("NONE");
}

// Selects a scanner only when none is selected and exactly one source is listed. Zero or several
// sources, or a failed source manager, leave the selection as it is and return false.
bool chooseTheOnlyScanner() {
    if (!noScanner(scanState().currentScanner))
        return false;
    ScannerComponent& c = scannerComponent();
    QString error;
    if (!c.openSourceManager(&error))
        return false;
    const QVector<ScannerSourceInfo> sources = c.sources();
    if (sources.size() != 1)
        return false;
    scanState().caps.detectionRequested = true;
    setCurrentScanner(sources.first().name);
    logLine(LogKind::Info,
            QStringLiteral("scanner: %1 is the only one connected and is used").arg(sources.first().name));
    return true;
}

// Stores the name as the Scanner value of the job type used last, if that name is still among the
// stored ones; otherwise it goes to the default job type. Without a settings store nothing is
// saved.
void rememberChosenScanner(const QString& name) {
    if (!hasSettingsStore())
        return;
    JobTypeStore store(settingsStore());
    const QString last = store.lastSettingName();
    const QString jobType = !last.isEmpty() && store.settingNames().contains(last) ? last : JobTypeStore::kDefaultName;
    store.setValue(jobType, QStringLiteral("Scanner"), name);
}

SourceDialogResult showSourceDialog() {
    // Closes any session and forces a rescan, so newly connected devices appear in the chooser.
    ScannerComponent& c = scannerComponent();
    c.closeSession();
    QString error;
    if (!c.openSourceManager(&error, true)) {
        ui().critical(QStringLiteral("Unable to aquire source.  Error is:  \n\n") + error);
        return SourceDialogResult::Failed;
    }
    frmSelectSourceCore chooser(c.sources(), scanState().currentScanner);
    // Also Cancelled when the chooser reports Chosen but has nothing that can be chosen; the
    // current scanner is then unchanged.
    if (ui().showModal(chooser) != frmSelectSourceCore::Chosen || !chooser.canChoose())
        return SourceDialogResult::Cancelled;
    const QString name = chooser.selectedName();
    // Detection is requested only for a different device, so choosing the same one again keeps the
    // capabilities already found.
    if (name != scanState().currentScanner)
        scanState().caps.detectionRequested = true;
    setCurrentScanner(name);
    return SourceDialogResult::Chosen;
}

// Matches the current scanner's name plus the vendor and model of each listed source with that
// name, all in upper case. upperText must already be upper case, as the model tables are.
bool scannerNameContains(const QString& upperText) {
    const QString name = scanState().currentScanner;
    QString text = name;
    for (const ScannerSourceInfo& s : scannerComponent().sources())
        if (s.name == name)
            text += QLatin1Char(' ') + s.description();
    return text.toUpper().contains(upperText);
}

namespace {

bool debugMode() {
    return g().gbDebug;
}

// Informational messages are shown only in debug mode and dropped otherwise.
void announce(const QString& text) {
    if (debugMode())
        ui().inform(text);
}

// Fixed message texts for detectRange, one set per capability; the field comments show what is
// appended to two of them.
struct RangeDetection {
    const char* availability;
    const char* values;
    const char* valueItem;  // + index + " = " + value
    const char* range;
    const char* minMax;  // + min + " ,Max = " + max
};

// Brightness or contrast: the half-range and the low end of the device's span.
void detectRange(ScannerComponent& c, ScanCap cap, const RangeDetection& texts, int& halfRange, double& low) {
    announce(QLatin1String(texts.availability));
    const auto r = c.read(cap);
    // An unreadable capability sets the half-range to 0, which makes scannerScaleValue return the
    // low end; low itself keeps its earlier value.
    if (!r) {
        halfRange = 0;
        return;
    }
    if (r->kind == CapKind::List) {
        announce(QLatin1String(texts.values));
        if (debugMode())
            for (int i = 0; i < r->items.size(); ++i)
                ui().inform(QLatin1String(texts.valueItem) + QString::number(i) + QStringLiteral(" = ") +
                            QString::number(r->items[i]));
    } else if (r->kind == CapKind::Range) {
        announce(QLatin1String(texts.range));
        announce(QLatin1String(texts.minMax) + QString::number(r->minimum) + QStringLiteral(" ,Max = ") +
                 QString::number(r->maximum));
    }
    // Both outputs change together, and only when a span exists; a single value or an empty list
    // leaves them as they were.
    if (const auto h = halfRangeOf(*r)) {
        halfRange = *h;
        low = lowEndOf(*r);
    }
}

// The steps after the session is open; each guarded, none stops the others.
void detectOnOpenSession(ScannerComponent& c) {
    // Results go into the shared capability state that negotiateScanPass reads later.
    ScannerCapabilities& caps = scanState().caps;

    announce(QStringLiteral("Debug: Negotiating Colour availability with scanner"));
    // Colour is requested first and then read back. Colour counts as unavailable only when the
    // read-back value is 0, so a failed read counts as available; duplex follows the same rule.
    c.set(ScanCap::PixelType, 2);
    const auto colour = c.read(ScanCap::PixelType);
    caps.colourAvailable = !colour || colour->value != 0;

    announce(QStringLiteral("Debug: Negotiating Duplex availability with scanner"));
    const auto duplex = c.read(ScanCap::Duplex);
    caps.duplexAvailable = !duplex || duplex->value != 0;

    announce(QStringLiteral("Debug: Negotiating A4 availability with scanner"));
    if (c.isSupported(ScanCap::SupportedSizes)) {
        // findPaperSize is dereferenced without a check, so "A4" must be in the paper size table.
        c.set(ScanCap::SupportedSizes, findPaperSize(QStringLiteral("A4"))->code);
        c.read(ScanCap::SupportedSizes);
    }

    detectRange(
        c, ScanCap::Brightness,
        {"Debug: Negotiating Brightness availability with scanner", "Debug: Negotiating Brightness values with scanner",
         "Debug: Brightness value #", "Debug: Negotiating Brightness range with scanner", "Debug: Brightness Min = "},
        caps.brightnessHalfRange, caps.brightnessLow);
    detectRange(
        c, ScanCap::Contrast,
        {"Debug: Negotiating Contrast availability with scanner", "Debug: Negotiating Contrast values with scanner",
         "Debug: Contrast Value #", "Debug: Negotiating Contrast range with scanner", "Debug: Contrast Min = "},
        caps.contrastHalfRange, caps.contrastLow);

    announce(QStringLiteral("Debug: Negotiating ADF availability with scanner"));
    bool feeder = false;
    // The feeder counts as present only when the capability exists, can be set to 1 and reads back
    // exactly 1.
    if (c.isSupported(ScanCap::FeederEnabled) && c.set(ScanCap::FeederEnabled, 1)) {
        const auto v = c.read(ScanCap::FeederEnabled);
        feeder = v && v->value == 1;
    }
    caps.feederPresent = feeder;
}

}  // namespace

// Opens a session on the current scanner, fills the capability state and then closes the session
// in every case. In debug mode the steps run directly so their messages can be shown; otherwise
// they run as a two-step long task.
bool detectCapabilities() {
    ScannerComponent& c = scannerComponent();
    c.closeSession();
    const QString name = scanState().currentScanner;
    QString error;
    bool opened = false;
    if (debugMode()) {
        announce(QStringLiteral("Debug: Opening TWAIN Session"));
        opened = c.openSession(name, &error);
        if (opened)
            detectOnOpenSession(c);
    } else {
        // Opening a device and reading its options can take a moment: the
        // progress window shows it and the window stays alive.
        ui().runLongTask(
            QStringLiteral("Setting Up Scanner ... Please Wait"), 2,
            [&](TaskProgress& p) {
                p.setValue(1);
                opened = c.openSession(name, &error);
                p.setValue(2);
                if (opened)
                    detectOnOpenSession(c);
                return opened;
            },
            false);
    }
    c.closeSession();
    // On failure detectionRequested stays set, and the capability values may be partly updated.
    if (!opened) {
        logLine(LogKind::Error, QStringLiteral("scanner detection: ") + error);
        return false;
    }
    // Only a successful detection clears the request and stores whether a feeder was found.
    scanState().caps.detectionRequested = false;
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("ScannerHasADF"),
                         flagText(scanState().caps.feederPresent));
    logLine(LogKind::Info,
            QStringLiteral("scanner %1: colour %2, duplex %3, brightness half-range %4, contrast half-range %5, "
                           "feeder %6")
                .arg(name)
                .arg(scanState().caps.colourAvailable)
                .arg(scanState().caps.duplexAvailable)
                .arg(scanState().caps.brightnessHalfRange)
                .arg(scanState().caps.contrastHalfRange)
                .arg(scanState().caps.feederPresent));
    return true;
}

// ---- Negotiation --------------------------------------------------------------

namespace {

// In debug mode: ask the question (No skips the step), then tell what is done.
bool step(const QString& question, const QString& tell) {
    // Outside debug mode every step runs without prompts. In debug mode an empty question skips
    // the asking and only tells.
    if (!debugMode())
        return true;
    if (!question.isEmpty() && !ui().askYesNo(question))
        return false;
    ui().inform(tell);
    return true;
}

bool prompt(const QString& text) {
    // True only for OK; any other answer gives false.
    return ui().message(text, MsgIcon::Information, MsgButtons::OkCancel) == MsgAnswer::Ok;
}

// Names of devices whose pages sit in the middle of the glass.
const char* const kCentredModels[] = {
    "KODAK DOCUMENT IMAGING SCANNER", "CANON DR-5020 AND DR-5080C", "CANON DR-5010C TWAIN",
    "CANON DR-3010C TWAIN",           "IS330DC(SCSI/IEEE1394)",     "AVISION SCANNER/32 V2.01.020802'",
};
// Models for which AutoScan is switched on when the device supports it; they are matched as
// substrings by scannerNameContains.
const char* const kAutoScanModels[] = {"CANON DR-5020 AND DR-5080C", "CANON DR-5010C TWAIN", "CANON DR-3010C TWAIN"};

// Asks the operator to load paper before a feeder pass; false means the operator cancelled. Manual
// duplex always asks, with wording for the front or back pass that depends on whether paper is
// sensed. Otherwise it asks only when two successive reads both sense no paper.
bool loadingPrompts(ScannerComponent& c, const NegotiationInput& in, ScanPass pass) {
    const bool manual = in.duplex && in.manualDuplexMode;
    // A device that cannot tell whether paper is loaded counts as loaded:
    // most SANE feeders have no such sensor, and asking before every scan would only nag.
    auto loaded = [&c] {
        const auto v = c.read(ScanCap::FeederLoaded);
        return !v || v->value >= 1;
    };
    const bool paper = loaded();
    if (paper && manual)
        return prompt(pass == ScanPass::Back
                          ? QStringLiteral("Turn document over, reload into ADF, then press OK to continue")
                          : QStringLiteral("Load pages Front First into the ADF, then press OK to continue"));
    if (!paper && manual)
        return prompt(pass == ScanPass::Back
                          ? QStringLiteral("Load pages with Back page first, then press OK to continue!")
                          : QStringLiteral("Load pages with Front page first, then press OK to continue!"));
    if (!paper && !loaded())
        return prompt(QStringLiteral("Please load your pages into the ADF, and then press OK to continue!"));
    return true;
}

}  // namespace

// Opens a session on the current scanner and sets it up for one pass from the job type's values.
// Returns Ready with the session still open, Cancelled after a cancelled loading prompt with the
// session closed, or Failed when the session cannot be opened. With no scanner selected it returns
// the message with noScanner set.
NegotiationResult negotiateScanPass(const NegotiationInput& in, ScanPass pass) {
    NegotiationResult result;
    ScannerComponent& c = scannerComponent();
    const QString name = scanState().currentScanner;

    // Step 1 (a profile file some Windows drivers read) has no counterpart here.
    c.closeSession();
    if (noScanner(name)) {
        result.error = noScannerMessage();
        result.noScanner = true;
        return result;
    }
    if (!c.openSession(name, &result.error)) {
        result.kind = NegotiationResult::Failed;
        return result;
    }

    // Pages.
    const QString pages = in.pagesToScan.trimmed();
    // Text that is empty, not a number or below 1 means one page: "20" gives 20, while "abc" and
    // "-5" give 1.
    const int count = pages.isEmpty() ? 1 : std::max(1, pages.toInt());
    if (step(QStringLiteral("Set the number of pages?"), QStringLiteral("Debug: Setting Pages To Scan = ") +
                                                             QString::number(count) +
                                                             QStringLiteral(" on the scanner")))
        c.setTransferCount(count);
    // The count is reported even when the debug step skipped setting it on the device.
    result.pagesToScan = count;

    // Ends every successful path. It captures result by reference, so what the earlier steps
    // stored in it is returned.
    auto done = [&] {
        // Multi-page saving: scanned pages are always added to the batch file.
        if (debugMode() && ui().askYesNo(QStringLiteral("Set TWAIN MultiPage TIFS?")))
            ui().inform(QStringLiteral("Debug: Setting TWAIN driver to use Multipage TIFS"));
        result.kind = NegotiationResult::Ready;
        return result;
    };

    // With useNMFD only the page count is negotiated.
    if (in.useNMFD)
        return done();
    // Without job type settings the device scans as it is set up: SANE
    // devices have no dialog of their own, so nothing more is negotiated.
    if (!in.useTwainSettings)
        return done();

    // Colour.
    if (in.colour) {
        if (step(QStringLiteral("Set colour/B&W?"), QStringLiteral("Debug: Setting Colour on the scanner")))
            c.set(ScanCap::PixelType, 2);
    } else if (step(QStringLiteral("Set colour/B&W?"), QStringLiteral("Debug: Setting B&W on the scanner"))) {
        c.set(ScanCap::PixelType, 0);
    }

    // Feeder or flatbed.
    if (in.feeder) {
        // The feeder is switched on only when detection found one. With no feeder present nothing
        // is set, the device keeps its current mode and no loading prompt is shown.
        if (step(QStringLiteral("Set ADF?"), QStringLiteral("Debug: Setting ADF on the scanner")) &&
            scanState().caps.feederPresent) {
            c.set(ScanCap::FeederEnabled, 1);
            if (!loadingPrompts(c, in, pass)) {
                // A cancelled prompt closes the session before returning, unlike the Ready path.
                c.closeSession();
                result.kind = NegotiationResult::Cancelled;
                return result;
            }
        }
    } else if (step(QStringLiteral("Set Flatbed?"), QStringLiteral("Debug: Setting Flatbed on the scanner"))) {
        c.set(ScanCap::FeederEnabled, 0);
    }

    // Duplex.
    if (in.duplex && in.manualDuplexMode) {
        // Manual duplex scans each side in its own simplex pass, so the device's duplex is
        // switched off.
        if (step(QStringLiteral("Set Manual Duplex?"), QStringLiteral("Debug: Setting Manual Duplex on the scanner")))
            c.set(ScanCap::DuplexEnabled, 0);
    } else if (in.duplex) {
        if (step(QStringLiteral("Set Duplex?"), QStringLiteral("Debug: Setting Duplex on the scanner")))
            c.set(ScanCap::DuplexEnabled, 1);
    } else if (step(QStringLiteral("Set Simplex?"), QStringLiteral("Debug: Setting Simplex on the scanner"))) {
        c.set(ScanCap::DuplexEnabled, 0);
    }

    // Sets the units to inches, the unit of the glass readings and every image layout here; it
    // runs before the layout and again after the resolution.
    const auto setUnits = [&] {
        if (step(QStringLiteral("Set Units to Inches?"),
                 QStringLiteral("Debug: Setting Units to Inches on the scanner")))
            c.set(ScanCap::Units, 0);
    };
    setUnits();

    // Feeder alignment and centring.
    bool centring = false;
    // Centring is on when the feeder alignment reads 0 or 1, or when the scanner's name or
    // description contains one of the listed models.
    if (c.isSupported(ScanCap::FeederAlignment)) {
        if (const auto a = c.read(ScanCap::FeederAlignment)) {
            announce(QStringLiteral("Debug: Feeder Alignment Value = ") + QString::number(a->value));
            centring = a->value == 0 || a->value == 1;
        }
    }
    for (const char* model : kCentredModels)
        if (scannerNameContains(QLatin1String(model)))
            centring = true;
    bool autoScan = false;
    for (const char* model : kAutoScanModels)
        if (scannerNameContains(QLatin1String(model)))
            autoScan = true;
    // An unreadable glass size gives 0. imageLayoutFor then uses the small fixed margin, and the
    // Auto size sets no frame.
    const double glassWidth = c.read(ScanCap::PhysicalWidth).value_or(CapReading{}).value;
    const double glassHeight = c.read(ScanCap::PhysicalHeight).value_or(CapReading{}).value;
    announce(QStringLiteral("Debug: Glass Width = ") + QString::number(glassWidth));
    announce(QStringLiteral("Debug: Glass Height = ") + QString::number(glassHeight));

    // Paper size.
    const QString size = in.paperSize;
    LayoutInput layout;
    layout.landscape = in.landscape;
    layout.feeder = in.feeder;
    layout.centring = centring;
    layout.glassWidth = glassWidth;
    // For a known size, landscape always uses an image layout. Portrait prefers the device's size
    // code and falls back to an image layout when sizes are not supported.
    if (const PaperSize* ps = findPaperSize(size)) {
        layout.width = ps->width;
        layout.height = ps->height;
        if (in.landscape) {
            if (step(QStringLiteral("Set ") + size + QStringLiteral(" Landscape Image Landscape?"),
                     QStringLiteral("Debug: Setting Image Layout to ") + size +
                         QStringLiteral(" Landscape on the scanner")))
                c.setImageLayout(imageLayoutFor(layout));
        } else if (step(QStringLiteral("Set ") + size + QStringLiteral(" Papersize?"),
                        QStringLiteral("Debug: Setting Papersize to ") + size + QStringLiteral(" on the scanner"))) {
            if (c.isSupported(ScanCap::SupportedSizes))
                c.set(ScanCap::SupportedSizes, ps->code);
            else if (step(QStringLiteral("Set ") + size + QStringLiteral(" Image Layout?"),
                          QStringLiteral("Debug: Setting Image Layout to ") + size + QStringLiteral(" on the scanner")))
                c.setImageLayout(imageLayoutFor(layout));
        }
    } else if (size == QLatin1String("Custom")) {
        // Custom sizes come from text. A width or height that is empty or not a number parses as
        // 0, so no frame is set, although the size code is still set to none.
        layout.custom = true;
        layout.width = in.customWidth.trimmed().toDouble();
        layout.height = in.customHeight.trimmed().toDouble();
        if (step(QStringLiteral("Set Custom Papersize?"),
                 QStringLiteral("Debug: Setting Papersize to Custom on the scanner")))
            c.set(ScanCap::SupportedSizes, kSupportedSizeNone);
        const bool go = in.landscape
                            ? step(QStringLiteral("Set Custom Landscape Image Layout?"),
                                   QStringLiteral("Debug: Setting Image Layout to Custom Landscape on the scanner"))
                            : step(QStringLiteral("Set Custom Image Layout?"),
                                   QStringLiteral("Debug: Setting Image Layout to Custom on the scanner"));
        if (go && layout.width > 0 && layout.height > 0)
            c.setImageLayout(imageLayoutFor(layout));
    } else if (size == QLatin1String("Auto")) {
        // This step has no question, so Auto's settings below are applied even in debug mode.
        step(QString(), QStringLiteral("Debug: Setting Papersize to Auto on the scanner"));
        c.set(ScanCap::UndefinedImageSize, 1);
        c.set(ScanCap::AutomaticBorderDetection, 1);
        // The page's size is found by the device or cut from the whole glass.
        if (glassWidth > 0 && glassHeight > 0)
            c.setImageLayout(QRectF(0, 0, glassWidth, glassHeight));
    }

    // Resolution.
    const double dpi = in.density.toDouble();
    // A density of 0, or text that is not a number, leaves the resolution as it is; a valid
    // density is used for both axes.
    if (dpi > 0) {
        if (step(QStringLiteral("Set X Density?"), QStringLiteral("Debug: Setting X Density on the scanner")))
            c.set(ScanCap::XResolution, dpi);
        if (step(QStringLiteral("Set Y Density?"), QStringLiteral("Debug: Setting Y Density on the scanner")))
            c.set(ScanCap::YResolution, dpi);
    }
    setUnits();

    // Brightness and contrast.
    const ScannerCapabilities& caps = scanState().caps;
    // Applied only when enabled and given; automatic brightness is switched off first. Example
    // with half-range 50 and low 0: "200" gives d = 72 and s = 3600/127 = 28, stepped to 27, for a
    // value of 77.
    if (in.brightnessEnabled && !in.brightness.trimmed().isEmpty()) {
        if (step(QStringLiteral("Set AutoBrightness Off?"),
                 QStringLiteral("Debug: Setting AutoBrightness to Off on the scanner")))
            c.set(ScanCap::AutoBrightness, 0);
        if (step(QStringLiteral("Set Brightness?"), QStringLiteral("Debug: Setting Brightness on the scanner"))) {
            const double v =
                scannerScaleValue(in.brightness.trimmed().toInt(), caps.brightnessHalfRange, caps.brightnessLow);
            announce(QStringLiteral("Scanner Brightness sat at ") + QString::number(v));
            c.set(ScanCap::Brightness, v);
        }
    }
    // Contrast has no automatic setting to clear; it is scaled the same way, with the contrast
    // half-range and low end.
    if (in.contrastEnabled && !in.contrast.trimmed().isEmpty()) {
        if (step(QStringLiteral("Set Contrast?"), QStringLiteral("Debug: Setting Contrast on the scanner"))) {
            const double v = scannerScaleValue(in.contrast.trimmed().toInt(), caps.contrastHalfRange, caps.contrastLow);
            announce(QStringLiteral("Scanner Contrast sat at ") + QString::number(v));
            c.set(ScanCap::Contrast, v);
        }
    }
    // Applies only to the listed models and only when the device has the capability.
    if (autoScan && c.isSupported(ScanCap::AutoScan))
        c.set(ScanCap::AutoScan, 1);

    // The three-argument arg fills %5, %6 and %7 in one pass, so the landscape suffix sits right
    // after the size name.
    logLine(LogKind::Info, QStringLiteral("scanner %1: pass set up: %2 pages, %3, %4, %5%6, %7 dpi")
                               .arg(name)
                               .arg(count)
                               .arg(in.colour ? QStringLiteral("colour") : QStringLiteral("black and white"))
                               .arg(in.feeder ? QStringLiteral("feeder") : QStringLiteral("flatbed"))
                               .arg(size, in.landscape ? QStringLiteral(" landscape") : QString(), in.density));
    return done();
}

}  // namespace pagora
