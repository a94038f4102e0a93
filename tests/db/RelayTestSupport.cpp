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

// last remembers the previous server across calls; the client is closed when the server changes or
// the connection has dropped, so the next statement connects afresh. The type probe then sets the
// statement form that RelayCase checks.
void useRelay(const QString& server, const QString& library) {
    static QString last;
    if (server != last || !relayClient().isConnected())
        relayClient().close();  // a new relay: connect afresh
    last = server;
    g().gcRelayServer = server;
    g().gcRelayLibrary = library;
    relayClient().setReplyTimeout(30000);
    gxProbeDatabaseType();
}

// A failed statement or a negative row count fails the current test, but the grid is still
// returned; rowsOut is optional.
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

// One site per backend with two relays, one serving each statement form, shared by every test.
// tried stops a failed setup from being retried, and why keeps the reason for each later caller.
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
    // The client is closed first and the map cleared before the application ends, so the RelaySite
    // destructors stop the relays and drop the database while Qt is still running.
    void TearDown() override {
        relayClient().close();
        sharedSites().clear();
    }
};
// Registered during static initialisation; gtest takes ownership of the environment and runs its
// TearDown after all tests.
[[maybe_unused]] ::testing::Environment* const g_sharedSitesEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedSitesEnvironment);

}  // namespace

// The site and both relays are created lazily, on the first request for that backend.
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

// A missing PostgreSQL server is a skip outside CI, where CI is not "true"; SQLite, and PostgreSQL
// under CI, must be available or the test fails.
bool mayGoWithout(Backend backend) {
    return backend == Backend::Postgres && qEnvironmentVariable("CI") != QLatin1String("true");
}

const char* backendName(Backend backend) {
    return backend == Backend::Postgres ? "PostgreSQL" : "SQLite";
}

std::string relayParamName(const ::testing::TestParamInfo<RelayParam>& info) {
    return info.param.oracle ? "OracleForm" : "OtherForm";
}

void RelayCase::SetUp() {
    QString why;
    const QString server = sharedRelay(GetParam().backend, GetParam().oracle, &why);
    // FAIL() returns from SetUp, so the skip below is reached only when going without the backend
    // is allowed.
    if (server.isEmpty()) {
        if (!mayGoWithout(GetParam().backend))
            FAIL() << "no relay on " << backendName(GetParam().backend) << ": " << why.toStdString();
        GTEST_SKIP() << backendName(GetParam().backend) << " cannot run here: " << why.toStdString();
    }
    m_server = server;
    m_home.emplace();
    m_ui.emplace();
    useRelay(server, RelaySite::library());
    ASSERT_EQ(g().gbOracle, GetParam().oracle) << "the probe gives the statement form";
    // The tables are emptied before each test; PEOPLEGROUPS goes before PEOPLE, whose SYSTEM_ID
    // values it refers to. GROUPS is kept, because addPerson looks groups up there.
    for (const char* table : {"PA_BATCH", "PA_AUDIT", "PA_CONFIG", "PEOPLEGROUPS", "PEOPLE", "SECURITY", "PROFILE"})
        relayExec(QStringLiteral("DELETE FROM DOCSADM.%1").arg(QLatin1String(table)));
    const QString admin = QStringLiteral("PAGORA_ADMIN"), scan = QStringLiteral("PAGORA_SCAN"),
                  profile = QStringLiteral("PAGORA_PROFILE"), view = QStringLiteral("PAGORA_VIEW");
    addPerson(QStringLiteral("ADMIN1"), QStringLiteral("Ann Admin"), {admin});
    addPerson(QStringLiteral("SCAN1"), QStringLiteral("Sam Scan"), {scan});
    addPerson(QStringLiteral("QA1"), QStringLiteral("Quinn Qa"), {scan});
    addPerson(QStringLiteral("PROF1"), QStringLiteral("Pat Profile"), {profile});
    // The people cover each group, two groups at once, a disabled administrator, an e-mail address
    // and a mixed-case user id.
    addPerson(QStringLiteral("BOTH1"), QStringLiteral("Bo Both"), {scan, profile}, false,
              QStringLiteral("bo@example.org"));
    addPerson(QStringLiteral("VIEW1"), QStringLiteral("Val View"), {view});
    addPerson(QStringLiteral("DISADM"), QStringLiteral("Dee Disabled"), {admin}, true);
    addPerson(QStringLiteral("mIxEd"), QStringLiteral("Max Mixed"), {scan});
}

// Undoes SetUp in reverse, clearing the identity before the UI and home it may rely on.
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
    // The e-mail value is quoted only when present, so an empty one is stored as SQL null.
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PEOPLE (USER_ID, FULL_NAME, DISABLED, EMAIL_ADDRESS) "
                             "VALUES ('%1', '%2', '%3', %4)")
                  .arg(userId, fullName, disabled ? QStringLiteral("Y") : QStringLiteral("N"),
                       email.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + email + QLatin1Char('\'')));
    for (const QString& group : groups) {
        // Each membership is inserted through INSERT ... SELECT, so a group id missing from GROUPS
        // adds no row and raises no error.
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
    // Later statements run as this user in the shared test library until TearDown clears the
    // identity.
    setDmsIdentity(std::make_unique<FixedIdentity>(userId, RelaySite::library()));
}

}  // namespace pagora::test
