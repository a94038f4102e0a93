// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/RelayWire.h"

#include <QList>
#include <cstring>
#include <limits>

namespace pagora::relaywire {

// Matching is on substrings in any case, so any word or literal that holds SELECT or SP_NEXTKEY
// also makes a row statement.
bool isRowStatement(const QString& textWithPrefix) {
    return textWithPrefix.contains(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
           textWithPrefix.contains(QLatin1String("SP_NEXTKEY"), Qt::CaseInsensitive);
}

// Each quote toggles the flag, so a doubled quote inside a literal toggles it twice and leaves it
// unchanged. Example: "SELECT 'a\nb'\nFROM t" travels as "SELECT 'a\nb' FROM t" followed by CR LF.
QByteArray statementLine(const QString& library, const QString& statement) {
    QString text = statement;
    bool inQuote = false;
    for (QChar& c : text) {
        if (c == QLatin1Char('\''))
            inQuote = !inQuote;
        else if (!inQuote && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
            c = QLatin1Char(' ');
    }
    QByteArray line = library.toUtf8();
    line += ':';
    line += text.toUtf8();
    line += "\r\n";
    return line;
}

// Each part must fit one field of the login line and be between 1 and 256 characters long.
bool validLoginPart(const QString& part) {
    if (part.isEmpty() || part.size() > 256 || part.contains(QLatin1String("||")))
        return false;
    for (const QChar c : part) {
        if (c == QLatin1Char('\'') || c == QLatin1Char(':') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QByteArray loginLine(const Login& login) {
    return QByteArray("LOGIN||1||") + login.workstation.toUtf8() + "||" + login.token.toUtf8() + "||" +
           login.user.toUtf8() + "||" + login.library.toUtf8() + "\r\n";
}

std::optional<Login> parseLogin(const QByteArray& line) {
    // Splitting on single bars turns each "||" into an empty part, so a well-formed line gives
    // exactly 11 parts, and a stray bar in any value changes the count.
    const QList<QByteArray> parts = line.split('|');
    // "LOGIN", "", "1", "", ws, "", token, "", user, "", library
    if (parts.size() != 11 || parts.at(0) != "LOGIN" || parts.at(2) != "1")
        return std::nullopt;
    for (int i = 1; i < parts.size(); i += 2) {
        if (!parts.at(i).isEmpty())
            return std::nullopt;
    }
    // Only the library is trimmed, since the line's CR LF comes at its end.
    Login l{QString::fromUtf8(parts.at(4)), QString::fromUtf8(parts.at(6)), QString::fromUtf8(parts.at(8)),
            QString::fromUtf8(parts.at(10)).trimmed()};
    for (const QString* p : {&l.workstation, &l.token, &l.user, &l.library}) {
        if (!validLoginPart(*p))
            return std::nullopt;
    }
    return l;
}

// Example: a cell "x|" would travel as "x|||", and the reader would end it after "x" and begin the
// next cell with a bar. Every bar in such a cell is replaced.
QString safeCell(const QString& text) {
    // Single bars inside a cell read back fine; two together, or one at either end, would not.
    const bool bars = text.contains(QLatin1String(kSeparator)) || text.startsWith(QLatin1Char('|')) ||
                      text.endsWith(QLatin1Char('|'));
    if (!bars && !text.contains(QLatin1String(kTerminator)))
        return text;
    QString s = text;
    if (bars)
        s.replace(QLatin1Char('|'), QChar(0x00A6));
    // Broken up until none is left: "EOT__EOT__EOT" holds a second one after the first is broken.
    while (s.contains(QLatin1String(kTerminator)))
        s.replace(QLatin1String(kTerminator), QLatin1String("EOT_ _EOT"));
    return s;
}

QByteArray doneReply() {
    return QByteArray("0||0||") + kTerminator;
}

// simplified() folds line breaks into blanks and safeCell removes "||", so the first "||" after
// the marker ends the text. Example: "bad" gives "ERROR||bad||EOT__EOT".
QByteArray errorReply(const QString& text) {
    QString t = safeCell(text.simplified());
    if (t.isEmpty())
        t = QStringLiteral("statement failed");
    return QByteArray(kErrorMarker) + t.toUtf8() + kSeparator + kTerminator;
}

std::optional<QString> errorText(const QByteArray& reply) {
    if (!reply.startsWith(kErrorMarker))
        return std::nullopt;
    // sizeof counts the closing null, hence the minus one.
    const qsizetype start = qsizetype(sizeof(kErrorMarker) - 1);
    qsizetype end = reply.indexOf(kSeparator, start);
    if (end < 0)
        end = reply.indexOf(kTerminator, start);
    return QString::fromUtf8(reply.mid(start, end < 0 ? -1 : end - start));
}

namespace {

// Only a non-negative whole number after trimming counts; anything else is nullopt.
std::optional<int> count(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

}  // namespace

// Trace of "2||1||A||B||EOT__EOT" (20 bytes): p1 is 1 and p2 is 4, which gives 2 rows, 1 column
// and 2 expected cells. The grid becomes 3 by 2 with A at (0,0) and B at (1,0). The terminator
// holds no bar pair, so the loop ends with 2 cells. Every failure path leaves the grid empty.
ParsedReply parseRowReply(const QByteArray& reply, SqlGrid& grid) {
    ParsedReply r;
    grid.clear();
    const char* data = reply.constData();
    const qsizetype size = reply.size();
    // A lone bar is stepped over and stays in the cell. In "a|b||" the search from 0 skips the bar
    // at 1 and returns 3.
    auto nextSeparator = [&](qsizetype from) -> qsizetype {
        // memchr finds candidate bars quickly; most cells hold none.
        while (from < size) {
            const void* hit = std::memchr(data + from, '|', size_t(size - from));
            if (!hit)
                return -1;
            const qsizetype at = static_cast<const char*>(hit) - data;
            if (at + 1 < size && data[at + 1] == '|')
                return at;
            from = at + 1;
        }
        return -1;
    };
    const qsizetype p1 = nextSeparator(0);
    const qsizetype p2 = p1 < 0 ? -1 : nextSeparator(p1 + 2);
    if (p2 < 0) {
        r.error = QStringLiteral("The relay's reply holds no row and column counts.");
        return r;
    }
    const auto rows = count(QString::fromUtf8(data, p1));
    const auto columns = count(QString::fromUtf8(data + p1 + 2, p2 - p1 - 2));
    if (!rows || !columns) {
        r.error = QStringLiteral("The relay's reply does not begin with a row and a column count.");
        return r;
    }
    // The counts are checked against the bytes that came in before the grid is
    // dimensioned: every cell takes at least its two bars, so a reply cannot hold
    // more cells than half its length, and no database answers with more columns
    // than kMaxColumns. A row without columns still takes the place of a cell.
    const qint64 expected = qint64(*rows) * qint64(*columns);
    if (*columns > kMaxColumns) {
        r.error = QStringLiteral("The relay's reply names %1 columns.").arg(*columns);
        return r;
    }
    // Example: "1000000||1000||" is 15 bytes, but 10^9 cells need at least 2·10^9 bytes, so it
    // fails before the grid is sized.
    if (qint64(size) < expected * 2 || (*columns == 0 && qint64(*rows) > qint64(size))) {
        r.error = QStringLiteral("The relay's reply is shorter than its counts.");
        return r;
    }
    // SqlGrid keeps offsets and lengths as 32-bit values.
    if (qint64(size) > qint64(std::numeric_limits<quint32>::max())) {
        r.error = QStringLiteral("The relay's reply is too long.");
        return r;
    }
    // resize empties the grid's source, so setSource has to come after it.
    grid.resize(*rows + 1, *columns + 1);
    grid.setSource(reply);  // shared, not copied
    qint64 cells = 0;
    qsizetype pos = p2 + 2;
    int row = 0, column = 0;
    for (qsizetype next = nextSeparator(pos); next >= 0; next = nextSeparator(pos)) {
        if (*columns == 0 || cells >= expected) {
            grid.clear();
            r.error = QStringLiteral("The relay's reply holds more cells than its counts.");
            return r;
        }
        // An empty cell keeps its zero-length span and reads as "".
        if (next > pos)
            grid.setCellSpan(row, column, pos, next - pos);
        ++cells;
        if (++column == *columns) {
            column = 0;
            ++row;
        }
        pos = next + 2;
    }
    if (cells < expected) {
        grid.clear();
        r.error = QStringLiteral("The relay's reply holds %1 of its %2 cells.").arg(cells).arg(expected);
        return r;
    }
    r.ok = true;
    r.rows = *rows;
    r.columns = *columns;
    return r;
}

// Scanning resumes at m_scanned with the quote state kept from the last call, so each byte is
// looked at once however the stream is cut.
std::optional<QByteArray> StatementSplitter::next() {
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    for (qsizetype i = m_scanned; i < size; ++i) {
        const char c = data[i];
        if (c == '\'') {
            m_inQuote = !m_inQuote;
        } else if (!m_inQuote && c == '\r' && i + 1 < size && data[i + 1] == '\n') {
            QByteArray statement = m_buffer.left(i);
            m_buffer.remove(0, i + 2);
            m_scanned = 0;
            return statement;
        } else if (!m_inQuote && c == '\r' && i + 1 == size) {
            // The LF may still be on its way: look at this CR again next time.
            m_scanned = i;
            return std::nullopt;
        }
    }
    m_scanned = size;
    return std::nullopt;
}

bool StatementSplitter::endsInsideLiteral() const {
    return m_inQuote && m_scanned == m_buffer.size() && m_buffer.endsWith("\r\n");
}

// The trailing CR LF is dropped, then the buffer, scan position and quote state are reset.
QByteArray StatementSplitter::takePending() {
    QByteArray pending = m_buffer;
    if (pending.endsWith("\r\n"))
        pending.chop(2);
    clear();
    return pending;
}

void StatementSplitter::clear() {
    m_buffer.clear();
    m_scanned = 0;
    m_inQuote = false;
}

}  // namespace pagora::relaywire
