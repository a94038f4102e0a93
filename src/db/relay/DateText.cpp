// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/DateText.h"

#include <QRegularExpression>

namespace pagora::datetext {

namespace {

int digits(QStringView s, qsizetype from, qsizetype count, bool* ok) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = s.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

std::optional<QDateTime> make(int y, int mo, int d, int h, int mi, double s) {
    const QDate date(y, mo, d);
    const int whole = int(s);
    const QTime time(h, mi, whole, int((s - whole) * 1000 + 0.5) % 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

}  // namespace

std::optional<QDateTime> parse(QStringView text) {
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The stored form first: it is what every column holds.
    if (t.size() == 19 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-') &&
        (t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T')) && t.at(13) == QLatin1Char(':') &&
        t.at(16) == QLatin1Char(':')) {
        bool ok = true;
        const int y = digits(t, 0, 4, &ok), mo = digits(t, 5, 2, &ok), d = digits(t, 8, 2, &ok);
        const int h = digits(t, 11, 2, &ok), mi = digits(t, 14, 2, &ok), s = digits(t, 17, 2, &ok);
        if (ok)
            return make(y, mo, d, h, mi, s);
    }
    static const QRegularExpression ymd(QStringLiteral(
        R"(^(\d{4})[-./](\d{1,2})[-./](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?)?$)"));
    static const QRegularExpression dmy(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?)?$)"));
    static const QRegularExpression hms(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?$)"));
    auto num = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toInt(); };
    auto sec = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toDouble(); };
    if (const auto m = ymd.match(t.toString()); m.hasMatch())
        return make(num(m, 1), num(m, 2), num(m, 3), num(m, 4), num(m, 5), sec(m, 6));
    if (const auto m = dmy.match(t.toString()); m.hasMatch())
        return make(num(m, 3), num(m, 2), num(m, 1), num(m, 4), num(m, 5), sec(m, 6));
    if (const auto m = hms.match(t.toString()); m.hasMatch())
        return make(1900, 1, 1, num(m, 1), num(m, 2), sec(m, 3));
    return std::nullopt;
}

QString normalized(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

double monthsBetween(const QDate& a, const QDate& b) {
    const int whole = (a.year() - b.year()) * 12 + (a.month() - b.month());
    const bool aLast = a.day() == a.daysInMonth();
    const bool bLast = b.day() == b.daysInMonth();
    if (a.day() == b.day() || (aLast && bLast))
        return whole;
    return whole + (a.day() - b.day()) / 31.0;
}

std::optional<Format> oracleFormat(const QString& format, QString* error) {
    struct Element {
        const char* oracle;
        const char* strftime;
        const char* qt;
    };
    static const Element elements[] = {{"YYYY", "%Y", "yyyy"}, {"HH24", "%H", "H"}, {"MM", "%m", "M"},
                                       {"DD", "%d", "d"},      {"MI", "%M", "m"},   {"SS", "%S", "s"}};
    Format out;
    const QString f = format.toUpper();
    for (qsizetype i = 0; i < f.size();) {
        bool matched = false;
        for (const Element& e : elements) {
            const QLatin1String name(e.oracle);
            if (QStringView(f).mid(i).startsWith(name)) {
                out.strftime += QLatin1String(e.strftime);
                out.qt += QLatin1String(e.qt);
                i += name.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const QChar c = f.at(i);
        if (QStringLiteral("/-:., ").contains(c)) {
            out.strftime += c;
            out.qt += c;
            ++i;
            continue;
        }
        if (error)
            *error = QStringLiteral("date format \"%1\" is not supported (use YYYY MM DD HH24 MI SS)").arg(format);
        return std::nullopt;
    }
    return out;
}

}  // namespace pagora::datetext
