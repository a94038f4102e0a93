// SPDX-License-Identifier: GPL-3.0-or-later
#include "RelaySite.h"

#include <sys/prctl.h>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <csignal>

namespace pagora::test {

// A readable skip file wins over everything else, and its trimmed text becomes the reason;
// otherwise the env file must exist and hold KEY=value lines.
std::optional<PostgresServer> postgresServer(QString* whyNot) {
    const QString state = qEnvironmentVariable("PAGORA_PG_STATE");
    if (state.isEmpty()) {
        *whyNot = QStringLiteral("PAGORA_PG_STATE is not set (run the tests with ctest)");
        return std::nullopt;
    }
    QFile skip(state + QStringLiteral("/skip"));
    if (skip.open(QIODevice::ReadOnly)) {
        *whyNot = QString::fromUtf8(skip.readAll()).trimmed();
        return std::nullopt;
    }
    QFile env(state + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly)) {
        *whyNot = QStringLiteral("no PostgreSQL server was started for this run");
        return std::nullopt;
    }
    PostgresServer pg;
    // Each line is split at its first '=' only, and every single quote is removed, so a
    // shell-quoted PAGORA_PG_PORT='6000' becomes 6000; blank lines and unknown keys are ignored.
    for (const QByteArray& raw : env.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QString key = line.section(QLatin1Char('='), 0, 0);
        QString value = line.section(QLatin1Char('='), 1);
        value.remove(QLatin1Char('\''));
        if (key == QLatin1String("PAGORA_PG_SOCKET"))
            pg.socket = value;
        else if (key == QLatin1String("PAGORA_PG_PORT"))
            pg.port = value.toInt();
        else if (key == QLatin1String("PAGORA_PG_USER"))
            pg.user = value;
    }
    // The user may stay empty, but a socket and a positive port are required; a port that toInt
    // cannot read gives 0 and is refused here.
    if (pg.socket.isEmpty() || pg.port <= 0) {
        *whyNot = QStringLiteral("the PostgreSQL state file is incomplete");
        return std::nullopt;
    }
    return pg;
}

void endWithThisProcess(QProcess& process) {
    // A test or benchmark that is killed must not leave relays running.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Output is read only after the process exits. A timeout, or a program that never starts, kills
// the process and returns code -1 with a fixed message in err.
RelayRun runRelay(const QStringList& arguments, int timeoutMs) {
    QProcess p;
    endWithThisProcess(p);
    p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"), arguments);
    RelayRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("pagora-relay did not finish");
        return r;
    }
    // A crash is reported as -1, so callers can test code != 0 without checking the exit status
    // themselves.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

namespace {

// Gives each site in this process its own database number; combined with the pid, the names stay
// apart across test processes that share one server.
std::atomic<int> g_databaseCounter{0};

// Reuses one named connection to the maintenance database "postgres", because CREATE and DROP
// DATABASE cannot run inside the database they name. The inner braces end the database and query
// handles before the result is returned.
bool pgAdmin(const PostgresServer& pg, const QString& sql, QString* why) {
    const QString name = QStringLiteral("pg-admin");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The settings are applied on every call but take effect only when the connection is
        // opened; libpq reads a host that is a path as a socket directory.
        db.setHostName(pg.socket);
        db.setPort(pg.port);
        db.setUserName(pg.user);
        db.setDatabaseName(QStringLiteral("postgres"));
        ok = db.isOpen() || db.open();
        if (!ok) {
            *why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                *why = q.lastError().text();
        }
    }
    return ok;
}

}  // namespace

// The plain and secured sites differ only in the extra options passed to init.
std::unique_ptr<RelaySite> RelaySite::create(Backend backend, QString* whyNot) {
    return make(backend, {}, whyNot);
}

std::unique_ptr<RelaySite> RelaySite::createSecured(Backend backend, QString* whyNot) {
    return make(backend, {QStringLiteral("--secure")}, whyNot);
}

RelayRun RelaySite::relay(const QStringList& arguments) const {
    return runRelay(QStringList{QStringLiteral("--home"), home()} + arguments);
}

std::optional<RelayEnrolment> RelaySite::enrol(const QString& workstation, QString* why, const QString& kioskUser) {
    QStringList args = {QStringLiteral("workstation"), QStringLiteral("add"),
                        QStringLiteral("--library"),   library(),
                        QStringLiteral("--name"),      workstation};
    if (!kioskUser.isEmpty())
        args << QStringLiteral("--kiosk-user") << kioskUser;
    const RelayRun r = relay(args);
    // Takes the first run of non-space characters after "--code " in stdout; without it, or if
    // parsing fails, the reason holds the exit code, stdout and stderr, and why may be null.
    static const QRegularExpression code(QStringLiteral("--code (\\S+)"));
    const auto m = code.match(r.out);
    const auto e = m.hasMatch() ? RelayEnrolment::parse(m.captured(1)) : std::nullopt;
    if (!e && why)
        *why = QStringLiteral("workstation add failed (%1): %2%3").arg(r.code).arg(r.out, r.err);
    return e;
}

bool RelaySite::addUser(const QString& userId, const QString& fullName, const QStringList& groups, QString* why) {
    QStringList args = {QStringLiteral("user"),        QStringLiteral("add"),
                        QStringLiteral("--library"),   library(),
                        QStringLiteral("--user-id"),   userId,
                        QStringLiteral("--full-name"), fullName};
    // Each group becomes its own --group argument.
    for (const QString& group : groups)
        args << QStringLiteral("--group") << group;
    const RelayRun r = relay(args);
    if (r.code != 0 && why)
        *why = r.err;
    return r.code == 0;
}

std::unique_ptr<RelaySite> RelaySite::make(Backend backend, const QStringList& initOptions, QString* whyNot) {
    // The site is built first so that its temporary directory already exists to serve as --home
    // for init.
    std::unique_ptr<RelaySite> site(new RelaySite(backend));
    QStringList init = QStringList{QStringLiteral("--home"), site->home(), QStringLiteral("init"),
                                   QStringLiteral("--library"), library()} +
                       initOptions;
    if (backend == Backend::Postgres) {
        site->m_pg = postgresServer(whyNot);
        if (!site->m_pg)
            return nullptr;
        // Names look like pagora_test_4242_1. Since this is set before CREATE DATABASE runs, a
        // failed create still leads the destructor to issue its DROP ... IF EXISTS.
        site->m_pgDatabase =
            QStringLiteral("pagora_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_databaseCounter);
        if (!pgAdmin(*site->m_pg, QStringLiteral("CREATE DATABASE ") + site->m_pgDatabase, whyNot))
            return nullptr;
        // The authority part carries no host, so the socket directory goes in the host query
        // parameter; the last arg call fills %4 with the port.
        site->m_pgUrl = QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
                            .arg(site->m_pg->user, site->m_pgDatabase, site->m_pg->socket)
                            .arg(site->m_pg->port);
        init << QStringLiteral("--postgres") << site->m_pgUrl;
    }
    const RelayRun r = runRelay(init);
    if (r.code != 0) {
        *whyNot = QStringLiteral("pagora-relay init failed: ") + r.err;
        return nullptr;
    }
    return site;
}

// Each relay gets SIGTERM and five seconds before it is killed. The database is dropped only after
// that, with FORCE ending any sessions still open, and a failed drop is ignored.
RelaySite::~RelaySite() {
    for (auto& [server, process] : m_relays) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
        delete process;
    }
    if (m_pg && !m_pgDatabase.isEmpty()) {
        QString why;
        pgAdmin(*m_pg, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase), &why);
    }
}

QString RelaySite::serve(const QStringList& extra, QString* why) {
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    endWithThisProcess(*p);
    p->start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"),
             QStringList{QStringLiteral("--home"), home(), QStringLiteral("serve"), QStringLiteral("--port"),
                         QStringLiteral("0")} +
                 extra);
    static const QRegularExpression ready(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+) "));
    QByteArray seen;
    // The loop keeps going while output arrives within ten seconds or the process is still
    // running, and it stops once the process exits without the ready text.
    while (p->waitForReadyRead(10000) || p->state() == QProcess::Running) {
        seen += p->readAllStandardOutput();
        const auto m = ready.match(QString::fromUtf8(seen));
        if (m.hasMatch()) {
            const QString server = QStringLiteral("127.0.0.1:") + m.captured(1);
            // From here m_relays owns the process, and stop() or the destructor deletes it.
            m_relays.append({server, p});
            return server;
        }
        if (p->state() != QProcess::Running)
            break;
    }
    // On failure, everything seen on stdout plus stderr becomes the reason, and the process is
    // killed and deleted.
    if (why)
        *why =
            QStringLiteral("pagora-relay serve did not start: ") + QString::fromUtf8(seen + p->readAllStandardError());
    p->kill();
    p->waitForFinished();
    delete p;
    return {};
}

// Returns 0 both for an unknown address and for a relay that has already exited.
qint64 RelaySite::processId(const QString& server) const {
    for (const auto& [address, process] : m_relays) {
        if (address == server && process->state() == QProcess::Running)
            return process->processId();
    }
    return 0;
}

// Removes only the first entry with that address, waiting up to five seconds for it to exit before
// deleting it; an unknown address does nothing.
void RelaySite::stop(const QString& server) {
    for (qsizetype i = 0; i < m_relays.size(); ++i) {
        if (m_relays.at(i).first == server) {
            QProcess* p = m_relays.at(i).second;
            p->terminate();
            p->waitForFinished(5000);
            delete p;
            m_relays.removeAt(i);
            return;
        }
    }
}

}  // namespace pagora::test
