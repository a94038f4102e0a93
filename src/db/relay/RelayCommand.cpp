// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RelayCommand.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMultiHash>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <csignal>
#include <cstdio>

#include "db/RelayClient.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayAdmin.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/RelayLog.h"
#include "db/relay/RelaySecurity.h"
#include "db/relay/RelayServer.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

// Each call returns the same stdout stream, built on first use. Only Qt::endl flushes it; a plain
// '\n' does not, so the loops that print rows with '\n' call flush() themselves.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Prints the message on stderr with the program's prefix and returns 1, so a command can end with
// return failWith(...). runRelayCommand ignores that 1 for usage errors and returns 2 instead.
int failWith(const QString& text) {
    err() << "pagora-relay: " << text << Qt::endl;
    return 1;
}

// Printed on stdout for --help or a missing command, and on stderr after a parse error or an
// unknown command.
const char* kUsage =
    "Usage: pagora-relay [--home DIR] COMMAND ...\n"
    "\n"
    "The SQL relay of Pagora's batch mode: workstations send their statements to it\n"
    "and it runs them on the library's database (SQLite, or PostgreSQL for big sites).\n"
    "\n"
    "  init --library NAME [--postgres URL] [--store FOLDER] [--secure]\n"
    "      Create the library's tables (SQLite file in DIR/data unless a PostgreSQL URL\n"
    "      postgresql://user@host:port/database is given; its password goes in ~/.pgpass).\n"
    "      --store records the document library's store folder (a folder every workstation\n"
    "      reaches by that path), made when it is missing.\n"
    "      --secure makes the site a secured one: the relay's TLS certificate (relay.crt), a\n"
    "      login by enrolled workstations only, and only the workstations' statements.\n"
    "  workstation add --library NAME --name WORKSTATION [--kiosk-user ID]\n"
    "  workstation list|revoke --library NAME [--name WORKSTATION]\n"
    "      Enrol a workstation of a secured site (add prints its enrolment code), list them,\n"
    "      or refuse one from now on. --kiosk-user: the workstation may log in as that user only.\n"
    "  workstation enrol --code CODE\n"
    "      On the workstation, as its user: keep the enrolment code in the desktop keyring.\n"
    "  user add --library NAME --user-id ID --full-name TEXT --group GROUP [--group GROUP] [--email ADDRESS]\n"
    "  user groups --library NAME --user-id ID --group GROUP [--group GROUP]\n"
    "  user disable|enable --library NAME --user-id ID\n"
    "  user list --library NAME\n"
    "      GROUP is PAGORA_ADMIN, PAGORA_SCAN, PAGORA_PROFILE or PAGORA_VIEW.\n"
    "  library list\n"
    "  document add|list|rights ...\n"
    "      The document library's documents ('pagora-relay document --help').\n"
    "  serve [--port N] [--listen ADDRESS] [--allow NETWORKS] [--dialect oracle|sqlserver]\n"
    "        [--max-clients N] [--max-per-address N] [--idle-seconds N]\n"
    "      Serve the workstations (port 2063 on 127.0.0.1 unless relay.ini or the options say\n"
    "      otherwise; --port 0 takes any free port). Statements go to DIR/relay.log.\n"
    "  query --library NAME [--timeout SECONDS] STATEMENT\n"
    "      On the relay's machine, as the user who runs it: send one statement through the\n"
    "      administrator's socket (DIR/relay.sock; any statement, no login) and print the reply.\n"
    "  query --server HOST[:PORT] --library NAME [--timeout SECONDS] STATEMENT\n"
    "      The same through the network, as a workstation would (a secured relay refuses it).\n"
    "\n"
    "DIR is $PAGORA_RELAY_HOME, else ~/.local/share/Pagora/relay.\n";

// Option names are listed without their dashes, and any name on neither list makes parsing fail
// with "unknown option". Passing repeatable as true lets --group appear several times, and the
// same holds for every other option here.
CommandArgs parseArgs(const QStringList& arguments) {
    static const QStringList withValue = {
        QStringLiteral("home"),         QStringLiteral("library"),     QStringLiteral("postgres"),
        QStringLiteral("user-id"),      QStringLiteral("full-name"),   QStringLiteral("group"),
        QStringLiteral("email"),        QStringLiteral("port"),        QStringLiteral("listen"),
        QStringLiteral("allow"),        QStringLiteral("dialect"),     QStringLiteral("server"),
        QStringLiteral("timeout"),      QStringLiteral("max-clients"), QStringLiteral("max-per-address"),
        QStringLiteral("idle-seconds"), QStringLiteral("store"),       QStringLiteral("name"),
        QStringLiteral("kiosk-user"),   QStringLiteral("code")};
    // Flags are checked before valued options and keep no value, so "--secure=yes" is taken as
    // plain --secure and the "yes" is dropped.
    static const QStringList flags = {QStringLiteral("help"), QStringLiteral("version"), QStringLiteral("secure")};
    return parseCommandArgs(arguments, withValue, flags, true);
}

// Rejects an empty id, one longer than 64 UTF-16 units, and any id with whitespace, control
// characters, single or double quotes, or '|'. For example "jdoe" passes but "j doe" and "j|doe"
// fail.
bool validUserId(const QString& id) {
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('\'') || c == QLatin1Char('"') ||
            c == QLatin1Char('|'))
            return false;
    }
    return true;
}

// Gathers every --group value in command-line order; CommandArgs::values reverses the hash order
// to give that order. Each value may be a comma list. For "--group PAGORA_SCAN,PAGORA_VIEW --group
// PAGORA_SCAN" the result is [PAGORA_SCAN, PAGORA_VIEW]. The first name that groupName does not
// recognise stops the whole call.
std::optional<QStringList> groupsOf(const CommandArgs& a, QString* error) {
    QStringList groups;
    for (const QString& v : a.values(QStringLiteral("group"))) {
        // SkipEmptyParts drops the empty pieces of "A,,B" or of a trailing comma, so those never
        // reach groupName and never raise an error.
        for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString g = RelayAdmin::groupName(part);
            if (g.isEmpty()) {
                *error = QStringLiteral(
                             "\"%1\" is not a group (PAGORA_ADMIN, PAGORA_SCAN, PAGORA_PROFILE, "
                             "PAGORA_VIEW)")
                             .arg(part.trimmed());
                return std::nullopt;
            }
            // Keeps only the first occurrence of each group, in the order first seen, so the same
            // group is never handed to RelayAdmin twice.
            if (!groups.contains(g))
                groups << g;
        }
    }
    // This also covers a --group made only of commas, such as "--group ,", which yields no parts
    // at all.
    if (groups.isEmpty()) {
        *error = QStringLiteral("give at least one --group");
        return std::nullopt;
    }
    return groups;
}

// The library must already be recorded in the loaded configuration. Otherwise the call returns
// nullptr with *error set, before any database is touched.
std::unique_ptr<LibraryDatabase> openLibrary(const RelayConfig& config, const CommandArgs& a, QString* error) {
    const QString name = a.value(QStringLiteral("library"));
    if (name.isEmpty()) {
        *error = QStringLiteral("give the library with --library NAME");
        return nullptr;
    }
    const RelayLibrary* lib = config.library(name);
    if (!lib) {
        *error = QStringLiteral("there is no library %1 in %2 (create it with init)").arg(name, config.iniPath());
        return nullptr;
    }
    return LibraryDatabase::open(config, *lib, QStringLiteral("admin"), error);
}

// A new SQLite library's target is NAME.sqlite. Running init again on a library that is already
// recorded is allowed when the backend and target match, and initSchema then creates only what is
// missing.
int commandInit(RelayConfig& config, const CommandArgs& a) {
    const QString name = a.value(QStringLiteral("library"));
    if (!RelayConfig::validLibraryName(name))
        return failWith(QStringLiteral("give the library with --library NAME (letters, digits, _ . -)"));
    RelayLibrary lib{name, SqlBackend::SQLite, name + QStringLiteral(".sqlite")};
    if (a.has(QStringLiteral("postgres"))) {
        QString why;
        // The URL is checked by PgTarget::parse before anything is created, so a malformed
        // --postgres fails without side effects.
        if (!PgTarget::parse(a.value(QStringLiteral("postgres")), &why))
            return failWith(why);
        lib = {name, SqlBackend::PostgreSQL, a.value(QStringLiteral("postgres")).trimmed()};
    }
    if (const RelayLibrary* existing = config.library(name)) {
        // Example: a library recorded as SQLite "books.sqlite" and re-run with --postgres differs
        // in backend, so it is refused rather than pointed at a second database.
        if (existing->backend != lib.backend || existing->target != lib.target)
            return failWith(QStringLiteral("library %1 is set up already with another database (%2); remove it from "
                                           "%3 first")
                                .arg(existing->name, existing->target, config.iniPath()));
        // Keeps the name exactly as it is already recorded.
        lib.name = existing->name;
    }
    QString why;
    // The certificate is made before the database is opened. The two flags change only the
    // in-memory config and reach relay.ini through config.save at the end, so a later failure
    // leaves them unsaved. Without --secure, a flag already loaded from relay.ini stays set.
    if (a.has(QStringLiteral("secure"))) {
        if (!relaysecurity::makeCertificate(config.home(), &why))
            return failWith(why);
        config.loginRequired = true;
        config.shapesOnly = true;
    }
    {
        // The handle lives only inside this block, so it is released before relay.ini is written.
        auto db = LibraryDatabase::open(config, lib, QStringLiteral("init"), &why);
        if (!db)
            return failWith(QStringLiteral("cannot open the database of %1: %2").arg(name, why));
        if (!RelayAdmin(*db).initSchema(&why))
            return failWith(QStringLiteral("cannot create the tables of %1: %2").arg(name, why));
        if (a.has(QStringLiteral("store"))) {
            const QString store = a.value(QStringLiteral("store")).trimmed();
            if (store.isEmpty())
                return failWith(QStringLiteral("--store needs a folder"));
            // A relative --store is made absolute against the current working directory. mkpath
            // creates any missing parents, and the isDir check refuses a path that exists but is
            // not a folder.
            const QString path = QFileInfo(store).absoluteFilePath();
            if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
                return failWith(QStringLiteral("cannot make the store folder %1").arg(path));
            if (!RelayAdmin(*db).setStoreFolder(path, &why))
                return failWith(QStringLiteral("cannot record the store folder of %1: %2").arg(name, why));
            out() << "Documents of " << name << " are stored in " << path << "." << Qt::endl;
        }
    }
    // The library is added to the configuration only after its tables exist, so a failed init
    // never lists it in relay.ini.
    config.setLibrary(lib);
    if (!config.save(&why))
        return failWith(why);
    out() << "Library " << lib.name << " is ready ("
          << (lib.backend == SqlBackend::SQLite ? config.sqlitePath(lib) : lib.target) << ")." << Qt::endl;
    // This is tested on the config, not on --secure, so re-running init on a site that is already
    // secured prints the fingerprint again.
    if (config.loginRequired) {
        out() << "The site is secured: workstations log in (pagora-relay workstation add); the relay's certificate "
              << relaysecurity::certificatePath(config.home()) << " has the fingerprint "
              << relaysecurity::certificateFingerprint(relaysecurity::certificatePath(config.home())) << "."
              << Qt::endl;
    }
    return 0;
}

// Every check that needs no database runs first, in this order: the user id (not needed for list),
// the groups for add and groups, the full name for add, and then the action name. So "user frob"
// with no --user-id fails with the user-id message, not the action message.
int commandUser(const RelayConfig& config, const CommandArgs& a) {
    // positional[0] is "user". A missing action reads as an empty string and fails one of the
    // checks below.
    const QString action = a.positional.value(1);
    QString why;
    const QString userId = a.value(QStringLiteral("user-id")).trimmed();
    if (action != QLatin1String("list") && !validUserId(userId))
        return failWith(QStringLiteral("give the user with --user-id ID (no blanks, quotes or bars)"));
    std::optional<QStringList> groups;
    if (action == QLatin1String("add") || action == QLatin1String("groups")) {
        groups = groupsOf(a, &why);
        if (!groups)
            return failWith(why);
    }
    if (action == QLatin1String("add") && a.value(QStringLiteral("full-name")).trimmed().isEmpty())
        return failWith(QStringLiteral("give the user's name with --full-name TEXT"));
    if (!QStringList{QStringLiteral("add"), QStringLiteral("groups"), QStringLiteral("disable"),
                     QStringLiteral("enable"), QStringLiteral("list")}
             .contains(action))
        return failWith(QStringLiteral("user add|groups|disable|enable|list"));

    auto db = openLibrary(config, a, &why);
    if (!db)
        return failWith(why);
    RelayAdmin admin(*db);
    bool ok = true;
    if (action == QLatin1String("add")) {
        ok = admin.addUser(userId, a.value(QStringLiteral("full-name")).trimmed(), *groups,
                           a.value(QStringLiteral("email")).trimmed(), &why);
        if (ok)
            out() << "User " << userId << " added to " << groups->join(QStringLiteral(", ")) << "." << Qt::endl;
    } else if (action == QLatin1String("groups")) {
        ok = admin.setGroups(userId, *groups, &why);
        if (ok)
            out() << "User " << userId << " is in " << groups->join(QStringLiteral(", ")) << "." << Qt::endl;
    } else if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
        const bool disable = action == QLatin1String("disable");
        ok = admin.setDisabled(userId, disable, &why);
        if (ok)
            out() << "User " << userId << (disable ? " is disabled." : " is enabled.") << Qt::endl;
    } else {
        // Reached only for list, because the action check above leaves no other value.
        const auto lines = admin.listUsers(&why);
        ok = bool(lines);
        if (ok) {
            for (const QString& line : *lines)
                out() << line << '\n';
            out().flush();
        }
    }
    // why holds the message from whichever RelayAdmin call failed.
    return ok ? 0 : failWith(why);
}

// Both ends of a socketpair made in commandServe. The signal handler writes to [1] and the event
// loop reads [0]. They stay -1 until serve sets them up.
int g_signalPipe[2] = {-1, -1};

// Uses only write(), which may be called inside a signal handler, and never touches Qt. The one
// byte wakes the QSocketNotifier, which quits the event loop outside the handler.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Command-line options override the values loaded from relay.ini, but only in memory, since serve
// never saves the config. Each number is range-checked before the server is built.
int commandServe(RelayConfig& config, const CommandArgs& a) {
    if (a.has(QStringLiteral("port"))) {
        bool ok = false;
        const int port = a.value(QStringLiteral("port")).toInt(&ok);
        if (!ok || port < 0 || port > 65535)
            return failWith(QStringLiteral("--port takes a number from 0 to 65535"));
        config.port = quint16(port);
    }
    if (a.has(QStringLiteral("listen")))
        config.listen = a.value(QStringLiteral("listen"));
    // Each row gives an option, the config field it sets, and its inclusive range. For example,
    // --idle-seconds accepts 0 up to 604800 (7 days), while --max-clients 0 is refused.
    struct Limit {
        const char* option;
        int* value;
        int low, high;
    } limits[] = {{"max-clients", &config.maxClients, 1, 10000},
                  {"max-per-address", &config.maxClientsPerAddress, 1, 10000},
                  {"idle-seconds", &config.idleSeconds, 0, 7 * 24 * 3600}};
    for (const Limit& l : limits) {
        const QString name = QString::fromLatin1(l.option);
        if (!a.has(name))
            continue;
        bool ok = false;
        const int n = a.value(name).toInt(&ok);
        if (!ok || n < l.low || n > l.high)
            return failWith(QStringLiteral("--%1 takes a number from %2 to %3").arg(name).arg(l.low).arg(l.high));
        *l.value = n;
    }
    if (a.has(QStringLiteral("allow")))
        config.allow = a.value(QStringLiteral("allow"));
    if (a.has(QStringLiteral("dialect")))
        config.dialect = a.value(QStringLiteral("dialect")).toLower();
    // Checked after any override, so a bad Dialect from relay.ini is refused too. The lower-casing
    // applies only to the command-line value.
    if (config.dialect != QLatin1String("oracle") && config.dialect != QLatin1String("sqlserver"))
        return failWith(QStringLiteral("the dialect is oracle or sqlserver"));
    if (config.libraries.isEmpty())
        return failWith(QStringLiteral("no library is set up in %1 (run init first)").arg(config.home()));

    QString why;
    RelayServer::Options options;
    const auto allowed = config.allowedNetworks(&why);
    if (!allowed)
        return failWith(why);
    options.allowed = *allowed;
    // An empty value or "localhost" means IPv4 loopback, and "any" or "*" means every interface.
    // Anything else must be a literal address: QHostAddress does not resolve host names, so
    // "myhost" gives a null address and the check below fails.
    const QString listen = config.listen.trimmed().toLower();
    if (listen == QLatin1String("localhost") || listen.isEmpty())
        options.listen = QHostAddress::LocalHost;
    else if (listen == QLatin1String("any") || listen == QLatin1String("*"))
        options.listen = QHostAddress::Any;
    else
        options.listen = QHostAddress(config.listen.trimmed());
    if (options.listen.isNull())
        return failWith(QStringLiteral("Listen: \"%1\" is not an address").arg(config.listen));
    options.port = config.port;
    options.oracle = config.dialect == QLatin1String("oracle");
    options.maxClients = config.maxClients;
    options.maxClientsPerAddress = config.maxClientsPerAddress;
    // At the maximum, 604800 s gives 604800000 ms, which still fits an int.
    options.idleMs = config.idleSeconds * 1000;
    // Widened to qint64 before multiplying so a large limit cannot overflow. For example, 1024 KB
    // gives 1048576 bytes.
    options.maxStatementBytes = qint64(config.maxStatementKB) * 1024;
    options.loginRequired = config.loginRequired;
    options.shapesOnly = config.shapesOnly;
    options.certificateFile = relaysecurity::certificatePath(config.home());
    options.keyFile = relaysecurity::keyPath(config.home());
    options.adminSocket = config.adminSocketPath();
    if (!config.loginRequired)
        err() << "pagora-relay: note: the site has no login: every workstation in Allow may send any statement "
                 "(pagora-relay init --secure makes it a secured site)"
              << Qt::endl;
    // Each library is upgraded before the server starts, and the first failure ends serve without
    // listening.
    for (const RelayLibrary& lib : config.libraries) {
        // Libraries made by an older relay get the columns the lock and audit need.
        auto db = LibraryDatabase::open(config, lib, QStringLiteral("upgrade"), &why);
        if (!db || !RelayAdmin(*db).upgradeSchema(&why))
            return failWith(QStringLiteral("library %1 cannot be brought up to date: %2").arg(lib.name, why));
    }

    // The note appears only when listening beyond loopback while every Allow network is a loopback
    // one. An empty Allow list also leaves onlyLoopback true, so the note is shown then as well.
    if (!options.listen.isLoopback()) {
        bool onlyLoopback = true;
        for (const auto& net : options.allowed)
            onlyLoopback = onlyLoopback && net.first.isLoopback();
        if (onlyLoopback)
            err() << "pagora-relay: note: Allow names only this machine, so workstations elsewhere are refused "
                     "until Allow (relay.ini or --allow) names their network"
                  << Qt::endl;
    }
    // The log is opened before the server is built, because the server is given it and writes to
    // it.
    RelayLog log;
    if (!log.open(config.logPath(), &why))
        return failWith(why);
    RelayServer server(config, options, log);
    if (!server.start(&why))
        return failWith(why);

    // Until the handlers below are installed, SIGINT and SIGTERM keep their default action and end
    // the process outright.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return failWith(QStringLiteral("cannot set up signal handling"));
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    // Reading the byte empties the pipe so the notifier does not fire again, and quit() makes
    // exec() below return.
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // With SIGPIPE ignored, a write to a socket whose peer has gone returns an error instead of
    // killing the relay.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList names;
    for (const RelayLibrary& lib : config.libraries)
        names << lib.name + (lib.backend == SqlBackend::SQLite ? QStringLiteral(" (SQLite)")
                                                               : QStringLiteral(" (PostgreSQL)"));
    // An IPv6 address is bracketed so its colons are not confused with the port, for example
    // "[::1]:2063".
    const QString address = server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                                ? QLatin1Char('[') + server.serverAddress().toString() + QLatin1Char(']')
                                : server.serverAddress().toString();
    // The .arg calls fill the placeholders in turn: names and address fill %1 and %2, the port
    // fills %3, and the dialect and mode fill %4 and %5. A secured site reads, for example,
    // "secured (TLS, login, workstation statements only)".
    log.event(QStringLiteral("serving %1 on %2:%3, %4 statement form, %5")
                  .arg(names.join(QStringLiteral(", ")), address)
                  .arg(server.serverPort())
                  .arg(config.dialect, config.loginRequired
                                           ? QStringLiteral("secured (TLS, login, %1)")
                                                 .arg(config.shapesOnly ? QStringLiteral("workstation statements only")
                                                                        : QStringLiteral("any statement"))
                                           : QStringLiteral("without login")));
    out() << "pagora-relay: serving " << names.join(QStringLiteral(", ")) << " on " << address << ':'
          << server.serverPort() << " (" << config.dialect << " statement form); log " << config.logPath() << Qt::endl;
    // Runs until a signal quits the loop. The clients are then stopped, "stopped" is logged, and
    // exec's code becomes the exit status.
    const int code = QCoreApplication::exec();
    server.stopAll();
    log.event(QStringLiteral("stopped"));
    return code;
}

// One statement through the administrator's socket of the relay serving this home.
bool localQuery(const RelayConfig& config,
                const QString& library,
                const QString& statement,
                int timeoutMs,
                SqlGrid& grid,
                int& rows,
                int& columns,
                QString* error) {
    // The relay must already be serving this home, because the socket is local. Connecting gives
    // up after 5 s, and the error names both the home and the socket path.
    QLocalSocket socket;
    socket.connectToServer(config.adminSocketPath());
    if (!socket.waitForConnected(5000)) {
        *error = QStringLiteral("no relay serves %1 on this machine (%2: %3)")
                     .arg(config.home(), config.adminSocketPath(), socket.errorString());
        return false;
    }
    socket.write(relaywire::statementLine(library, statement));
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    // The reply may arrive in pieces, so reading goes on until the terminator is seen. With a
    // timeout, each wait takes the time left, at least 1 ms: for 3000 ms with 2500 elapsed, it
    // waits 500. Without a timeout, it waits 60 s at a time with no overall limit.
    while (!reply.contains(relaywire::kTerminator)) {
        const int left = timeoutMs > 0 ? int(qMax<qint64>(1, timeoutMs - t.elapsed())) : 60000;
        if (!socket.waitForReadyRead(left)) {
            // A wait that times out while the socket is still connected and within the limit is
            // not an error; the loop just tries again. Only a dropped connection or an exhausted
            // timeout ends it.
            if (socket.state() != QLocalSocket::ConnectedState || (timeoutMs > 0 && t.elapsed() >= timeoutMs)) {
                *error = socket.state() != QLocalSocket::ConnectedState
                             ? QStringLiteral("the relay closed the connection")
                             : QStringLiteral("no reply within %1 ms").arg(timeoutMs);
                return false;
            }
        }
        reply += socket.readAll();
    }
    // A refusal or error from the relay is checked before anything else is read from the reply.
    if (const auto refused = relaywire::errorText(reply)) {
        *error = *refused;
        return false;
    }
    // The statement text decides whether rows are expected. If none are, columns is set to -1,
    // which tells commandQuery to print "done", and grid and rows stay untouched.
    if (!relaywire::isRowStatement(library + QLatin1Char(':') + statement)) {
        columns = -1;
        return true;
    }
    const relaywire::ParsedReply parsed = relaywire::parseRowReply(reply, grid);
    if (!parsed.ok) {
        *error = parsed.error;
        return false;
    }
    rows = parsed.rows;
    columns = parsed.columns;
    return true;
}

// The statement is every positional word after "query" joined by single spaces, so "query
// --library L SELECT 1" sends "SELECT 1". --timeout is read in seconds; a non-number gives 0,
// which localQuery treats as no overall limit.
int commandQuery(const CommandArgs& a) {
    const QString server = a.value(QStringLiteral("server"));
    const QString library = a.value(QStringLiteral("library"));
    const QString statement = a.positional.mid(1).join(QLatin1Char(' '));
    if (library.isEmpty() || statement.isEmpty())
        return failWith(QStringLiteral("query [--server HOST[:PORT]] --library NAME STATEMENT"));
    const int timeoutMs = a.has(QStringLiteral("timeout")) ? 1000 * a.value(QStringLiteral("timeout")).toInt() : 0;
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString error;
    if (server.isEmpty()) {
        // The config is built from the home folder but load() is not called, and only its admin
        // socket path is used.
        RelayConfig config(a.has(QStringLiteral("home")) ? a.value(QStringLiteral("home")) : defaultRelayHome());
        if (!localQuery(config, library, statement, timeoutMs, grid, rows, columns, &error))
            return failWith(error);
    } else {
        // The network path sets the global relay server and library and runs the statement through
        // gbRunSQL, the call a workstation uses.
        g().gcRelayServer = server;
        g().gcRelayLibrary = library;
        if (a.has(QStringLiteral("timeout")))
            relayClient().setReplyTimeout(timeoutMs);
        if (!gbRunSQL(statement, grid, rows, columns, &error))
            return failWith(error);
    }
    // The output is a count line such as "1 row, 2 columns", then one tab-separated line per row.
    if (columns < 0) {
        out() << "done" << Qt::endl;
        return 0;
    }
    out() << rows << " row" << (rows == 1 ? "" : "s") << ", " << columns << " column" << (columns == 1 ? "" : "s")
          << '\n';
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << grid.cell(r, c);
        out() << cells.join(QLatin1Char('\t')) << '\n';
    }
    out().flush();
    return 0;
}

}  // namespace

// PAGORA_RELAY_HOME wins. Otherwise the path is XDG_DATA_HOME (or ~/.local/share) plus
// /Pagora/relay; for example, XDG_DATA_HOME=/data gives /data/Pagora/relay.
QString defaultRelayHome() {
    const QString env = qEnvironmentVariable("PAGORA_RELAY_HOME");
    if (!env.isEmpty())
        return env;
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Pagora/relay");
}

// The exit codes are 0 for success, 1 for a failed command and 2 for a usage error. query and
// workstation enrol are sent on before relay.ini is loaded, so they work without a loaded config;
// every other command needs load() to succeed.
int runRelayCommand(const QStringList& arguments) {
    const CommandArgs a = parseArgs(arguments);
    if (!a.error.isEmpty()) {
        failWith(a.error);
        err() << kUsage;
        return 2;
    }
    // --version is checked before --help, so giving both prints only the version.
    if (a.has(QStringLiteral("version"))) {
        out() << "pagora-relay " << PAGORA_VERSION_MAJOR << '.' << PAGORA_VERSION_MINOR << '.' << PAGORA_VERSION_PATCH
              << Qt::endl;
        return 0;
    }
    const QString command = a.positional.value(0);
    if (a.has(QStringLiteral("help")) || command.isEmpty()) {
        out() << kUsage;
        out().flush();
        // Returns 2 only when no command and no --help were given. A bare --help, or --help with
        // any command, returns 0.
        return command.isEmpty() && !a.has(QStringLiteral("help")) ? 2 : 0;
    }
    if (command == QLatin1String("query"))
        return commandQuery(a);
    if (command == QLatin1String("workstation") && a.positional.value(1) == QLatin1String("enrol"))
        return enrolThisWorkstation(a);

    RelayConfig config(a.has(QStringLiteral("home")) ? a.value(QStringLiteral("home")) : defaultRelayHome());
    QString why;
    if (!config.load(&why))
        return failWith(why);
    if (command == QLatin1String("init"))
        return commandInit(config, a);
    if (command == QLatin1String("user"))
        return commandUser(config, a);
    if (command == QLatin1String("serve"))
        return commandServe(config, a);
    if (command == QLatin1String("workstation"))
        return runWorkstationCommand(config, a);
    // Prints one tab-separated line per library: its name, then "sqlite " with the file path, or
    // the PostgreSQL target.
    if (command == QLatin1String("library") && a.positional.value(1) == QLatin1String("list")) {
        for (const RelayLibrary& lib : config.libraries) {
            out() << lib.name << '\t'
                  << (lib.backend == SqlBackend::SQLite ? QStringLiteral("sqlite ") + config.sqlitePath(lib)
                                                        : lib.target)
                  << '\n';
        }
        out().flush();
        return 0;
    }
    failWith(QStringLiteral("unknown command %1").arg(command));
    err() << kUsage;
    return 2;
}

// QMultiHash::values returns the latest insertion first, so reversing restores command-line order.
QStringList CommandArgs::values(const QString& name) const {
    QStringList v = options.values(name);
    std::reverse(v.begin(), v.end());  // QMultiHash gives the last first
    return v;
}

// "-h" is the only short option. "--name=value" and "--name value" are both accepted. Any other
// argument, including a single-dash one such as "-v", becomes positional. Parsing stops at the
// first error and returns what it has gathered, with error set.
CommandArgs parseCommandArgs(const QStringList& arguments,
                             const QStringList& withValue,
                             const QStringList& flags,
                             bool repeatable) {
    CommandArgs a;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("-h")) {
            a.options.insert(QStringLiteral("help"), {});
        } else if (arg.startsWith(QLatin1String("--"))) {
            QString name = arg.mid(2);
            QString value;
            bool inlineValue = false;
            if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                inlineValue = true;
            }
            if (flags.contains(name)) {
                a.options.insert(name, {});
            } else if (withValue.contains(name)) {
                if (!inlineValue) {
                    if (i + 1 >= arguments.size()) {
                        a.error = QStringLiteral("--%1 needs a value").arg(name);
                        return a;
                    }
                    // The next argument is taken as the value even when it starts with "--", so
                    // "--library --secure" sets the library to "--secure".
                    value = arguments.at(++i);
                }
                // Only valued options are checked for repeats. A repeated flag is simply inserted
                // again.
                if (!repeatable && a.options.contains(name)) {
                    a.error = QStringLiteral("--%1 is given twice").arg(name);
                    return a;
                }
                a.options.insert(name, value);
            } else {
                a.error = QStringLiteral("unknown option %1").arg(arg);
                return a;
            }
        } else {
            a.positional << arg;
        }
    }
    return a;
}

}  // namespace pagora
