// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QVariant>

#include "db/SqlGrid.h"

#include <optional>

class QEventLoop;

namespace pagora {

// A workstation's enrolment at a secured site, kept in the desktop keyring (secret
// "Relay Enrolment") as the code "pagora-relay workstation add" printed:
// "name:token:fingerprint of the relay's certificate".
struct RelayEnrolment {
    QString workstation;
    QString token;
    QString fingerprint;  // SHA-256 of the relay certificate, hex

    static std::optional<RelayEnrolment> parse(const QString& code);
    QString code() const;
};
QString relayEnrolmentSecret();
// The enrolment in the keyring; nullopt when there is none (the site has no login).
std::optional<RelayEnrolment> storedRelayEnrolment();
bool storeRelayEnrolment(const RelayEnrolment& enrolment, QString* error);
// The user a workstation logs in as: the operating system's logged-on user, or the
// user the machine-wide values name (kiosks) - never one from the user's own settings.
QString relayLoginUser();

// The one connection to the SQL relay server. Statements are sent as text with
// the library in front and the reply is read into a grid of text cells; the
// caller waits in a local event loop, so windows keep painting and timers run,
// while user input waits until the reply is in. One statement is in flight at
// a time: a statement started during another one's wait fails at once.
class RelayClient : public QObject {
    Q_OBJECT
  public:
    explicit RelayClient(QObject* parent = nullptr);
    ~RelayClient() override;

    // Opens the connection to "host", "host:port" or "[v6 address]:port" (port 2063 unless given).
    bool connectTo(const QString& server);
    // Runs one statement (see gbRunSQL).
    bool run(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error);
    // The library put in front of every statement; "" (the default) is gcRelayLibrary.
    void setLibrary(const QString& library) { m_library = library; }
    // The server a statement connects to when the connection is closed; "" is gcRelayServer.
    void setServer(const QString& server) { m_server = server; }
    // Closes the connection; the next statement connects again.
    void close();

    bool isConnected() const { return m_connected; }
    // A reply that has not come in after this long fails the statement and drops the
    // connection, so that the next statement connects again. 0 waits without limit.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    int replyTimeout() const { return m_replyTimeoutMs; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // Reads of the socket for the last reply (the 9-byte rule is visible in it).
    int readsOfLastReply() const { return m_reads; }
    // Statements that failed since the program started (for checks and support).
    int failedStatements() const { return m_failures; }

    static bool splitServer(const QString& server, QString& host, quint16& port);
    // The enrolment this client logs in with (nullopt: none, plain TCP without login);
    // until one is set, and after useKeyringEnrolment(), the keyring's is used.
    void setEnrolment(std::optional<RelayEnrolment> enrolment);
    void useKeyringEnrolment();

  private:
    enum class WaitEnd { Done, Closed, TimedOut };
    void onReadyRead();
    void onDisconnected();
    WaitEnd waitForReply();
    bool runHere(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error);
    bool logIn(const RelayEnrolment& enrolment, QString* why);

    QPointer<QTcpSocket> m_socket;
    QByteArray m_reply;
    bool m_complete = false;
    bool m_closedWhileWaiting = false;
    bool m_connected = false;
    bool m_inFlight = false;
    int m_reads = 0;
    int m_failures = 0;
    int m_replyTimeoutMs = 120000;
    int m_connectTimeoutMs = 15000;
    QEventLoop* m_wait = nullptr;
    QString m_library;
    QString m_server;
    QString m_connectError;  // why the last connection failed, for the statement's error
    bool m_enrolmentSet = false;
    std::optional<RelayEnrolment> m_enrolment;
};

// The program's relay connection (made on first use, lives until the program ends).
RelayClient& relayClient();

// Runs a statement against the library gcRelayLibrary on the server gcRelayServer.
// Row statements (text with SELECT or SP_NEXTKEY): rows, columns and grid from the
// reply. Other statements: columns = -1, grid cleared, rows left as passed.
// Failure: rows = columns = -1, grid cleared, error text set, false.
bool gbRunSQL(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error = nullptr);
// Opens the relay connection to the server (see RelayClient::connectTo).
bool gbConnectRelay(const QString& server);
// The database-type probe of start-up: gbOracle is set when "SELECT %DATABASETYPE%"
// answers at least one row whose first cell is "ORACLE", and cleared otherwise
// (also when the statement fails). Returns gbOracle.
bool gxProbeDatabaseType();
// "" for a database null, else the value as text.
QString gcNullToEmpty(const QVariant& value);

}  // namespace pagora
