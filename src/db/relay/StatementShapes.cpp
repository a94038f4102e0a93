// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/StatementShapes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

namespace pagora {

namespace {

// One lexed piece of text; Value and the bracket kinds are only produced when lex runs with marks
// on, that is, for shape text.
struct Tok {
    enum Kind { Word, Str, Num, Punct, Value, OptOpen, OptClose, RepClose, AltOpen, AltBar, AltClose } kind;
    QString text;  // Word: in capitals; Str: with its quotes; Punct: the operator
};

bool wordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('@');
}

// A dot counts as part of a word, so "a.x" lexes as one Word token, and "$" may appear after the
// first character.
bool wordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#') ||
           c == QLatin1Char('@') || c == QLatin1Char('.');
}

// Statement text (or, with marks, a shape) into tokens; nullopt and the reason when it
// holds something no shape has: comments, quoted names, an open quote.
std::optional<QVector<Tok>> lex(const QString& s, bool marks, QString* error) {
    QVector<Tok> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto fail = [&](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    // Each pass consumes one token, or skips one space, then loops; the first character it cannot
    // accept ends the whole lex with the reason.
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if ((c == QLatin1Char('-') && next == QLatin1Char('-')) ||
                   (c == QLatin1Char('/') && next == QLatin1Char('*'))) {
            return fail(QStringLiteral("a comment"));
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            return fail(QStringLiteral("a quoted name"));
        } else if (c == QLatin1Char('\'')) {
            // A doubled quote stays inside the text; for example 'it''s' becomes one Str token
            // whose text is all 7 characters, quotes included.
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return fail(QStringLiteral("a text without its closing quote"));
                if (s.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            out.append(Tok{Tok::Str, s.mid(i, j - i + 1)});
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            // Digits and dots are taken as one run without checking where the dots fall, so
            // "1.2.3" is a single Num.
            qsizetype j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            // A run such as "12abc" is refused rather than split into a number and a word.
            if (j < n && wordChar(s.at(j)))
                return fail(QStringLiteral("a number run into a name"));
            out.append(Tok{Tok::Num, s.mid(i, j - i)});
            i = j;
        } else if (wordStart(c)) {
            qsizetype j = i;
            while (j < n && wordChar(s.at(j)))
                ++j;
            // Words are upper-cased so keywords and names match a shape whatever their case; Str
            // tokens keep their case.
            out.append(Tok{Tok::Word, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (marks && c == QLatin1Char('?')) {
            out.append(Tok{Tok::Value, QString()});
            ++i;
        } else if (marks && c == QLatin1Char('[')) {
            out.append(Tok{Tok::OptOpen, QString()});
            ++i;
        } else if (marks && c == QLatin1Char(']')) {
            // "]*" closes a repeat and "]" alone closes an optional part; both are the closing
            // form of one "[".
            if (next == QLatin1Char('*')) {
                out.append(Tok{Tok::RepClose, QString()});
                i += 2;
            } else {
                out.append(Tok{Tok::OptClose, QString()});
                ++i;
            }
        } else if (marks && c == QLatin1Char('{')) {
            out.append(Tok{Tok::AltOpen, QString()});
            ++i;
        } else if (marks && c == QLatin1Char('|')) {
            out.append(Tok{Tok::AltBar, QString()});
            ++i;
        } else if (marks && c == QLatin1Char('}')) {
            out.append(Tok{Tok::AltClose, QString()});
            ++i;
        } else {
            // Two-character operators are tried before the single character, so "a.x*=b.y" lexes
            // as Word, Punct "*=", Word; any other character becomes a one-character Punct,
            // including "?", "[" and "{" when marks is off.
            static const char* pairs[] = {"*=", "=*", "<=", ">=", "<>", "!=", "||"};
            QString op(c);
            for (const char* p : pairs) {
                if (c == QLatin1Char(p[0]) && next == QLatin1Char(p[1])) {
                    op = QString::fromLatin1(p);
                    break;
                }
            }
            out.append(Tok{Tok::Punct, op});
            // Advances by 1 or 2, the length of the operator just taken.
            i += op.size();
        }
    }
    return out;
}

struct Node;
using Seq = std::vector<Node>;
// Token matches one exact token by kind and text, Value matches one value place, Optional and
// Repeat wrap one sequence, and Choice holds one sequence per alternative.
struct Node {
    enum Kind { Token, Value, Optional, Repeat, Choice } kind;
    Tok::Kind tokKind = Tok::Word;
    QString text;
    std::vector<Seq> seqs;  // Optional, Repeat: one; Choice: each choice
};

// Parses marks from position i up to one of the closing kinds (or the end at top level).
bool parseSeq(const QVector<Tok>& t, qsizetype& i, Seq& out, bool top, QString* error) {
    // A closing mark is left unconsumed and returned to the caller, which then checks whether it
    // is the closer it expects.
    while (i < t.size()) {
        const Tok& tok = t.at(i);
        switch (tok.kind) {
            case Tok::OptClose:
            case Tok::RepClose:
            case Tok::AltBar:
            case Tok::AltClose:
                if (top) {
                    *error = QStringLiteral("a closing mark without its opening one");
                    return false;
                }
                return true;
            case Tok::Value:
                // The ? mark becomes a Value node; its token kind and text are unused by matchSeq.
                out.push_back({Node::Value, Tok::Word, {}, {}});
                ++i;
                break;
            case Tok::OptOpen: {
                Seq inner;
                ++i;
                if (!parseSeq(t, i, inner, false, error))
                    return false;
                // Either "]" or "]*" may close "[": the closing kind decides whether the node is
                // Optional or Repeat.
                if (i >= t.size() || (t.at(i).kind != Tok::OptClose && t.at(i).kind != Tok::RepClose)) {
                    *error = QStringLiteral("[ without ]");
                    return false;
                }
                if (inner.empty()) {
                    *error = QStringLiteral("an empty [ ]");
                    return false;
                }
                out.push_back({t.at(i).kind == Tok::RepClose ? Node::Repeat : Node::Optional, Tok::Word, {}, {inner}});
                ++i;
                break;
            }
            case Tok::AltOpen: {
                Node choice{Node::Choice, Tok::Word, {}, {}};
                ++i;
                // Each "|" starts another alternative, and an alternative may be empty, so "{ A |
                // }" matches A or nothing.
                for (;;) {
                    Seq inner;
                    if (!parseSeq(t, i, inner, false, error))
                        return false;
                    choice.seqs.push_back(inner);
                    if (i < t.size() && t.at(i).kind == Tok::AltBar) {
                        ++i;
                        continue;
                    }
                    if (i >= t.size() || t.at(i).kind != Tok::AltClose) {
                        *error = QStringLiteral("{ without }");
                        return false;
                    }
                    ++i;
                    break;
                }
                out.push_back(std::move(choice));
                break;
            }
            default:
                out.push_back({Node::Token, tok.kind, tok.text, {}});
                ++i;
                break;
        }
    }
    // Running out of tokens inside a nested call means some "[" or "{" was never closed.
    if (!top) {
        *error = QStringLiteral("a mark left open");
        return false;
    }
    return true;
}

// Tokens a value place takes at pos: a text, a number (with its sign) or NULL; 0 when none.
int valueLength(const QVector<Tok>& t, qsizetype pos) {
    // For example "-5" is a Punct "-" then a Num, giving 2; a name other than NULL gives 0, so a
    // column cannot fill a ? place.
    if (pos >= t.size())
        return 0;
    const Tok& a = t.at(pos);
    if (a.kind == Tok::Str || a.kind == Tok::Num || (a.kind == Tok::Word && a.text == QLatin1String("NULL")))
        return 1;
    if (a.kind == Tok::Punct && a.text == QLatin1String("-") && pos + 1 < t.size() && t.at(pos + 1).kind == Tok::Num)
        return 2;
    return 0;
}

using Rest = std::function<bool(qsizetype)>;

// Backtracking matcher: matches seq from node i at token pos, then hands the position after it to
// rest, and succeeds only if rest accepts, so every way of consuming the tokens gets tried until
// one lets the remainder of the shape match too.
bool matchSeq(const Seq& seq, size_t i, const QVector<Tok>& t, qsizetype pos, const Rest& rest) {
    if (i == seq.size())
        return rest(pos);
    const Node& node = seq[i];
    switch (node.kind) {
        case Node::Token:
            return pos < t.size() && t.at(pos).kind == node.tokKind && t.at(pos).text == node.text &&
                   matchSeq(seq, i + 1, t, pos + 1, rest);
        case Node::Value: {
            const int length = valueLength(t, pos);
            return length > 0 && matchSeq(seq, i + 1, t, pos + length, rest);
        }
        case Node::Optional:
            // The inner part is tried first, then the shape goes on without it if that fails.
            return matchSeq(node.seqs[0], 0, t, pos, [&](qsizetype p) { return matchSeq(seq, i + 1, t, p, rest); }) ||
                   matchSeq(seq, i + 1, t, pos, rest);
        case Node::Choice:
            // Alternatives are tried in their written order; the first one whose continuation
            // succeeds wins.
            for (const Seq& choice : node.seqs) {
                if (matchSeq(choice, 0, t, pos, [&](qsizetype p) { return matchSeq(seq, i + 1, t, p, rest); }))
                    return true;
            }
            return false;
        case Node::Repeat: {
            // Zero or more rounds: each round matches the inner sequence again or stops and goes
            // on with the rest; the q > p test refuses a round that consumes nothing, which would
            // otherwise recurse forever. For "SELECT ? [, ?]*" and "SELECT 1, 2": the value takes
            // position 1, a round takes ", 2" to 4, the next round fails and rest(4) sees the end.
            std::function<bool(qsizetype)> again = [&](qsizetype p) -> bool {
                return matchSeq(node.seqs[0], 0, t, p, [&](qsizetype q) { return q > p && again(q); }) ||
                       matchSeq(seq, i + 1, t, p, rest);
            };
            return again(pos);
        }
    }
    return false;
}

}  // namespace

// where names the file area and the 1-based line the shape starts on, for error text and for
// Match::shape; groups are the leading @ words without the @.
struct StatementShapes::Shape {
    QString where;  // "area:line"
    QStringList groups;
    Seq seq;
};

StatementShapes::StatementShapes() = default;
StatementShapes::~StatementShapes() = default;
StatementShapes::StatementShapes(StatementShapes&&) noexcept = default;
StatementShapes& StatementShapes::operator=(StatementShapes&&) noexcept = default;

int StatementShapes::count() const {
    return int(m_shapes.size());
}

// Lines ending in a backslash join the next line; lines that are blank or start with # are skipped
// only when no continuation is pending.
bool StatementShapes::addFile(const QString& area, const QString& text, QString* error) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString pending;
    int start = 0;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // Drops the carriage return of CRLF line ends.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (pending.isEmpty()) {
            start = n + 1;
            if (line.trimmed().startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
                continue;
        }
        if (line.trimmed().endsWith(QLatin1Char('\\'))) {
            // The backslash is removed and a space added so the joined pieces do not run together:
            // "SELECT A \" then "FROM T" gives "SELECT A  FROM T".
            pending += line.trimmed().chopped(1) + QLatin1Char(' ');
            continue;
        }
        pending += line;
        const QString where = QStringLiteral("%1:%2").arg(area).arg(start);
        QString why;
        const auto tokens = lex(pending, true, &why);
        pending.clear();
        auto shape = std::make_unique<Shape>();
        shape->where = where;
        qsizetype i = 0;
        if (tokens) {
            // Leading @ words become groups, for example "@ops DELETE FROM T" gives the group
            // "ops".
            while (i < tokens->size() && tokens->at(i).kind == Tok::Word &&
                   tokens->at(i).text.startsWith(QLatin1Char('@'))) {
                shape->groups << tokens->at(i).text.mid(1);
                ++i;
            }
        }
        // The first bad line stops the file; shapes already added from earlier lines stay in
        // m_shapes. A line of only @ words has an empty sequence and no reason, so it reports "no
        // statement".
        if (!tokens || !parseSeq(*tokens, i, shape->seq, true, &why) || shape->seq.empty()) {
            if (error)
                *error = where + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("no statement") : why);
            return false;
        }
        m_shapes.push_back(std::move(shape));
    }
    if (!pending.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1:%2: the last line ends with \\").arg(area).arg(start);
        return false;
    }
    return true;
}

// The statement is lexed without marks, so ?, [ and ] in it are plain punctuation and cannot act
// as patterns.
StatementShapes::Match StatementShapes::match(const QString& statement) const {
    Match m;
    QString why;
    const auto tokens = lex(statement, false, &why);
    if (!tokens) {
        m.error = why;
        return m;
    }
    const QVector<Tok>& t = *tokens;
    for (const auto& shape : m_shapes) {
        // The final continuation accepts only the position past the last token, so a shape must
        // cover the whole statement.
        if (!matchSeq(shape->seq, 0, t, 0, [&](qsizetype p) { return p == t.size(); }))
            continue;
        if (shape->groups.isEmpty()) {
            m.known = true;
            m.groups.clear();
            m.shape = shape->where;
            return m;  // anyone may send it
        }
        // Every shape is checked: shape reports the first matching grouped shape, while groups
        // collects those of all matching grouped shapes, each once.
        if (!m.known)
            m.shape = shape->where;
        m.known = true;
        for (const QString& g : shape->groups) {
            if (!m.groups.contains(g))
                m.groups << g;
        }
    }
    if (!m.known)
        m.error = QStringLiteral("not one of the statements the workstations send");
    return m;
}

const StatementShapes& StatementShapes::builtIn() {
    // Built once on the first call, as a function-local static; the resource files are sorted so
    // shapes are tried in a fixed order, and any unreadable or invalid file ends the program
    // through qFatal.
    static const StatementShapes shapes = [] {
        StatementShapes s;
        QDirIterator it(QStringLiteral(":/relay/shapes"), {QStringLiteral("*.txt")}, QDir::Files);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& path : files) {
            QFile f(path);
            QString why;
            if (!f.open(QIODevice::ReadOnly) ||
                !s.addFile(QFileInfo(path).completeBaseName(), QString::fromUtf8(f.readAll()), &why))
                qFatal("relay statement shapes: %s", qPrintable(why.isEmpty() ? path : why));
        }
        return s;
    }();
    return shapes;
}

}  // namespace pagora
