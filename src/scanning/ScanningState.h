// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

namespace pagora {

// What capability detection found out about the current scanner. Held while
// the program runs; only the feeder flag is also stored (ScannerHasADF).
struct ScannerCapabilities {
    bool colourAvailable = false;
    bool duplexAvailable = false;
    // Half the span of the device's values (0: not available) and the ends of
    // that span, so that the operator's neutral value lands on the device's middle.
    int brightnessHalfRange = 0;
    double brightnessLow = 0;
    int contrastHalfRange = 0;
    double contrastLow = 0;
    bool feederPresent = false;
    // Duplex by turning the stack over: set when a job type is loaded or saved.
    bool manualDuplexMode = false;
    // Detection must run before the next job type load uses the flags.
    bool detectionRequested = true;

    bool brightnessAvailable() const { return brightnessHalfRange != 0; }
    bool contrastAvailable() const { return contrastHalfRange != 0; }
};

// The clean-up the job type asks for on each page as it is scanned.
struct OnTheFlyCleanup {
    bool rotateLeft = false;   // a quarter turn anticlockwise
    bool rotateRight = false;  // a quarter turn clockwise
    bool deskew = false;
    bool despeckleFine = false;     // 1 x 1
    bool despeckleRough = false;    // 3 x 3
    bool deleteBlankPages = false;  // after the scan
    bool cleansPages() const { return rotateLeft || rotateRight || deskew || despeckleFine || despeckleRough; }
};

// The program-wide scanning values: the current scanner, its capabilities and
// the values the operator action window leaves behind for the scan run.
struct ScanningState {
    // The current scanner's name, as the status bar panel "Source" shows it
    // after "Scanner: "; "NONE" when none is selected.
    QString currentScanner = QStringLiteral("NONE");
    ScannerCapabilities caps;
    OnTheFlyCleanup onTheFly;
    bool landscape = false;
    bool useNMFD = false;
    bool useJobTypeSettings = false;
    bool closeTwainAfterScan = true;
    // What the operator had typed in pages to scan while the feeder box was cleared.
    QString rememberedPagesToScan;
    QString currentKFIName;

    // The status bar text of the current scanner: "Scanner: " + name.
    QString sourceText() const { return QStringLiteral("Scanner: ") + currentScanner; }
};

ScanningState& scanState();
void resetScanState();

// Makes a scanner current and tells the windows that show it (the viewer's and
// the batch window's status bar panel "Source").
void setCurrentScanner(const QString& name);
// Called with the new status text at every change; one listener per window.
using SourceTextListener = std::function<void(const QString& sourceText)>;
int addSourceTextListener(SourceTextListener listener);
void removeSourceTextListener(int id);

}  // namespace pagora
