// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/BatchHolders.h"

#include <QStringList>
#include <QVector>
#include <optional>

namespace pagora {

namespace {

struct Tok {
    enum Kind { Word, Str, Punct } kind;
    QString text;  // Str: the value without its quotes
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
            out.append({Tok::Str, value});
            i = j + 1;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$') ||
                   c == QLatin1Char('#')) {
            qsizetype j = i;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_') || s.at(j) == QLatin1Char('.') ||
                             s.at(j) == QLatin1Char('$') || s.at(j) == QLatin1Char('#')))
                ++j;
            out.append({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            out.append({Tok::Punct, QString(c)});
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

QString BatchHolders::key(const QString& library, const QString& name) {
    return library.toLower() + QLatin1Char('\n') + name;
}

bool BatchHolders::otherWorkstation(const Holder& h, quint64 session, const QString& host) const {
    if (h.session == session)
        return false;
    // A holder whose connection ended is the same workstation when it comes back from the same address.
    return m_live.count(h.session) > 0 || h.host != host;
}

void BatchHolders::sessionStarted(quint64 session) {
    std::lock_guard<std::mutex> lock(m_state);
    m_live.insert(session);
}

void BatchHolders::sessionEnded(quint64 session) {
    std::lock_guard<std::mutex> lock(m_state);
    m_live.erase(session);
}

void BatchHolders::changed(const QString& library, const Statement& s, quint64 session, const QString& host) {
    std::lock_guard<std::mutex> lock(m_state);
    const QString prefix = library.toLower() + QLatin1Char('\n');
    auto forgetAll = [&] {
        for (auto it = m_holders.begin(); it != m_holders.end();) {
            if (it->first.startsWith(prefix))
                it = m_holders.erase(it);
            else
                ++it;
        }
    };
    if (s.kind == Statement::Delete) {
        if (s.all)
            forgetAll();
        else
            m_holders.erase(key(library, s.name));
        return;
    }
    if (s.kind != Statement::Update)
        return;
    if (s.all) {
        if (s.writesInUse)
            forgetAll();
        return;
    }
    const QString from = key(library, s.name);
    const QString to = s.newName.isEmpty() ? from : key(library, s.newName);
    auto it = m_holders.find(from);
    std::optional<Holder> holder;
    if (it != m_holders.end()) {
        holder = it->second;
        m_holders.erase(it);
    }
    if (s.writesInUse) {
        const QString id = s.inUseBy;
        if (id.isEmpty() || id == QLatin1String("0")) {
            holder.reset();  // released or unlocked
        } else if (!holder || s.onlyWhenFree || holder->user != id || !otherWorkstation(*holder, session, host)) {
            // Taken by this connection: the batch was free, another user held it, or
            // it is this workstation's own lock written back.
            holder = Holder{id, session, host};
        }
    }
    if (holder)
        m_holders[to] = *holder;
    else
        m_holders.erase(to);
}

bool BatchHolders::heldElsewhere(const QString& library, const Statement& s, quint64 session, const QString& host) {
    std::lock_guard<std::mutex> lock(m_state);
    auto it = m_holders.find(key(library, s.name));
    if (it == m_holders.end() || it->second.user != s.inUseBy)
        return false;
    if (otherWorkstation(it->second, session, host))
        return true;
    it->second.session = session;  // the same workstation on a new connection
    return false;
}

}  // namespace pagora
