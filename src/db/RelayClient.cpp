// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/RelayClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include "common/Log.h"
#include "common/UserInterface.h"
#include "db/DmsIdentity.h"
#include "db/RelayWire.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

namespace wire = relaywire;

std::optional<RelayEnrolment> RelayEnrolment::parse(const QString& code) {
    const QStringList parts = code.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    RelayEnrolment e{parts.at(0).trimmed(), parts.at(1).trimmed(), parts.at(2).trimmed().toLower()};
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!wire::validLoginPart(e.workstation) || !wire::validLoginPart(e.token) || !hex.match(e.fingerprint).hasMatch())
        return std::nullopt;
    return e;
}

QString RelayEnrolment::code() const {
    return workstation + QLatin1Char(':') + token + QLatin1Char(':') + fingerprint;
}

QString relayEnrolmentSecret() {
    return QStringLiteral("Relay Enrolment");
}

std::optional<RelayEnrolment> storedRelayEnrolment() {
    std::optional<QString> code;
    if (hasSettingsStore()) {
        code = settingsStore().secrets().read(relayEnrolmentSecret());
    } else {
        code = makeDefaultSecretStore()->read(relayEnrolmentSecret());
    }
    return code ? RelayEnrolment::parse(*code) : std::nullopt;
}

bool storeRelayEnrolment(const RelayEnrolment& enrolment, QString* error) {
    std::unique_ptr<SecretStore> own;
    SecretStore* store = nullptr;
    if (hasSettingsStore()) {
        store = &settingsStore().secrets();
    } else {
        own = makeDefaultSecretStore();
        store = own.get();
    }
    if (store->write(relayEnrolmentSecret(), enrolment.code()))
        return true;
    if (error)
        *error = store->errorString();
    return false;
}

QString relayLoginUser() {
    return SettingsDmsIdentity().netUserID();
}

RelayClient::RelayClient(QObject* parent) : QObject(parent) {}

void RelayClient::setEnrolment(std::optional<RelayEnrolment> enrolment) {
    m_enrolmentSet = true;
    m_enrolment = std::move(enrolment);
    close();
}

void RelayClient::useKeyringEnrolment() {
    m_enrolmentSet = false;
    m_enrolment.reset();
    close();
}

bool RelayClient::logIn(const RelayEnrolment& enrolment, QString* why) {
    auto* tls = qobject_cast<QSslSocket*>(m_socket.data());
    const QString pinned =
        tls ? QString::fromLatin1(tls->peerCertificate().digest(QCryptographicHash::Sha256).toHex()) : QString();
    if (pinned != enrolment.fingerprint) {
        *why = QStringLiteral("the relay server's certificate is not the one this workstation was enrolled with");
        return false;
    }
    m_reply.clear();
    m_complete = false;
    m_closedWhileWaiting = false;
    m_inFlight = true;
    m_socket->write(wire::loginLine({enrolment.workstation, enrolment.token, relayLoginUser(), g().gcRelayLibrary}));
    const WaitEnd end = waitForReply();
    m_inFlight = false;
    if (end != WaitEnd::Done) {
        *why = end == WaitEnd::TimedOut ? QStringLiteral("the relay server did not answer the login")
                                        : QStringLiteral("the relay server closed the connection at the login");
        return false;
    }
    if (const auto refused = wire::errorText(m_reply)) {
        *why = *refused;
        return false;
    }
    return true;
}

RelayClient::~RelayClient() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

bool RelayClient::splitServer(const QString& server, QString& host, quint16& port) {
    const QString s = server.trimmed();
    port = wire::kDefaultPort;
    if (s.isEmpty())
        return false;
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const int close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (s.count(QLatin1Char(':')) == 1) {
        host = s.section(QLatin1Char(':'), 0, 0);
        portText = s.section(QLatin1Char(':'), 1);
    } else {
        host = s;  // a name, an IPv4 address or a bare IPv6 address
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint p = portText.toUInt(&ok);
        if (!ok || p == 0 || p > 65535)
            return false;
        port = quint16(p);
    }
    return !host.isEmpty();
}

bool RelayClient::connectTo(const QString& server) {
    QString host;
    quint16 port = 0;
    if (!splitServer(server, host, port)) {
        logLine(LogKind::Error, QStringLiteral("relay server address \"%1\" cannot be read").arg(server));
        ui().critical(QStringLiteral("Unable to establish connection to the database!"));
        m_connected = false;
        return false;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_connected = false;
    m_connectError.clear();
    const std::optional<RelayEnrolment> enrolment = m_enrolmentSet ? m_enrolment : storedRelayEnrolment();
    QSslSocket* tls = nullptr;
    if (enrolment) {
        // A secured site: TLS, the relay's certificate checked against the enrolment's
        // fingerprint (not against the system's authorities), then the login.
        tls = new QSslSocket(this);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setProtocol(QSsl::TlsV1_2OrLater);
        m_socket = tls;
    } else {
        m_socket = new QTcpSocket(this);
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &RelayClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &RelayClient::onDisconnected);

    QEventLoop loop;
    if (tls)
        connect(tls, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    else
        connect(m_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (tls)
        tls->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
    const auto ready = [&] {
        return m_socket->state() == QAbstractSocket::ConnectedState && (!tls || tls->isEncrypted());
    };
    if (!ready() && m_socket->state() != QAbstractSocket::UnconnectedState) {
        if (m_connectTimeoutMs > 0)
            timer.start(m_connectTimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (ready()) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        QString why;
        if (enrolment && !logIn(*enrolment, &why)) {
            logLine(LogKind::Error,
                    QStringLiteral("relay server %1:%2 refused this workstation: %3").arg(host).arg(port).arg(why));
            m_connectError = QStringLiteral("The relay refused this workstation: ") + why;
            close();
            return false;
        }
        m_connected = true;
        return true;
    }
    logLine(LogKind::Error, QStringLiteral("relay server %1:%2 not reached: %3")
                                .arg(host)
                                .arg(port)
                                .arg(timedOut ? QStringLiteral("timed out") : m_socket->errorString()));
    m_socket->disconnect(this);
    m_socket->abort();
    return false;
}

void RelayClient::close() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_connected = false;
}

void RelayClient::onReadyRead() {
    if (!m_inFlight || m_complete || !m_socket)
        return;  // stray bytes are dropped when the next statement starts
    const qint64 waiting = m_socket->bytesAvailable();
    if (waiting < wire::kMinimumRead) {
        // A short piece waits for more, unless it is the end of a reply that has begun
        // (a reply split just before its last bytes would otherwise never complete).
        if (m_reply.isEmpty())
            return;
        const QByteArray tail = m_reply.right(7) + m_socket->peek(waiting);
        if (!tail.contains(wire::kTerminator))
            return;
    }
    const qsizetype from = qMax<qsizetype>(0, m_reply.size() - 7);
    // Straight into the reply buffer, which grows geometrically.
    const qint64 available = m_socket->bytesAvailable();
    if (m_reply.capacity() < from + 7 + available)
        m_reply.reserve(qMax<qsizetype>(2 * m_reply.capacity(), m_reply.size() + available));
    const qsizetype old = m_reply.size();
    m_reply.resize(old + available);
    const qint64 got = m_socket->read(m_reply.data() + old, available);
    m_reply.resize(old + qMax<qint64>(0, got));
    ++m_reads;
    if (m_reply.indexOf(wire::kTerminator, from) >= 0) {
        m_complete = true;
        if (m_wait)
            m_wait->quit();
    }
}

void RelayClient::onDisconnected() {
    m_connected = false;
    if (m_inFlight && !m_complete && m_socket) {
        const qsizetype from = qMax<qsizetype>(0, m_reply.size() - 7);
        m_reply += m_socket->readAll();
        if (m_reply.indexOf(wire::kTerminator, from) >= 0)
            m_complete = true;
        else
            m_closedWhileWaiting = true;
    }
    if (m_wait)
        m_wait->quit();
}

RelayClient::WaitEnd RelayClient::waitForReply() {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (m_replyTimeoutMs > 0)
        timer.start(m_replyTimeoutMs);
    m_wait = &loop;
    while (!m_complete && !m_closedWhileWaiting && !timedOut)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_wait = nullptr;
    if (m_complete)
        return WaitEnd::Done;
    return m_closedWhileWaiting ? WaitEnd::Closed : WaitEnd::TimedOut;
}

bool RelayClient::run(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
    if (QThread::currentThread() != thread()) {
        // The socket belongs to the thread that made it; a worker's statement runs there.
        bool result = false;
        QMetaObject::invokeMethod(
            this, [&] { result = runHere(statement, grid, rows, columns, error); }, Qt::BlockingQueuedConnection);
        return result;
    }
    return runHere(statement, grid, rows, columns, error);
}

bool RelayClient::runHere(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
    auto fail = [&](const QString& why) {
        grid.clear();
        rows = -1;
        columns = -1;
        if (error)
            *error = why;
        ++m_failures;
        logLine(LogKind::Error, QStringLiteral("relay statement failed: %1").arg(why));
        return false;
    };
    if (m_inFlight)
        return fail(QStringLiteral("Another statement is still waiting for the SQL relay server."));

    if (m_connected && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The relay closes connections that stay silent for long. Look at the socket
        // without waiting, so that such a close is seen here and the statement goes
        // over a new connection rather than into the closed one.
        m_socket->waitForReadyRead(0);
    }
    if (!m_connected || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        const QString server = m_server.isEmpty() ? g().gcRelayServer : m_server;
        if (!connectTo(server)) {
            ui().critical(
                QStringLiteral("Unable to establish SQL connection.  Please contact your system administrator."));
            return fail(QStringLiteral("No connection to the SQL relay server %1.").arg(server) +
                        (m_connectError.isEmpty() ? QString() : QLatin1Char(' ') + m_connectError));
        }
    }

    m_reply.clear();
    m_complete = false;
    m_closedWhileWaiting = false;
    m_reads = 0;
    m_socket->readAll();  // whatever a failed earlier exchange left behind

    const QString library = m_library.isEmpty() ? g().gcRelayLibrary : m_library;
    const bool rowKind = relaywire::isRowStatement(library + QLatin1Char(':') + statement);
    m_inFlight = true;
    if (m_socket->write(wire::statementLine(library, statement)) < 0) {
        m_inFlight = false;
        close();
        return fail(QStringLiteral("The statement could not be sent to the SQL relay server."));
    }
    const WaitEnd end = waitForReply();
    m_inFlight = false;

    if (end == WaitEnd::Closed) {
        close();
        ui().critical(
            QStringLiteral("The SQL relay server closed the connection before it answered.  "
                           "The last change may not have been saved."));
        return fail(QStringLiteral("The SQL relay server closed the connection."));
    }
    if (end == WaitEnd::TimedOut) {
        close();
        ui().critical(QStringLiteral("The SQL relay server did not answer within %1 seconds.  "
                                     "The last change may not have been saved.")
                          .arg(m_replyTimeoutMs / 1000));
        return fail(QStringLiteral("No reply from the SQL relay server within %1 ms.").arg(m_replyTimeoutMs));
    }
    if (const auto dbError = wire::errorText(m_reply))
        return fail(*dbError);
    if (rowKind) {
        const wire::ParsedReply parsed = wire::parseRowReply(m_reply, grid);
        if (!parsed.ok)
            return fail(parsed.error);
        rows = parsed.rows;
        columns = parsed.columns;
        return true;
    }
    columns = -1;
    grid.clear();
    return true;
}

RelayClient& relayClient() {
    static RelayClient* client = [] {
        auto* c = new RelayClient;
        if (QCoreApplication::instance()) {
            c->moveToThread(QCoreApplication::instance()->thread());
            c->setParent(QCoreApplication::instance());
        }
        if (hasSettingsStore())
            c->setReplyTimeout(1000 * qMax(0, settingsStore().getInt(QStringLiteral("Settings"),
                                                                     QStringLiteral("Relay Timeout"), 120)));
        return c;
    }();
    return *client;
}

bool gbRunSQL(const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
    return relayClient().run(statement, grid, rows, columns, error);
}

bool gbConnectRelay(const QString& server) {
    return relayClient().connectTo(server);
}

bool gxProbeDatabaseType() {
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(QStringLiteral("SELECT %DATABASETYPE%"), grid, rows, columns);
    g().gbOracle = rows > 0 && grid.cell(0, 0) == QLatin1String("ORACLE");
    return g().gbOracle;
}

QString gcNullToEmpty(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace pagora
