// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRectF>
#include <QString>

#include "scanning/ScannerComponent.h"

namespace pagora {

// ---- Values ----------------------------------------------------------------

// Half the span of a device's values for brightness or contrast, rounded to
// the nearest integer (halves to even); nullopt for a single value (the
// previous half-range is then kept).
std::optional<int> halfRangeOf(const CapReading& reading);
// The low end of the span (first list item, or the range's minimum).
double lowEndOf(const CapReading& reading);

// The operator's brightness or contrast (1..255, 128 neutral) on the device's
// scale: d = v - 128, s = d x h / 127 truncated, then one step towards 0, put
// around the middle of the device's span (low + h) so that 128 is the device's
// neutral value whether its span is -1000..1000 or 0..255.
double scannerScaleValue(int operatorValue, int halfRange, double low);

// The scan frame for a paper of W x H inches. Feeder frames are moved to the
// middle of the glass when centring is on (see the layout rules).
struct LayoutInput {
    double width = 0;
    double height = 0;
    bool landscape = false;
    bool feeder = false;
    bool centring = false;
    double glassWidth = 0;  // 0 when the device does not tell
    bool custom = false;
};
QRectF imageLayoutFor(const LayoutInput& in);

// ---- Selection and detection ----------------------------------------------

enum class SelectResult { Selected, NotFound, NoSourceManager };

// Makes the named source current (exact name). When no source has that name
// the current scanner stays as it was and NotFound is returned, so the caller
// can say so; without scanner support the scanner becomes "NONE".
// Detection is requested whenever a source manager answered.
SelectResult selectSourceByName(const QString& name);

// The message for a job type whose scanner is not connected.
QString scannerNotFoundMessage(const QString& name);
// The message for a scan without a scanner: it names the commands that choose one.
QString noScannerMessage();

// With no scanner current and exactly one device connected, that device
// becomes the scanner (detection is requested). True when it was chosen.
bool chooseTheOnlyScanner();

// The scanner the operator chose in the source window, kept as the Scanner
// of the job type in use (the one selected last, else "_Default"), so that
// the viewer, the batch window and the operator action window share one
// scanner setting.
void rememberChosenScanner(const QString& name);

// The source selection dialog. Chosen makes the pick current (and requests
// detection when the name changed); a cancel does nothing; an error shows
// "Unable to aquire source.  Error is:  " with the reason.
enum class SourceDialogResult { Chosen, Cancelled, Failed };
SourceDialogResult showSourceDialog();

// Capability detection on the current scanner: sets the capability flags and
// ScannerHasADF. False when no session could be opened on it.
bool detectCapabilities();

// True when the scanner's name or its vendor and model contain the text
// (compared in upper case): the model-name rules of negotiation and the scan run.
bool scannerNameContains(const QString& upperText);

// ---- Negotiation for a scan pass --------------------------------------------

enum class ScanPass { Front, Back };

struct NegotiationInput {
    QString pagesToScan;  // text of the box; empty sends 1
    bool useNMFD = false;
    bool useTwainSettings = true;
    bool colour = false;
    bool feeder = false;
    bool duplex = false;
    bool manualDuplexMode = false;
    QString paperSize = QStringLiteral("A4");
    QString customWidth;
    QString customHeight;
    bool landscape = false;
    QString density = QStringLiteral("200");
    QString brightness;  // empty or disabled: not sent
    bool brightnessEnabled = false;
    QString contrast;
    bool contrastEnabled = false;
};

struct NegotiationResult {
    enum Kind { Ready, Cancelled, Failed } kind = Failed;
    int pagesToScan = 1;  // the transfer count sent (the viewer's mnPagesToScan)
    QString error;
    bool noScanner = false;  // Failed because no scanner is chosen
};

// Opens a fresh session on the current scanner and sets it up for one pass.
// On Ready the session stays open for the scan; on Cancelled (a loading prompt
// answered Cancel) and Failed it is closed.
NegotiationResult negotiateScanPass(const NegotiationInput& in, ScanPass pass);

}  // namespace pagora
