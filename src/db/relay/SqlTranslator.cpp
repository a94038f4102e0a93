// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/SqlTranslator.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "db/relay/DateText.h"

namespace pagora {

namespace {

// Carries a refusal out of any depth of the recursive translation. translate() catches it and
// turns its text into the result's error.
struct TranslateError {
    QString text;
};

// Never returns. Every check in the translator uses it, so a statement stops at the first problem
// found.
[[noreturn]] void fail(const QString& text) {
    throw TranslateError{text};
}

// Outer is the "(+)" mark. Expr is never produced by lex: pieces use it for text that has already
// been translated. Word covers keywords, names, qualified names and quoted names alike.
struct Token {
    enum Kind { Word, Str, Num, Op, LParen, RParen, Comma, Semi, Outer, Expr };
    Kind kind;
    QString text;
};

// A double quote may start a word, so a quoted identifier lexes as a name rather than failing as
// an unknown operator.
bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('@') ||
           c == QLatin1Char('"');
}

// The dot belongs to words, so "DOCSADM.PROFILE" or "p.DOCNUMBER" is a single token. '$' is
// allowed inside a word but cannot start one.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#') ||
           c == QLatin1Char('@') || c == QLatin1Char('.');
}

// Turns the text into tokens, dropping blanks and both kinds of comments. A comment, text literal
// or quoted name left open throws instead of being cut short.
QVector<Token> lex(const QString& s) {
    QVector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                fail(QStringLiteral("unterminated comment"));
            i = end + 2;
        } else if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    fail(QStringLiteral("unterminated text literal"));
                if (s.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && s.at(j + 1) == QLatin1Char('\'')) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            out.append({Token::Str, s.mid(i, j - i + 1)});
            i = j + 1;
        } else if (isWordStart(c)) {
            // Quoted parts may appear anywhere inside a word, so "DOCSADM"."PROFILE" or p."A b"
            // stays one Word token, blanks included.
            qsizetype j = i;
            while (j < n) {
                if (s.at(j) == QLatin1Char('"')) {
                    const qsizetype end = s.indexOf(QLatin1Char('"'), j + 1);
                    if (end < 0)
                        fail(QStringLiteral("unterminated quoted name"));
                    j = end + 1;
                } else if (isWordChar(s.at(j))) {
                    ++j;
                } else {
                    break;
                }
            }
            // j > i here, so the character before j is part of the word. "p.*" becomes the single
            // word "p.*", while "p *" stays two tokens.
            if (j < n && s.at(j) == QLatin1Char('*') && s.at(j - 1) == QLatin1Char('.'))
                ++j;  // t.*
            out.append({Token::Word, s.mid(i, j - i)});
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            qsizetype j = i;
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            if (j + 1 < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-'))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            out.append({Token::Num, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('(')) {
            qsizetype j = i + 1;
            while (j < n && s.at(j).isSpace())
                ++j;
            // "(+)" with any blanks inside, for example "( + )", becomes the Outer mark. Any other
            // "(" is an ordinary opening parenthesis, even one followed by "+".
            if (j < n && s.at(j) == QLatin1Char('+')) {
                qsizetype k = j + 1;
                while (k < n && s.at(k).isSpace())
                    ++k;
                if (k < n && s.at(k) == QLatin1Char(')')) {
                    out.append({Token::Outer, QStringLiteral("(+)")});
                    i = k + 1;
                    continue;
                }
            }
            out.append({Token::LParen, QStringLiteral("(")});
            ++i;
        } else if (c == QLatin1Char(')')) {
            out.append({Token::RParen, QStringLiteral(")")});
            ++i;
        } else if (c == QLatin1Char(',')) {
            out.append({Token::Comma, QStringLiteral(",")});
            ++i;
        } else if (c == QLatin1Char(';')) {
            out.append({Token::Semi, QStringLiteral(";")});
            ++i;
        } else {
            // Two-character operators are tried first so that "<=" is not split into "<" and "=".
            // "*=" and "=*" come out as the old-style outer join marks. Any other character
            // becomes a one-character Op.
            static const char* twoChar[] = {"*=", "=*", "<=", ">=", "<>", "!=", "||", "::", "!<", "!>"};
            bool done = false;
            for (const char* op : twoChar) {
                if (QStringView(s).mid(i, 2) == QLatin1String(op)) {
                    out.append({Token::Op, QString::fromLatin1(op)});
                    i += 2;
                    done = true;
                    break;
                }
            }
            if (!done) {
                out.append({Token::Op, QString(c)});
                ++i;
            }
        }
    }
    return out;
}

// A group node holds its "(" token and, as kids, what stood between the parentheses. Every other
// node has no kids.
struct Node {
    Token tok;
    QVector<Node> kids;
    bool isGroup() const { return tok.kind == Token::LParen; }
};

// Parentheses nest no deeper than this. Every step of the translation walks the
// groups recursively, so a statement nested deeper (a few bytes per level) is
// refused here, long before the stack could run out.
constexpr int kMaxNesting = 200;

// Consumes tokens from i and advances i past what it took. An inner call returns at its matching
// ")" and has consumed it. The top-level call must reach the end with no stray ")". So "(a" and
// "a)" are both refused.
QVector<Node> build(const QVector<Token>& toks, qsizetype& i, bool inner, int depth = 0) {
    if (depth > kMaxNesting)
        fail(QStringLiteral("parentheses are nested more than %1 deep").arg(kMaxNesting));
    QVector<Node> out;
    while (i < toks.size()) {
        const Token& t = toks.at(i);
        if (t.kind == Token::RParen) {
            if (!inner)
                fail(QStringLiteral("a closing parenthesis without an opening one"));
            ++i;
            return out;
        }
        ++i;
        if (t.kind == Token::LParen) {
            Node group{t, {}};
            group.kids = build(toks, i, true, depth + 1);
            out.append(group);
        } else {
            out.append(Node{t, {}});
        }
    }
    if (inner)
        fail(QStringLiteral("a parenthesis is not closed"));
    return out;
}

// One translated part of a level. refs collects the table qualifiers used inside, so outerJoins
// can tell which FROM entries a condition touches, even through a function call or a parenthesised
// group.
struct Piece {
    Token::Kind kind;
    QString text;
    QStringList refs;  // table qualifiers of the column names inside
};

bool isWord(const Piece& p, const char* word) {
    return p.kind == Token::Word && p.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isWordNode(const Node& n, const char* word) {
    return n.tok.kind == Token::Word && n.tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Both spellings of the old outer join count: the "(+)" suffix and the "*=" / "=*" operators.
bool isOuterMark(const Piece& p) {
    return p.kind == Token::Outer ||
           (p.kind == Token::Op && (p.text == QLatin1String("*=") || p.text == QLatin1String("=*")));
}

// Pieces are joined with single blanks, except that no blank goes before a comma: the pieces a , b
// give "a, b". The original spacing is not kept, which is why text literals must stay whole
// tokens.
QString joinPieces(const QVector<Piece>& pieces, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0)
        to = pieces.size();
    QString s;
    for (qsizetype i = from; i < to; ++i) {
        const Piece& p = pieces.at(i);
        if (!s.isEmpty() && p.kind != Token::Comma)
            s += QLatin1Char(' ');
        s += p.text;
    }
    return s;
}

// The qualifier is everything before the last dot: "DOCSADM.PROFILE.DOCNUMBER" gives
// "DOCSADM.PROFILE". A bare name, or one that starts with its only dot, gives none.
QStringList refsOf(const QString& word) {
    const qsizetype dot = word.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return {word.left(dot)};
}

// Strips the outer quotes and undoes the doubling, so 'O''B' gives O'B. quote() below does the
// reverse.
QString unquote(const QString& literal) {
    return literal.mid(1, literal.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
}

QString quote(const QString& text) {
    QString s = text;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Tables whose INSERT may come without a column list: the columns by number of values.
QStringList positionalColumns(const QString& table, int values) {
    // Only this table is known. Any other table, or another number of values, gives an empty list,
    // and the INSERT then keeps its values without a column list.
    if (table.compare(QLatin1String("DOCSADM.PA_CONFIG"), Qt::CaseInsensitive) == 0) {
        if (values == 4)
            return {QStringLiteral("SYSTEM_ID"), QStringLiteral("TARGET_DOCSRVR"), QStringLiteral("SETTING"),
                    QStringLiteral("VALUE")};
        if (values == 2)
            return {QStringLiteral("SETTING"), QStringLiteral("VALUE")};
    }
    return {};
}

// One Translator serves one statement, subqueries included. m_target is set only while it is
// empty, so a subquery inside an UPDATE or DELETE keeps the outer statement's table as the owner
// of bare column names.
class Translator {
  public:
    explicit Translator(SqlBackend backend) : m_backend(backend) {}

    // The target is found before anything is translated, because emptyNumber needs it while
    // level() runs. INSERT takes its own path. Old-style outer joins are rewritten only at the
    // level of a SELECT, and any mark still left after that is refused.
    QString statement(const QVector<Node>& nodes) {
        if (nodes.isEmpty())
            fail(QStringLiteral("empty statement"));
        if (m_target.isEmpty()) {
            // The table an INSERT, UPDATE or DELETE writes: its bare column names are its own.
            qsizetype t = isWordNode(nodes.first(), "UPDATE")                                            ? 1
                          : (isWordNode(nodes.first(), "INSERT") || isWordNode(nodes.first(), "DELETE")) ? 2
                                                                                                         : -1;
            if (t > 0 && t < nodes.size() && nodes.at(t).tok.kind == Token::Word)
                m_target = nodes.at(t).tok.text;
        }
        if (isWordNode(nodes.first(), "INSERT"))
            return insert(nodes);
        QVector<Piece> pieces = level(nodes);
        if (isWordNode(nodes.first(), "SELECT"))
            pieces = outerJoins(pieces);
        checkNoOuterMarks(pieces);
        return joinPieces(pieces);
    }

  private:
    bool pg() const { return m_backend == SqlBackend::PostgreSQL; }

    // The workstation writes an empty text for a person it cannot find
    // (INUSEBY=''); the DMS's database takes that as 0 in a number column, while
    // SQLite and PostgreSQL refuse it. What an empty text stands for in a number
    // column of the library's tables: "0", "NULL" where the column allows it, or
    // "" for a column that holds text.
    QString emptyNumber(const QString& column) const {
        // Only the column's last part is looked up. "p.INUSEBY" gives "0" and "DOCNUMBER" gives
        // "NULL". For USER_ID the table is the qualifier's last part, or m_target when the column
        // is bare. So a bare USER_ID in an UPDATE of DOCSADM.PA_AUDIT gives "0", and USER_ID
        // elsewhere gives "".
        static const QSet<QString> numbers = {QStringLiteral("SYSTEM_ID"),       QStringLiteral("QA_USER"),
                                              QStringLiteral("USERTO"),          QStringLiteral("USERFROM"),
                                              QStringLiteral("INUSEBY"),         QStringLiteral("PAGES"),
                                              QStringLiteral("ACTION"),          QStringLiteral("THING"),
                                              QStringLiteral("PERSONORGROUP"),   QStringLiteral("STATUS"),
                                              QStringLiteral("ACCESSRIGHTS"),    QStringLiteral("DEFAULT_RIGHTS"),
                                              QStringLiteral("LAST_KEY"),        QStringLiteral("PEOPLE_SYSTEM_ID"),
                                              QStringLiteral("GROUPS_SYSTEM_ID")};
        const QString upper = column.toUpper();
        const QString bare = upper.section(QLatin1Char('.'), -1);
        if (bare == QLatin1String("DOCNUMBER"))
            return QStringLiteral("NULL");
        if (numbers.contains(bare))
            return QStringLiteral("0");
        // USER_ID is a number only in the audit trail (the people's USER_ID is their name).
        const QString table = bare == upper ? m_target.toUpper() : upper.section(QLatin1Char('.'), -2, -2);
        if (bare == QLatin1String("USER_ID") && table.section(QLatin1Char('.'), -1) == QLatin1String("PA_AUDIT"))
            return QStringLiteral("0");
        return {};
    }

    // A literal holding only blanks, like '  ', counts as empty too.
    static bool isEmptyLiteral(const Piece& p) { return p.kind == Token::Str && unquote(p.text).trimmed().isEmpty(); }

    static bool isComparison(const Piece& p) {
        static const QSet<QString> ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="),
                                          QStringLiteral("<"), QStringLiteral(">"),  QStringLiteral("<="),
                                          QStringLiteral(">=")};
        return p.kind == Token::Op && ops.contains(p.text);
    }

    // column = '' (in SET and in conditions) and '' = column with a number column.
    void emptyTextsInNumberColumns(QVector<Piece>& pieces) const {
        // Only a single word right beside the comparison is looked at, on either side. INUSEBY =
        // '' becomes INUSEBY = 0, and '' <> DOCNUMBER becomes NULL <> DOCNUMBER. A text column,
        // for which emptyNumber gives "", keeps its ''.
        for (qsizetype k = 1; k + 1 < pieces.size(); ++k) {
            if (!isComparison(pieces.at(k)))
                continue;
            Piece& left = pieces[k - 1];
            Piece& right = pieces[k + 1];
            if (left.kind == Token::Word && isEmptyLiteral(right)) {
                if (const QString v = emptyNumber(left.text); !v.isEmpty())
                    right = {Token::Num, v, {}};
            } else if (right.kind == Token::Word && isEmptyLiteral(left)) {
                if (const QString v = emptyNumber(right.text); !v.isEmpty())
                    left = {Token::Num, v, {}};
            }
        }
    }

    QString now() const {
        // Local time in both back ends; PostgreSQL's value is cut to whole seconds.
        return pg() ? QStringLiteral("date_trunc('second', LOCALTIMESTAMP)")
                    : QStringLiteral("datetime('now','localtime')");
    }
    QString timestamp(const QString& x) const {
        // Every date conversion goes through a helper function the back end provides, so values
        // stored as text are read the same way in SQLite and PostgreSQL.
        return pg() ? QStringLiteral("pagora.ts(CAST(%1 AS TEXT))").arg(x) : QStringLiteral("pagora_ts(%1)").arg(x);
    }
    QString formatDate(const QString& x, const QString& oracleFormat) const {
        // The Oracle format is checked on both back ends. PostgreSQL then takes it, upper-cased,
        // directly in to_char. SQLite uses the strftime pattern that the check returns.
        QString why;
        const auto f = datetext::oracleFormat(oracleFormat, &why);
        if (!f)
            fail(why);
        if (pg())
            return QStringLiteral("to_char(%1, %2)").arg(timestamp(x), quote(oracleFormat.toUpper()));
        return QStringLiteral("strftime(%1, %2)").arg(quote(f->strftime), timestamp(x));
    }

    static void checkNoOuterMarks(const QVector<Piece>& pieces) {
        for (const Piece& p : pieces) {
            if (isOuterMark(p))
                fail(QStringLiteral("an old-style outer join (%1) is only understood in the WHERE clause of a SELECT")
                         .arg(p.text));
        }
    }

    QVector<QVector<Node>> splitArgs(const QVector<Node>& kids) {
        // Splits at the commas of this level only; commas inside nested parentheses stay inside
        // their group node. No kids means zero arguments, so GETDATE() passes need(0, 0). f(a,,b)
        // or a trailing comma is refused.
        QVector<QVector<Node>> args;
        if (kids.isEmpty())
            return args;
        args.append(QVector<Node>());
        for (const Node& n : kids) {
            if (n.tok.kind == Token::Comma)
                args.append(QVector<Node>());
            else
                args.last().append(n);
        }
        for (const auto& a : args) {
            if (a.isEmpty())
                fail(QStringLiteral("an empty argument"));
        }
        return args;
    }

    // Translates one argument into a single Expr piece, keeping the qualifiers found inside for
    // the outer join analysis.
    Piece expr(const QVector<Node>& nodes) {
        const QVector<Piece> pieces = level(nodes);
        checkNoOuterMarks(pieces);
        Piece p{Token::Expr, joinPieces(pieces), {}};
        for (const Piece& q : pieces)
            p.refs += q.refs;
        return p;
    }

    // A parenthesised SELECT or WITH is a subquery and is translated as a whole statement, its own
    // outer joins included. Anything else, such as IN ('a', 'b') or (a OR b), is translated as a
    // level and wrapped in parentheses again.
    Piece group(const Node& g) {
        if (!g.kids.isEmpty() && (isWordNode(g.kids.first(), "SELECT") || isWordNode(g.kids.first(), "WITH")))
            return {Token::Expr, QLatin1Char('(') + statement(g.kids) + QLatin1Char(')'), {}};
        const QVector<Piece> pieces = level(g.kids);
        checkNoOuterMarks(pieces);
        Piece p{Token::Expr, QLatin1Char('(') + joinPieces(pieces) + QLatin1Char(')'), {}};
        for (const Piece& q : pieces)
            p.refs += q.refs;
        return p;
    }

    static bool isSpecial(const QString& upper) {
        // Only these names are rewritten, and only when a parenthesised group follows them
        // directly; level() checks that.
        static const QSet<QString> names = {
            QStringLiteral("GETDATE"), QStringLiteral("CONVERT"), QStringLiteral("DATEDIFF"),
            QStringLiteral("TO_CHAR"), QStringLiteral("TO_DATE"), QStringLiteral("MONTHS_BETWEEN"),
            QStringLiteral("ISNULL"),  QStringLiteral("NVL"),     QStringLiteral("LEN")};
        return names.contains(upper);
    }

    static QString literalArg(const QVector<Node>& arg, const QString& function) {
        // The format must be one text literal, because it is checked and converted now rather than
        // when the statement runs.
        if (arg.size() != 1 || arg.first().tok.kind != Token::Str)
            fail(QStringLiteral("%1 needs its format as a text literal").arg(function));
        return unquote(arg.first().tok.text);
    }

    Piece call(const QString& name, const Node& g) {
        // need() refuses a wrong argument count. arg(k) translates an argument only when it is
        // used, and adds its qualifiers to the call's piece.
        const QVector<QVector<Node>> args = splitArgs(g.kids);
        auto need = [&](int low, int high) {
            if (args.size() < low || args.size() > high)
                fail(QStringLiteral("%1 with %2 arguments is not understood").arg(name).arg(args.size()));
        };
        Piece out{Token::Expr, {}, {}};
        auto arg = [&](int k) {
            Piece p = expr(args.at(k));
            out.refs += p.refs;
            return p.text;
        };
        if (name == QLatin1String("GETDATE")) {
            need(0, 0);
            out.text = now();
        } else if (name == QLatin1String("ISNULL") || name == QLatin1String("NVL")) {
            need(2, 2);
            // ISNULL(a, b) and NVL(a, b) both become COALESCE(a, b).
            out.text = QStringLiteral("COALESCE(%1, %2)").arg(arg(0), arg(1));
        } else if (name == QLatin1String("LEN")) {
            need(1, 1);
            out.text = QStringLiteral("length(%1)").arg(arg(0));
        } else if (name == QLatin1String("TO_CHAR")) {
            need(1, 2);
            // Without a format TO_CHAR is a plain cast to text; with one it formats a date.
            out.text = args.size() == 1 ? QStringLiteral("CAST(%1 AS TEXT)").arg(arg(0))
                                        : formatDate(arg(0), literalArg(args.at(1), name));
        } else if (name == QLatin1String("TO_DATE")) {
            need(1, 2);
            if (args.size() == 1) {
                out.text = timestamp(arg(0));
            } else {
                const QString format = literalArg(args.at(1), name);
                QString why;
                if (!datetext::oracleFormat(format, &why))
                    fail(why);
                // PostgreSQL gets to_timestamp with the upper-cased format, cast to a timestamp
                // without time zone. SQLite gets its helper with the format as written.
                out.text = pg() ? QStringLiteral("CAST(to_timestamp(CAST(%1 AS TEXT), %2) AS TIMESTAMP)")
                                      .arg(arg(0), quote(format.toUpper()))
                                : QStringLiteral("pagora_to_date(%1, %2)").arg(arg(0), quote(format));
            }
        } else if (name == QLatin1String("MONTHS_BETWEEN")) {
            need(2, 2);
            out.text =
                pg() ? QStringLiteral("pagora.months_between(CAST(%1 AS TEXT), CAST(%2 AS TEXT))").arg(arg(0), arg(1))
                     : QStringLiteral("pagora_months_between(%1, %2)").arg(arg(0), arg(1));
        } else if (name == QLatin1String("DATEDIFF")) {
            need(3, 3);
            // Only day units are taken, in any letter case: dd, d or day. The result is the second
            // date minus the first, so a later second date gives a positive count. Both sides are
            // reduced to a date, so the time of day does not count.
            const QVector<Node>& unit = args.at(0);
            const QString u = unit.size() == 1 ? unit.first().tok.text.toLower() : QString();
            if (u != QLatin1String("dd") && u != QLatin1String("d") && u != QLatin1String("day"))
                fail(QStringLiteral("DATEDIFF is only understood in days (dd)"));
            const QString a = arg(1), b = arg(2);
            out.text = pg() ? QStringLiteral("(CAST(%1 AS DATE) - CAST(%2 AS DATE))").arg(timestamp(b), timestamp(a))
                            : QStringLiteral("CAST(julianday(date(%1)) - julianday(date(%2)) AS INTEGER)")
                                  .arg(timestamp(b), timestamp(a));
        } else if (name == QLatin1String("CONVERT")) {
            need(2, 3);
            // In CONVERT(type, value[, style]) the value is the second argument; convert() reads
            // the type and the style itself.
            out.text = convert(args, arg(1));
        }
        return out;
    }

    QString convert(const QVector<QVector<Node>>& args, const QString& value) {
        const QVector<Node>& type = args.at(0);
        // The type is a single word, optionally followed by a length group, as in varchar(20) or
        // varchar(max).
        if (type.isEmpty() || type.first().tok.kind != Token::Word || type.size() > 2 ||
            (type.size() == 2 && !type.at(1).isGroup()))
            fail(QStringLiteral("CONVERT needs a type as its first argument"));
        const QString typeName = type.first().tok.text.toLower();
        int length = -1;
        if (type.size() == 2) {
            const QVector<Node>& k = type.at(1).kids;
            bool ok = false;
            // For "max" toInt fails and leaves 0, which is accepted. Since cut() only applies a
            // positive length, varchar(max) is never cut.
            if (k.size() == 1)
                length = k.first().tok.text.toInt(&ok);
            if (!ok && !(k.size() == 1 && k.first().tok.text.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0))
                fail(QStringLiteral("CONVERT type length is not a number"));
        }
        static const QSet<QString> textTypes = {QStringLiteral("char"), QStringLiteral("varchar"),
                                                QStringLiteral("nchar"), QStringLiteral("nvarchar"),
                                                QStringLiteral("text")};
        auto cut = [&](const QString& x) {
            return length > 0 ? QStringLiteral("substr(%1, 1, %2)").arg(x).arg(length) : x;
        };
        // With a style, the value is formatted as a date in the style's pattern and then cut to
        // the type's length. CONVERT(varchar(10), x, 103) becomes substr(<x formatted DD/MM/YYYY>,
        // 1, 10).
        if (args.size() == 3) {
            const QVector<Node>& styleArg = args.at(2);
            bool ok = false;
            const int style = styleArg.size() == 1 ? styleArg.first().tok.text.toInt(&ok) : -1;
            static const QHash<int, QString> styles = {{8, QStringLiteral("HH24:MI:SS")},
                                                       {108, QStringLiteral("HH24:MI:SS")},
                                                       {24, QStringLiteral("HH24:MI:SS")},
                                                       {103, QStringLiteral("DD/MM/YYYY")},
                                                       {101, QStringLiteral("MM/DD/YYYY")},
                                                       {104, QStringLiteral("DD.MM.YYYY")},
                                                       {105, QStringLiteral("DD-MM-YYYY")},
                                                       {111, QStringLiteral("YYYY/MM/DD")},
                                                       {112, QStringLiteral("YYYYMMDD")},
                                                       {120, QStringLiteral("YYYY-MM-DD HH24:MI:SS")},
                                                       {20, QStringLiteral("YYYY-MM-DD HH24:MI:SS")},
                                                       {23, QStringLiteral("YYYY-MM-DD")}};
            if (!ok || !styles.contains(style))
                fail(QStringLiteral("CONVERT style %1 is not understood").arg(joinNodes(styleArg)));
            if (!textTypes.contains(typeName))
                fail(QStringLiteral("CONVERT with a style needs a text type"));
            return cut(formatDate(value, styles.value(style)));
        }
        if (textTypes.contains(typeName))
            return cut(QStringLiteral("CAST(%1 AS TEXT)").arg(value));
        // Every integer type becomes one type per back end: BIGINT on PostgreSQL, INTEGER on
        // SQLite.
        if (typeName == QLatin1String("int") || typeName == QLatin1String("integer") ||
            typeName == QLatin1String("bigint") || typeName == QLatin1String("smallint"))
            return QStringLiteral("CAST(%1 AS %2)")
                .arg(value, pg() ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"));
        if (typeName == QLatin1String("datetime") || typeName == QLatin1String("date") ||
            typeName == QLatin1String("smalldatetime"))
            return timestamp(value);
        if (typeName == QLatin1String("float") || typeName == QLatin1String("real") ||
            typeName == QLatin1String("numeric") || typeName == QLatin1String("decimal"))
            return QStringLiteral("CAST(%1 AS %2)")
                .arg(value, pg() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
        // fail() never returns, so no type falls through without a result.
        fail(QStringLiteral("CONVERT to %1 is not understood").arg(typeName));
    }

    // Used only for error messages; a nested group is shown as "(...)".
    static QString joinNodes(const QVector<Node>& nodes) {
        QStringList parts;
        for (const Node& n : nodes)
            parts << (n.isGroup() ? QStringLiteral("(...)") : n.tok.text);
        return parts.join(QLatin1Char(' '));
    }

    // Translates one level of nodes. A known function name swallows the group after it, SYSDATE
    // without parentheses becomes the current time, other words keep their qualifiers, and groups
    // recurse. The empty-text fix then runs over this level's pieces.
    QVector<Piece> level(const QVector<Node>& nodes) {
        QVector<Piece> out;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes.at(i);
            if (n.tok.kind == Token::Word) {
                const QString upper = n.tok.text.toUpper();
                const bool callFollows = i + 1 < nodes.size() && nodes.at(i + 1).isGroup();
                if (callFollows && isSpecial(upper)) {
                    out.append(call(upper, nodes.at(i + 1)));
                    ++i;
                } else if (!callFollows && upper == QLatin1String("SYSDATE")) {
                    out.append({Token::Expr, now(), {}});
                } else {
                    out.append({Token::Word, n.tok.text, refsOf(n.tok.text)});
                }
            } else if (n.isGroup()) {
                out.append(group(n));
            } else {
                out.append({n.tok.kind, n.tok.text, {}});
            }
        }
        emptyTextsInNumberColumns(out);
        return out;
    }

    // INSERT INTO DOCSADM.PA_CONFIG VALUES (0, 'x', 'S', 'V') has no column list, so the four
    // positional columns are used. The SYSTEM_ID of 0 is then dropped, giving INSERT INTO
    // DOCSADM.PA_CONFIG (TARGET_DOCSRVR, SETTING, VALUE) VALUES ('x', 'S', 'V').
    QString insert(const QVector<Node>& nodes) {
        qsizetype i = 1;
        if (i < nodes.size() && isWordNode(nodes.at(i), "INTO"))
            ++i;
        if (i >= nodes.size() || nodes.at(i).tok.kind != Token::Word)
            fail(QStringLiteral("INSERT without a table"));
        const QString table = nodes.at(i++).tok.text;
        QStringList columns;
        bool haveColumns = false;
        if (i < nodes.size() && nodes.at(i).isGroup()) {
            for (const QVector<Node>& c : splitArgs(nodes.at(i).kids)) {
                if (c.size() != 1 || c.first().tok.kind != Token::Word)
                    fail(QStringLiteral("INSERT column list is not understood"));
                columns << c.first().tok.text;
            }
            haveColumns = true;
            ++i;
        }
        // Without a VALUES group right after the table and the optional column list, the whole
        // statement is translated piece by piece instead.
        if (!(i + 1 < nodes.size() && isWordNode(nodes.at(i), "VALUES") && nodes.at(i + 1).isGroup())) {
            // INSERT ... SELECT and the like: functions only.
            QVector<Piece> pieces = level(nodes);
            checkNoOuterMarks(pieces);
            return joinPieces(pieces);
        }
        // Only the table, the columns, VALUES and one group may be present, so a second row or
        // anything after the values is refused.
        if (i + 2 != nodes.size())
            fail(QStringLiteral("INSERT with more than one row of values"));
        QStringList values;
        for (const QVector<Node>& v : splitArgs(nodes.at(i + 1).kids))
            values << expr(v).text;
        if (!haveColumns)
            columns = positionalColumns(table, int(values.size()));
        if (!columns.isEmpty() && columns.size() != values.size())
            fail(QStringLiteral("INSERT names %1 columns and gives %2 values").arg(columns.size()).arg(values.size()));
        // Empty texts are mapped to numbers only when the columns are known; a bare VALUES list
        // for an unknown table keeps its ''.
        for (qsizetype k = 0; k < columns.size(); ++k) {
            const QString v = values.at(k).trimmed();
            if (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')) && v.size() >= 2 &&
                unquote(v).trimmed().isEmpty()) {
                if (const QString number = emptyNumber(columns.at(k)); !number.isEmpty())
                    values[k] = number;
            }
        }
        // SYSTEM_ID is the database's to assign.
        for (qsizetype k = columns.size() - 1; k >= 0; --k) {
            // Walks backwards, so removing entry k leaves the entries not yet visited at their
            // places. Only a SYSTEM_ID given as 0 or NULL is dropped; any other value is kept.
            const QString v = values.at(k).trimmed().toUpper();
            if (columns.at(k).compare(QLatin1String("SYSTEM_ID"), Qt::CaseInsensitive) == 0 &&
                (v == QLatin1String("0") || v == QLatin1String("NULL"))) {
                columns.removeAt(k);
                values.removeAt(k);
            }
        }
        // When the only value was a dropped SYSTEM_ID, the row is written with the table's
        // defaults.
        if (values.isEmpty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        // Columns can be empty here only when the statement had no column list and the table has
        // no positional columns.
        if (columns.isEmpty())
            return QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values.join(QStringLiteral(", ")));
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }

    // text is the entry as written, alias included; name is its first word, and alias is empty
    // when none was given.
    struct FromItem {
        QString text;
        QString name;
        QString alias;
    };

    // An entry with an alias answers only to that alias. One without an alias answers to its full
    // name or to the name's last part, so PROFILE finds DOCSADM.PROFILE. A qualifier that matches
    // two entries, or none, is refused.
    static int resolve(const QVector<FromItem>& items, const QString& qualifier) {
        int found = -1;
        for (int i = 0; i < items.size(); ++i) {
            const FromItem& it = items.at(i);
            bool match;
            if (!it.alias.isEmpty()) {
                match = it.alias.compare(qualifier, Qt::CaseInsensitive) == 0;
            } else {
                match = it.name.compare(qualifier, Qt::CaseInsensitive) == 0 ||
                        it.name.section(QLatin1Char('.'), -1).compare(qualifier, Qt::CaseInsensitive) == 0;
            }
            if (match) {
                if (found >= 0)
                    fail(QStringLiteral("%1 names more than one table of the FROM list").arg(qualifier));
                found = i;
            }
        }
        if (found < 0)
            fail(QStringLiteral("%1 is not a table of the FROM list").arg(qualifier));
        return found;
    }

    // Rewrites the old-style joins of this level, as in FROM a, b WHERE a.x *= b.y, into FROM a
    // LEFT JOIN b ON a.x = b.y. Subqueries are already single group pieces here and were rewritten
    // by their own statement() call.
    QVector<Piece> outerJoins(const QVector<Piece>& pieces) {
        static const char* clauseEnds[] = {"WHERE",     "GROUP",  "ORDER", "HAVING", "UNION",
                                           "INTERSECT", "EXCEPT", "LIMIT", "FOR"};
        auto endsClause = [&](const Piece& p, bool includingWhere) {
            for (const char* w : clauseEnds) {
                if ((includingWhere || qstrcmp(w, "WHERE") != 0) && isWord(p, w))
                    return true;
            }
            return false;
        };
        // The first FROM at this level. A FROM inside a subquery is hidden inside a group piece.
        qsizetype from = -1;
        for (qsizetype i = 0; i < pieces.size() && from < 0; ++i) {
            if (isWord(pieces.at(i), "FROM"))
                from = i;
        }
        if (from < 0)
            return pieces;
        qsizetype fromEnd = from + 1;
        while (fromEnd < pieces.size() && !endsClause(pieces.at(fromEnd), true))
            ++fromEnd;
        // Without a WHERE there is nothing to rewrite, and any stray mark is refused later by
        // checkNoOuterMarks.
        if (fromEnd >= pieces.size() || !isWord(pieces.at(fromEnd), "WHERE"))
            return pieces;
        const qsizetype where = fromEnd;
        qsizetype whereEnd = where + 1;
        // The WHERE clause runs up to the next clause keyword; WHERE itself does not end it.
        while (whereEnd < pieces.size() && !endsClause(pieces.at(whereEnd), false))
            ++whereEnd;

        // Together with the next loop, this refuses any OR at this level once the clause holds a
        // mark. An OR inside parentheses sits in a group piece and is not seen.
        bool marks = false;
        for (qsizetype i = where + 1; i < whereEnd; ++i) {
            marks = marks || isOuterMark(pieces.at(i));
            if (isWord(pieces.at(i), "OR") && marks)
                break;
        }
        if (!marks)
            return pieces;
        for (qsizetype i = where + 1; i < whereEnd; ++i) {
            if (isWord(pieces.at(i), "OR"))
                fail(QStringLiteral("an old-style outer join cannot stand beside OR outside parentheses"));
        }

        // The FROM list.
        QVector<FromItem> items;
        QVector<Piece> current;
        // An entry must be "name", "name alias" or "name AS alias", and may not use JOIN.
        auto closeItem = [&] {
            if (current.isEmpty())
                fail(QStringLiteral("an empty entry in the FROM list"));
            for (const Piece& p : current) {
                if (isWord(p, "JOIN"))
                    fail(QStringLiteral("old-style outer joins and JOIN cannot be mixed"));
            }
            FromItem item{joinPieces(current), current.first().text, {}};
            if (current.size() == 2 && current.at(1).kind == Token::Word)
                item.alias = current.at(1).text;
            else if (current.size() == 3 && isWord(current.at(1), "AS") && current.at(2).kind == Token::Word)
                item.alias = current.at(2).text;
            else if (current.size() != 1)
                fail(QStringLiteral("FROM entry \"%1\" is not understood").arg(item.text));
            items.append(item);
            current.clear();
        };
        for (qsizetype i = from + 1; i < fromEnd; ++i) {
            if (pieces.at(i).kind == Token::Comma)
                closeItem();
            else
                current.append(pieces.at(i));
        }
        closeItem();

        // The WHERE terms, split at AND (the AND of a BETWEEN belongs to it).
        QVector<QVector<Piece>> terms(1);
        // The AND that follows a BETWEEN belongs to it. So "a.d BETWEEN 1 AND 2 AND a.x *= b.y"
        // splits into two terms, not three.
        bool between = false;
        for (qsizetype i = where + 1; i < whereEnd; ++i) {
            const Piece& p = pieces.at(i);
            if (isWord(p, "BETWEEN")) {
                between = true;
            } else if (isWord(p, "AND")) {
                if (between) {
                    between = false;
                } else {
                    terms.append(QVector<Piece>());
                    continue;
                }
            }
            terms.last().append(p);
        }

        QMap<int, QStringList> onTerms;
        QMap<int, QSet<int>> keptBy;
        QStringList whereKept;
        for (const QVector<Piece>& term : std::as_const(terms)) {
            if (term.isEmpty())
                fail(QStringLiteral("an empty condition in the WHERE clause"));
            qsizetype op = -1;
            QVector<qsizetype> outer;
            for (qsizetype k = 0; k < term.size(); ++k) {
                if (term.at(k).kind == Token::Outer)
                    outer.append(k);
                else if (isOuterMark(term.at(k)))
                    op = k;
            }
            // The term must be exactly column, mark, column, with both columns qualified. "*="
            // keeps the left table and makes the right one optional; "=*" does the reverse.
            // p.AUTHOR *= u.SYSTEM_ID makes u optional, joined ON p.AUTHOR = u.SYSTEM_ID and kept
            // by p.
            if (op >= 0) {
                if (term.size() != 3 || op != 1 || term.at(0).refs.isEmpty() || term.at(2).refs.isEmpty())
                    fail(QStringLiteral("outer join \"%1\" must join two qualified columns").arg(joinPieces(term)));
                const int left = resolve(items, term.at(0).refs.first());
                const int right = resolve(items, term.at(2).refs.first());
                const bool leftKept = term.at(1).text == QLatin1String("*=");
                const int optional = leftKept ? right : left;
                const int kept = leftKept ? left : right;
                if (optional == kept)
                    fail(QStringLiteral("outer join \"%1\" joins a table to itself").arg(joinPieces(term)));
                onTerms[optional] << term.at(0).text + QStringLiteral(" = ") + term.at(2).text;
                keptBy[optional] << kept;
            } else if (!outer.isEmpty()) {
                // The table whose column carries "(+)" is the optional one, and every other table
                // named in the term becomes one it hangs on. p.AUTHOR = u.SYSTEM_ID(+) makes u
                // optional, kept by p. u.STATUS(+) = 0 gives an ON term that names no kept table.
                QSet<int> optionals;
                for (qsizetype k : outer) {
                    if (k == 0 || term.at(k - 1).refs.isEmpty())
                        fail(QStringLiteral("(+) must follow a qualified column"));
                    optionals << resolve(items, term.at(k - 1).refs.first());
                }
                if (optionals.size() != 1)
                    fail(QStringLiteral("(+) marks more than one table in \"%1\"").arg(joinPieces(term)));
                const int optional = *optionals.begin();
                QVector<Piece> clean;
                for (const Piece& p : term) {
                    if (p.kind == Token::Outer)
                        continue;
                    clean.append(p);
                    for (const QString& r : p.refs) {
                        const int t = resolve(items, r);
                        if (t != optional)
                            keptBy[optional] << t;
                    }
                }
                onTerms[optional] << joinPieces(clean);
                keptBy[optional];  // present even when the term only filters the optional table
            } else {
                // A term without marks stays in the WHERE clause as it was.
                whereKept << joinPieces(term);
            }
        }

        // Each outer-joined table goes right after the chain that holds the tables it hangs on.
        const int n = int(items.size());
        // A table becomes optional only when some term ties it to another table. Otherwise its
        // terms, with the "(+)" removed, go back into the WHERE clause.
        QVector<bool> optional(n, false);
        for (auto it = onTerms.cbegin(); it != onTerms.cend(); ++it) {
            if (keptBy.value(it.key()).isEmpty())
                whereKept += it.value();  // a (+) that only filters: no join
            else
                optional[it.key()] = true;
        }
        struct Entry {
            int item;
            QString join;  // "" for the first of a chain
        };
        QVector<QVector<Entry>> chains;
        QVector<int> chainOf(n, -1);
        // Each table that is not optional starts its own chain, in FROM order.
        for (int i = 0; i < n; ++i) {
            if (!optional[i]) {
                chainOf[i] = int(chains.size());
                chains.append(QVector<Entry>{Entry{i, QString()}});
            }
        }
        QVector<int> pending;
        for (int i = 0; i < n; ++i) {
            if (optional[i])
                pending.append(i);
        }
        // Each pass places the first pending table whose kept tables are all placed. The chains
        // holding those tables are merged into the lowest-numbered one with CROSS JOIN, and the
        // table is then appended as a LEFT JOIN. For FROM a, b, c WHERE a.x *= c.y AND b.z *= c.w
        // this gives a CROSS JOIN b LEFT JOIN c ON a.x = c.y AND b.z = c.w. A pass that places
        // nothing means the tables wait on each other.
        while (!pending.isEmpty()) {
            bool progress = false;
            for (qsizetype k = 0; k < pending.size(); ++k) {
                const int opt = pending.at(k);
                const QSet<int> kept = keptBy.value(opt);
                bool ready = true;
                QSet<int> chainSet;
                for (int t : kept) {
                    if (chainOf[t] < 0)
                        ready = false;
                    else
                        chainSet << chainOf[t];
                }
                if (!ready)
                    continue;
                QList<int> used = chainSet.values();
                std::sort(used.begin(), used.end());
                const int target = used.first();
                for (int u : used.mid(1)) {
                    QVector<Entry> moved = chains[u];
                    moved.first().join = QStringLiteral("CROSS JOIN");
                    for (const Entry& e : moved)
                        chainOf[e.item] = target;
                    chains[target] += moved;
                    chains[u].clear();
                }
                chains[target].append(
                    {opt, QStringLiteral("LEFT JOIN %1 ON %2")
                              .arg(items.at(opt).text, onTerms.value(opt).join(QStringLiteral(" AND ")))});
                chainOf[opt] = target;
                pending.removeAt(k);
                progress = true;
                break;
            }
            if (!progress)
                fail(QStringLiteral("the outer joins of this statement form a circle"));
        }

        QStringList chainTexts;
        // Chains that were merged away are empty and skipped; the rest are separated by commas, as
        // in the original FROM list.
        for (const QVector<Entry>& chain : std::as_const(chains)) {
            if (chain.isEmpty())
                continue;
            QString text;
            for (const Entry& e : chain) {
                if (e.join.isEmpty())
                    text += items.at(e.item).text;
                else if (e.join == QLatin1String("CROSS JOIN"))
                    text += QStringLiteral(" CROSS JOIN ") + items.at(e.item).text;
                else
                    text += QLatin1Char(' ') + e.join;
            }
            chainTexts << text;
        }

        // Keeps everything up to FROM, puts in the new FROM list, adds WHERE only when some term
        // is left, then keeps the rest from the end of the WHERE clause, such as GROUP BY or ORDER
        // BY.
        QVector<Piece> out = pieces.mid(0, from + 1);
        out.append({Token::Expr, chainTexts.join(QStringLiteral(", ")), {}});
        if (!whereKept.isEmpty()) {
            out.append({Token::Word, QStringLiteral("WHERE"), {}});
            out.append({Token::Expr, whereKept.join(QStringLiteral(" AND ")), {}});
        }
        out += pieces.mid(whereEnd);
        return out;
    }

    SqlBackend m_backend;
    QString m_target;
};

}  // namespace

// Lexes, checks and builds the tree, then translates it. ok is set only after the whole
// translation succeeded. Any refusal leaves ok unset and puts its reason in error.
SqlTranslation SqlTranslator::translate(const QString& statement) const {
    SqlTranslation result;
    try {
        QVector<Token> tokens = lex(statement);
        // Trailing semicolons are dropped, so "SELECT 1;;" is accepted, while "SELECT 1; DELETE
        // ..." is refused as two statements.
        while (!tokens.isEmpty() && tokens.last().kind == Token::Semi)
            tokens.removeLast();
        for (const Token& t : tokens) {
            if (t.kind == Token::Semi)
                fail(QStringLiteral("one statement at a time"));
        }
        if (tokens.isEmpty() || tokens.first().kind != Token::Word)
            fail(QStringLiteral("empty statement"));
        const QString first = tokens.first().text.toUpper();
        // Only the first word decides. WITH is refused here at the top level, although a
        // parenthesised WITH subquery is taken by group().
        if (first != QLatin1String("SELECT") && first != QLatin1String("INSERT") && first != QLatin1String("UPDATE") &&
            first != QLatin1String("DELETE"))
            fail(QStringLiteral("only SELECT, INSERT, UPDATE and DELETE statements are run"));
        qsizetype i = 0;
        const QVector<Node> nodes = build(tokens, i, false);
        Translator t(m_backend);
        result.sql = t.statement(nodes);
        result.ok = true;
    } catch (const TranslateError& e) {
        result.error = e.text;
    }
    return result;
}

}  // namespace pagora
