// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFile>
#include <QMutex>
#include <QString>

namespace pagora {

// The administrator's log of the relay: one line per statement with the
// workstation, the library, the time it took and the outcome. Text literals
// longer than a few words are shortened, so messages and names do not fill it.
// At 20 MB the log moves to relay.log.1 and starts again.
class RelayLog {
  public:
    bool open(const QString& path, QString* error);
    void statement(const QString& peer,
                   const QString& library,
                   const QString& statement,
                   double ms,
                   const QString& outcome);
    void event(const QString& text);

    // The statement on one line, its long literals cut ('ABCDEFGHIJKLMNOP...(+12)').
    static QString shortened(const QString& statement);

  private:
    void write(const QString& line);

    QMutex m_mutex;
    QFile m_file;
    qint64 m_limit = 20LL * 1024 * 1024;
};

}  // namespace pagora
