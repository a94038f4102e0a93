// SPDX-License-Identifier: GPL-3.0-or-later
#include "RelayTestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <map>

#include "db/RelayClient.h"
#include "startup/Globals.h"

namespace pagora::test {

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
    if (pg.socket.isEmpty() || pg.port <= 0) {
        *whyNot = QStringLiteral("the PostgreSQL state file is incomplete");
        return std::nullopt;
    }
    return pg;
}

RelayRun runRelay(const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"), arguments);
    RelayRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("pagora-relay did not finish");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

namespace {

std::atomic<int> g_databaseCounter{0};

bool pgAdmin(const PostgresServer& pg, const QString& sql, QString* why) {
    const QString name = QStringLiteral("pg-admin");
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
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

std::unique_ptr<RelaySite> RelaySite::create(Backend backend, QString* whyNot) {
    std::unique_ptr<RelaySite> site(new RelaySite(backend));
    QStringList init = {QStringLiteral("--home"), site->home(), QStringLiteral("init"), QStringLiteral("--library"),
                        library()};
    if (backend == Backend::Postgres) {
        site->m_pg = postgresServer(whyNot);
        if (!site->m_pg)
            return nullptr;
        site->m_pgDatabase =
            QStringLiteral("pagora_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_databaseCounter);
        if (!pgAdmin(*site->m_pg, QStringLiteral("CREATE DATABASE ") + site->m_pgDatabase, whyNot))
            return nullptr;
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
    p->start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"),
             QStringList{QStringLiteral("--home"), home(), QStringLiteral("serve"), QStringLiteral("--port"),
                         QStringLiteral("0")} +
                 extra);
    static const QRegularExpression ready(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+) "));
    QByteArray seen;
    while (p->waitForReadyRead(10000) || p->state() == QProcess::Running) {
        seen += p->readAllStandardOutput();
        const auto m = ready.match(QString::fromUtf8(seen));
        if (m.hasMatch()) {
            const QString server = QStringLiteral("127.0.0.1:") + m.captured(1);
            m_relays.append({server, p});
            return server;
        }
        if (p->state() != QProcess::Running)
            break;
    }
    if (why)
        *why =
            QStringLiteral("pagora-relay serve did not start: ") + QString::fromUtf8(seen + p->readAllStandardError());
    p->kill();
    p->waitForFinished();
    delete p;
    return {};
}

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

void useRelay(const QString& server, const QString& library) {
    static QString last;
    if (server != last || !relayClient().isConnected())
        relayClient().close();  // a new relay: connect afresh
    last = server;
    g().gcRelayServer = server;
    g().gcRelayLibrary = library;
    relayClient().setReplyTimeout(30000);
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(QStringLiteral("SELECT %DATABASETYPE%"), grid, rows, columns);
    g().gbOracle = rows > 0 && grid.cell(0, 0) == QLatin1String("ORACLE");
}

SqlGrid relayRows(const QString& sql, int* rowsOut) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString error;
    const bool ok = gbRunSQL(sql, grid, rows, columns, &error);
    EXPECT_TRUE(ok && rows >= 0) << qPrintable(sql) << ": " << qPrintable(error);
    if (rowsOut)
        *rowsOut = rows;
    return grid;
}

void relayExec(const QString& sql) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString error;
    EXPECT_TRUE(gbRunSQL(sql, grid, rows, columns, &error)) << qPrintable(sql) << ": " << qPrintable(error);
}

}  // namespace pagora::test

namespace pagora::test {

namespace {

struct SharedSite {
    std::unique_ptr<RelaySite> site;
    QString oracle;
    QString sqlServer;
    QString why;
    bool tried = false;
};

std::map<Backend, SharedSite>& sharedSites() {
    static std::map<Backend, SharedSite> sites;
    return sites;
}

// The relays stop when the tests are done, while the application still runs.
class SharedSitesEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        relayClient().close();
        sharedSites().clear();
    }
};
[[maybe_unused]] ::testing::Environment* const g_sharedSitesEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedSitesEnvironment);

}  // namespace

QString sharedRelay(Backend backend, bool oracle, QString* whyNot) {
    SharedSite& s = sharedSites()[backend];
    if (!s.tried) {
        s.tried = true;
        s.site = RelaySite::create(backend, &s.why);
        if (s.site) {
            s.oracle = s.site->serve({QStringLiteral("--dialect"), QStringLiteral("oracle")}, &s.why);
            s.sqlServer = s.site->serve({QStringLiteral("--dialect"), QStringLiteral("sqlserver")}, &s.why);
        }
    }
    const QString server = oracle ? s.oracle : s.sqlServer;
    if (server.isEmpty())
        *whyNot = s.why;
    return server;
}

std::string relayParamName(const ::testing::TestParamInfo<RelayParam>& info) {
    return info.param.oracle ? "OracleForm" : "OtherForm";
}

void RelayCase::SetUp() {
    QString why;
    const QString server = sharedRelay(GetParam().backend, GetParam().oracle, &why);
    if (server.isEmpty())
        GTEST_SKIP() << why.toStdString();
    m_home.emplace();
    m_ui.emplace();
    useRelay(server, RelaySite::library());
    ASSERT_EQ(g().gbOracle, GetParam().oracle) << "the probe gives the statement form";
    for (const char* table : {"PA_BATCH", "PA_AUDIT", "PA_CONFIG", "PEOPLEGROUPS", "PEOPLE", "SECURITY", "PROFILE"})
        relayExec(QStringLiteral("DELETE FROM DOCSADM.%1").arg(QLatin1String(table)));
    const QString admin = QStringLiteral("PAGORA_ADMIN"), scan = QStringLiteral("PAGORA_SCAN"),
                  profile = QStringLiteral("PAGORA_PROFILE"), view = QStringLiteral("PAGORA_VIEW");
    addPerson(QStringLiteral("ADMIN1"), QStringLiteral("Ann Admin"), {admin});
    addPerson(QStringLiteral("SCAN1"), QStringLiteral("Sam Scan"), {scan});
    addPerson(QStringLiteral("QA1"), QStringLiteral("Quinn Qa"), {scan});
    addPerson(QStringLiteral("PROF1"), QStringLiteral("Pat Profile"), {profile});
    addPerson(QStringLiteral("BOTH1"), QStringLiteral("Bo Both"), {scan, profile}, false,
              QStringLiteral("bo@example.org"));
    addPerson(QStringLiteral("VIEW1"), QStringLiteral("Val View"), {view});
    addPerson(QStringLiteral("DISADM"), QStringLiteral("Dee Disabled"), {admin}, true);
    addPerson(QStringLiteral("mIxEd"), QStringLiteral("Max Mixed"), {scan});
}

void RelayCase::TearDown() {
    setDmsIdentity(nullptr);
    m_ui.reset();
    m_home.reset();
}

void RelayCase::addPerson(const QString& userId,
                          const QString& fullName,
                          const QStringList& groups,
                          bool disabled,
                          const QString& email) {
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PEOPLE (USER_ID, FULL_NAME, DISABLED, EMAIL_ADDRESS) "
                             "VALUES ('%1', '%2', '%3', %4)")
                  .arg(userId, fullName, disabled ? QStringLiteral("Y") : QStringLiteral("N"),
                       email.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + email + QLatin1Char('\'')));
    for (const QString& group : groups) {
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) "
                                 "SELECT P.SYSTEM_ID, G.SYSTEM_ID FROM DOCSADM.PEOPLE P, DOCSADM.GROUPS G "
                                 "WHERE P.USER_ID = '%1' AND G.GROUP_ID = '%2'")
                      .arg(userId, group));
    }
}

QString RelayCase::systemId(const QString& userId) {
    return relayRows(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = '%1'").arg(userId))
        .cell(0, 0);
}

void RelayCase::setUser(const QString& userId) {
    setDmsIdentity(std::make_unique<FixedIdentity>(userId, RelaySite::library()));
}

}  // namespace pagora::test
