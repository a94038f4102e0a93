// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

#include "db/relay/LibraryDatabase.h"
#include "db/relay/RecordsSchema.h"
#include "db/relay/RelayLog.h"
#include "db/relay/SqlTranslator.h"
#include "db/relay/StatementShapes.h"

namespace pagora {

namespace wire = relaywire;

namespace {

// Session threads read and write this counter. It gives each opened database connection a name not
// used before in the process (see connection()).
std::atomic<int> g_connectionCounter{0};
// Gives each session its own id. BatchHolders uses the id to tell connections apart.
std::atomic<quint64> g_sessionCounter{0};

QString peerText(const QHostAddress& address, quint16 port) {
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    const QString host = v4 ? QHostAddress(a).toString() : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

// The administrator's socket: hands each connection's descriptor to a session thread.
class AdminSocketServer : public QLocalServer {
  public:
    using Accept = std::function<void(qintptr)>;
    AdminSocketServer(Accept accept, QObject* parent) : QLocalServer(parent), m_accept(std::move(accept)) {}

  protected:
    // The raw descriptor is passed on instead of a QLocalSocket, so the session builds its socket
    // in its own thread.
    void incomingConnection(quintptr descriptor) override { m_accept(qintptr(descriptor)); }

  private:
    Accept m_accept;
};

}  // namespace

RelayServer::RelayServer(RelayConfig config, Options options, RelayLog& log, QObject* parent)
    : QTcpServer(parent), m_config(std::move(config)), m_options(std::move(options)), m_log(log) {}

RelayServer::~RelayServer() {
    // Stops listening and waits for every session thread, as stopAll describes.
    stopAll();
}

bool RelayServer::start(QString* error) {
    // TLS is set up only when logins are required. Otherwise TCP sessions run plain.
    if (m_options.loginRequired) {
        QFile crt(m_options.certificateFile), key(m_options.keyFile);
        if (!crt.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("the relay's certificate or key cannot be read (%1, %2); run init again")
                             .arg(m_options.certificateFile, m_options.keyFile);
            return false;
        }
        const QSslCertificate certificate(&crt, QSsl::Pem);
        // The key is tried as EC first, which is what makeCertificate produces, and then as RSA.
        QSslKey privateKey(&key, QSsl::Ec, QSsl::Pem);
        if (privateKey.isNull()) {
            // The first attempt has read the file, so it is rewound before the second.
            key.seek(0);
            privateKey = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        }
        if (certificate.isNull() || privateKey.isNull()) {
            if (error)
                *error = QStringLiteral("the relay's certificate or key is damaged (%1, %2)")
                             .arg(m_options.certificateFile, m_options.keyFile);
            return false;
        }
        auto tls = std::make_shared<Tls>();
        tls->configuration = QSslConfiguration::defaultConfiguration();
        tls->configuration.setLocalCertificate(certificate);
        tls->configuration.setPrivateKey(privateKey);
        // Clients present no certificate. Workstations prove who they are with their token in the
        // login line.
        tls->configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->configuration.setProtocol(QSsl::TlsV1_2OrLater);
        // The configuration is shared with each TLS session, which copies it onto its socket.
        m_tls = tls;
    }
    if (!m_options.adminSocket.isEmpty()) {
        // A socket file left by an earlier run would make listen fail, so it is removed first.
        QLocalServer::removeServer(m_options.adminSocket);
        m_adminServer = new AdminSocketServer(
            [this](qintptr descriptor) {
                startSession(descriptor, QStringLiteral("administrator (local socket)"), QStringLiteral("local"), true,
                             RelaySession::LocalSocket);
            },
            this);
        // UserAccessOption limits the socket to the user running the relay.
        m_adminServer->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_adminServer->listen(m_options.adminSocket)) {
            if (error)
                *error = QStringLiteral("cannot open the administrator's socket %1: %2")
                             .arg(m_options.adminSocket, m_adminServer->errorString());
            return false;
        }
    }
    // TCP is opened last. If it fails, the administrator's socket may already be listening.
    if (!listen(m_options.listen, m_options.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.listen.toString())
                         .arg(m_options.port)
                         .arg(errorString());
        return false;
    }
    return true;
}

void RelayServer::incomingConnection(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // The peer is read from the raw descriptor before any Qt socket exists. Every refusal closes
    // the descriptor directly.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    // The port is read from the address structure of its family and converted from network byte
    // order.
    const quint16 port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                             : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    const QString who = peerText(peer, port);
    if (!RelayConfig::isAllowed(peer, m_options.allowed)) {
        m_log.event(QStringLiteral("%1 refused: not in the allowed networks").arg(who));
        ::close(int(descriptor));
        return;
    }
    // Places: maxClients in all, maxClientsPerAddress for one address, and one more
    // kept for a connection from this machine (the administrator's query).
    bool v4 = false;
    const quint32 a4 = peer.toIPv4Address(&v4);
    // Mapped IPv4 addresses collapse to dotted form, so one client counts as the same host over
    // IPv4 and IPv6.
    const QString host = v4 ? QHostAddress(a4).toString() : peer.toString();
    int taken = 0, takenByHost = 0;
    bool adminTaken = false;
    // Sessions on the local socket take no place. The place kept for the administrator is tracked
    // apart from the workstation places.
    for (const auto& [thread, place] : m_sessions) {
        if (place.local)
            continue;
        if (place.admin) {
            adminTaken = true;
            continue;
        }
        ++taken;
        if (place.host == host)
            ++takenByHost;
    }
    bool admin = false;
    if (taken >= m_options.maxClients || takenByHost >= m_options.maxClientsPerAddress) {
        const bool local = (v4 ? QHostAddress(a4) : peer).isLoopback();
        if (local && !adminTaken) {
            admin = true;
            m_log.event(QStringLiteral("%1 given the place kept for the administrator (%2 s)")
                            .arg(who)
                            .arg(m_options.adminIdleMs / 1000));
        } else {
            m_log.event(taken >= m_options.maxClients
                            ? QStringLiteral("%1 refused: %2 workstations are connected already")
                                  .arg(who)
                                  .arg(m_options.maxClients)
                            : QStringLiteral("%1 refused: %2 connections from %3 already")
                                  .arg(who)
                                  .arg(m_options.maxClientsPerAddress)
                                  .arg(host));
            ::close(int(descriptor));
            return;
        }
    }
    // Every TCP session uses TLS when start() prepared it.
    startSession(descriptor, who, host, admin, m_tls ? RelaySession::TlsTcp : RelaySession::PlainTcp);
}

void RelayServer::startSession(qintptr descriptor, const QString& who, const QString& host, bool admin, int transport) {
    auto* thread = new QThread;
    // Administrator places and local-socket sessions get adminIdleMs, and all other sessions get
    // idleMs.
    const int idle = transport == RelaySession::LocalSocket || admin ? m_options.adminIdleMs : m_options.idleMs;
    auto* session = new RelaySession(descriptor, who, host, idle, m_config, m_options, m_log, m_holders,
                                     RelaySession::Transport(transport), m_tls);
    // The session moves before the thread starts, so start() and its sockets live in the new
    // thread.
    session->moveToThread(thread);
    connect(thread, &QThread::started, session, &RelaySession::start);
    // Direct: the server may be waiting for the thread and not running its event loop.
    connect(session, &RelaySession::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The session is deleted only after its thread's loop has ended.
    connect(thread, &QThread::finished, session, &QObject::deleteLater);
    // Runs in the server's thread. It frees the place, so new connections can take it.
    connect(thread, &QThread::finished, this, [this, thread] {
        m_sessions.erase(thread);
        thread->deleteLater();
    });
    // The place keeps the host, admin and local flags that incomingConnection counts.
    m_sessions.emplace(thread, Place{session, host, admin, transport == RelaySession::LocalSocket});
    m_log.event(QStringLiteral("%1 connected").arg(who));
    thread->start();
}

void RelayServer::stopAll() {
    // New connections stop first, so no session starts during the shutdown.
    close();
    if (m_adminServer)
        m_adminServer->close();
    // The loops run over a copy of the sessions.
    const auto sessions = m_sessions;
    for (const auto& [thread, place] : sessions) {
        // Cutting the thread's signals to the server keeps the finished handler from erasing
        // entries or scheduling the thread's deletion. The thread is deleted below instead.
        thread->disconnect(this);
        if (place.session)
            QMetaObject::invokeMethod(place.session.data(), "shutdown", Qt::QueuedConnection);
    }
    // Each thread gets up to 10 s. A thread still running is neither deleted nor waited on
    // further.
    for (const auto& [thread, place] : sessions) {
        // A statement still running in the database keeps its thread; the process ends around it.
        if (thread->wait(10000))
            delete thread;
        else
            m_log.event(QStringLiteral("a workstation's statement was still running at the stop"));
    }
    m_sessions.clear();
}

RelaySession::RelaySession(qintptr descriptor,
                           QString peer,
                           QString host,
                           int idleMs,
                           const RelayConfig& config,
                           const RelayServer::Options& options,
                           RelayLog& log,
                           BatchHolders& holders,
                           Transport transport,
                           std::shared_ptr<const RelayServer::Tls> tls)
    : m_descriptor(descriptor),
      m_peer(std::move(peer)),
      m_host(std::move(host)),
      m_idleMs(idleMs),
      m_id(++g_sessionCounter),
      m_holders(holders),
      m_config(config),
      m_options(options),
      m_log(log),
      m_transport(transport),
      m_tls(std::move(tls)) {
    // Until a login names the workstation, the connection's holder is one built from its host and
    // session id.
    m_holders.sessionStarted(m_id);
    m_holder = m_holders.connectionHolder(m_host, m_id);
}

RelaySession::~RelaySession() {
    // The databases are closed before the session is reported as ended. shutdown reports the end
    // too.
    m_databases.clear();
    m_holders.sessionEnded(m_id);
}

// Runs in the session's thread. Each failure to adopt the descriptor closes it and ends the
// session.
void RelaySession::start() {
    if (m_transport == LocalSocket) {
        m_local = new QLocalSocket(this);
        if (!m_local->setSocketDescriptor(quintptr(m_descriptor))) {
            ::close(int(m_descriptor));
            shutdown();
            return;
        }
        connect(m_local, &QLocalSocket::readyRead, this, &RelaySession::onReadyRead);
        connect(m_local, &QLocalSocket::disconnected, this, &RelaySession::shutdown);
    } else {
        QSslSocket* tls = nullptr;
        if (m_transport == TlsTcp) {
            tls = new QSslSocket(this);
            m_socket = tls;
        } else {
            m_socket = new QTcpSocket(this);
        }
        if (!m_socket->setSocketDescriptor(m_descriptor)) {
            ::close(int(m_descriptor));
            shutdown();
            return;
        }
        // LowDelay sends replies at once, and KeepAlive lets the system notice a silent peer that
        // is gone.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        connect(m_socket, &QTcpSocket::readyRead, this, &RelaySession::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &RelaySession::shutdown);
        if (tls) {
            // A client that does not speak TLS (or not to this certificate) never gets further.
            connect(tls, &QAbstractSocket::errorOccurred, this, [this, tls] {
                // Only errors before encryption are handled here. Later losses arrive through
                // disconnected.
                if (tls->isEncrypted() || m_finished)
                    return;
                m_log.event(QStringLiteral("%1 refused: no TLS handshake (%2)").arg(m_peer, tls->errorString()));
                shutdown();
            });
            tls->setSslConfiguration(m_tls->configuration);
            tls->startServerEncryption();
        }
    }
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &RelaySession::onIdle);
    // An idle limit of 0 turns the timer off.
    if (m_idleMs > 0)
        m_idle->start(m_idleMs);
    m_openLiteral = new QTimer(this);
    m_openLiteral->setSingleShot(true);
    connect(m_openLiteral, &QTimer::timeout, this, &RelaySession::onOpenLiteral);
    // Bytes that arrived before the signals were connected would raise no readyRead, so they are
    // read now.
    if ((m_socket && m_socket->bytesAvailable() > 0) || (m_local && m_local->bytesAvailable() > 0))
        onReadyRead();
}

void RelaySession::write(const QByteArray& bytes) {
    if (m_socket)
        m_socket->write(bytes);
    else if (m_local)
        m_local->write(bytes);
}

bool RelaySession::connected() const {
    return (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) ||
           (m_local && m_local->state() == QLocalSocket::ConnectedState);
}

void RelaySession::closeAfterReply() {
    m_closing = true;
    m_splitter.clear();
    // m_closing stops any further line being handled, and clearing the splitter drops what was
    // pending. disconnectFromHost sends what is buffered, and its disconnected signal then calls
    // shutdown.
    if (m_socket)
        m_socket->disconnectFromHost();
    else if (m_local)
        m_local->disconnectFromServer();
}

void RelaySession::shutdown() {
    if (m_finished)
        return;
    // The flag makes every later call do nothing. Idle, disconnection and the server's stop can
    // all arrive.
    m_finished = true;
    if (m_idle)
        m_idle->stop();
    if (m_openLiteral)
        m_openLiteral->stop();
    m_holders.sessionEnded(m_id);
    if (m_socket) {
        // Signals are cut before abort, so the disconnected signal that abort raises does not
        // re-enter here.
        m_socket->disconnect(this);
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            // What is buffered is flushed once, and abort then drops whatever could not be
            // written.
            m_socket->flush();
            m_socket->abort();
        }
    }
    if (m_local) {
        m_local->disconnect(this);
        if (m_local->state() != QLocalSocket::UnconnectedState) {
            m_local->flush();
            m_local->abort();
        }
    }
    if ((m_socket || m_local) && m_splitter.pendingBytes() > 0)
        m_log.event(QStringLiteral("%1 closed in the middle of a statement (%2 bytes dropped)")
                        .arg(m_peer)
                        .arg(m_splitter.pendingBytes()));
    m_databases.clear();
    m_log.event(QStringLiteral("%1 disconnected").arg(m_peer));
    // finished stops the thread directly, as connected in startSession.
    Q_EMIT finished();
}

void RelaySession::onIdle() {
    if (m_closing || m_finished)
        return;
    m_log.event(QStringLiteral("%1 closed by the relay: nothing sent for %2 s").arg(m_peer).arg(m_idleMs / 1000));
    shutdown();
}

// Fires openLiteralMs after reading stopped inside an open quote with no further bytes.
void RelaySession::onOpenLiteral() {
    if (m_closing || m_finished || !m_splitter.endsInsideLiteral())
        return;
    // The line ended inside a quoted text and nothing followed: a quote is missing.
    // Answer now rather than leave the workstation waiting; the next line starts afresh.
    const QByteArray line = m_splitter.takePending();
    // The library is the text before the first colon. A colon at 0, or no colon, leaves it empty
    // in the log.
    const qsizetype colon = line.indexOf(':');
    const QString library = colon > 0 ? QString::fromUtf8(line.left(colon)).trimmed() : QString();
    const QString why = QStringLiteral("The statement ends inside a quoted text (a closing ' is missing).");
    write(wire::errorReply(why));
    m_log.statement(m_peer, library, QString::fromUtf8(colon > 0 ? line.mid(colon + 1) : line), 0,
                    QStringLiteral("error: ") + why);
    // The idle count starts again from this reply.
    if (m_idleMs > 0)
        m_idle->start(m_idleMs);
}

void RelaySession::onReadyRead() {
    if (m_closing)
        return;
    // New bytes have arrived, so the line may yet be closed and the open-quote timer stops.
    m_openLiteral->stop();
    m_splitter.append(m_socket ? m_socket->readAll() : m_local->readAll());
    // Each complete line is handled in turn. A refused login sets m_closing, and the lines after
    // it are dropped.
    while (!m_closing) {
        const auto line = m_splitter.next();
        if (!line)
            break;
        handle(*line);
    }
    if (m_idleMs > 0)
        m_idle->start(m_idleMs);  // silence is counted from the last bytes or reply
    if (!m_closing && m_splitter.endsInsideLiteral())
        m_openLiteral->start(m_options.openLiteralMs);
    // tooLong counts only the unfinished statement still pending. notReading means over 64 MiB of
    // replies are waiting to be sent.
    const bool tooLong = m_splitter.pendingBytes() > m_options.maxStatementBytes;
    const bool notReading = (m_socket ? m_socket->bytesToWrite() : m_local->bytesToWrite()) > 64LL * 1024 * 1024;
    if (!m_closing && (tooLong || notReading)) {
        m_closing = true;
        if (tooLong) {
            write(wire::errorReply(QStringLiteral("A statement longer than %1 KB is refused; the relay closes "
                                                  "the connection.")
                                       .arg(m_options.maxStatementBytes / 1024)));
        }
        m_log.event(QStringLiteral("%1 closed by the relay: %2")
                        .arg(m_peer, tooLong ? QStringLiteral("statement over the size limit")
                                             : QStringLiteral("the workstation does not read its replies")));
        closeAfterReply();
    }
}

LibraryDatabase* RelaySession::connection(const RelayLibrary& library, QString* error) {
    // The key is lower-cased, so "Main" and "MAIN" share one connection.
    const QString key = library.name.toLower();
    auto it = m_databases.find(key);
    // A connection that needs reopening is dropped and opened afresh below.
    if (it != m_databases.end() && it->second->needsReopen()) {
        m_databases.erase(it);
        it = m_databases.end();
    }
    if (it != m_databases.end())
        return it->second.get();
    // Qt SQL connection names are process-wide, so the shared counter keeps every session's name
    // apart.
    const QString name = QStringLiteral("relay-%1").arg(++g_connectionCounter);
    auto db = LibraryDatabase::open(m_config, library, name, error);
    if (!db)
        return nullptr;
    return m_databases.emplace(key, std::move(db)).first->second.get();
}

void RelaySession::login(const QByteArray& line) {
    // On these connections the first line must be the login. Any failure is answered and closes
    // the connection.
    const auto l = wire::parseLogin(line);
    QString why;
    std::optional<relaysecurity::SessionUser> user;
    if (!l) {
        why = QStringLiteral("the connection did not log in first");
    } else if (const RelayLibrary* lib = m_config.library(l->library); !lib) {
        why = QStringLiteral("unknown library %1").arg(l->library);
    } else if (LibraryDatabase* db = connection(*lib, &why); !db) {
        why = QStringLiteral("the database of library %1 cannot be opened: %2").arg(lib->name, why);
    } else {
        // The user is checked against the library named in the login line, and later statements
        // must use that library.
        user = relaysecurity::checkLogin(*db, l->workstation, l->token, l->user, &why);
        if (user)
            m_loginLibrary = lib->name;
    }
    if (!user) {
        // The token is never logged; the workstation and user only as the line gave them.
        m_log.event(l ? QStringLiteral("%1 login refused (workstation %2, user %3): %4")
                            .arg(m_peer, l->workstation, l->user, why)
                      : QStringLiteral("%1 refused: %2").arg(m_peer, why));
        write(wire::errorReply(QStringLiteral("Login refused: %1.").arg(why)));
        closeAfterReply();
        return;
    }
    m_loggedIn = true;
    m_workstation = l->workstation;
    m_user = *user;
    // Locks held under the workstation's name then outlast this connection.
    m_holder = m_workstation;  // the same workstation over reconnections and relays
    m_log.event(QStringLiteral("%1 logged in: workstation %2, user %3 (%4)")
                    .arg(m_peer, m_workstation, m_user.userId,
                         m_user.groups.isEmpty() ? QStringLiteral("no groups") : m_user.groups.join(QLatin1Char(' '))));
    // The workstation and user are added to the peer, so every later log line names them.
    m_peer += QStringLiteral(" %1/%2").arg(m_workstation, m_user.userId);
    write(wire::doneReply());
}

std::optional<QString> RelaySession::admitted(const QString& statement, LibraryDatabase& db, QString* why) {
    QString text = statement;
    const bool secured = m_loggedIn && m_transport != LocalSocket;
    // The shapes check applies to every TCP connection, logged in or not. The local socket is
    // never checked.
    if (m_options.shapesOnly && m_transport != LocalSocket) {
        const StatementShapes::Match m = StatementShapes::builtIn().match(statement);
        if (!m.known) {
            *why = QStringLiteral("Statement refused: %1.").arg(m.error);
            m_log.event(
                QStringLiteral("%1 statement refused: %2: %3").arg(m_peer, m.error, RelayLog::shortened(statement)));
            return std::nullopt;
        }
        // A shape with no groups may be sent by anyone. Otherwise the user must be in at least one
        // of the groups listed.
        bool member = m.groups.isEmpty();
        for (const QString& g : m.groups)
            member = member || m_user.groups.contains(g);
        if (!member) {
            *why = QStringLiteral("Statement refused: only %1 may send it.").arg(m.groups.join(QStringLiteral(", ")));
            m_log.event(QStringLiteral("%1 statement refused: the user is not in %2: %3")
                            .arg(m_peer, m.groups.join(QLatin1Char(' ')), RelayLog::shortened(statement)));
            return std::nullopt;
        }
    }
    // Audit records are stamped only on logged-in TCP connections.
    if (secured)
        text = relaysecurity::stampAudit(text, m_user.systemId, m_workstation);
    // The lock kind is taken from the statement as sent, not from the stamped text.
    const BatchHolders::Statement lock = BatchHolders::classify(statement);
    if (lock.kind == BatchHolders::Statement::LockTest && !secured) {
        // The same workstation reconnecting takes over the locks of its ended connection.
        const LibraryDatabase::Result held = db.run(BatchHolders::holderQuery(lock));
        if (held.ok && held.rows > 0) {
            // The first cell of the holder query names the current holder. A different holder
            // whose connection from this host has ended hands its locks to this connection.
            const QString holder = QString::fromUtf8(held.cells.left(held.cells.indexOf(wire::kSeparator)));
            if (!holder.isEmpty() && holder != m_holder && m_holders.endedConnectionOf(holder, m_host))
                db.run(BatchHolders::takeOverStatement(lock, holder, m_holder));
        }
    }
    // The text sent on is the admitted, possibly stamped, statement with this connection's holder
    // added.
    return BatchHolders::withHolder(text, lock, m_holder);
}

void RelaySession::handle(const QByteArray& line) {
    // On secured TCP every line before a successful login goes to login.
    if (m_options.loginRequired && m_transport != LocalSocket && !m_loggedIn) {
        login(line);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    const QString text = QString::fromUtf8(line);
    QString library;
    QString statement = text;
    QString outcome;
    QByteArray reply;
    auto refuse = [&](const QString& why) {
        reply = wire::errorReply(why);
        outcome = QStringLiteral("error: ") + why;
    };

    // A line reads "LIBRARY:statement". A missing colon, a colon at 0 or an invalid name is
    // refused.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !RelayConfig::validLibraryName(text.left(colon).trimmed())) {
        refuse(QStringLiteral("The statement has no library in front of it (LIBRARY:statement)."));
    } else {
        library = text.left(colon).trimmed();
        statement = text.mid(colon + 1);
        const RelayLibrary* lib = m_config.library(library);
        if (!lib) {
            refuse(QStringLiteral("Unknown library %1.").arg(library));
        } else if (m_loggedIn && lib->name != m_loginLibrary) {
            refuse(QStringLiteral("This connection logged in to library %1.").arg(m_loginLibrary));
        } else if (records::isLoginStatement(statement)) {
            // Checked here against the stored hash; the password never reaches the log.
            const QString asked = statement;
            // The statement is kept for answering, and only the form from loggedLoginStatement
            // reaches the log line.
            statement = records::loggedLoginStatement(asked);
            QString why;
            LibraryDatabase* db = connection(*lib, &why);
            if (!db)
                refuse(QStringLiteral("The database of library %1 cannot be opened: %2").arg(lib->name, why));
            else
                reply = records::answerLogin(asked, *db, &outcome);
        } else if (records::namesUserTable(statement)) {
            refuse(QStringLiteral("The records store's users are not read or written through the relay."));
        } else if (statement.simplified().compare(QLatin1String("SELECT %DATABASETYPE%"), Qt::CaseInsensitive) == 0) {
            // The relay answers this one itself with one row of one column, ORACLE or SQLSERVER as
            // the options say, and never reaches a database.
            reply = QByteArray("1||1||") + (m_options.oracle ? "ORACLE" : "SQLSERVER") + "||" + wire::kTerminator;
            outcome = QStringLiteral("1 row");
        } else {
            QString why;
            LibraryDatabase* db = connection(*lib, &why);
            std::optional<QString> runs;
            if (!db) {
                refuse(QStringLiteral("The database of library %1 cannot be opened: %2").arg(lib->name, why));
            } else if (!(runs = admitted(statement, *db, &why))) {
                refuse(why);
            } else {
                // The admitted text is translated for the library's backend before it runs.
                const SqlTranslation translated = SqlTranslator(lib->backend).translate(*runs);
                if (!translated.ok) {
                    refuse(QStringLiteral("Statement not understood: %1.").arg(translated.error));
                } else {
                    const LibraryDatabase::Result r = db->run(translated.sql);
                    if (!r.ok) {
                        refuse(r.error);
                    } else if (r.hasRows) {
                        // The counts first, then the cells as they are (no copy of a big reply).
                        write(QByteArray::number(r.rows) + wire::kSeparator + QByteArray::number(r.columns) +
                              wire::kSeparator);
                        write(r.cells);
                        // The counts and cells are written already, so the reply below only ends
                        // them.
                        reply = wire::kTerminator;
                        outcome = QStringLiteral("%1 row%2").arg(r.rows).arg(r.rows == 1 ? "" : "s");
                    } else {
                        reply = wire::doneReply();
                        outcome = QStringLiteral("done");
                    }
                }
            }
        }
    }
    // Every path ends with one write and one log line. Refusals log the reason as "error: ...".
    write(reply);
    // The time is nanoseconds divided by a million: 2,500,000 ns is logged as 2.5 ms.
    m_log.statement(m_peer, library, statement, double(timer.nsecsElapsed()) / 1e6, outcome);
}

}  // namespace pagora
