// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/LibraryDatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <cstring>

#include "db/RelayWire.h"
#include "db/relay/DateText.h"

namespace pagora {

namespace {

QString argText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

bool isStoredForm(const unsigned char* t, int n) {
    if (n != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const char c = char(t[i]);
        const bool digit = c >= '0' && c <= '9';
        switch (i) {
            case 4:
            case 7:
                if (c != '-')
                    return false;
                break;
            case 10:
                if (c != ' ')
                    return false;
                break;
            case 13:
            case 16:
                if (c != ':')
                    return false;
                break;
            default:
                if (!digit)
                    return false;
        }
    }
    return true;
}

void resultDate(sqlite3_context* ctx, const std::optional<QDateTime>& dt) {
    if (!dt) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray out = datetext::normalized(*dt).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// pagora_ts(x): the stored form "yyyy-mm-dd hh:mm:ss" of a date text, or null.
void sqliteTs(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* t = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (isStoredForm(t, n)) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (n == 8 && t[2] == ':' && t[5] == ':') {  // a stored time of day: on 1 January 1900
        char full[20] = "1900-01-01 ";
        std::memcpy(full + 11, t, 8);
        if (isStoredForm(reinterpret_cast<const unsigned char*>(full), 19)) {
            sqlite3_result_text(ctx, full, 19, SQLITE_TRANSIENT);
            return;
        }
    }
    resultDate(ctx, datetext::parse(argText(argv[0])));
}

// pagora_to_date(text, oracle format)
void sqliteToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto format = datetext::oracleFormat(argText(argv[1]));
    if (!format) {
        sqlite3_result_error(ctx, "unsupported date format", -1);
        return;
    }
    const QDateTime dt = QDateTime::fromString(argText(argv[0]).trimmed(), format->qt);
    resultDate(ctx, dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt);
}

// pagora_months_between(a, b)
void sqliteMonthsBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto a = datetext::parse(argText(argv[0]));
    const auto b = datetext::parse(argText(argv[1]));
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, datetext::monthsBetween(a->date(), b->date()));
}

}  // namespace

LibraryDatabase::LibraryDatabase(QString connectionName, SqlBackend backend)
    : m_name(std::move(connectionName)), m_backend(backend) {}

LibraryDatabase::~LibraryDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase LibraryDatabase::database() const {
    return QSqlDatabase::database(m_name, false);
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::open(const RelayConfig& config,
                                                       const RelayLibrary& library,
                                                       const QString& connectionName,
                                                       QString* error) {
    std::unique_ptr<LibraryDatabase> db(new LibraryDatabase(connectionName, library.backend));
    bool ok;
    if (library.backend == SqlBackend::SQLite) {
        ok = db->setUpSqlite(config.sqlitePath(library), error);
    } else {
        const auto target = PgTarget::parse(library.target, error);
        ok = false;
        if (target) {
            QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
            if (!target->host.isEmpty())
                pg.setHostName(target->host);
            if (target->port > 0)
                pg.setPort(target->port);
            pg.setDatabaseName(target->database);
            if (!target->user.isEmpty())
                pg.setUserName(target->user);
            QStringList options = target->options;
            if (!options.join(QLatin1Char(';')).contains(QLatin1String("application_name")))
                options << QStringLiteral("application_name=pagora-relay");
            pg.setConnectOptions(options.join(QLatin1Char(';')));
            ok = db->setUpPostgres(error);
        }
    }
    if (!ok)
        return nullptr;
    return db;
}

bool LibraryDatabase::setUpSqlite(const QString& file, QString* error) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS DOCSADM"));
    q.addBindValue(file);
    if (!q.exec()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, q.lastError().text());
        return false;
    }
    for (const char* pragma :
         {"PRAGMA DOCSADM.journal_mode=WAL", "PRAGMA case_sensitive_like=ON", "PRAGMA foreign_keys=ON"}) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        if (error)
            *error = QStringLiteral("the SQLite driver gave no handle for the date functions");
        return false;
    }
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const bool registered = sqlite3_create_function_v2(h, "pagora_ts", 1, flags, nullptr, sqliteTs, nullptr, nullptr,
                                                       nullptr) == SQLITE_OK &&
                            sqlite3_create_function_v2(h, "pagora_to_date", 2, flags, nullptr, sqliteToDate, nullptr,
                                                       nullptr, nullptr) == SQLITE_OK &&
                            sqlite3_create_function_v2(h, "pagora_months_between", 2, flags, nullptr,
                                                       sqliteMonthsBetween, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!registered && error)
        *error = QString::fromUtf8(sqlite3_errmsg(h));
    return registered;
}

bool LibraryDatabase::setUpPostgres(QString* error) {
    QSqlDatabase db = database();
    if (!db.open()) {
        if (error)
            *error = db.lastError().text().trimmed();
        return false;
    }
    QSqlQuery q(db);
    // The citext operators must be found wherever the extension was installed.
    QString path = QStringLiteral("docsadm, pagora, public");
    if (q.exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                              "WHERE e.extname = 'citext'")) &&
        q.next()) {
        const QString schema = q.value(0).toString();
        if (schema != QLatin1String("public") && !schema.contains(QLatin1Char('"')))
            path += QStringLiteral(", \"%1\"").arg(schema);
    }
    if (!q.exec(QStringLiteral("SET search_path TO ") + path) || !q.exec(QStringLiteral("SET DateStyle TO ISO, DMY"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

namespace {

// Appends one cell and its separator; a cell that would break the reply is rewritten.
void appendCell(QByteArray& out, const char* text, qsizetype length) {
    if (length > 0) {
        const QByteArrayView cell(text, length);
        if (std::memchr(text, '|', size_t(length)) || cell.contains(QByteArrayView(relaywire::kTerminator)))
            out += relaywire::safeCell(QString::fromUtf8(text, length)).toUtf8();
        else
            out.append(text, length);
    }
    out += relaywire::kSeparator;
}

}  // namespace

LibraryDatabase::Result LibraryDatabase::run(const QString& sql) {
    // The connection was opened through Qt; statements run on the native handle so
    // that cells go from the database's own text straight into the reply.
    const QVariant handle = database().driver() ? database().driver()->handle() : QVariant();
    if (m_backend == SqlBackend::SQLite && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return runSqlite(*static_cast<sqlite3* const*>(handle.data()), sql);
    if (m_backend == SqlBackend::PostgreSQL &&
        (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        return runPostgres(*static_cast<PGconn* const*>(handle.data()), sql);
    Result r;
    r.error = QStringLiteral("the connection to the database is not open");
    m_broken = true;
    return r;
}

LibraryDatabase::Result LibraryDatabase::runSqlite(sqlite3* db, const QString& sql) {
    Result r;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return r;
    }
    if (!statement) {  // only blanks or a comment
        r.ok = true;
        return r;
    }
    r.columns = sqlite3_column_count(statement);
    r.hasRows = r.columns > 0;
    if (r.hasRows)
        r.cells.reserve(64 * 1024);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < r.columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_NULL:
                    r.cells += relaywire::kSeparator;
                    break;
                case SQLITE_FLOAT: {
                    const QByteArray number = QByteArray::number(sqlite3_column_double(statement, c), 'g', 15);
                    appendCell(r.cells, number.constData(), number.size());
                    break;
                }
                default: {
                    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    appendCell(r.cells, value, sqlite3_column_bytes(statement, c));
                }
            }
        }
        ++r.rows;
    }
    if (rc != SQLITE_DONE) {
        r.error = QString::fromUtf8(sqlite3_errmsg(db));
        r.cells.clear();
    } else {
        r.ok = true;
        if (!r.hasRows)
            r.changed = sqlite3_changes64(db);
    }
    sqlite3_finalize(statement);
    return r;
}

LibraryDatabase::Result LibraryDatabase::runPostgres(PGconn* db, const QString& sql) {
    Result r;
    // Row by row as the server sends them, so the reply is built while the query runs.
    if (!PQsendQuery(db, sql.toUtf8().constData())) {
        r.error = QString::fromUtf8(PQerrorMessage(db)).trimmed();
        if (PQstatus(db) == CONNECTION_BAD)
            m_broken = true;
        return r;
    }
    PQsetSingleRowMode(db);
    QString error;
    bool sawRows = false;
    while (PGresult* result = PQgetResult(db)) {
        switch (PQresultStatus(result)) {
            case PGRES_SINGLE_TUPLE: {
                if (!sawRows) {
                    sawRows = true;
                    r.columns = PQnfields(result);
                    r.cells.reserve(256 * 1024);
                }
                for (int c = 0; c < r.columns; ++c) {
                    if (PQgetisnull(result, 0, c))
                        r.cells += relaywire::kSeparator;
                    else
                        appendCell(r.cells, PQgetvalue(result, 0, c), PQgetlength(result, 0, c));
                }
                ++r.rows;
                break;
            }
            case PGRES_TUPLES_OK:  // the end of the rows (or a query without any)
                sawRows = true;
                r.columns = PQnfields(result);
                break;
            case PGRES_COMMAND_OK:
                r.changed += QByteArray(PQcmdTuples(result)).toLongLong();
                break;
            case PGRES_EMPTY_QUERY:
                break;
            default:
                if (error.isEmpty()) {
                    error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
                    if (const qsizetype line = error.indexOf(QLatin1Char('\n')); line > 0)
                        error = error.left(line);  // the first line; the rest points into the statement
                }
        }
        PQclear(result);
    }
    if (!error.isEmpty() || PQstatus(db) == CONNECTION_BAD) {
        r = Result();
        r.error = error.isEmpty() ? QString::fromUtf8(PQerrorMessage(db)).trimmed() : error;
        if (PQstatus(db) == CONNECTION_BAD)
            m_broken = true;
        return r;
    }
    r.ok = true;
    r.hasRows = sawRows;
    return r;
}

}  // namespace pagora
