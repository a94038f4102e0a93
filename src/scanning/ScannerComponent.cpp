// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScannerComponent.h"

#include "scanning/SaneScanner.h"

namespace pagora {

ScannerComponent::~ScannerComponent() = default;

// Vendor and model joined by one space; trimming removes the space that an empty vendor or model
// leaves, so vendor "" and model "X" give "X".
QString ScannerSourceInfo::description() const {
    return QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
}

// Lower-case words for a capability, one per enumerator; the empty string after the switch is
// reached only for a value outside the enumeration.
QString scanCapName(ScanCap cap) {
    switch (cap) {
        case ScanCap::PixelType:
            return QStringLiteral("pixel type");
        case ScanCap::Duplex:
            return QStringLiteral("duplex");
        case ScanCap::DuplexEnabled:
            return QStringLiteral("duplex enabled");
        case ScanCap::FeederEnabled:
            return QStringLiteral("feeder enabled");
        case ScanCap::FeederLoaded:
            return QStringLiteral("feeder loaded");
        case ScanCap::SupportedSizes:
            return QStringLiteral("supported sizes");
        case ScanCap::Brightness:
            return QStringLiteral("brightness");
        case ScanCap::Contrast:
            return QStringLiteral("contrast");
        case ScanCap::AutoBrightness:
            return QStringLiteral("auto brightness");
        case ScanCap::XResolution:
            return QStringLiteral("x resolution");
        case ScanCap::YResolution:
            return QStringLiteral("y resolution");
        case ScanCap::Units:
            return QStringLiteral("units");
        case ScanCap::FeederAlignment:
            return QStringLiteral("feeder alignment");
        case ScanCap::PhysicalWidth:
            return QStringLiteral("physical width");
        case ScanCap::PhysicalHeight:
            return QStringLiteral("physical height");
        case ScanCap::UndefinedImageSize:
            return QStringLiteral("undefined image size");
        case ScanCap::AutomaticBorderDetection:
            return QStringLiteral("automatic border detection");
        case ScanCap::AutoScan:
            return QStringLiteral("auto scan");
    }
    return {};
}

namespace {
// Component installed with setScannerComponent; while it is null the built-in SANE adapter is
// used.
ScannerComponent* g_component = nullptr;
}

// Returns the installed component if there is one, otherwise one SANE adapter that is created on
// first use and lives until the program ends.
ScannerComponent& scannerComponent() {
    if (g_component)
        return *g_component;
    static SaneScanner sane;
    return sane;
}

// Only the pointer is stored, so the caller keeps ownership and must keep the object alive while
// it is installed; passing null returns to the SANE adapter.
void setScannerComponent(ScannerComponent* component) {
    g_component = component;
}

}  // namespace pagora
