// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayConfig.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "settings/IniFile.h"

namespace pagora {

namespace {

// Section names shared by load and save, so both read and write the same [Relay] and [Libraries]
// groups.
const QString kRelay = QStringLiteral("Relay");
const QString kLibraries = QStringLiteral("Libraries");

// Undoes percent-encoding, so "my%20db" becomes "my db". It is applied to each part after the URL
// has been split, so an encoded '/', '@' or ':' inside a name never acts as a separator.
QString decode(const QString& s) {
    return QUrl::fromPercentEncoding(s.toUtf8());
}

// Accepts a URL option value only when it is non-empty and holds no whitespace, ';', quote or
// backslash. Each stored key=value pair then stays a single word with no quoting characters.
bool safeOptionValue(const QString& v) {
    for (const QChar c : v) {
        if (c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('\'') || c == QLatin1Char('"') ||
            c == QLatin1Char('\\'))
            return false;
    }
    return !v.isEmpty();
}

}  // namespace

std::optional<PgTarget> PgTarget::parse(const QString& url, QString* error) {
    // Stores the reason when the caller gave a place for it and yields nullopt, so each failure is
    // a single return.
    auto bad = [&](const QString& why) -> std::optional<PgTarget> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString rest = url.trimmed();
    // The prefixes are 13 and 11 characters long, and they are matched only after surrounding
    // whitespace is trimmed.
    if (rest.startsWith(QLatin1String("postgresql://")))
        rest = rest.mid(13);
    else if (rest.startsWith(QLatin1String("postgres://")))
        rest = rest.mid(11);
    else
        return bad(QStringLiteral("a PostgreSQL library is given as postgresql://user@host:port/database"));

    PgTarget t;
    QString query;
    // The query is cut off before the path is searched, so a '/' in a value such as
    // host=/socket/folder is not taken as the start of the database.
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    // Everything after the first '/' is the database, including any further slashes.
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        t.database = decode(rest.mid(slash + 1));
        rest = rest.left(slash);
    }
    // The split is at the last '@'. Any ':' in the user part counts as a password, and the URL is
    // refused rather than storing it.
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) {
        const QString userInfo = rest.left(at);
        rest = rest.mid(at + 1);
        if (userInfo.contains(QLatin1Char(':')))
            return bad(
                QStringLiteral("the URL holds a password: keep it out of the relay's settings and put it in "
                               "~/.pgpass (or the file PGPASSFILE names) of the user who runs the relay"));
        t.user = decode(userInfo);
    }
    QString portText;
    // For a bracketed address, the host is the text between the brackets and is not decoded. A
    // port is read only when ':' follows ']' directly, so "[::1]:5432" gives host "::1" and port
    // "5432". Without brackets, the last ':' splits host from port, so "db:5433" gives "db" and
    // "5433".
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return bad(QStringLiteral("the host address in the URL is not closed by ]"));
        t.host = rest.mid(1, close - 1);
        if (rest.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = rest.mid(close + 2);
    } else if (const qsizetype colon = rest.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        t.host = decode(rest.left(colon));
        portText = rest.mid(colon + 1);
    } else {
        t.host = decode(rest);
    }
    // Each pair is split at its first '='. The key is decoded and trimmed, and the value is only
    // decoded. host, port, user and dbname replace what the URL itself set. password is refused,
    // and any other key must be in the allowed list and pass safeOptionValue.
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = decode(pair.section(QLatin1Char('='), 0, 0)).trimmed();
        const QString value = decode(pair.section(QLatin1Char('='), 1));
        if (key == QLatin1String("host")) {
            t.host = value;
        } else if (key == QLatin1String("port")) {
            portText = value;
        } else if (key == QLatin1String("user")) {
            t.user = value;
        } else if (key == QLatin1String("dbname")) {
            t.database = value;
        } else if (key == QLatin1String("password")) {
            return bad(
                QStringLiteral("the URL holds a password: keep it out of the relay's settings and put it in "
                               "~/.pgpass (or the file PGPASSFILE names) of the user who runs the relay"));
        } else {
            static const QStringList allowed = {QStringLiteral("sslmode"),
                                                QStringLiteral("sslrootcert"),
                                                QStringLiteral("sslcert"),
                                                QStringLiteral("sslkey"),
                                                QStringLiteral("sslcrl"),
                                                QStringLiteral("connect_timeout"),
                                                QStringLiteral("application_name"),
                                                QStringLiteral("passfile"),
                                                QStringLiteral("target_session_attrs"),
                                                QStringLiteral("gssencmode")};
            if (!allowed.contains(key))
                return bad(QStringLiteral("the URL option \"%1\" is not supported").arg(key));
            if (!safeOptionValue(value))
                return bad(QStringLiteral("the URL option \"%1\" has a value that cannot be passed on").arg(key));
            // Options keep the order given, and a repeated key is appended again.
            t.options << key + QLatin1Char('=') + value;
        }
    }
    // The port is checked only when one was given; otherwise it stays -1. "0", "70000" and "5x"
    // are all refused.
    if (!portText.isEmpty()) {
        bool ok = false;
        t.port = portText.toInt(&ok);
        if (!ok || t.port <= 0 || t.port > 65535)
            return bad(QStringLiteral("the port in the URL is not a number from 1 to 65535"));
    }
    // Only the database is required; an empty host or user is kept empty.
    if (t.database.isEmpty())
        return bad(QStringLiteral("the URL names no database (postgresql://user@host/database)"));
    return t;
}

// The home is made absolute once, so every path derived from it stays absolute even if the working
// directory later changes.
RelayConfig::RelayConfig(QString home) : m_home(QDir(home).absolutePath()) {}

QString RelayConfig::iniPath() const {
    return m_home + QStringLiteral("/relay.ini");
}

QString RelayConfig::dataFolder() const {
    return m_home + QStringLiteral("/data");
}

QString RelayConfig::logPath() const {
    // A relative Log lands inside the home folder, while an absolute Log is used as it is.
    return QDir(m_home).absoluteFilePath(log);
}

QString RelayConfig::sqlitePath(const RelayLibrary& library) const {
    // Relative SQLite targets resolve inside the data folder; absolute ones are used as they are.
    return QDir(dataFolder()).absoluteFilePath(library.target);
}

bool RelayConfig::load(QString* error) {
    IniFile ini(iniPath());
    // A blank or missing key yields the fallback, which is the member's current value. An
    // out-of-range value clears ok and sets the error, but it is still returned. All five keys are
    // read before load fails, so the error names the last bad key. Example: MaxClients=0 fails
    // because its low bound is 1, while Port=0 is accepted.
    auto number = [&](const QString& key, int low, int high, int fallback, bool* ok) {
        const QString text = ini.value(kRelay, key, QString()).trimmed();
        if (text.isEmpty())
            return fallback;
        bool good = false;
        const int n = text.toInt(&good);
        if (!good || n < low || n > high) {
            *ok = false;
            if (error)
                *error = QStringLiteral("%1: %2=%3 is not a number from %4 to %5")
                             .arg(iniPath(), key, text)
                             .arg(low)
                             .arg(high);
        }
        return n;
    };
    bool ok = true;
    port = quint16(number(QStringLiteral("Port"), 0, 65535, port, &ok));
    maxClients = number(QStringLiteral("MaxClients"), 1, 10000, maxClients, &ok);
    maxClientsPerAddress = number(QStringLiteral("MaxClientsPerAddress"), 1, 10000, maxClientsPerAddress, &ok);
    // The upper bound, 7 * 24 * 3600, is one week in seconds: 604800.
    idleSeconds = number(QStringLiteral("IdleSeconds"), 0, 7 * 24 * 3600, idleSeconds, &ok);
    maxStatementKB = number(QStringLiteral("MaxStatementKB"), 1, 1024 * 1024, maxStatementKB, &ok);
    // The numeric members are already assigned at this point, but the strings, security and
    // libraries stay untouched on failure.
    if (!ok)
        return false;
    listen = ini.value(kRelay, QStringLiteral("Listen"), listen).trimmed();
    allow = ini.value(kRelay, QStringLiteral("Allow"), allow).trimmed();
    dialect = ini.value(kRelay, QStringLiteral("Dialect"), dialect).trimmed().toLower();
    log = ini.value(kRelay, QStringLiteral("Log"), log).trimmed();
    const QString security = QStringLiteral("Security");
    // Login defaults to none. Statements defaults to shapes when Login is required or this object
    // already had loginRequired set, and to any otherwise. So a file with only Login=required gets
    // shapes.
    const QString login = ini.value(security, QStringLiteral("Login"), QStringLiteral("none")).trimmed().toLower();
    const QString statements = ini.value(security, QStringLiteral("Statements"),
                                         loginRequired || login == QLatin1String("required") ? QStringLiteral("shapes")
                                                                                             : QStringLiteral("any"))
                                   .trimmed()
                                   .toLower();
    // The values are lower-cased first, so "Required" is accepted. Any other word rejects the load
    // before loginRequired and shapesOnly change.
    if ((login != QLatin1String("required") && login != QLatin1String("none")) ||
        (statements != QLatin1String("shapes") && statements != QLatin1String("any"))) {
        if (error)
            *error =
                QStringLiteral("%1: [Security] takes Login=required|none and Statements=shapes|any").arg(iniPath());
        return false;
    }
    loginRequired = login == QLatin1String("required");
    shapesOnly = statements == QLatin1String("shapes");
    // The list is rebuilt on each load. A bad entry returns false with the entries before it
    // already appended. The "sqlite:" prefix (7 characters) is stripped so target holds the file,
    // and postgres URLs are kept whole and not parsed here.
    libraries.clear();
    for (const QString& name : ini.keys(kLibraries)) {
        const QString target = ini.value(kLibraries, name, QString()).trimmed();
        RelayLibrary lib{name, SqlBackend::SQLite, target};
        if (target.startsWith(QLatin1String("sqlite:"))) {
            lib.target = target.mid(7);
        } else if (target.startsWith(QLatin1String("postgres"))) {
            lib.backend = SqlBackend::PostgreSQL;
        } else {
            if (error)
                *error =
                    QStringLiteral("%1: library %2 is neither sqlite:FILE nor postgresql://...").arg(iniPath(), name);
            return false;
        }
        libraries.append(lib);
    }
    return true;
}

bool RelayConfig::save(QString* error) const {
    // The home folder is created before writing. The && chain and the loop's break stop at the
    // first setValue that fails, and that failure's errorString becomes the error.
    QDir().mkpath(m_home);
    IniFile ini(iniPath());
    bool ok = ini.setValue(kRelay, QStringLiteral("Port"), QString::number(port)) &&
              ini.setValue(kRelay, QStringLiteral("Listen"), listen) &&
              ini.setValue(kRelay, QStringLiteral("Allow"), allow) &&
              ini.setValue(kRelay, QStringLiteral("Dialect"), dialect) &&
              ini.setValue(kRelay, QStringLiteral("Log"), log) &&
              ini.setValue(QStringLiteral("Security"), QStringLiteral("Login"),
                           loginRequired ? QStringLiteral("required") : QStringLiteral("none")) &&
              ini.setValue(QStringLiteral("Security"), QStringLiteral("Statements"),
                           shapesOnly ? QStringLiteral("shapes") : QStringLiteral("any"));
    for (const RelayLibrary& lib : libraries) {
        if (!ok)
            break;
        ok = ini.setValue(kLibraries, lib.name,
                          lib.backend == SqlBackend::SQLite ? QStringLiteral("sqlite:") + lib.target : lib.target);
    }
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

QString RelayConfig::adminSocketPath() const {
    return QDir(m_home).filePath(QStringLiteral("relay.sock"));
}

// Names are compared case-insensitively, so "Main" finds "main", and the first match wins. The
// pointer refers into libraries.
const RelayLibrary* RelayConfig::library(const QString& name) const {
    for (const RelayLibrary& lib : libraries) {
        if (lib.name.compare(name, Qt::CaseInsensitive) == 0)
            return &lib;
    }
    return nullptr;
}

// Replaces the whole matching entry, including how its name is spelled, or appends the library
// when no name matches.
void RelayConfig::setLibrary(const RelayLibrary& library) {
    for (RelayLibrary& lib : libraries) {
        if (lib.name.compare(library.name, Qt::CaseInsensitive) == 0) {
            lib = library;
            return;
        }
    }
    libraries.append(library);
}

std::optional<QList<QPair<QHostAddress, int>>> RelayConfig::allowedNetworks(QString* error) const {
    QList<QPair<QHostAddress, int>> networks;
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    for (const QString& entry : allow.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> net = QHostAddress::parseSubnet(entry);
        if (net.first.isNull()) {
            const QHostAddress single(entry);
            if (single.isNull()) {
                if (error)
                    *error = QStringLiteral("Allow: \"%1\" is not a network (such as 192.168.1.0/24)").arg(entry);
                return std::nullopt;
            }
            net = {single, single.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        networks.append(net);
    }
    return networks;
}

bool RelayConfig::isAllowed(const QHostAddress& peer, const QList<QPair<QHostAddress, int>>& networks) {
    QHostAddress address = peer;
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);  // ::ffff:a.b.c.d as a.b.c.d
    for (const auto& net : networks) {
        if (address.isInSubnet(net))
            return true;
    }
    return false;
}

bool RelayConfig::validLibraryName(const QString& name) {
    // A name starts with a letter, digit or underscore, followed by up to 63 of those characters
    // or '.' and '-', so it is 1 to 64 characters long. "main.v2" passes, while ".hidden" and "-x"
    // fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    return re.match(name).hasMatch();
}

}  // namespace pagora
