// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/BatchHolders.h"

#include <QStringList>
#include <QUuid>
#include <QVector>
#include <optional>

namespace pagora {

namespace {

struct Tok {
    enum Kind { Word, Str, Punct } kind;
    QString text;      // Str: the value without its quotes
    qsizetype at = 0;  // where it starts in the statement
};

// Words (with their dots), quoted texts and single characters; enough to read
// the few statements that touch the locks.
QVector<Tok> tokens(const QString& s) {
    QVector<Tok> out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (s.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                value += s.at(j);
            }
            if (j >= n)
                return {};  // not closed: the database refuses it anyway
            out.append({Tok::Str, value, i});
            i = j + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$') ||
                   c == QLatin1Char('#')) {
            qsizetype j = i;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_') || s.at(j) == QLatin1Char('.') ||
                             s.at(j) == QLatin1Char('$') || s.at(j) == QLatin1Char('#')))
                ++j;
            out.append({Tok::Word, s.mid(i, j - i), i});
            i = j;
        } else {
            out.append({Tok::Punct, QString(c), i});
            ++i;
        }
    }
    return out;
}

bool is(const QVector<Tok>& t, qsizetype i, const char* text) {
    return i < t.size() && t.at(i).kind != Tok::Str &&
           t.at(i).text.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

bool isTable(const QVector<Tok>& t, qsizetype i) {
    return is(t, i, "DOCSADM.PA_BATCH");
}

// A column of the batch table, bare or qualified with the table.
bool isColumn(const QVector<Tok>& t, qsizetype i, const char* column) {
    if (i >= t.size() || t.at(i).kind != Tok::Word)
        return false;
    const QString name = t.at(i).text;
    const QString bare = QString::fromLatin1(column);
    return name.compare(bare, Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("DOCSADM.PA_BATCH.") + bare, Qt::CaseInsensitive) == 0;
}

// A value of one token: a text, a number or NULL ("" for NULL).
bool value(const QVector<Tok>& t, qsizetype i, QString* out) {
    if (i >= t.size())
        return false;
    if (t.at(i).kind == Tok::Str || (t.at(i).kind == Tok::Word && t.at(i).text.at(0).isDigit())) {
        *out = t.at(i).text.trimmed();
        return true;
    }
    if (is(t, i, "NULL")) {
        out->clear();
        return true;
    }
    return false;
}

// The conditions of a WHERE clause from i on: NAME = 'x' and INUSEBY = 0, joined by AND.
bool readWhere(const QVector<Tok>& t, qsizetype i, BatchHolders::Statement& s) {
    s.all = true;
    if (i >= t.size())
        return true;
    if (!is(t, i, "WHERE"))
        return false;
    s.whereAt = t.at(i).at;
    ++i;
    while (i < t.size()) {
        QString v;
        if (!(i + 2 < t.size() && t.at(i + 1).text == QLatin1String("=") && t.at(i + 1).kind == Tok::Punct &&
              value(t, i + 2, &v)))
            return false;
        if (isColumn(t, i, "NAME")) {
            s.name = v;
            s.all = false;
        } else if (isColumn(t, i, "INUSEBY")) {
            if (s.kind == BatchHolders::Statement::LockTest)
                s.inUseBy = v;
            else if (v.isEmpty() || v == QLatin1String("0"))
                s.onlyWhenFree = true;
        } else {
            return false;
        }
        i += 3;
        if (i < t.size()) {
            if (!is(t, i, "AND"))
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

BatchHolders::Statement BatchHolders::classify(const QString& statement) {
    Statement s;
    QVector<Tok> t = tokens(statement);
    while (!t.isEmpty() && t.last().kind == Tok::Punct && t.last().text == QLatin1String(";"))
        t.removeLast();
    if (is(t, 0, "UPDATE") && isTable(t, 1) && is(t, 2, "SET")) {
        s.kind = Statement::Update;
        qsizetype i = 3;
        while (i < t.size() && !is(t, i, "WHERE")) {
            // column = value [, ...]; values of more than one token are stepped over.
            const bool inUse = isColumn(t, i, "INUSEBY"), name = isColumn(t, i, "NAME");
            QString v;
            const bool simple = i + 2 < t.size() && t.at(i + 1).text == QLatin1String("=") && value(t, i + 2, &v) &&
                                (i + 3 >= t.size() || is(t, i + 3, "WHERE") || t.at(i + 3).text == QLatin1String(","));
            if (inUse) {
                if (!simple)
                    return {};  // an INUSEBY we cannot read: leave the holders alone
                s.writesInUse = true;
                s.inUseBy = v;
            } else if (name && simple) {
                s.newName = v;
            }
            ++i;
            int depth = 0;
            while (i < t.size() && !(depth == 0 && (t.at(i).text == QLatin1String(",") || is(t, i, "WHERE")))) {
                if (t.at(i).kind == Tok::Punct && t.at(i).text == QLatin1String("("))
                    ++depth;
                else if (t.at(i).kind == Tok::Punct && t.at(i).text == QLatin1String(")"))
                    --depth;
                ++i;
            }
            if (i < t.size() && t.at(i).text == QLatin1String(","))
                ++i;
        }
        if (!readWhere(t, i, s))
            return {};
        return s;
    }
    if (is(t, 0, "DELETE") && is(t, 1, "FROM") && isTable(t, 2)) {
        s.kind = Statement::Delete;
        if (!readWhere(t, 3, s))
            return {};
        return s;
    }
    // The lock test: SELECT INUSEBY, NAME FROM the table WHERE INUSEBY = id AND NAME = 'x'.
    if (is(t, 0, "SELECT") && isColumn(t, 1, "INUSEBY") && t.value(2).text == QLatin1String(",") &&
        isColumn(t, 3, "NAME") && is(t, 4, "FROM") && isTable(t, 5)) {
        s.kind = Statement::LockTest;
        if (!readWhere(t, 6, s) || s.all || s.inUseBy.isEmpty() || s.inUseBy == QLatin1String("0"))
            return {};
        return s;
    }
    return {};
}

namespace {

QString quotedText(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool wholeNumber(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

}  // namespace

QString BatchHolders::withHolder(const QString& statement, const Statement& s, const QString& holder) {
    const QString me = quotedText(holder);
    if (s.kind == Statement::Update && s.writesInUse) {
        QString set;
        if (s.inUseBy.isEmpty() || s.inUseBy == QLatin1String("0"))
            set = QStringLiteral(", INUSEAT = NULL");  // released or unlocked
        else if (s.onlyWhenFree || !wholeNumber(s.inUseBy))
            set = QStringLiteral(", INUSEAT = ") + me;  // taken where it was free
        else
            // The record written back: the same user's lock stays where it is (on another
            // workstation too); a lock moved to this user is this workstation's.
            set = QStringLiteral(", INUSEAT = CASE WHEN INUSEBY = %1 AND INUSEAT IS NOT NULL THEN INUSEAT ELSE %2 END")
                      .arg(s.inUseBy, me);
        if (s.whereAt < 0)
            return statement + set;
        return statement.left(s.whereAt).trimmed() + set + QLatin1Char(' ') + statement.mid(s.whereAt);
    }
    if (s.kind == Statement::LockTest && s.whereAt >= 0) {
        QString text = statement.trimmed();
        while (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        return text +
               QStringLiteral(" AND (DOCSADM.PA_BATCH.INUSEAT IS NULL OR DOCSADM.PA_BATCH.INUSEAT = %1)").arg(me);
    }
    return statement;
}

QString BatchHolders::holderQuery(const Statement& s) {
    return QStringLiteral("SELECT INUSEAT FROM DOCSADM.PA_BATCH WHERE NAME = ") + quotedText(s.name);
}

QString BatchHolders::takeOverStatement(const Statement& s, const QString& from, const QString& to) {
    return QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEAT = %1 WHERE NAME = %2 AND INUSEAT = %3")
        .arg(quotedText(to), quotedText(s.name), quotedText(from));
}

QString BatchHolders::connectionHolder(const QString& host, quint64 session) const {
    return QStringLiteral("%1#%2#%3").arg(host, m_tag).arg(session);
}

BatchHolders::BatchHolders() : m_tag(QUuid::createUuid().toString(QUuid::Id128).left(12)) {}

void BatchHolders::sessionStarted(quint64 session) {
    std::lock_guard<std::mutex> lock(m_state);
    m_live.insert(session);
}

void BatchHolders::sessionEnded(quint64 session) {
    std::lock_guard<std::mutex> lock(m_state);
    m_live.erase(session);
}

bool BatchHolders::endedConnectionOf(const QString& holder, const QString& host) const {
    const QString prefix = host + QLatin1Char('#') + m_tag + QLatin1Char('#');
    if (!holder.startsWith(prefix))
        return false;
    bool ok = false;
    const quint64 session = holder.mid(prefix.size()).toULongLong(&ok);
    std::lock_guard<std::mutex> lock(m_state);
    return ok && m_live.count(session) == 0;
}

}  // namespace pagora
