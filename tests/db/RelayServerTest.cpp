// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-relay as a site runs it: set-up from the command line, bad input,
// many workstations, the allowed networks and the log.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include "RelayTestSupport.h"
#include "db/RelayClient.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// A raw connection that sends what a test wants and reads what comes back.
class RawClient {
  public:
    // from: a loopback address of this machine to connect from (127.0.0.2, ...).
    explicit RawClient(const QString& server, const QString& from = {}) {
        if (!from.isEmpty())
            m_socket.bind(QHostAddress(from), 0);
        m_socket.connectToHost(server.section(QLatin1Char(':'), 0, 0),
                               quint16(server.section(QLatin1Char(':'), 1).toUInt()));
        m_connected = m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_connected; }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(5000);
    }
    // Reads until the terminator, a closed connection or the time-out.
    QByteArray reply(int timeoutMs = 5000) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains("EOT__EOT") && t.elapsed() < timeoutMs) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(100)) {
                if (m_socket.state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            got += m_socket.readAll();
        }
        return got;
    }
    bool closedWithin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            m_socket.waitForReadyRead(50);
            m_socket.readAll();
        }
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }
    QTcpSocket& socket() { return m_socket; }

  private:
    QTcpSocket m_socket;
    bool m_connected = false;
};

// pagora-relay on a site of its own, on SQLite and on PostgreSQL.
class RelayServer : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        QString why;
        site = RelaySite::create(GetParam(), &why);
        if (!site && mayGoWithout(GetParam()))
            GTEST_SKIP() << backendName(GetParam()) << " cannot run here: " << why.toStdString();
        ASSERT_TRUE(site) << backendName(GetParam()) << ": " << why.toStdString();
        server = site->serve({}, &why);
        ASSERT_FALSE(server.isEmpty()) << why.toStdString();
        useRelay(server, RelaySite::library());
    }
    void TearDown() override { relayClient().close(); }

    int count(const QString& sql) {
        SqlGrid grid;
        int rows = 0, columns = 0;
        gbRunSQL(sql, grid, rows, columns);
        return rows;
    }
    bool stillServes() { return count(QStringLiteral("SELECT GROUP_ID FROM DOCSADM.GROUPS")) == 4; }

    TestHome home;
    ScopedFakeUi ui;
    std::unique_ptr<RelaySite> site;
    QString server;
};

TEST_P(RelayServer, MalformedInputGetsAnErrorOrAClosedConnection) {
    ASSERT_TRUE(stillServes());
    {
        RawClient raw(server);
        ASSERT_TRUE(raw.connected());
        raw.send("SELECT 1\r\n");
        EXPECT_TRUE(raw.reply().startsWith("ERROR||")) << "no library prefix";
        raw.send("NOLIB:SELECT 1\r\n");
        EXPECT_TRUE(raw.reply().startsWith("ERROR||Unknown library NOLIB")) << "unknown library";
        raw.send("TESTLIB:SELECT * FROM DOCSADM.NO_SUCH_TABLE\r\n");
        EXPECT_TRUE(raw.reply().startsWith("ERROR||")) << "a statement the database refuses";
        raw.send("TESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n");
        EXPECT_EQ(raw.reply(), QByteArray("1||1||4||EOT__EOT")) << "the same connection goes on";
        raw.send("TESTLIB:SELECT 'half a statement");
    }  // and the socket closes
    EXPECT_TRUE(stillServes());
    {
        // 10 MB of random bytes: every line of it gets an error reply.
        RawClient raw(server);
        QByteArray garbage(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (char& c : garbage)
            c = char(rng.bounded(256));
        raw.socket().write(garbage);
        raw.socket().write("\r\n'\r\nTESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n");
        QByteArray replies;
        QElapsedTimer t;
        t.start();
        while (!replies.endsWith("1||1||4||EOT__EOT") && t.elapsed() < 20000 &&
               raw.socket().state() == QAbstractSocket::ConnectedState) {
            raw.socket().waitForReadyRead(100);
            replies += raw.socket().readAll();
        }
        EXPECT_TRUE(replies.startsWith("ERROR||")) << replies.left(100).toStdString();
        EXPECT_EQ(replies.count("EOT__EOT"),
                  replies.count("ERROR||") + (replies.endsWith("1||1||4||EOT__EOT") ? 1 : 0));
    }
    {
        // 10 MB without a line end: over the size limit, refused and closed.
        RawClient raw(server);
        raw.socket().write(QByteArray(10 * 1024 * 1024, 'x'));
        const QByteArray reply = raw.reply(20000);
        EXPECT_TRUE(reply.startsWith("ERROR||A statement longer than")) << reply.left(100).toStdString();
        EXPECT_TRUE(raw.closedWithin(5000));
    }
    EXPECT_TRUE(stillServes());

    // Through the client: errors come back as failed statements.
    g().gcRelayLibrary = QStringLiteral("NOLIB");
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString error;
    EXPECT_FALSE(gbRunSQL(QStringLiteral("SELECT 1"), grid, rows, columns, &error));
    EXPECT_EQ(rows, -1);
    EXPECT_TRUE(error.contains("Unknown library")) << qPrintable(error);
    g().gcRelayLibrary = RelaySite::library();
    EXPECT_FALSE(gbRunSQL(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES) VALUES ('Z', 'many')"), grid, rows,
                          columns, &error));
    EXPECT_EQ(rows, -1);
    EXPECT_TRUE(stillServes());
}

TEST_P(RelayServer, OneWorkstationWaitingDoesNotHoldUpAnother) {
    RawClient slow(server);
    ASSERT_TRUE(slow.connected());
    slow.send("TESTLIB:INSERT INTO DOCSADM.PA_AUDIT (MESSAGE) VALUES ('a message that is still being ty");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(stillServes());
    EXPECT_LT(t.elapsed(), 5000);
    slow.send("ped\r\n more')\r\n");
    EXPECT_TRUE(slow.reply().startsWith("ERROR||")) << "no user id: the database refuses it, the relay answers";
}

TEST_P(RelayServer, RefusesWorkstationsOutsideTheAllowedNetworks) {
    QString why;
    const QString closed = site->serve({QStringLiteral("--allow"), QStringLiteral("10.1.0.0/16")}, &why);
    ASSERT_FALSE(closed.isEmpty()) << why.toStdString();
    RawClient raw(closed);
    EXPECT_TRUE(raw.closedWithin(5000));
    QFile log(site->home() + QStringLiteral("/relay.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("refused: not in the allowed networks"));
}

TEST_P(RelayServer, StatementsAreLoggedWithValuesShortened) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(QStringLiteral("SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE GROUP_NAME = 'a rather long name that nobody "
                            "needs to read in full'"),
             grid, rows, columns);
    site->stop(server);
    QFile log(site->home() + QStringLiteral("/relay.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("TESTLIB")) << qPrintable(text);
    EXPECT_TRUE(
        text.contains(" ms 0 rows: SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE GROUP_NAME = 'a rather long na...(+"))
        << qPrintable(text);
    EXPECT_FALSE(text.contains("nobody needs to read"));
}

TEST_P(RelayServer, DeepNestingIsAnErrorReply) {
    RawClient raw(server);
    ASSERT_TRUE(raw.connected());
    auto nested = [](int depth) {
        return "TESTLIB:SELECT " + QByteArray(depth, '(') + "1" + QByteArray(depth, ')') + "\r\n";
    };
    raw.send(nested(50));
    EXPECT_EQ(raw.reply(), QByteArray("1||1||1||EOT__EOT"));
    for (int depth : {201, 10000, 30000, 1000000}) {
        raw.send(nested(depth));
        const QByteArray reply = raw.reply(20000);
        EXPECT_TRUE(reply.startsWith("ERROR||Statement not understood: parentheses are nested more than 200 deep"))
            << depth << ": " << reply.left(120).toStdString();
    }
    raw.send("TESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n");
    EXPECT_EQ(raw.reply(), QByteArray("1||1||4||EOT__EOT")) << "the same connection goes on";
    EXPECT_TRUE(stillServes());
}

TEST_P(RelayServer, LineEndingInsideAQuoteIsAnsweredAtOnce) {
    RawClient raw(server);
    ASSERT_TRUE(raw.connected());
    QElapsedTimer t;
    t.start();
    raw.send("TESTLIB:SELECT 'no closing quote FROM DOCSADM.GROUPS\r\n");
    const QByteArray reply = raw.reply(10000);
    EXPECT_TRUE(reply.startsWith("ERROR||The statement ends inside a quoted text")) << reply.toStdString();
    EXPECT_LT(t.elapsed(), 3000);
    raw.send("TESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n");
    EXPECT_EQ(raw.reply(), QByteArray("1||1||4||EOT__EOT")) << "the next line starts afresh";
    // A text with a line break, in one piece or cut at its line break, is still one statement.
    raw.send("TESTLIB:SELECT 'two\r\nlines'\r\n");
    EXPECT_EQ(raw.reply(), QByteArray("1||1||two\r\nlines||EOT__EOT"));
    raw.send("TESTLIB:SELECT 'two\r\n");
    QThread::msleep(100);
    raw.send("lines'\r\n");
    EXPECT_EQ(raw.reply(), QByteArray("1||1||two\r\nlines||EOT__EOT"));

    // Through the workstation's client: a failed statement well before its time-out.
    relayClient().setReplyTimeout(60000);
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString error;
    t.restart();
    EXPECT_FALSE(gbRunSQL(QStringLiteral("SELECT GROUP_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = 'PAGORA"), grid, rows,
                          columns, &error));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(error.contains("quoted text")) << qPrintable(error);
    EXPECT_TRUE(stillServes());
}

TEST_P(RelayServer, SilentConnectionsAreDroppedAndPlacesCountedPerAddress) {
    QString why;
    const QString small = site->serve({"--idle-seconds", "4", "--max-clients", "5", "--max-per-address", "2"}, &why);
    ASSERT_FALSE(small.isEmpty()) << why.toStdString();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (const char* from : {"127.0.0.1", "127.0.0.1", "127.0.0.2", "127.0.0.2"}) {
        silent.push_back(std::make_unique<RawClient>(small, QString::fromLatin1(from)));
        ASSERT_TRUE(silent.back()->connected());
    }
    // 127.0.0.2 has its two places: a third connection from it gets the place kept for
    // this machine (and is served), a fourth is refused.
    RawClient adminPlace(small, QStringLiteral("127.0.0.2"));
    adminPlace.send("TESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n");
    EXPECT_EQ(adminPlace.reply(), QByteArray("1||1||4||EOT__EOT"));
    RawClient refused(small, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(refused.closedWithin(2000));
    // Another address gets the fifth place; then all are taken.
    silent.push_back(std::make_unique<RawClient>(small, QStringLiteral("127.0.0.3")));
    EXPECT_FALSE(silent.back()->closedWithin(300));
    RawClient full(small, QStringLiteral("127.0.0.4"));
    EXPECT_TRUE(full.closedWithin(2000));

    // Once that place is free, the administrator's query gets in beside five silent workstations.
    adminPlace.socket().abort();
    QElapsedTimer t;
    t.start();
    RelayRun r;
    do {
        r = runRelay({"query", "--server", small, "--library", "TESTLIB", "SELECT count(*) FROM DOCSADM.GROUPS"});
    } while (r.code != 0 && t.elapsed() < 5000);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1 row, 1 column\n4\n");

    // Past the idle time the silent ones are closed and their places are free again.
    for (auto& c : silent)
        EXPECT_TRUE(c->closedWithin(8000));
    useRelay(small, RelaySite::library());
    EXPECT_TRUE(stillServes());
    QFile log(site->home() + QStringLiteral("/relay.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("given the place kept for the administrator"));
    EXPECT_TRUE(text.contains("refused: 2 connections from 127.0.0.2 already"));
    EXPECT_TRUE(text.contains("refused: 5 workstations are connected already"));
    EXPECT_TRUE(text.contains("closed by the relay: nothing sent for 4 s"));
}

TEST_P(RelayServer, ConnectionDroppedForSilenceReconnectsUnseen) {
    QString why;
    const QString quick = site->serve({"--idle-seconds", "1"}, &why);
    ASSERT_FALSE(quick.isEmpty()) << why.toStdString();
    useRelay(quick, RelaySite::library());
    ASSERT_TRUE(stillServes());
    QThread::msleep(2500);  // the workstation waits without looking at its socket
    EXPECT_TRUE(stillServes());
    EXPECT_TRUE(ui->messages.isEmpty()) << qPrintable(ui->messages.value(0).text);
}

TEST_P(RelayServer, ManyWorkstationsAtOnce) {
    // Twenty workstations each send 25 statements in one go, beside one that sends garbage.
    const QByteArray statement = "TESTLIB:SELECT count(*) FROM DOCSADM.GROUPS\r\n";
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<RawClient>(server));
        ASSERT_TRUE(clients.back()->connected());
    }
    RawClient garbage(server);
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : noise)
        c = char(rng.bounded(256));
    garbage.socket().write(noise + "\r\n'\r\n");
    for (auto& c : clients)
        c->socket().write(statement.repeated(25));
    for (auto& c : clients) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.count("EOT__EOT") < 25 && t.elapsed() < 30000) {
            c->socket().waitForReadyRead(100);
            got += c->socket().readAll();
        }
        EXPECT_EQ(got, QByteArray("1||1||4||EOT__EOT").repeated(25));
    }
    EXPECT_TRUE(stillServes());
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RelayServer, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, RelayServer, ::testing::Values(Backend::Postgres));

TEST(RelaySetUp, NewSiteFromTheCommandLine) {
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/site");
    auto relay = [&](QStringList args) { return runRelay(QStringList{QStringLiteral("--home"), home} + args); };

    RelayRun r = relay({"init", "--library", "MAIN"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/data/MAIN.sqlite")));
    EXPECT_EQ(relay({"init", "--library", "MAIN"}).code, 0) << "init again changes nothing";
    EXPECT_EQ(relay({"user", "add", "--library", "MAIN", "--user-id", "jdoe", "--full-name", "Jane O'Doe", "--group",
                     "PAGORA_SCAN", "--group", "pagora_profile"})
                  .code,
              0);
    EXPECT_EQ(relay({"user", "add", "--library", "MAIN", "--user-id", "boss", "--full-name", "Big Boss", "--group",
                     "PAGORA_ADMIN", "--email", "boss@example.org"})
                  .code,
              0);
    r = relay(
        {"user", "add", "--library", "MAIN", "--user-id", "JDOE", "--full-name", "Again", "--group", "PAGORA_VIEW"});
    EXPECT_EQ(r.code, 1) << "user ids are unique without regard to case";
    r = relay({"user", "add", "--library", "MAIN", "--user-id", "x", "--full-name", "X", "--group", "PAGORA_BOSS"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("is not a group"));
    EXPECT_EQ(relay({"user", "disable", "--library", "MAIN", "--user-id", "boss"}).code, 0);
    EXPECT_EQ(relay({"user", "groups", "--library", "MAIN", "--user-id", "jdoe", "--group", "PAGORA_VIEW"}).code, 0);
    EXPECT_EQ(relay({"user", "disable", "--library", "MAIN", "--user-id", "ghost"}).code, 1);
    EXPECT_EQ(relay({"user", "list", "--library", "NOPE"}).code, 1);
    r = relay({"init", "--library", "PG", "--postgres", "postgresql://user:secret@db.example.org/pagora"});
    EXPECT_EQ(r.code, 1) << "no password in the relay's settings";
    EXPECT_TRUE(r.err.contains(".pgpass"));

    r = relay({"user", "list", "--library", "MAIN"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "boss\tBig Boss\tdisabled\tPAGORA_ADMIN\njdoe\tJane O'Doe\tenabled\tPAGORA_VIEW\n");

    // Serve it and look through the wire.
    QProcess serve;
    endWithThisProcess(serve);
    serve.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"),
                {"--home", home, "serve", "--port", "0", "--dialect", "sqlserver"});
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    const QString banner = QString::fromUtf8(serve.readAllStandardOutput());
    const QString port = banner.section(QStringLiteral("127.0.0.1:"), 1).section(QLatin1Char(' '), 0, 0);
    ASSERT_FALSE(port.isEmpty()) << banner.toStdString();
    r = runRelay({"query", "--server", "127.0.0.1:" + port, "--library", "main",
                  "SELECT USER_ID, FULL_NAME, DISABLED FROM DOCSADM.PEOPLE ORDER BY USER_ID"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2 rows, 3 columns\nboss\tBig Boss\tY\njdoe\tJane O'Doe\tN\n");
    r = runRelay({"query", "--server", "127.0.0.1:" + port, "--library", "MAIN",
                  "SELECT P.USER_ID FROM DOCSADM.PEOPLE P, DOCSADM.GROUPS G WHERE P.SYSTEM_ID = G.SYSTEM_ID"});
    EXPECT_EQ(r.out, "0 rows, 1 column\n") << "a person and a group never share a system id";
    r = runRelay({"query", "--server", "127.0.0.1:" + port, "--library", "MAIN", "SELECT %DATABASETYPE%"});
    EXPECT_EQ(r.out, "1 row, 1 column\nSQLSERVER\n");
    serve.terminate();
    EXPECT_TRUE(serve.waitForFinished(5000));
    EXPECT_EQ(serve.exitCode(), 0);
}

}  // namespace
