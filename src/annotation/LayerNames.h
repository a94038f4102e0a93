// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>

namespace pagora {

// Layer names: the run's start-up marker, "[", the layer number, "] ", the date as dd/mm/yy
// (always with "/"), " | " and the time as hh:mm:ss (stand-alone) or the user's full name
// (the DMS modes). The marker tells this run's layers (own layers) from older ones.

// The text after " | ": the time in stand-alone mode, the user's full name otherwise.
QString layerNameTail(bool dmsMode, const QDateTime& when, const QString& userFullName);
QString makeLayerName(const QString& sessionMarker, int number, const QDateTime& when, const QString& tail);

struct LayerNameParts {
    QString marker;  // up to and including the first ">" (trimmed); empty when there is none
    QString number;  // between the first "[" and the next "]" (trimmed)
    QString date;    // after that "]" up to " | " (trimmed)
    QString userId;  // after " | "; empty when there is none
    bool listed() const { return !marker.isEmpty() && !number.isEmpty(); }
    int numberValue() const { return number.toInt(); }
};
LayerNameParts parseLayerName(const QString& name);

// A layer made by this run: its marker is the session marker.
bool isOwnLayerName(const QString& name, const QString& sessionMarker);

}  // namespace pagora
