// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/StampText.h"

#include "settings/SettingsStore.h"

namespace pagora {

namespace {
const QString kSection = QStringLiteral("Settings");
}

StampClock systemStampClock() {
    return [] { return QDateTime::currentDateTime(); };
}

// Both the date and the time are formatted before any replacement, and the time text already holds
// the date, so hour 9, minute 5, second 3 become "09:05:03", two blanks, then the date.
QString fillStampTokens(const QString& text, const QDateTime& now) {
    const QString date = now.date().toString(QStringLiteral("d/M/yyyy"));
    const QString time = now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + date;
    QString out = text;
    out.replace(QStringLiteral("%D%"), date);
    out.replace(QStringLiteral("%d%"), date);
    out.replace(QStringLiteral("%T%"), time);
    out.replace(QStringLiteral("%t%"), time);
    return out;
}

// The full date placeholder must go first: the third replacement would otherwise turn
// "<dd/mm/yyyy>" into a stray "<". "<hh:mm:ss dd/mm/yyyy>" ends as "%t% " with the blank kept.
QString placeholdersToTokens(QString text) {
    text.replace(kDatePlaceholder, QStringLiteral("%d%"));
    text.replace(QStringLiteral("<hh:mm:ss"), QStringLiteral("%t%"));
    text.replace(QStringLiteral("dd/mm/yyyy>"), QString());
    return text;
}

// Only "\r\n" pairs are shortened; a lone "\n" stays. The cut applies after the placeholders are
// put in, so a 30-character result becomes 25 characters plus "...", 28 in all.
QString stampMenuCaption(const QString& text) {
    QString c = text;
    c.replace(QStringLiteral("\r\n"), QStringLiteral("..."));
    c.replace(QStringLiteral("%d%"), kDatePlaceholder);
    c.replace(QStringLiteral("%D%"), kDatePlaceholder);
    c.replace(QStringLiteral("%t%"), kDateTimePlaceholder);
    c.replace(QStringLiteral("%T%"), kDateTimePlaceholder);
    if (c.size() > 25)
        c = c.left(25) + QStringLiteral("...");
    return c;
}

QStringList readRecentStampTexts(const SettingsStore& store) {
    QStringList places;
    for (int i = 1; i <= kRecentStampTexts; ++i)
        places.append(store.get(kSection, kStampTextKey + QString::number(i)));
    return places;
}

// places.value gives an empty text past the list's end, so a short list clears the remaining
// places.
void writeRecentStampTexts(SettingsStore& store, const QStringList& places) {
    for (int i = 1; i <= kRecentStampTexts; ++i)
        store.save(kSection, kStampTextKey + QString::number(i), places.value(i - 1));
}

// Padding and truncating make the list exactly eight long before the search. The loop keeps the
// last match, so with "c" at places 3 and 5, place 5 is removed and "c" is put first.
QStringList withRecentStampText(QStringList places, const QString& text) {
    while (places.size() < kRecentStampTexts)
        places.append(QString());
    places = places.mid(0, kRecentStampTexts);
    int k = 0;
    for (int i = 1; i <= kRecentStampTexts; ++i) {
        if (places.at(i - 1) == text)
            k = i;
    }
    if (k == 0) {
        places.prepend(text);
        places.removeLast();
    } else {
        places.removeAt(k - 1);
        places.prepend(text);
    }
    return places;
}

}  // namespace pagora
