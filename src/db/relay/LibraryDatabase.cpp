// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/LibraryDatabase.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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
    if (isStoredForm(t, sqlite3_value_bytes(argv[0]))) {
        sqlite3_result_value(ctx, argv[0]);
        return;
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

QString LibraryDatabase::cellText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QTime:
            return value.toTime().toString(QStringLiteral("HH:mm:ss"));
        case QMetaType::Double:
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        default:
            return value.toString();
    }
}

LibraryDatabase::Result LibraryDatabase::run(const QString& sql) {
    Result r;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        const QSqlError e = q.lastError();
        r.error = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
        if (e.type() == QSqlError::ConnectionError || !db.isOpen() ||
            (m_backend == SqlBackend::PostgreSQL && r.error.contains(QLatin1String("connection"), Qt::CaseInsensitive)))
            m_broken = true;
        return r;
    }
    r.ok = true;
    if (!q.isSelect())
        return r;
    r.hasRows = true;
    r.columns = q.record().count();
    r.cells.reserve(4096);
    while (q.next()) {
        for (int c = 0; c < r.columns; ++c) {
            r.cells += relaywire::safeCell(cellText(q.value(c))).toUtf8();
            r.cells += relaywire::kSeparator;
        }
        ++r.rows;
    }
    if (q.lastError().isValid()) {
        r.ok = false;
        r.error = q.lastError().text().trimmed();
    }
    return r;
}

}  // namespace pagora
