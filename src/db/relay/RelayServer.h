// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <map>
#include <memory>

#include "db/RelayWire.h"
#include "db/relay/BatchHolders.h"
#include "db/relay/RelayConfig.h"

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
    };

    RelayServer(RelayConfig config, Options options, RelayLog& log, QObject* parent = nullptr);
    ~RelayServer() override;

    bool start(QString* error);
    // Stops listening and ends every workstation's session.
    void stopAll();
    int sessionCount() const { return int(m_sessions.size()); }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    struct Place {
        QPointer<QObject> session;
        QString host;
        bool admin = false;
    };
    RelayConfig m_config;
    Options m_options;
    RelayLog& m_log;
    BatchHolders m_holders;
    std::map<QThread*, Place> m_sessions;
};

// One workstation's connection (lives in its own thread).
class RelaySession : public QObject {
    Q_OBJECT
  public:
    RelaySession(qintptr descriptor,
                 QString peer,
                 QString host,
                 int idleMs,
                 const RelayConfig& config,
                 const RelayServer::Options& options,
                 RelayLog& log,
                 BatchHolders& holders);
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
    LibraryDatabase* connection(const RelayLibrary& library, QString* error);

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
    relaywire::StatementSplitter m_splitter;
    std::map<QString, std::unique_ptr<LibraryDatabase>> m_databases;  // by lower-case library name
    bool m_closing = false;
    bool m_finished = false;
};

}  // namespace pagora
