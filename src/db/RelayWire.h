// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

#include "db/SqlGrid.h"

namespace pagora::relaywire {

// The bytes both ends of the relay connection agree on.
//   client -> server: library ":" statement CR LF
//   server -> client: rows "||" columns "||" (cell "||")* "EOT__EOT"
// A reply to a statement without rows is any text of at least 9 bytes that
// holds the terminator. All text travels as UTF-8.
inline constexpr quint16 kDefaultPort = 2063;
inline constexpr char kTerminator[] = "EOT__EOT";
inline constexpr char kSeparator[] = "||";
// Our relay answers a statement the database refused with this marker first,
// so that a failed INSERT or UPDATE is not taken for a success.
inline constexpr char kErrorMarker[] = "ERROR||";
// More columns than any backend returns: a reply naming more is malformed.
inline constexpr int kMaxColumns = 32767;
// Fewer bytes than this waiting on the socket are left there until more arrive.
inline constexpr int kMinimumRead = 9;

// Row statements: "SELECT" or "SP_NEXTKEY" anywhere in the text, in any case.
bool isRowStatement(const QString& textWithPrefix);

// A statement as it travels: CR and LF outside quoted literals become blanks
// (a line break ends a statement on the wire); inside a literal they stay.
QByteArray statementLine(const QString& library, const QString& statement);

// The cell text made safe for the reply: "||", a bar at either end of the cell and
// the terminator would end the cell or the reply early, so such a cell gets broken
// bars (and a broken terminator) instead.
QString safeCell(const QString& text);

// Server side: the reply bytes.
QByteArray doneReply();  // "0||0||EOT__EOT": also parses as an empty row reply
QByteArray errorReply(const QString& text);

struct ParsedReply {
    bool ok = false;
    int rows = -1;
    int columns = -1;
    QString error;
};
// Client side: reads a complete row reply into the grid.
ParsedReply parseRowReply(const QByteArray& reply, SqlGrid& grid);
// The database's error text when the reply is our error reply.
std::optional<QString> errorText(const QByteArray& reply);

// A secured site's relay is reached over TLS, and the first line on a connection
// says who is speaking (the relay answers it as a statement without rows):
//   "LOGIN||1||" workstation "||" token "||" user "||" library CR LF
// No part may hold "||", a quote, a line break or a colon.
struct Login {
    QString workstation;
    QString token;
    QString user;
    QString library;
};
QByteArray loginLine(const Login& login);
// nullopt when the line is not a login line of this version.
std::optional<Login> parseLogin(const QByteArray& line);
bool validLoginPart(const QString& part);

// Server side: cuts the byte stream into statements at CR LF outside a quoted literal.
class StatementSplitter {
  public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next complete statement (without its CR LF), or nullopt.
    std::optional<QByteArray> next();
    qsizetype pendingBytes() const { return m_buffer.size(); }
    // The bytes so far end with CR LF inside a quoted literal: either a text with a
    // line break that goes on, or a line whose closing quote is missing.
    bool endsInsideLiteral() const;
    // The pending bytes, which are dropped (the splitter starts afresh).
    QByteArray takePending();
    void clear();

  private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0;  // bytes of m_buffer already scanned
    bool m_inQuote = false;
};

}  // namespace pagora::relaywire
