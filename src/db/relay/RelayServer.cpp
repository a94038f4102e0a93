// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "db/relay/LibraryDatabase.h"
#include "db/relay/RecordsSchema.h"
#include "db/relay/RelayLog.h"
#include "db/relay/SqlTranslator.h"

namespace pagora {

namespace wire = relaywire;

namespace {

std::atomic<int> g_connectionCounter{0};
std::atomic<quint64> g_sessionCounter{0};

QString peerText(const QHostAddress& address, quint16 port) {
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    const QString host = v4 ? QHostAddress(a).toString() : QLatin1Char('[') + address.toString() + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(port);
}

}  // namespace

RelayServer::RelayServer(RelayConfig config, Options options, RelayLog& log, QObject* parent)
    : QTcpServer(parent), m_config(std::move(config)), m_options(std::move(options)), m_log(log) {}

RelayServer::~RelayServer() {
    stopAll();
}

bool RelayServer::start(QString* error) {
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
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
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
    const QString host = v4 ? QHostAddress(a4).toString() : peer.toString();
    int taken = 0, takenByHost = 0;
    bool adminTaken = false;
    for (const auto& [thread, place] : m_sessions) {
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
    auto* thread = new QThread;
    auto* session = new RelaySession(descriptor, who, host, admin ? m_options.adminIdleMs : m_options.idleMs, m_config,
                                     m_options, m_log, m_holders);
    session->moveToThread(thread);
    connect(thread, &QThread::started, session, &RelaySession::start);
    // Direct: the server may be waiting for the thread and not running its event loop.
    connect(session, &RelaySession::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, session, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, thread] {
        m_sessions.erase(thread);
        thread->deleteLater();
    });
    m_sessions.emplace(thread, Place{session, host, admin});
    m_log.event(QStringLiteral("%1 connected").arg(who));
    thread->start();
}

void RelayServer::stopAll() {
    close();
    const auto sessions = m_sessions;
    for (const auto& [thread, place] : sessions) {
        thread->disconnect(this);
        if (place.session)
            QMetaObject::invokeMethod(place.session.data(), "shutdown", Qt::QueuedConnection);
    }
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
                           BatchHolders& holders)
    : m_descriptor(descriptor),
      m_peer(std::move(peer)),
      m_host(std::move(host)),
      m_idleMs(idleMs),
      m_id(++g_sessionCounter),
      m_holders(holders),
      m_config(config),
      m_options(options),
      m_log(log) {
    m_holders.sessionStarted(m_id);
}

RelaySession::~RelaySession() {
    m_databases.clear();
    m_holders.sessionEnded(m_id);
}

void RelaySession::start() {
    m_socket = new QTcpSocket(this);
    if (!m_socket->setSocketDescriptor(m_descriptor)) {
        ::close(int(m_descriptor));
        shutdown();
        return;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &RelaySession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &RelaySession::shutdown);
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &RelaySession::onIdle);
    if (m_idleMs > 0)
        m_idle->start(m_idleMs);
    m_openLiteral = new QTimer(this);
    m_openLiteral->setSingleShot(true);
    connect(m_openLiteral, &QTimer::timeout, this, &RelaySession::onOpenLiteral);
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void RelaySession::shutdown() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_idle)
        m_idle->stop();
    if (m_openLiteral)
        m_openLiteral->stop();
    m_holders.sessionEnded(m_id);
    if (m_socket) {
        m_socket->disconnect(this);
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_socket->flush();
            m_socket->abort();
        }
        if (m_splitter.pendingBytes() > 0)
            m_log.event(QStringLiteral("%1 closed in the middle of a statement (%2 bytes dropped)")
                            .arg(m_peer)
                            .arg(m_splitter.pendingBytes()));
    }
    m_databases.clear();
    m_log.event(QStringLiteral("%1 disconnected").arg(m_peer));
    Q_EMIT finished();
}

void RelaySession::onIdle() {
    if (m_closing || m_finished)
        return;
    m_log.event(QStringLiteral("%1 closed by the relay: nothing sent for %2 s").arg(m_peer).arg(m_idleMs / 1000));
    shutdown();
}

void RelaySession::onOpenLiteral() {
    if (m_closing || m_finished || !m_splitter.endsInsideLiteral())
        return;
    // The line ended inside a quoted text and nothing followed: a quote is missing.
    // Answer now rather than leave the workstation waiting; the next line starts afresh.
    const QByteArray line = m_splitter.takePending();
    const qsizetype colon = line.indexOf(':');
    const QString library = colon > 0 ? QString::fromUtf8(line.left(colon)).trimmed() : QString();
    const QString why = QStringLiteral("The statement ends inside a quoted text (a closing ' is missing).");
    m_socket->write(wire::errorReply(why));
    m_log.statement(m_peer, library, QString::fromUtf8(colon > 0 ? line.mid(colon + 1) : line), 0,
                    QStringLiteral("error: ") + why);
    if (m_idleMs > 0)
        m_idle->start(m_idleMs);
}

void RelaySession::onReadyRead() {
    if (m_closing)
        return;
    m_openLiteral->stop();
    m_splitter.append(m_socket->readAll());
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
    const bool tooLong = m_splitter.pendingBytes() > m_options.maxStatementBytes;
    const bool notReading = m_socket->bytesToWrite() > 64LL * 1024 * 1024;
    if (!m_closing && (tooLong || notReading)) {
        m_closing = true;
        if (tooLong) {
            m_socket->write(
                wire::errorReply(QStringLiteral("A statement longer than %1 KB is refused; the relay closes "
                                                "the connection.")
                                     .arg(m_options.maxStatementBytes / 1024)));
        }
        m_log.event(QStringLiteral("%1 closed by the relay: %2")
                        .arg(m_peer, tooLong ? QStringLiteral("statement over the size limit")
                                             : QStringLiteral("the workstation does not read its replies")));
        m_splitter.clear();
        m_socket->disconnectFromHost();
    }
}

LibraryDatabase* RelaySession::connection(const RelayLibrary& library, QString* error) {
    const QString key = library.name.toLower();
    auto it = m_databases.find(key);
    if (it != m_databases.end() && it->second->needsReopen()) {
        m_databases.erase(it);
        it = m_databases.end();
    }
    if (it != m_databases.end())
        return it->second.get();
    const QString name = QStringLiteral("relay-%1").arg(++g_connectionCounter);
    auto db = LibraryDatabase::open(m_config, library, name, error);
    if (!db)
        return nullptr;
    return m_databases.emplace(key, std::move(db)).first->second.get();
}

void RelaySession::handle(const QByteArray& line) {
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

    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !RelayConfig::validLibraryName(text.left(colon).trimmed())) {
        refuse(QStringLiteral("The statement has no library in front of it (LIBRARY:statement)."));
    } else {
        library = text.left(colon).trimmed();
        statement = text.mid(colon + 1);
        const RelayLibrary* lib = m_config.library(library);
        if (!lib) {
            refuse(QStringLiteral("Unknown library %1.").arg(library));
        } else if (records::isLoginStatement(statement)) {
            // Checked here against the stored hash; the password never reaches the log.
            const QString asked = statement;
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
            reply = QByteArray("1||1||") + (m_options.oracle ? "ORACLE" : "SQLSERVER") + "||" + wire::kTerminator;
            outcome = QStringLiteral("1 row");
        } else {
            QString why;
            LibraryDatabase* db = connection(*lib, &why);
            if (!db) {
                refuse(QStringLiteral("The database of library %1 cannot be opened: %2").arg(lib->name, why));
            } else {
                const SqlTranslation translated = SqlTranslator(lib->backend).translate(statement);
                const BatchHolders::Statement lock =
                    translated.ok ? BatchHolders::classify(statement) : BatchHolders::Statement();
                std::unique_lock<std::mutex> lockStatements;
                if (lock.kind != BatchHolders::Statement::Other)
                    lockStatements = m_holders.guard();
                if (!translated.ok) {
                    refuse(QStringLiteral("Statement not understood: %1.").arg(translated.error));
                } else if (lock.kind == BatchHolders::Statement::LockTest &&
                           m_holders.heldElsewhere(lib->name, lock, m_id, m_host)) {
                    // That user holds the batch on another workstation: not this connection's lock.
                    reply = QByteArray("0||2||") + wire::kTerminator;
                    outcome = QStringLiteral("0 rows (held on another connection)");
                } else {
                    const LibraryDatabase::Result r = db->run(translated.sql);
                    if (r.ok && r.changed > 0 &&
                        (lock.kind == BatchHolders::Statement::Update || lock.kind == BatchHolders::Statement::Delete))
                        m_holders.changed(lib->name, lock, m_id, m_host);
                    if (!r.ok) {
                        refuse(r.error);
                    } else if (r.hasRows) {
                        // The counts first, then the cells as they are (no copy of a big reply).
                        m_socket->write(QByteArray::number(r.rows) + wire::kSeparator + QByteArray::number(r.columns) +
                                        wire::kSeparator);
                        m_socket->write(r.cells);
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
    m_socket->write(reply);
    m_log.statement(m_peer, library, statement, double(timer.nsecsElapsed()) / 1e6, outcome);
}

}  // namespace pagora
