// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "db/RelayClient.h"

namespace pagora::test {

enum class Backend { Sqlite, Postgres };

// The private PostgreSQL server that tests/db/pg-server.sh started for this run.
struct PostgresServer {
    QString socket;
    int port = 0;
    QString user;
};
std::optional<PostgresServer> postgresServer(QString* whyNot);

// The process gets SIGTERM when this one ends, however it ends.
void endWithThisProcess(QProcess& process);

// Runs build/bin/pagora-relay to its end.
struct RelayRun {
    int code = -1;
    QString out;
    QString err;
};
RelayRun runRelay(const QStringList& arguments, int timeoutMs = 30000);

// A relay home with the library TESTLIB (a SQLite file, or a fresh PostgreSQL
// database) and the pagora-relay processes serving it.
class RelaySite {
  public:
    static std::unique_ptr<RelaySite> create(Backend backend, QString* whyNot);
    // A secured site (init --secure): TLS, workstations log in, only the workstations'
    // statements. Connect with enrol(): the relay's certificate is pinned in the code.
    static std::unique_ptr<RelaySite> createSecured(Backend backend, QString* whyNot);
    // Runs pagora-relay on this site's home ("--home" is added in front).
    RelayRun relay(const QStringList& arguments) const;
    // Enrols a workstation; its code (nullopt and the reason when add fails).
    std::optional<RelayEnrolment> enrol(const QString& workstation, QString* why, const QString& kioskUser = {});
    // Adds a person in these groups (PAGORA_*); false and the reason on failure.
    bool addUser(const QString& userId, const QString& fullName, const QStringList& groups, QString* why);
    ~RelaySite();

    QString home() const { return m_dir.path(); }
    static QString library() { return QStringLiteral("TESTLIB"); }
    Backend backend() const { return m_backend; }
    // Starts "pagora-relay serve --port 0" with the extra arguments; "127.0.0.1:port" or "".
    QString serve(const QStringList& extra, QString* why = nullptr);
    // Stops the relay serving that address.
    void stop(const QString& server);
    // The process id of the relay serving that address (0 when it is not running).
    qint64 processId(const QString& server) const;
    QString pgUrl() const { return m_pgUrl; }

  private:
    explicit RelaySite(Backend backend) : m_backend(backend) {}
    static std::unique_ptr<RelaySite> make(Backend backend, const QStringList& initOptions, QString* whyNot);

    Backend m_backend;
    QTemporaryDir m_dir;
    QList<std::pair<QString, QProcess*>> m_relays;
    std::optional<PostgresServer> m_pg;
    QString m_pgDatabase;
    QString m_pgUrl;
};

}  // namespace pagora::test
