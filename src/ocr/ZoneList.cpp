// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/ZoneList.h"

#include <QStringList>

namespace pagora {

// The empty test looks at the raw edges, before any clamping. Example: the zone -5,10,50,30 on a
// 40 x 40 page gives (0,10) to (49,29), which is cut to (0,10) to (39,29).
QRect Zone::onPage(QSize page) const {
    const QRect r = QRect(QPoint(std::max(left, 0), std::max(top, 0)), QPoint(right - 1, bottom - 1));
    if (right <= left || bottom <= top)
        return {};
    return r.intersected(QRect(QPoint(0, 0), page));
}

// number counts only non-empty entries, so in "1,2,3,4::x" the bad entry is reported as zone 2.
// The first part that is not a whole number stops the loop.
std::optional<ZoneList> parseZoneList(const QString& text, QString* error) {
    ZoneList zones;
    const QStringList entries = text.split(QLatin1Char(':'));
    int number = 0;
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        ++number;
        const QStringList parts = entry.split(QLatin1Char(','));
        int values[4] = {};
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("zone %1 (\"%2\") is not four whole numbers left,top,right,bottom")
                             .arg(number)
                             .arg(entry);
            return std::nullopt;
        }
        zones.push_back({values[0], values[1], values[2], values[3]});
    }
    return zones;
}

// Every entry ends with a colon, so the output parses back to the same list.
QString formatZoneList(const ZoneList& zones) {
    QString text;
    for (const Zone& z : zones)
        text += QStringLiteral("%1,%2,%3,%4:").arg(z.left).arg(z.top).arg(z.right).arg(z.bottom);
    return text;
}

// Two "0,0,0,0" entries are not "no zones"; only a single one is.
bool isEmptyZoneString(const QString& text) {
    const std::optional<ZoneList> zones = parseZoneList(text);
    if (!zones)
        return text.trimmed().isEmpty();
    return zones->empty() || (zones->size() == 1 && zones->front() == Zone{});
}

}  // namespace pagora
