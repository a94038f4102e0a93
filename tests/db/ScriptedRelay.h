// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "db/RelayWire.h"

namespace pagora::test {

// A relay stand-in on a free loopback port that answers each statement with
// the pieces a test scripts (with pauses between them), so the client can be
// shown replies a real server would rarely send.
class ScriptedRelay : public QObject {
    Q_OBJECT
  public:
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;     // after the previous piece
        bool close = false;  // close the connection instead of sending
    };
    using Script = std::function<QList<Piece>(const QByteArray& statementLine)>;

    ScriptedRelay();
    QString address() const;  // "127.0.0.1:port"
    void setScript(Script script) { m_script = std::move(script); }
    // Every statement line received (with its CR LF).
    QList<QByteArray> lines;
    int connections = 0;

  private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    Script m_script;
    relaywire::StatementSplitter m_splitter;
};

}  // namespace pagora::test
