// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "db/relay/RelayConfig.h"

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace pagora {

// One connection to a library's database. SQLite: an in-memory main database
// with the library file attached as DOCSADM (so "DOCSADM.PEOPLE" names a table),
// in WAL mode with a busy time-out, and the date functions the translated
// statements call. PostgreSQL: the tables live in schema docsadm, the date
// functions in schema pagora.
class LibraryDatabase {
  public:
    struct Result {
        bool ok = false;
        bool hasRows = false;
        int rows = 0;
        int columns = 0;
        qint64 changed = 0;  // rows an INSERT, UPDATE or DELETE changed
        QByteArray cells;    // each cell followed by "||", row after row
        QString error;
    };

    // Opens a connection of the given name (unique per thread). nullptr and the reason on failure.
    static std::unique_ptr<LibraryDatabase> open(const RelayConfig& config,
                                                 const RelayLibrary& library,
                                                 const QString& connectionName,
                                                 QString* error);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    SqlBackend backend() const { return m_backend; }
    QSqlDatabase database() const;
    // Runs a translated statement; rows come back as reply cells.
    Result run(const QString& sql);
    // The connection broke: open it again before the next statement.
    bool needsReopen() const { return m_broken; }

  private:
    LibraryDatabase(QString connectionName, SqlBackend backend);
    bool setUpSqlite(const QString& file, QString* error);
    bool setUpPostgres(QString* error);
    Result runSqlite(sqlite3* db, const QString& sql);
    Result runPostgres(PGconn* db, const QString& sql);

    QString m_name;
    SqlBackend m_backend;
    bool m_broken = false;
};

}  // namespace pagora
