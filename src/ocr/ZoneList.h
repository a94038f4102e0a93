// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace pagora {

// A zone of a page: left, top, right and bottom in image pixels of the page as stored. Right
// and bottom are the first column and row past the zone, so the area read is
// (left, top, right - left, bottom - top).
struct Zone {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const Zone&) const = default;
    // The zone as a rectangle (width right - left, height bottom - top; may be empty).
    QRect rect() const { return QRect(left, top, right - left, bottom - top); }
    static Zone fromRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    // The part of the zone that lies on a page of that size (an edge below 0 counts as 0);
    // empty when nothing of it does.
    QRect onPage(QSize page) const;
};

// The zone string the zone window takes and gives, the KFI fields store and the OCR reads:
// per zone "left,top,right,bottom:" (whole numbers, a colon after each entry), empty for none.
// Example: "100,200,900,260:100,300,500,360:".
using ZoneList = std::vector<Zone>;

// Reads a zone string. Blanks around the numbers are allowed and the last colon may be left
// out; empty entries ("::") are skipped. nullopt with the reason for an entry that is not four
// whole numbers.
std::optional<ZoneList> parseZoneList(const QString& text, QString* error = nullptr);
// Writes a zone string; empty for no zones.
QString formatZoneList(const ZoneList& zones);
// "No zones": an empty string or the single entry "0,0,0,0:" (blanks ignored).
bool isEmptyZoneString(const QString& text);

}  // namespace pagora
