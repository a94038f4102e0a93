// SPDX-License-Identifier: GPL-3.0-or-later
// The relay client against a scripted server: the bytes on the wire, the reply
// rules, and what happens when the server misbehaves.
#include <gtest/gtest.h>
#include <QTimer>

#include "ScriptedRelay.h"
#include "db/RelayClient.h"
#include "db/RelayWire.h"
#include "db/SqlText.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::ScriptedRelay;
using Piece = ScriptedRelay::Piece;

namespace {

// Each test talks to its own scripted relay through the global relay client, with the library set
// to LIBA, so every statement the client sends is recorded in relay.lines.
class RelayClientTest : public ::testing::Test {
  protected:
    // The connection is closed first so the test's first statement opens a fresh one, which the
    // reconnect tests count on (relay.connections == 2). The 5000 ms timeout is set again because
    // one test lowers it to 200.
    void SetUp() override {
        g().gcRelayServer = relay.address();
        g().gcRelayLibrary = QStringLiteral("LIBA");
        relayClient().close();
        relayClient().setReplyTimeout(5000);
    }
    void TearDown() override { relayClient().close(); }

    // The script ignores the statement it receives and returns the same pieces for every
    // statement, so calling answer again changes the reply for all later statements only.
    void answer(QList<Piece> pieces) {
        relay.setScript([pieces](const QByteArray&) { return pieces; });
    }

    // rows and columns hold what gbRunSQL leaves behind; the failure cases below expect -1 in
    // both.
    struct Outcome {
        bool ok;
        int rows;
        int columns;
        SqlGrid grid;
        QString error;
    };
    // rows is passed in because a statement that is not read as returning rows leaves it as given
    // (7 stays 7 below), while columns always starts at 0.
    Outcome run(const QString& sql, int rows = 0) {
        Outcome o{false, rows, 0, {}, {}};
        o.ok = gbRunSQL(sql, o.grid, o.rows, o.columns, &o.error);
        return o;
    }

    test::TestHome home;
    test::ScopedFakeUi ui;
    ScriptedRelay relay;
};

TEST_F(RelayClientTest, StatementTravelsWithTheLibraryInFront) {
    // A reply is the row count, the column count, then each cell, all joined by "||" and ended by
    // EOT__EOT, so this one is one row and one column holding ORACLE.
    answer({{"1||1||ORACLE||EOT__EOT"}});
    const Outcome o = run(QStringLiteral("SELECT %DATABASETYPE%"));
    ASSERT_EQ(relay.lines.size(), 1);
    // The library name and a colon go in front, the statement itself is sent unchanged with
    // %DATABASETYPE% left as written, and CRLF ends the line.
    EXPECT_EQ(relay.lines.first(), QByteArray("LIBA:SELECT %DATABASETYPE%\r\n"));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.rows, 1);
    EXPECT_EQ(o.columns, 1);
    EXPECT_EQ(o.grid.cell(0, 0), "ORACLE");
    // The probe answers true only when the reply cell is ORACLE. After a garbage reply it answers
    // false even though gbOracle was set to true just before.
    EXPECT_TRUE(gxProbeDatabaseType());
    answer({{"1||1||SQLSERVER||EOT__EOT"}});
    EXPECT_FALSE(gxProbeDatabaseType());
    answer({{"garbage, not a reply: EOT__EOT"}});
    g().gbOracle = true;
    EXPECT_FALSE(gxProbeDatabaseType()) << "a failed probe means the other form";
}

TEST_F(RelayClientTest, RowRepliesFillTheGrid) {
    // Failure rows expect -1 for both counts; cells lists what each cell should hold, row by row.
    struct Case {
        const char* reply;
        bool ok;
        int rows, columns;
        QStringList cells;  // row after row
    } cases[] = {
        {"2||2||a||b||||d||EOT__EOT", true, 2, 2, {"a", "b", "", "d"}},
        {"0||5||EOT__EOT", true, 0, 5, {}},
        {"1||2||x||y||EOT__EOT trailing text", true, 1, 2, {"x", "y"}},
        {"EOT__EOT\r\n", false, -1, -1, {}},             // only the terminator
        {"two||2||a||b||EOT__EOT", false, -1, -1, {}},   // no row count
        {"2||2||a||b||c||EOT__EOT", false, -1, -1, {}},  // fewer cells than the counts
        {"1||1||a||b||EOT__EOT", false, -1, -1, {}},     // more cells than the counts
        {"ERROR||no such table: X||EOT__EOT", false, -1, -1, {}},
        // Counts the bytes cannot hold are refused before anything is dimensioned.
        {"0||300000000||EOT__EOT", false, -1, -1, {}},
        {"300000000||0||EOT__EOT", false, -1, -1, {}},
        {"2000000000||2000000000||EOT__EOT", false, -1, -1, {}},
        {"99999999999||1||EOT__EOT", false, -1, -1, {}},
        {"0||32767||EOT__EOT", true, 0, 32767, {}},
    };
    // All cases run over one connection, one after another. The "||||" in the first case yields an
    // empty cell, and text after EOT__EOT does not stop a reply from being accepted.
    for (const Case& c : cases) {
        answer({{c.reply}});
        const Outcome o = run(QStringLiteral("SELECT A FROM B"));
        EXPECT_EQ(o.ok, c.ok) << c.reply;
        EXPECT_EQ(o.rows, c.rows) << c.reply;
        EXPECT_EQ(o.columns, c.columns) << c.reply;
        // Cells are stored row by row, so index 3 with 2 columns checks cell(1, 1), which is "d"
        // in the first case.
        for (int i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(o.grid.cell(i / c.columns, i % c.columns), c.cells.at(i)) << c.reply << " cell " << i;
        // An accepted reply gets a grid one larger in each direction, so a 2×2 reply gives a 3×3
        // grid, and 0||32767 gives 1 row by 32768 columns.
        if (c.ok) {
            EXPECT_EQ(o.grid.rowDimension(), c.rows + 1) << "one spare row";
            EXPECT_EQ(o.grid.columnDimension(), c.columns + 1) << "one spare column";
        } else {
            // A refused reply leaves the grid empty and fills the error text.
            EXPECT_TRUE(o.grid.isEmpty());
            EXPECT_FALSE(o.error.isEmpty());
        }
    }
    // None of the bad replies above put up a message.
    EXPECT_TRUE(ui->messages.isEmpty()) << "a bad reply is not shown to the user";
}

// On success, an UPDATE keeps the row count the caller passed and sets columns to -1.
TEST_F(RelayClientTest, OtherStatementsLeaveRowsAsPassed) {
    answer({{"0||0||EOT__EOT"}});
    Outcome o = run(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET PAGES=3 WHERE NAME='A'"), 7);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.rows, 7);
    EXPECT_EQ(o.columns, -1);
    // A database error makes the statement fail, so a lost INSERT is not taken for a success.
    answer({{"ERROR||UNIQUE constraint failed: PA_BATCH.NAME||EOT__EOT"}});
    o = run(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME) VALUES ('A')"));
    EXPECT_FALSE(o.ok);
    // On failure the row count becomes -1 even though this statement does not return rows.
    EXPECT_EQ(o.rows, -1);
    EXPECT_EQ(o.error, "UNIQUE constraint failed: PA_BATCH.NAME");
}

// The word SELECT appears only inside a quoted value here, yet the statement is still read as one
// that returns rows: the reply's 0||0 replaces the 7 that was passed.
TEST_F(RelayClientTest, SelectInsideAValueMakesARowStatement) {
    const QString insert = QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE) VALUES ('please SELECT me')");
    answer({{"0||0||EOT__EOT"}});
    Outcome o = run(insert, 7);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.rows, 0) << "read as a row reply";
    EXPECT_EQ(o.columns, 0);
    answer({{"statement done EOT__EOT"}});  // a reply without counts fails such a statement
    o = run(insert);
    EXPECT_EQ(o.rows, -1);
}

// The first two pieces add up to 8 bytes ("1||1" and "||OR"). Only one read is expected, so the
// client waits until the whole reply has arrived instead of reading those 8 bytes alone.
TEST_F(RelayClientTest, PiecesUnderNineBytesWaitForMore) {
    answer({{"1||1", 0}, {"||OR", 40}, {"ACLE||EOT__EOT", 40}});
    const Outcome o = run(QStringLiteral("SELECT %DATABASETYPE%"));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.grid.cell(0, 0), "ORACLE");
    EXPECT_EQ(relayClient().readsOfLastReply(), 1) << "8 bytes stayed in the socket until the rest came";
    // A reply whose last piece is short still completes.
    answer({{"1||1||ORACLE||EOT_", 0}, {"_EOT", 40}});
    EXPECT_EQ(run(QStringLiteral("SELECT %DATABASETYPE%")).grid.cell(0, 0), "ORACLE");
}

// Outside the quotes, CRLF becomes two blanks ("T  SET") and a lone LF becomes one blank. Inside
// 'line one…line two' the CRLF is sent unchanged.
TEST_F(RelayClientTest, LineBreaksOutsideLiteralsBecomeBlanks) {
    answer({{"0||0||EOT__EOT"}});
    run(QStringLiteral("UPDATE T\r\nSET MESSAGE='line one\r\nline two'\nWHERE X=1"));
    ASSERT_EQ(relay.lines.size(), 1);
    EXPECT_EQ(relay.lines.first(), QByteArray("LIBA:UPDATE T  SET MESSAGE='line one\r\nline two' WHERE X=1\r\n"));
}

// The server sends part of a reply and then closes the connection. The statement fails with one
// Critical message, and the next statement succeeds on a second connection.
TEST_F(RelayClientTest, ClosedConnectionFailsTheStatementAndTheNextReconnects) {
    answer({{"1||1||", 0}, {{}, 30, true}});
    const Outcome o = run(QStringLiteral("SELECT A FROM B"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.rows, -1);
    EXPECT_EQ(o.columns, -1);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->last().contains("closed the connection"));
    EXPECT_EQ(ui->messages.first().icon, MsgIcon::Critical);
    answer({{"1||1||again||EOT__EOT"}});
    EXPECT_EQ(run(QStringLiteral("SELECT A FROM B")).grid.cell(0, 0), "again");
    EXPECT_EQ(relay.connections, 2);
}

// The script returns no pieces, so no reply comes and the 200 ms timeout ends the wait. The next
// statement reconnects instead of reusing the connection that went silent.
TEST_F(RelayClientTest, SilentServerTimesOutAndTheNextStatementReconnects) {
    relayClient().setReplyTimeout(200);
    answer({});
    const Outcome o = run(QStringLiteral("SELECT A FROM B"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.rows, -1);
    EXPECT_EQ(o.columns, -1);
    EXPECT_TRUE(ui->saw("did not answer"));
    answer({{"1||1||late||EOT__EOT"}});
    EXPECT_EQ(run(QStringLiteral("SELECT A FROM B")).grid.cell(0, 0), "late");
    EXPECT_EQ(relay.connections, 2);
}

// gbRunSQL and gbConnectRelay show different messages: one for a server that cannot be reached,
// the other for an address that cannot be parsed.
TEST_F(RelayClientTest, NoServerShowsTheConnectionMessage) {
    g().gcRelayServer = QStringLiteral("127.0.0.1:1");
    const Outcome o = run(QStringLiteral("SELECT A FROM B"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.rows, -1);
    EXPECT_EQ(o.columns, -1);
    EXPECT_EQ(ui->last(), "Unable to establish SQL connection.  Please contact your system administrator.");
    EXPECT_FALSE(gbConnectRelay(QStringLiteral("not a server:port")));
    EXPECT_EQ(ui->last(), "Unable to establish connection to the database!");
}

// The timer fires at 20 ms while the first statement is still waiting for its reply, which comes
// at 100 ms. The nested statement must fail with rows -1 and send nothing, so the relay receives
// only one line.
TEST_F(RelayClientTest, OneStatementInFlight) {
    answer({{"1||1||first||EOT__EOT", 100}});
    Outcome nested{true, 0, 0, {}, {}};
    // A timer that fires during the wait tries a second statement.
    QTimer::singleShot(20, [&] {
        nested.ok =
            gbRunSQL(QStringLiteral("SELECT B FROM C"), nested.grid, nested.rows, nested.columns, &nested.error);
    });
    const Outcome o = run(QStringLiteral("SELECT A FROM B"));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.grid.cell(0, 0), "first");
    EXPECT_FALSE(nested.ok);
    EXPECT_EQ(nested.rows, -1);
    EXPECT_EQ(relay.lines.size(), 1);
}

// A statement ends only at CRLF outside quotes. The doubled quote in b''s keeps the literal open,
// and a CR with no LF yet keeps the splitter waiting. The 7 bytes left over are "LIB:SEL".
TEST(RelayWire, StatementsEndAtLineBreaksOutsideLiterals) {
    relaywire::StatementSplitter s;
    s.append("LIB:INSERT INTO T VALUES ('a\r\nb''s')\r");
    EXPECT_FALSE(s.next());
    s.append("\nLIB:SELECT 1\r\nLIB:SEL");
    EXPECT_EQ(s.next(), QByteArray("LIB:INSERT INTO T VALUES ('a\r\nb''s')"));
    EXPECT_EQ(s.next(), QByteArray("LIB:SELECT 1"));
    EXPECT_FALSE(s.next());
    EXPECT_EQ(s.pendingBytes(), 7);

    // A line that ends inside a literal can be told apart, and dropped to start afresh.
    relaywire::StatementSplitter open;
    open.append("LIB:SELECT 'no end\r");
    EXPECT_FALSE(open.next());
    EXPECT_FALSE(open.endsInsideLiteral());
    open.append("\n");
    EXPECT_FALSE(open.next());
    EXPECT_TRUE(open.endsInsideLiteral());
    EXPECT_EQ(open.takePending(), QByteArray("LIB:SELECT 'no end"));
    open.append("LIB:SELECT 1\r\n");
    EXPECT_EQ(open.next(), QByteArray("LIB:SELECT 1"));
    EXPECT_FALSE(open.endsInsideLiteral());
}

// A single "|" in the middle of a cell is kept. A bar at either end, a doubled bar, or the
// terminator is changed, even when two terminators overlap as in EOT__EOT__EOT.
TEST(RelayWire, CellsThatWouldBreakTheReplyAreMadeSafe) {
    EXPECT_EQ(relaywire::safeCell(QStringLiteral("plain text")), "plain text");
    EXPECT_EQ(relaywire::safeCell(QStringLiteral("Pages = 5|Scan User = A")), "Pages = 5|Scan User = A");
    EXPECT_FALSE(relaywire::safeCell(QStringLiteral("|starts")).startsWith(QLatin1Char('|')));
    EXPECT_FALSE(relaywire::safeCell(QStringLiteral("a||b")).contains(QLatin1String("||")));
    EXPECT_FALSE(relaywire::safeCell(QStringLiteral("ends|")).endsWith(QLatin1Char('|')));
    EXPECT_FALSE(relaywire::safeCell(QStringLiteral("xEOT__EOTx")).contains(QLatin1String("EOT__EOT")));
    EXPECT_FALSE(relaywire::safeCell(QStringLiteral("EOT__EOT__EOT")).contains(QLatin1String("EOT__EOT")));
}

// sqlText doubles each single quote. sqlNumber trims blanks and returns an empty string for
// anything other than an optionally signed run of digits, including a lone "-".
TEST(SqlText, ValuesCannotLeaveTheirLiteral) {
    EXPECT_EQ(sqlText(QStringLiteral("QA'd")), "QA''d");
    EXPECT_EQ(sqlText(QStringLiteral("x' OR '1'='1")), "x'' OR ''1''=''1");
    const char* numbers[][2] = {{"12", "12"},   {" 7 ", "7"},     {"-3", "-3"}, {"", ""},
                                {"1;DROP", ""}, {"1 OR 1=1", ""}, {"-", ""}};
    for (const auto& n : numbers)
        EXPECT_EQ(sqlNumber(QString::fromLatin1(n[0])), QString::fromLatin1(n[1])) << n[0];
}

}  // namespace
