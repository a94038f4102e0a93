// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/relay/SqlTranslator.h"

namespace pagora {

// Where a PostgreSQL library lives, read from a URL
// "postgresql://user@host:port/database?sslmode=require&host=/socket/folder".
// Passwords are never part of it: libpq reads them from ~/.pgpass (or PGPASSFILE).
struct PgTarget {
    QString host;  // a name, an address or a socket folder
    int port = -1;
    QString database;
    QString user;
    QStringList options;  // key=value pairs handed to libpq

    static std::optional<PgTarget> parse(const QString& url, QString* error);
};

struct RelayLibrary {
    QString name;
    SqlBackend backend = SqlBackend::SQLite;
    QString target;  // SQLite: file (relative to the data folder); PostgreSQL: URL
};

// The relay's home folder: relay.ini, data/ (the SQLite libraries) and the log.
//   [Relay]  Port, Listen, Allow (networks), Dialect (oracle|sqlserver), Log,
//            MaxClients, MaxClientsPerAddress, IdleSeconds, MaxStatementKB
//   [Security]  Login (required|none), Statements (shapes|any)
//   [Libraries]  NAME=sqlite:NAME.sqlite  or  NAME=postgresql://...
class RelayConfig {
  public:
    explicit RelayConfig(QString home);

    // A missing file gives the defaults.
    bool load(QString* error);
    bool save(QString* error) const;

    QString home() const { return m_home; }
    QString iniPath() const;
    QString dataFolder() const;
    QString logPath() const;
    // The administrator's socket of "pagora-relay query" on this machine.
    QString adminSocketPath() const;
    QString sqlitePath(const RelayLibrary& library) const;

    quint16 port = 2063;
    QString listen = QStringLiteral("127.0.0.1");
    QString allow = QStringLiteral("127.0.0.0/8 ::1/128");
    QString dialect = QStringLiteral("oracle");
    QString log = QStringLiteral("relay.log");
    int maxClients = 200;
    int maxClientsPerAddress = 50;
    int idleSeconds = 300;  // 0: connections may stay silent without limit
    int maxStatementKB = 4096;
    // [Security] Login=required: TLS with the home's relay.crt and relay.key and a login
    // by an enrolled workstation; Statements=shapes: only the workstations' statement shapes.
    bool loginRequired = false;
    bool shapesOnly = false;
    QList<RelayLibrary> libraries;

    const RelayLibrary* library(const QString& name) const;
    void setLibrary(const RelayLibrary& library);

    // The allowed client networks; nullopt (and the reason) when one cannot be read.
    std::optional<QList<QPair<QHostAddress, int>>> allowedNetworks(QString* error) const;
    static bool isAllowed(const QHostAddress& peer, const QList<QPair<QHostAddress, int>>& networks);
    static bool validLibraryName(const QString& name);

  private:
    QString m_home;
};

}  // namespace pagora
