// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sane/sane.h>

#include <QString>
#include <QStringList>
#include <optional>

#include "scanning/ScannerComponent.h"

namespace pagora::sane {

// What a scan source entry of a device ("Flatbed", "ADF Front", "ADF Duplex", ...) does.
enum class SourceKind { Flatbed, Feeder, FeederBack, FeederDuplex, Other };
SourceKind classifySource(const QString& entry);

// The entry of the device's source list for a feeder/duplex choice; nullopt
// when the device has none that fits.
std::optional<QString> pickSource(const QStringList& entries, bool feeder, bool duplex);

// What a scan mode entry ("Lineart", "Gray", "Color", ...) gives: 0 black and
// white, 1 grey, 2 colour; nullopt for modes the program does not use.
std::optional<int> pixelTypeOfMode(const QString& mode);

// A numeric option's reading from its descriptor and current value: a range
// constraint gives a range, a word list a list, no constraint a single value.
// Fixed-point values are given as numbers; lengths in millimetres stay so.
CapReading readingFromDescriptor(const SANE_Option_Descriptor& d, double current);

// The value of a numeric option nearest to the wanted one that the descriptor
// allows (clamped into a range and onto its quantisation, or the nearest list item).
double constrainValue(const SANE_Option_Descriptor& d, double wanted);

// Text of a SANE status for messages.
QString statusText(SANE_Status status);
ScanStatus scanStatusOf(SANE_Status status);

}  // namespace pagora::sane
