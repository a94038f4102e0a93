// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/InstanceChannel.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include "common/Log.h"
#include "startup/CommandLine.h"

namespace pagora {

InstanceChannel::InstanceChannel(const QString& programFolder, QObject* parent) : QObject(parent) {
    // The socket name comes from the first 12 hex digits of a SHA-1 of the absolute program
    // folder, plus the user id. Copies run from other folders, or by other users, therefore get
    // separate sockets.
    const QByteArray home = QDir(programFolder).absolutePath().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(12));
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // When XDG_RUNTIME_DIR is unset or missing, the temporary folder is used instead.
    if (runtime.isEmpty() || !QDir(runtime).exists())
        runtime = QDir::tempPath();
    m_name = QStringLiteral("%1/pagora-%2-%3.sock").arg(runtime).arg(getuid()).arg(hash);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::otherInstanceRunning(int timeoutMs) const {
    // A server in this object that is already listening is this process, not another one.
    if (m_server && m_server->isListening())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // Any process that accepts within the timeout counts as running. abort() then closes the link
    // at once without sending anything.
    const bool up = socket.waitForConnected(timeoutMs);
    socket.abort();
    return up;
}

bool InstanceChannel::isListening() const {
    return m_server && m_server->isListening();
}

bool InstanceChannel::listen() {
    if (isListening())
        return true;
    // When another copy answers, this one does not take the name.
    if (otherInstanceRunning())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // UserAccessOption limits the socket file to the current user.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    }
    // This runs only after nobody answered on the name. Any socket file still there is left over,
    // and it would make listen() fail.
    QLocalServer::removeServer(m_name);  // a socket file left by a copy that crashed
    if (!m_server->listen(m_name)) {
        logLine(LogKind::Warning,
                QStringLiteral("channel: cannot listen on %1: %2").arg(m_name, m_server->errorString()));
        return false;
    }
    return true;
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Each client socket deletes itself after it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One command per line; anything longer than a line of sensible size is dropped.
            while (socket->canReadLine()) {
                // A line is read at most 64 KiB at a time, and the trimmed text is the command.
                const QString command = QString::fromUtf8(socket->readLine(64 * 1024)).trimmed();
                // While commands are not accepted, each line is still answered, with "REFUSED "
                // and the reason. Then commandRefused is sent and the next line is read.
                if (!m_accepting) {
                    socket->write((QStringLiteral("REFUSED ") + refusalText() + QLatin1Char('\n')).toUtf8());
                    socket->flush();
                    logLine(LogKind::Info, QStringLiteral("channel: refused command ") + command);
                    Q_EMIT commandRefused(command);
                    continue;
                }
                QString file;
                // Each accepted line is answered "OK" before it is examined. Commands that are not
                // print requests are acknowledged and otherwise ignored.
                socket->write("OK\n");
                socket->flush();
                if (isPrintCommand(command, &file)) {
                    logLine(LogKind::Info, QStringLiteral("channel: print request for ") + file);
                    Q_EMIT printRequested(file);
                }
            }
            // When more than 64 KiB is waiting without a line end, the connection is dropped.
            if (socket->bytesAvailable() > 64 * 1024)
                socket->abort();
        });
    }
}

// This is the blocking client side. It connects, sends one line and waits for one reply line:
// "OK", "REFUSED ...", or "" when no server answered or time ran out.
QString InstanceChannel::send(const QString& serverName, const QString& command, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    QString oneLine = command;
    // The server takes each line as a separate command, so line breaks become blanks to keep the
    // command whole.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    socket.write((oneLine + QLatin1Char('\n')).toUtf8());
    socket.flush();
    QElapsedTimer timer;
    timer.start();
    // The wait goes on in slices until a whole line has arrived or the timeout is used up. On
    // timeout, whatever partial text is there is returned.
    while (!socket.canReadLine() && timer.elapsed() < timeoutMs) {
        if (!socket.waitForReadyRead(int(timeoutMs - timer.elapsed())))
            break;
    }
    const QString reply = QString::fromUtf8(socket.readLine()).trimmed();
    socket.disconnectFromServer();
    return reply;
}

}  // namespace pagora
