// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/LayerNames.h"

namespace pagora {

QString layerNameTail(bool dmsMode, const QDateTime& when, const QString& userFullName) {
    return dmsMode ? userFullName : when.time().toString(QStringLiteral("HH:mm:ss"));
}

// The number is written in plain decimal, so a marker "A>", number 12 and tail "Ann" give "A>[12]
// " then the two-digit day, month and year joined by "/", then " | Ann".
QString makeLayerName(const QString& sessionMarker, int number, const QDateTime& when, const QString& tail) {
    // Qt's date formats copy "/" as it stands, whatever the system writes between the parts.
    const QString date = when.date().toString(QStringLiteral("dd/MM/yy"));
    return sessionMarker + QLatin1Char('[') + QString::number(number) + QStringLiteral("] ") + date +
           QStringLiteral(" | ") + tail;
}

// Each part is found on its own, so a name lacking "[" or "]" can still give a marker; the marker
// ends at the first ">" anywhere in the name, even one after the brackets.
LayerNameParts parseLayerName(const QString& name) {
    LayerNameParts p;
    const int gt = name.indexOf(QLatin1Char('>'));
    if (gt >= 0)
        p.marker = name.left(gt + 1).trimmed();
    const int open = name.indexOf(QLatin1Char('['));
    const int close = open >= 0 ? name.indexOf(QLatin1Char(']'), open + 1) : -1;
    if (open >= 0 && close > open)
        p.number = name.mid(open + 1, close - open - 1).trimmed();
    // The " | " search starts at the "]" so that a " | " inside the marker is not taken; with no
    // "]" the date stays empty, but a " | " anywhere still gives the user id.
    const int bar = name.indexOf(QStringLiteral(" | "), close >= 0 ? close : 0);
    if (close >= 0)
        p.date = (bar >= 0 ? name.mid(close + 1, bar - close - 1) : name.mid(close + 1)).trimmed();
    if (bar >= 0)
        p.userId = name.mid(bar + 3);
    return p;
}

// An empty session marker never matches, so names without ">" (which parse to an empty marker) are
// never counted as own layers.
bool isOwnLayerName(const QString& name, const QString& sessionMarker) {
    return !sessionMarker.isEmpty() && parseLayerName(name).marker == sessionMarker;
}

}  // namespace pagora
