// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace pagora {

// The local socket through which another process talks to a running Pagora:
// it stands in for the "Print" topic. While start-up waits, a command holding
// "[PRINT(" is a print request; once a window is up, every command is refused
// with "You are already running a copy of Pagora!".
// The socket's name is per user and per home folder, so it also tells whether
// another copy is running on this home.
class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(const QString& programFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    QString serverName() const { return m_name; }

    // True when another copy answers on the channel.
    bool otherInstanceRunning(int timeoutMs = 250) const;
    // Starts listening; false when another live copy holds the name.
    bool listen();
    bool isListening() const;

    // During the start-up wait commands are taken; afterwards they are refused.
    void setAccepting(bool accepting) { m_accepting = accepting; }

    // Sends one command to the copy that listens; returns its reply ("" when none answered).
    static QString send(const QString& serverName, const QString& command, int timeoutMs = 3000);

    static QString refusalText() { return QStringLiteral("You are already running a copy of Pagora!"); }

  Q_SIGNALS:
    void printRequested(const QString& file);
    // A command came while a window was up and was refused (the window tells the user).
    void commandRefused(const QString& command);

  private:
    void onNewConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
    bool m_accepting = true;
};

}  // namespace pagora
