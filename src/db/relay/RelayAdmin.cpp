// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayAdmin.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

#include "db/relay/LibraryDatabase.h"
#include "db/relay/RecordsSchema.h"

namespace pagora {

namespace {

// Schema for SQLite: strict tables in the attached DOCSADM database. Dates are
// text "yyyy-mm-dd hh:mm:ss" in the server's local time.
const char* const kSqliteSchema[] = {
    // People and groups draw their SYSTEM_IDs from one counter, as the DMS does: a
    // SECURITY entry names a person or a group by that id alone.
    "CREATE TABLE IF NOT EXISTS DOCSADM.PA_SYSTEM_KEY (LAST_KEY INTEGER NOT NULL) STRICT",
    "INSERT INTO DOCSADM.PA_SYSTEM_KEY (LAST_KEY) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM DOCSADM.PA_SYSTEM_KEY)",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PEOPLE (SYSTEM_ID INTEGER UNIQUE, "
    "USER_ID TEXT NOT NULL COLLATE NOCASE UNIQUE, FULL_NAME TEXT, DISABLED TEXT NOT NULL DEFAULT 'N', "
    "EMAIL_ADDRESS TEXT) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.GROUPS (SYSTEM_ID INTEGER UNIQUE, "
    "GROUP_ID TEXT NOT NULL COLLATE NOCASE UNIQUE, GROUP_NAME TEXT, DISABLED TEXT NOT NULL DEFAULT 'N') STRICT",
    "CREATE TRIGGER IF NOT EXISTS DOCSADM.PEOPLE_KEY AFTER INSERT ON PEOPLE WHEN NEW.SYSTEM_ID IS NULL BEGIN "
    "UPDATE PA_SYSTEM_KEY SET LAST_KEY = LAST_KEY + 1; "
    "UPDATE PEOPLE SET SYSTEM_ID = (SELECT LAST_KEY FROM PA_SYSTEM_KEY) WHERE rowid = NEW.rowid; END",
    "CREATE TRIGGER IF NOT EXISTS DOCSADM.GROUPS_KEY AFTER INSERT ON GROUPS WHEN NEW.SYSTEM_ID IS NULL BEGIN "
    "UPDATE PA_SYSTEM_KEY SET LAST_KEY = LAST_KEY + 1; "
    "UPDATE GROUPS SET SYSTEM_ID = (SELECT LAST_KEY FROM PA_SYSTEM_KEY) WHERE rowid = NEW.rowid; END",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID INTEGER NOT NULL, "
    "GROUPS_SYSTEM_ID INTEGER NOT NULL, PRIMARY KEY (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID)) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PROFILE (SYSTEM_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "DOCNUMBER INTEGER UNIQUE, STATUS INTEGER NOT NULL DEFAULT 0, DEFAULT_RIGHTS INTEGER NOT NULL DEFAULT 0, "
    "DOCNAME TEXT, AUTHOR TEXT, TYPIST TEXT, DOCUMENTTYPE TEXT, APPLICATION TEXT, ABSTRACT TEXT, "
    "CREATION_DATE TEXT DEFAULT (datetime('now','localtime')), PA_CLAIM TEXT) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.SECURITY (THING INTEGER NOT NULL, PERSONORGROUP INTEGER NOT NULL, "
    "ACCESSRIGHTS INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (THING, PERSONORGROUP)) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PA_BATCH (SYSTEM_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "NAME TEXT NOT NULL UNIQUE, CREATED TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
    "CREATEDTIME TEXT DEFAULT (strftime('%H:%M:%S','now','localtime')), QA_COMPLETE TEXT NOT NULL DEFAULT 'N', "
    "QA_USER INTEGER NOT NULL DEFAULT 0, USERTO INTEGER NOT NULL DEFAULT 0, USERFROM INTEGER NOT NULL DEFAULT 0, "
    "INUSEBY INTEGER NOT NULL DEFAULT 0, PAGES INTEGER NOT NULL DEFAULT 0, MESSAGE TEXT) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PA_AUDIT (SYSTEM_ID INTEGER PRIMARY KEY AUTOINCREMENT, MESSAGE TEXT, "
    "USER_ID INTEGER NOT NULL, ACTION INTEGER NOT NULL, BATCH_ID TEXT, "
    "ACTIVITY_DATE TEXT NOT NULL DEFAULT (datetime('now','localtime')), "
    "ACTIVITY_TIME TEXT DEFAULT (strftime('%H:%M:%S','now','localtime'))) STRICT",
    "CREATE TABLE IF NOT EXISTS DOCSADM.PA_CONFIG (SYSTEM_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "TARGET_DOCSRVR TEXT, SETTING TEXT NOT NULL COLLATE NOCASE UNIQUE, VALUE TEXT) STRICT",
    "CREATE INDEX IF NOT EXISTS DOCSADM.PA_AUDIT_DATE ON PA_AUDIT (ACTIVITY_DATE)",
    "CREATE INDEX IF NOT EXISTS DOCSADM.PA_AUDIT_BATCH ON PA_AUDIT (BATCH_ID)",
    "CREATE INDEX IF NOT EXISTS DOCSADM.PEOPLEGROUPS_GROUP ON PEOPLEGROUPS (GROUPS_SYSTEM_ID)",
    // The document library: a profile's number is its SYSTEM_ID unless one was given;
    // one row per version of a document, naming its file in the store folder.
    "CREATE TRIGGER IF NOT EXISTS DOCSADM.PROFILE_NUMBER AFTER INSERT ON PROFILE WHEN NEW.DOCNUMBER IS NULL BEGIN "
    "UPDATE PROFILE SET DOCNUMBER = NEW.SYSTEM_ID WHERE rowid = NEW.rowid; END",
    "CREATE TABLE IF NOT EXISTS DOCSADM.VERSIONS (DOCNUMBER INTEGER NOT NULL, VERSION INTEGER NOT NULL, "
    "PATH TEXT NOT NULL, AUTHOR TEXT, TYPIST TEXT, COMMENTS TEXT, "
    "LASTEDITDATE TEXT NOT NULL DEFAULT (datetime('now','localtime')), PRIMARY KEY (DOCNUMBER, VERSION)) STRICT",
};

// The profile's columns of the document library, added to a library made before them.
const char* const kProfileColumns[] = {"DOCNAME",     "AUTHOR",   "TYPIST",        "DOCUMENTTYPE",
                                       "APPLICATION", "ABSTRACT", "CREATION_DATE", "PA_CLAIM"};

// Run in this order inside initSchema's transaction. citext comes before the CITEXT columns, the
// schemas before their tables, and system_key before people and groups, whose ids share it like
// SQLite's PA_SYSTEM_KEY. PROFILE gets its later columns through ADD COLUMN IF NOT EXISTS.
// pagora.ts parses the exact "yyyy-mm-dd hh:mm:ss" and "hh:mm:ss" forms directly, and otherwise
// ts_slow, which gives NULL for empty or unparseable text. months_between: for 2024-03-15 and
// 2024-01-31 it gives (3-1) + (15-31)/31 ≈ 1.484. For 2024-02-29 and 2024-01-31, both month ends,
// it gives exactly 1.
const char* const kPostgresSchema[] = {
    "CREATE EXTENSION IF NOT EXISTS citext",
    "CREATE SCHEMA IF NOT EXISTS docsadm",
    "CREATE SCHEMA IF NOT EXISTS pagora",
    "CREATE SEQUENCE IF NOT EXISTS docsadm.system_key",
    "CREATE TABLE IF NOT EXISTS docsadm.people (system_id BIGINT PRIMARY KEY DEFAULT nextval('docsadm.system_key'), "
    "user_id CITEXT NOT NULL UNIQUE, full_name TEXT, disabled VARCHAR(1) NOT NULL DEFAULT 'N', email_address TEXT)",
    "CREATE TABLE IF NOT EXISTS docsadm.groups (system_id BIGINT PRIMARY KEY DEFAULT nextval('docsadm.system_key'), "
    "group_id CITEXT NOT NULL UNIQUE, group_name TEXT, disabled VARCHAR(1) NOT NULL DEFAULT 'N')",
    "CREATE TABLE IF NOT EXISTS docsadm.peoplegroups (people_system_id BIGINT NOT NULL, "
    "groups_system_id BIGINT NOT NULL, PRIMARY KEY (people_system_id, groups_system_id))",
    "CREATE TABLE IF NOT EXISTS docsadm.profile (system_id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "docnumber BIGINT UNIQUE, status INTEGER NOT NULL DEFAULT 0, default_rights INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS docsadm.security (thing BIGINT NOT NULL, personorgroup BIGINT NOT NULL, "
    "accessrights INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (thing, personorgroup))",
    "CREATE TABLE IF NOT EXISTS docsadm.pa_batch (system_id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "name TEXT NOT NULL UNIQUE, created TIMESTAMP NOT NULL DEFAULT date_trunc('second', LOCALTIMESTAMP), "
    "createdtime VARCHAR(8) DEFAULT to_char(LOCALTIMESTAMP, 'HH24:MI:SS'), qa_complete VARCHAR(1) NOT NULL DEFAULT "
    "'N', "
    "qa_user BIGINT NOT NULL DEFAULT 0, userto BIGINT NOT NULL DEFAULT 0, userfrom BIGINT NOT NULL DEFAULT 0, "
    "inuseby BIGINT NOT NULL DEFAULT 0, pages INTEGER NOT NULL DEFAULT 0, message TEXT)",
    "CREATE TABLE IF NOT EXISTS docsadm.pa_audit (system_id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "message TEXT, user_id BIGINT NOT NULL, action INTEGER NOT NULL, batch_id TEXT, "
    "activity_date TIMESTAMP NOT NULL DEFAULT date_trunc('second', LOCALTIMESTAMP), "
    "activity_time VARCHAR(8) DEFAULT to_char(LOCALTIMESTAMP, 'HH24:MI:SS'))",
    "CREATE TABLE IF NOT EXISTS docsadm.pa_config (system_id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "target_docsrvr TEXT, setting CITEXT NOT NULL UNIQUE, value TEXT)",
    "CREATE INDEX IF NOT EXISTS pa_audit_date ON docsadm.pa_audit (activity_date)",
    "CREATE INDEX IF NOT EXISTS pa_audit_batch ON docsadm.pa_audit (batch_id)",
    "CREATE INDEX IF NOT EXISTS peoplegroups_group ON docsadm.peoplegroups (groups_system_id)",
    // The document library: numbers from a sequence, so that no two workstations get the same.
    "CREATE SEQUENCE IF NOT EXISTS docsadm.docnumber_key",
    "ALTER TABLE docsadm.profile ALTER COLUMN docnumber SET DEFAULT nextval('docsadm.docnumber_key')",
    "ALTER TABLE docsadm.profile ADD COLUMN IF NOT EXISTS docname TEXT, ADD COLUMN IF NOT EXISTS author TEXT, "
    "ADD COLUMN IF NOT EXISTS typist TEXT, ADD COLUMN IF NOT EXISTS documenttype TEXT, "
    "ADD COLUMN IF NOT EXISTS application TEXT, ADD COLUMN IF NOT EXISTS abstract TEXT, "
    "ADD COLUMN IF NOT EXISTS creation_date TIMESTAMP DEFAULT date_trunc('second', LOCALTIMESTAMP), "
    "ADD COLUMN IF NOT EXISTS pa_claim TEXT",
    "CREATE TABLE IF NOT EXISTS docsadm.versions (docnumber BIGINT NOT NULL, version INTEGER NOT NULL, "
    "path TEXT NOT NULL, author TEXT, typist TEXT, comments TEXT, "
    "lasteditdate TIMESTAMP NOT NULL DEFAULT date_trunc('second', LOCALTIMESTAMP), PRIMARY KEY (docnumber, version))",
    // Date texts of every form the statements use, read into a timestamp.
    R"SQL(CREATE OR REPLACE FUNCTION pagora.ts_slow(v text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $f$
DECLARE m text[];
BEGIN
  v := btrim(v);
  IF v = '' THEN RETURN NULL; END IF;
  m := regexp_match(v, '^(\d{4})[-./](\d{1,2})[-./](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?)?$');
  IF m IS NOT NULL THEN
    RETURN make_timestamp(m[1]::int, m[2]::int, m[3]::int, coalesce(m[4], '0')::int, coalesce(m[5], '0')::int,
                          coalesce(m[6], '0')::float8);
  END IF;
  m := regexp_match(v, '^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?)?$');
  IF m IS NOT NULL THEN
    RETURN make_timestamp(m[3]::int, m[2]::int, m[1]::int, coalesce(m[4], '0')::int, coalesce(m[5], '0')::int,
                          coalesce(m[6], '0')::float8);
  END IF;
  m := regexp_match(v, '^(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d+)?))?$');
  IF m IS NOT NULL THEN
    RETURN make_timestamp(1900, 1, 1, m[1]::int, m[2]::int, coalesce(m[3], '0')::float8);
  END IF;
  RETURN NULL;
EXCEPTION WHEN others THEN
  RETURN NULL;
END
$f$)SQL",
    R"SQL(CREATE OR REPLACE FUNCTION pagora.ts(v text) RETURNS timestamp LANGUAGE sql STABLE AS $f$
SELECT CASE WHEN v IS NULL THEN NULL
            WHEN v ~ '^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$' THEN CAST(v AS timestamp)
            WHEN v ~ '^\d\d:\d\d:\d\d$' THEN CAST('1900-01-01 ' || v AS timestamp)
            ELSE pagora.ts_slow(v) END
$f$)SQL",
    R"SQL(CREATE OR REPLACE FUNCTION pagora.months_between(a text, b text) RETURNS double precision
LANGUAGE sql STABLE AS $f$
SELECT CASE WHEN x IS NULL OR y IS NULL THEN NULL
            WHEN extract(day FROM x) = extract(day FROM y)
              OR (x = CAST(date_trunc('month', x) + interval '1 month - 1 day' AS date)
                  AND y = CAST(date_trunc('month', y) + interval '1 month - 1 day' AS date))
            THEN CAST((extract(year FROM x) - extract(year FROM y)) * 12 + extract(month FROM x)
                      - extract(month FROM y) AS double precision)
            ELSE CAST((extract(year FROM x) - extract(year FROM y)) * 12 + extract(month FROM x)
                      - extract(month FROM y) + (extract(day FROM x) - extract(day FROM y)) / 31.0
                      AS double precision) END
FROM (SELECT CAST(pagora.ts(a) AS date) AS x, CAST(pagora.ts(b) AS date) AS y) d
$f$)SQL",
};

}  // namespace

// The four fixed groups. initSchema pairs them by index with its descriptions, and replaceGroups
// binds exactly these four in this order. Changing the list means changing both.
const QStringList& RelayAdmin::groupNames() {
    static const QStringList names = {QStringLiteral("PAGORA_ADMIN"), QStringLiteral("PAGORA_SCAN"),
                                      QStringLiteral("PAGORA_PROFILE"), QStringLiteral("PAGORA_VIEW")};
    return names;
}

// Trims and upper-cases the text, so " pagora_scan " gives "PAGORA_SCAN". A name not in
// groupNames() gives an empty string, which callers can test with isEmpty().
QString RelayAdmin::groupName(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    return groupNames().contains(upper) ? upper : QString();
}

// With no values the SQL runs directly without prepare, as the DDL statements do. Otherwise it is
// prepared and the values bound by position. On success the query, before its first row, is moved
// into *out when given. On failure *error gets the trimmed driver text and *out is left untouched.
bool RelayAdmin::exec(const QString& sql, const QVariantList& values, QString* error, QSqlQuery* out) {
    QSqlQuery q(m_db.database());
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        if (error)
            *error = q.lastError().text().trimmed();
        return false;
    }
    if (out)
        *out = std::move(q);
    return true;
}

// Builds the library in one transaction, in this order: base schema, SQLite profile columns,
// upgradeSchema, the records store tables, then the four groups. Any failure rolls all of it back.
// Every step uses IF NOT EXISTS, probes or ON CONFLICT DO NOTHING, so running it on an existing
// library adds only what is missing.
bool RelayAdmin::initSchema(QString* error) {
    QSqlDatabase db = m_db.database();
    const bool pg = m_db.backend() == SqlBackend::PostgreSQL;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Returns false so each failure can end with "return abort();". The failing exec has already
    // filled *error.
    auto abort = [&] {
        db.rollback();
        return false;
    };
    if (pg) {
        for (const char* sql : kPostgresSchema) {
            if (!exec(QString::fromUtf8(sql), {}, error))
                return abort();
        }
    } else {
        for (const char* sql : kSqliteSchema) {
            if (!exec(QString::fromUtf8(sql), {}, error))
                return abort();
        }
        // SQLite's ADD COLUMN has no IF NOT EXISTS. So each profile column is probed with a
        // zero-row SELECT, and only a failing probe leads to ALTER TABLE. In a new library the
        // CREATE TABLE already made every column, so all probes succeed. The PostgreSQL path uses
        // IF NOT EXISTS instead, because a failed statement there would abort the open
        // transaction.
        for (const char* column : kProfileColumns) {
            const QString name = QString::fromLatin1(column);
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT %1 FROM DOCSADM.PROFILE LIMIT 0").arg(name)))
                continue;
            if (!exec(QStringLiteral("ALTER TABLE DOCSADM.PROFILE ADD COLUMN %1 TEXT").arg(name), {}, error))
                return abort();
        }
    }
    // upgradeSchema alters PA_BATCH and PA_AUDIT, so it must run after the base schema. The
    // records schema gets the same handle and backend flag, and a failure in either rolls
    // everything back.
    if (!upgradeSchema(error) || !records::createSchema(db, pg, error))
        return abort();
    // Must hold one description per groupNames() entry, in the same order, because the loop
    // indexes both arrays with i.
    static const char* descriptions[] = {"Pagora administrators", "Pagora scan operators", "Pagora profile operators",
                                         "Pagora viewers"};
    for (int i = 0; i < groupNames().size(); ++i) {
        // GROUP_ID is unique and case-insensitive. A group already present keeps its name and
        // SYSTEM_ID. A new group gets its SYSTEM_ID from the trigger or sequence shared with
        // people.
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.GROUPS (GROUP_ID, GROUP_NAME) VALUES (?, ?) "
                                 "ON CONFLICT DO NOTHING"),
                  {groupNames().at(i), QString::fromLatin1(descriptions[i])}, error))
            return abort();
    }
    // Even a failed commit calls rollback through abort, so the connection is not left inside an
    // open transaction.
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return abort();
    }
    return true;
}

// PostgreSQL adds the columns and the table with IF NOT EXISTS. SQLite probes each column as
// initSchema does. With && the first failing statement stops the chain, and its error stays in
// *error.
bool RelayAdmin::upgradeSchema(QString* error) {
    if (m_db.backend() == SqlBackend::PostgreSQL) {
        return exec(QStringLiteral("ALTER TABLE docsadm.pa_batch ADD COLUMN IF NOT EXISTS inuseat TEXT"), {}, error) &&
               exec(QStringLiteral("ALTER TABLE docsadm.pa_audit ADD COLUMN IF NOT EXISTS workstation TEXT"), {},
                    error) &&
               exec(QStringLiteral("CREATE TABLE IF NOT EXISTS docsadm.pa_workstation (name CITEXT NOT NULL, "
                                   "token_hash TEXT NOT NULL, kiosk_user TEXT, added TEXT NOT NULL, revoked TEXT)"),
                    {}, error);
    }
    // Each pair is probed with a zero-row SELECT and added as a TEXT column only when the probe
    // fails.
    const struct {
        const char* table;
        const char* column;
    } columns[] = {{"PA_BATCH", "INUSEAT"}, {"PA_AUDIT", "WORKSTATION"}};
    for (const auto& c : columns) {
        QSqlQuery probe(m_db.database());
        if (probe.exec(QStringLiteral("SELECT %1 FROM DOCSADM.%2 LIMIT 0")
                           .arg(QLatin1String(c.column), QLatin1String(c.table))))
            continue;
        if (!exec(QStringLiteral("ALTER TABLE DOCSADM.%1 ADD COLUMN %2 TEXT")
                      .arg(QLatin1String(c.table), QLatin1String(c.column)),
                  {}, error))
            return false;
    }
    // NAME uses COLLATE NOCASE, matching the CITEXT name column of the PostgreSQL table, so
    // workstation names compare case-insensitively on both backends.
    return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DOCSADM.PA_WORKSTATION (NAME TEXT NOT NULL COLLATE NOCASE, "
                               "TOKEN_HASH TEXT NOT NULL, KIOSK_USER TEXT, ADDED TEXT NOT NULL, REVOKED TEXT) STRICT"),
                {}, error);
}

// Upsert keyed on the unique, case-insensitive SETTING: a second call replaces the stored folder
// instead of adding a row.
bool RelayAdmin::setStoreFolder(const QString& folder, QString* error) {
    return exec(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES (?, ?) "
                               "ON CONFLICT (SETTING) DO UPDATE SET VALUE = excluded.VALUE"),
                {storeSetting(), folder}, error);
}

// Returns nullopt only when the query fails. No row, or a NULL VALUE, gives an empty string, so
// callers can tell "not set" from an error.
std::optional<QString> RelayAdmin::storeFolder(QString* error) {
    QSqlQuery q(m_db.database());
    if (!exec(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = ?"), {storeSetting()}, error, &q))
        return std::nullopt;
    return q.next() ? q.value(0).toString() : QString();
}

// USER_ID compares case-insensitively on both backends (NOCASE or CITEXT), so "ANN" finds "ann".
// An unknown user gives nullopt with a message, just as a failed query does.
std::optional<qint64> RelayAdmin::personId(const QString& userId, QString* error) {
    QSqlQuery q(m_db.database());
    if (!exec(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ?"), {userId}, error, &q))
        return std::nullopt;
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("there is no user %1").arg(userId);
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Deletes only the person's memberships in the four Pagora groups, so memberships in other groups
// survive. Then it adds each listed group. A name with no GROUPS row inserts nothing and reports
// no error, and duplicates are ignored by the primary key. An empty list leaves the person in no
// Pagora group. It opens no transaction of its own.
bool RelayAdmin::replaceGroups(qint64 person, const QStringList& groups, QString* error) {
    if (!exec(QStringLiteral("DELETE FROM DOCSADM.PEOPLEGROUPS WHERE PEOPLE_SYSTEM_ID = ? AND GROUPS_SYSTEM_ID IN "
                             "(SELECT SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID IN (?, ?, ?, ?))"),
              {person, groupNames().at(0), groupNames().at(1), groupNames().at(2), groupNames().at(3)}, error))
        return false;
    for (const QString& g : groups) {
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) "
                                 "SELECT ?, SYSTEM_ID FROM DOCSADM.GROUPS WHERE GROUP_ID = ? ON CONFLICT DO NOTHING"),
                  {person, g}, error))
            return false;
    }
    return true;
}

// The person row and the group memberships are written in one transaction, so a failure leaves
// neither. An existing USER_ID is refused, pointing to the groups command instead.
bool RelayAdmin::addUser(const QString& userId,
                         const QString& fullName,
                         const QStringList& groups,
                         const QString& email,
                         QString* error) {
    QSqlDatabase db = m_db.database();
    db.transaction();
    QSqlQuery q(m_db.database());
    if (!exec(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = ?"), {userId}, error, &q)) {
        db.rollback();
        return false;
    }
    if (q.next()) {
        db.rollback();
        if (error)
            *error = QStringLiteral("user %1 exists already (use \"user groups\" to change the groups)").arg(userId);
        return false;
    }
    // An empty email binds a typed null QVariant, which stores SQL NULL rather than an empty
    // string.
    if (!exec(QStringLiteral("INSERT INTO DOCSADM.PEOPLE (USER_ID, FULL_NAME, DISABLED, EMAIL_ADDRESS) "
                             "VALUES (?, ?, 'N', ?)"),
              {userId, fullName, email.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(email)}, error)) {
        db.rollback();
        return false;
    }
    // SYSTEM_ID is filled by the trigger or sequence, not by this INSERT, so it is read back by
    // USER_ID before the groups are written.
    const auto id = personId(userId, error);
    if (!id || !replaceGroups(*id, groups, error)) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// An unknown user fails inside personId with its "there is no user" message. "Y" and "N" are the
// values listUsers reads back.
bool RelayAdmin::setDisabled(const QString& userId, bool disabled, QString* error) {
    const auto id = personId(userId, error);
    if (!id)
        return false;
    return exec(QStringLiteral("UPDATE DOCSADM.PEOPLE SET DISABLED = ? WHERE SYSTEM_ID = ?"),
                {disabled ? QStringLiteral("Y") : QStringLiteral("N"), *id}, error);
}

// The delete and the inserts of replaceGroups run in one transaction, so a failure keeps the old
// memberships.
bool RelayAdmin::setGroups(const QString& userId, const QStringList& groups, QString* error) {
    QSqlDatabase db = m_db.database();
    db.transaction();
    const auto id = personId(userId, error);
    if (!id || !replaceGroups(*id, groups, error)) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// Gives one line per user: "id\tfull name\tenabled|disabled\t" followed by all the user's groups,
// Pagora's and others, joined by spaces. The LEFT JOINs keep users with no groups, whose NULL
// group column is skipped. The ordering keeps each user's rows together. Example: rows (ann, Ann,
// N, PAGORA_SCAN), (ann, Ann, N, PAGORA_VIEW), (bob, Bob, Y, NULL) give
// "ann\tAnn\tenabled\tPAGORA_SCAN PAGORA_VIEW" and "bob\tBob\tdisabled\t".
std::optional<QStringList> RelayAdmin::listUsers(QString* error) {
    QSqlQuery q(m_db.database());
    if (!exec(QStringLiteral("SELECT P.USER_ID, P.FULL_NAME, P.DISABLED, G.GROUP_ID FROM DOCSADM.PEOPLE P "
                             "LEFT JOIN DOCSADM.PEOPLEGROUPS PG ON PG.PEOPLE_SYSTEM_ID = P.SYSTEM_ID "
                             "LEFT JOIN DOCSADM.GROUPS G ON G.SYSTEM_ID = PG.GROUPS_SYSTEM_ID "
                             "ORDER BY P.USER_ID, G.GROUP_ID"),
              {}, error, &q))
        return std::nullopt;
    QStringList lines;
    QString lastUser;
    QStringList groups;
    QString head;
    // head is empty only before the first row, so the flush made on the first user change emits
    // nothing. The flush after the loop emits the last user's line.
    auto flush = [&] {
        if (!head.isEmpty())
            lines << head + groups.join(QLatin1Char(' '));
    };
    while (q.next()) {
        const QString user = q.value(0).toString();
        // A new user starts a line: the previous user's line is flushed, and then head and groups
        // are reset for this user.
        if (user != lastUser) {
            flush();
            lastUser = user;
            groups.clear();
            head = QStringLiteral("%1\t%2\t%3\t")
                       .arg(user, q.value(1).toString(),
                            q.value(2).toString() == QLatin1String("Y") ? QStringLiteral("disabled")
                                                                        : QStringLiteral("enabled"));
        }
        if (!q.value(3).isNull())
            groups << q.value(3).toString();
    }
    flush();
    return lines;
}

}  // namespace pagora
