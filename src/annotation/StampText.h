// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace pagora {

class SettingsStore;

// The rubber stamp's text: the date and time tokens, the entry window's placeholders, and
// the list of the eight most recent texts kept in the settings (StampTool_Text1 ... 8).

// The clock the tokens are filled in from; tests fix it.
using StampClock = std::function<QDateTime()>;
StampClock systemStampClock();

// "%D%"/"%d%" become day/month/year (no leading zeros, four-digit year); "%T%"/"%t%" the time
// as hh:mm:ss (24-hour clock), two blanks, then the date.
QString fillStampTokens(const QString& text, const QDateTime& now);

// The entry window's readable placeholders.
inline const QString kDatePlaceholder = QStringLiteral("<dd/mm/yyyy>");
inline const QString kDateTimePlaceholder = QStringLiteral("<hh:mm:ss dd/mm/yyyy>");
// Turns placeholders into tokens: "<dd/mm/yyyy>" -> "%d%", "<hh:mm:ss" -> "%t%", "dd/mm/yyyy>" -> "".
QString placeholdersToTokens(QString text);

// The caption of a recent text in the "Text" menu: line breaks as "...", tokens as placeholders,
// longer than 25 characters cut to 25 followed by "...".
QString stampMenuCaption(const QString& text);

inline constexpr int kRecentStampTexts = 8;
inline const QString kStampTextKey = QStringLiteral("StampTool_Text");

// The eight places (place 1 first; an empty text is a free place).
QStringList readRecentStampTexts(const SettingsStore& store);
void writeRecentStampTexts(SettingsStore& store, const QStringList& places);
// The list after a text was used: it goes to place 1; when it was already at place k (the last
// such place), places 1 .. k-1 move down one and the places after k stay; otherwise every
// place moves down one and place 8 drops out.
QStringList withRecentStampText(QStringList places, const QString& text);

}  // namespace pagora
