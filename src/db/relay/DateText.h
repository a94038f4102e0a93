// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

namespace pagora::datetext {

// Reads the date and time texts the two statement forms hand to the database:
// "2006-03-05 14:00:00" (the stored form), "2006.3.5", "2006/3/5", "05/03/2006"
// (day first) with an optional time, and a bare "14:00:00" (on 1 January 1900).
std::optional<QDateTime> parse(QStringView text);
// The stored form "yyyy-MM-dd HH:mm:ss".
QString normalized(const QDateTime& value);

// Months from b to a on the calendar dates (the time of day is left out, so a
// date range includes its whole last day): whole months when the days of the
// month are equal or both are the last of their month, else days / 31.
double monthsBetween(const QDate& a, const QDate& b);

// A date format written the Oracle way (YYYY MM DD HH24 MI SS and the separators
// / - : . , and blank), turned into strftime's and Qt's forms.
struct Format {
    QString strftime;
    QString qt;
};
std::optional<Format> oracleFormat(const QString& format, QString* error = nullptr);

}  // namespace pagora::datetext
