// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace pagora {

// Creates the log's folder first and appends to an existing file. The mutex is the same one write
// holds.
bool RelayLog::open(const QString& path, QString* error) {
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

// Copies the statement with CR, LF and TAB turned into spaces. A quoted literal longer than 24
// characters is cut to 16 characters plus a count, so a 30-character literal becomes its first 16
// and "...(+14)". An unclosed quote runs to the end of the statement.
QString RelayLog::shortened(const QString& statement) {
    constexpr int kKeep = 16;
    constexpr int kLongest = 2000;
    QString out;
    out.reserve(qMin<qsizetype>(statement.size(), kLongest + 32));
    const qsizetype n = statement.size();
    // The 2000-character limit is checked before each character. A literal is appended whole, so
    // the output can run slightly past the limit before " ..." is added.
    for (qsizetype i = 0; i < n && out.size() < kLongest; ++i) {
        const QChar c = statement.at(i);
        if (c != QLatin1Char('\'')) {
            out += (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) ? QLatin1Char(' ') : c;
            continue;
        }
        // A literal: find its end ('' inside it is a quote).
        qsizetype j = i + 1;
        while (j < n) {
            if (statement.at(j) == QLatin1Char('\'')) {
                if (j + 1 < n && statement.at(j + 1) == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        QString body = statement.mid(i + 1, j - i - 1);
        body.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (body.size() > kKeep + 8)
            body = body.left(kKeep) + QStringLiteral("...(+%1)").arg(body.size() - kKeep);
        out += QLatin1Char('\'') + body + QLatin1Char('\'');
        // The loop's ++i then steps past the closing quote.
        i = j;
    }
    if (out.size() >= kLongest)
        out += QStringLiteral(" ...");
    return out;
}

void RelayLog::write(const QString& line) {
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    // Once the file exceeds m_limit bytes, it becomes path.1, replacing the older copy, and a
    // fresh file is opened, so at most two logs exist. If reopening fails, this and every later
    // write is dropped.
    if (m_file.size() > m_limit) {
        const QString path = m_file.fileName();
        m_file.close();
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
        if (!m_file.open(QIODevice::Append | QIODevice::Text))
            return;
    }
    // Each line gets a local timestamp with milliseconds and is flushed at once.
    m_file.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
                 line.toUtf8() + '\n');
    m_file.flush();
}

void RelayLog::statement(const QString& peer,
                         const QString& library,
                         const QString& statement,
                         double ms,
                         const QString& outcome) {
    // Line layout: peer, library ("-" when empty), duration with one decimal, outcome, then the
    // shortened statement.
    write(QStringLiteral("%1 %2 %3 ms %4: %5")
              .arg(peer, library.isEmpty() ? QStringLiteral("-") : library, QString::number(ms, 'f', 1), outcome,
                   shortened(statement)));
}

void RelayLog::event(const QString& text) {
    write(text);
}

}  // namespace pagora
