// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanRequest.h"

#include "scanning/JobTypeStore.h"

namespace pagora {

QString ScanRequest::actionText() const {
    switch (option) {
        case ScanOption::Insert:
            return QStringLiteral("INSERT");
        case ScanOption::Append:
            return QStringLiteral("APPEND");
        case ScanOption::Replace:
            return QStringLiteral("REPLACE");
        case ScanOption::Delete:
            return QStringLiteral("DELETE");
    }
    return {};
}

QString ScanRequest::actionWord() const {
    return actionText().toLower();
}

ScanRequest scanRequestForJobType(const JobTypeStore& store, const QString& jt, const ScannerCapabilities& caps) {
    ScanRequest r;
    NegotiationInput& n = r.negotiation;
    n.useTwainSettings = true;
    n.useNMFD = store.flag(jt, QStringLiteral("UseNMFD"));
    n.colour = caps.colourAvailable && store.flag(jt, QStringLiteral("UseColour"));
    n.feeder = caps.feederPresent && store.flag(jt, QStringLiteral("UseADF"));
    if (caps.duplexAvailable) {
        n.duplex = store.flag(jt, QStringLiteral("UseDuplex"));
        n.manualDuplexMode = false;
    } else if (caps.feederPresent) {
        n.duplex = store.flag(jt, QStringLiteral("UseManualDuplex"));
        n.manualDuplexMode = true;
    }
    n.paperSize = store.value(jt, QStringLiteral("PaperSize"));
    if (n.paperSize == QLatin1String("Custom")) {
        n.customHeight = store.value(jt, QStringLiteral("CustomHeight"));
        n.customWidth = store.value(jt, QStringLiteral("CustomWidth"));
    }
    n.landscape = store.flag(jt, QStringLiteral("Landscape"));
    n.density = store.value(jt, QStringLiteral("Density"));
    auto level = [&](const char* key) {
        const QString v = store.value(jt, QLatin1String(key));
        return v.isEmpty() ? QStringLiteral("128") : v;
    };
    n.brightness = level("Brightness");
    n.brightnessEnabled = caps.brightnessAvailable();
    n.contrast = level("Contrast");
    n.contrastEnabled = caps.contrastAvailable();
    OnTheFlyCleanup& c = r.cleanup;
    c.rotateLeft = store.flag(jt, QStringLiteral("IERotateLeft90"));
    c.rotateRight = store.flag(jt, QStringLiteral("IERotateRight90"));
    c.deskew = store.flag(jt, QStringLiteral("IEDeskew"));
    c.despeckleFine = store.flag(jt, QStringLiteral("IEDespeckle1"));
    c.despeckleRough = store.flag(jt, QStringLiteral("IEDespeckle3"));
    c.deleteBlankPages = store.flag(jt, QStringLiteral("IEDeleteBlankPages"));
    r.density = n.density;
    r.paperSize = n.paperSize;
    return r;
}

}  // namespace pagora
