// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedRelay.h"

#include <QTimer>

namespace pagora::test {

ScriptedRelay::ScriptedRelay() {
    // Port 0 lets the system pick a free loopback port; address() reads the chosen port back
    // through serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedRelay::onNewConnection);
}

QString ScriptedRelay::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

void ScriptedRelay::onNewConnection() {
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        ++connections;
        // The statement splitter is one buffer shared by every connection, so it is emptied here
        // so that a new connection never starts with a partial statement left over from an earlier
        // one.
        m_splitter.clear();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void ScriptedRelay::onReadyRead(QTcpSocket* socket) {
    m_splitter.append(socket->readAll());
    while (const auto statement = m_splitter.next()) {
        const QByteArray line = *statement + "\r\n";
        lines << line;
        if (!m_script)
            continue;
        // Delays add up, so each piece is timed from the previous one: pieces with delays 10, 0
        // and 20 fire at 10, 10 and 30 ms.
        int at = 0;
        // The socket is deleted once it disconnects, which makes the QPointer null, so a timer
        // that fires after that does nothing.
        QPointer<QTcpSocket> target(socket);
        for (const Piece& p : m_script(line)) {
            at += p.delayMs;
            QTimer::singleShot(at, this, [target, p] {
                if (!target)
                    return;
                if (p.close) {
                    target->disconnectFromHost();
                } else {
                    target->write(p.bytes);
                    target->flush();
                }
            });
        }
    }
}

}  // namespace pagora::test
