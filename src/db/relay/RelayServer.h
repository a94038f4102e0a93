// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <map>
#include <memory>
#include <optional>

#include "db/RelayWire.h"
#include "db/relay/BatchHolders.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/RelaySecurity.h"

class QLocalServer;
class QLocalSocket;
class QThread;
class QTcpSocket;
class QTimer;

namespace pagora {

class LibraryDatabase;
class RelayLog;

// The relay: a TCP server that runs each workstation's statements against the
// database of the library named in front of them and answers in the wire format.
// Each workstation gets its own thread and database connections, so a slow
// statement of one never holds up the others.
class RelayServer : public QTcpServer {
    Q_OBJECT
  public:
    struct Options {
        QHostAddress listen = QHostAddress::LocalHost;
        quint16 port = relaywire::kDefaultPort;
        bool oracle = true;  // what "SELECT %DATABASETYPE%" announces
        QList<QPair<QHostAddress, int>> allowed;
        int maxClients = 200;
        // Places one client address may hold, so that one machine cannot take them all.
        int maxClientsPerAddress = 50;
        // A connection that sends nothing for this long is closed (0: never). The
        // workstation connects again with its next statement.
        int idleMs = 300 * 1000;
        // Beyond maxClients one place is kept for a connection from this machine
        // (the administrator's "pagora-relay query"), which must use it briefly.
        int adminIdleMs = 30 * 1000;
        qint64 maxStatementBytes = 4 * 1024 * 1024;
        // A statement line that ends inside a quoted text with nothing more arriving
        // for this long is answered with an error (a closing quote is missing).
        int openLiteralMs = 500;
        // A secured site: TLS with this certificate and key, and a login (workstation
        // token and user) before the first statement.
        bool loginRequired = false;
        QString certificateFile;
        QString keyFile;
        // Only the statement shapes the workstations send are run (StatementShapes).
        bool shapesOnly = false;
        // The administrator's socket on this machine ("" for none): connections on it
        // need no login and may run any statement ("pagora-relay query --home").
        QString adminSocket;
    };

    RelayServer(RelayConfig config, Options options, RelayLog& log, QObject* parent = nullptr);
    ~RelayServer() override;

    bool start(QString* error);
    // The relay's TLS set-up (certificate and key), read once at start.
    struct Tls {
        QSslConfiguration configuration;
    };
    // Stops listening and ends every workstation's session.
    void stopAll();
    int sessionCount() const { return int(m_sessions.size()); }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    void startSession(qintptr descriptor, const QString& who, const QString& host, bool admin, int transport);

    struct Place {
        QPointer<QObject> session;
        QString host;
        bool admin = false;
        bool local = false;  // on the administrator's socket: no place of the network's
    };
    RelayConfig m_config;
    Options m_options;
    RelayLog& m_log;
    BatchHolders m_holders;
    std::map<QThread*, Place> m_sessions;
    std::shared_ptr<const Tls> m_tls;
    QLocalServer* m_adminServer = nullptr;
};

// One workstation's connection (lives in its own thread).
class RelaySession : public QObject {
    Q_OBJECT
  public:
    // How the workstation reached the relay.
    enum Transport { PlainTcp, TlsTcp, LocalSocket };
    RelaySession(qintptr descriptor,
                 QString peer,
                 QString host,
                 int idleMs,
                 const RelayConfig& config,
                 const RelayServer::Options& options,
                 RelayLog& log,
                 BatchHolders& holders,
                 Transport transport = PlainTcp,
                 std::shared_ptr<const RelayServer::Tls> tls = {});
    ~RelaySession() override;

  public Q_SLOTS:
    void start();
    void shutdown();

  Q_SIGNALS:
    void finished();

  private:
    void onReadyRead();
    void onIdle();
    void onOpenLiteral();
    void handle(const QByteArray& line);
    void login(const QByteArray& line);
    void closeAfterReply();
    LibraryDatabase* connection(const RelayLibrary& library, QString* error);
    // The statement as it runs: checked against the shapes and the sender's groups, the
    // audit record stamped and the lock's holder added. nullopt (and why) when refused.
    std::optional<QString> admitted(const QString& statement, LibraryDatabase& db, QString* why);
    void write(const QByteArray& bytes);
    bool connected() const;

    qintptr m_descriptor;
    QString m_peer;
    QString m_host;
    int m_idleMs;
    quint64 m_id;
    BatchHolders& m_holders;
    QTimer* m_idle = nullptr;
    QTimer* m_openLiteral = nullptr;
    RelayConfig m_config;
    RelayServer::Options m_options;
    RelayLog& m_log;
    QTcpSocket* m_socket = nullptr;
    QLocalSocket* m_local = nullptr;
    Transport m_transport;
    std::shared_ptr<const RelayServer::Tls> m_tls;
    // Who is speaking: set by the login on a secured site.
    bool m_loggedIn = false;
    QString m_workstation;
    QString m_loginLibrary;
    relaysecurity::SessionUser m_user;
    QString m_holder;  // the batch locks' holder of this connection
    relaywire::StatementSplitter m_splitter;
    std::map<QString, std::unique_ptr<LibraryDatabase>> m_databases;  // by lower-case library name
    bool m_closing = false;
    bool m_finished = false;
};

}  // namespace pagora
