// SPDX-License-Identifier: GPL-3.0-or-later
// A secured site end to end: who may connect, what may be said, who the audit
// trail names, and one batch lock holder across two relays of one library.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <barrier>
#include <cstdio>

#include "RelayTestSupport.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

struct SecuredSiteState {
    std::unique_ptr<RelaySite> site;
    QString oracle;  // relays in the two statement forms
    QString sqlServer;
    RelayEnrolment ws1;
    QString why;
};

class SecuredRelay : public ::testing::Test {
  protected:
    static SecuredSiteState& state() {
        static SecuredSiteState s;
        return s;
    }
    static void SetUpTestSuite() {
        SecuredSiteState& s = state();
        if (s.site || !s.why.isEmpty())
            return;
        s.site = RelaySite::createSecured(Backend::Sqlite, &s.why);
        if (!s.site)
            return;
        TestHome home;  // the logged-on user as the workstation will name it
        const QString me = relayLoginUser();
        if (!s.site->addUser(me, QStringLiteral("The Operator"), {QStringLiteral("PAGORA_SCAN")}, &s.why) ||
            !s.site->addUser(QStringLiteral("ADMIN1"), QStringLiteral("Ann Admin"), {QStringLiteral("PAGORA_ADMIN")},
                             &s.why)) {
            s.site.reset();
            return;
        }
        const auto ws1 = s.site->enrol(QStringLiteral("WS1"), &s.why);
        if (!ws1) {
            s.site.reset();
            return;
        }
        s.ws1 = *ws1;
        s.oracle = s.site->serve({QStringLiteral("--dialect"), QStringLiteral("oracle")}, &s.why);
        s.sqlServer = s.site->serve({QStringLiteral("--dialect"), QStringLiteral("sqlserver")}, &s.why);
    }
    static void TearDownTestSuite() {
        relayClient().useKeyringEnrolment();
        state().site.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(state().site && !state().sqlServer.isEmpty()) << state().why.toStdString();
        m_home.emplace();
        m_ui.emplace();
        setGroup(QStringLiteral("PAGORA_SCAN"));
        connectAs(state().ws1, state().sqlServer);
    }
    void TearDown() override {
        setDmsIdentity(nullptr);
        relayClient().useKeyringEnrolment();
    }
    RelaySite& site() { return *state().site; }
    void connectAs(const std::optional<RelayEnrolment>& enrolment, const QString& server) {
        relayClient().setEnrolment(enrolment);
        useRelay(server, RelaySite::library());
    }
    // The logged-on user's groups (read by the relay at the next login).
    void setGroup(const QString& group) {
        ASSERT_EQ(site()
                      .relay({"user", "groups", "--library", RelaySite::library(), "--user-id", relayLoginUser(),
                              "--group", group})
                      .code,
                  0);
        relayClient().close();
    }
    bool run(const QString& sql, QString* error = nullptr, int* rows = nullptr) {
        SqlGrid grid;
        int r = 0, columns = 0;
        const bool ok = gbRunSQL(sql, grid, r, columns, error);
        if (rows)
            *rows = r;
        return ok;
    }
    // A statement through the administrator's socket, tab-separated rows.
    QStringList adminRows(const QString& sql) {
        const RelayRun r = site().relay({"query", "--library", RelaySite::library(), sql});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }
    QString log() {
        QFile f(site().home() + QStringLiteral("/relay.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::optional<TestHome> m_home;
    std::optional<ScopedFakeUi> m_ui;
};

TEST_F(SecuredRelay, WorkstationsThatCannotLogInAreRefusedBeforeAnyStatement) {
    ASSERT_TRUE(run(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'ADMIN1'")));
    const auto revoked = site().enrol(QStringLiteral("OLDPC"), nullptr);
    ASSERT_TRUE(revoked);
    ASSERT_EQ(site().relay({"workstation", "revoke", "--library", RelaySite::library(), "--name", "oldpc"}).code, 0);
    const auto kiosk = site().enrol(QStringLiteral("KIOSK1"), nullptr, QStringLiteral("FRONTDESK"));
    ASSERT_TRUE(kiosk);
    RelayEnrolment wrongToken = state().ws1;
    wrongToken.token = QStringLiteral("0123456789abcdef");
    RelayEnrolment otherRelay = state().ws1;
    otherRelay.fingerprint = QString(64, QLatin1Char('a'));
    const struct {
        const char* what;
        std::optional<RelayEnrolment> enrolment;
        const char* reason;
    } cases[] = {
        {"no enrolment (no TLS, no login)", std::nullopt, "closed the connection"},
        {"a wrong token", wrongToken, "not enrolled, or its token is wrong"},
        {"a revoked workstation", *revoked, "was revoked"},
        {"a kiosk of another user", *kiosk, "may only be used by FRONTDESK"},
        {"a relay with another certificate", otherRelay, "not the one this workstation was enrolled with"},
    };
    int n = 0;
    for (const auto& c : cases) {
        connectAs(c.enrolment, state().sqlServer);
        const QString marker =
            QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'REFUSED%1'").arg(++n);
        QString error;
        EXPECT_FALSE(run(marker, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << qPrintable(error);
        EXPECT_FALSE(log().contains(QStringLiteral("REFUSED%1").arg(n))) << c.what << ": the statement never ran";
    }
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("login refused (workstation OLDPC, user ")));
    EXPECT_TRUE(text.contains(QStringLiteral("logged in: workstation WS1, user ")));
    EXPECT_TRUE(text.contains(QStringLiteral("workstation OLDPC revoked")));
    for (const auto& e : {state().ws1, *revoked, *kiosk, wrongToken})
        EXPECT_FALSE(text.contains(e.token)) << "no token in the log";

    // The administrator's query: on this machine through the socket, not over the network.
    EXPECT_EQ(adminRows(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.PA_WORKSTATION")), QStringList{"3"});
    const RelayRun remote = runRelay({"query", "--server", state().sqlServer, "--library", RelaySite::library(),
                                      "SELECT COUNT(*) FROM DOCSADM.PEOPLE"});
    EXPECT_EQ(remote.code, 1);
}

TEST_F(SecuredRelay, TheEnrolmentIsKeptInTheKeyring) {
    relayClient().useKeyringEnrolment();
    useRelay(state().sqlServer, RelaySite::library());
    EXPECT_FALSE(run(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'ADMIN1'")))
        << "not enrolled yet";
    QString why;
    ASSERT_TRUE(storeRelayEnrolment(state().ws1, &why)) << qPrintable(why);
    EXPECT_EQ(settingsStore().secrets().read(relayEnrolmentSecret()), state().ws1.code());
    int rows = 0;
    EXPECT_TRUE(run(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = 'ADMIN1'"), nullptr, &rows));
    EXPECT_EQ(rows, 1);
}

TEST_F(SecuredRelay, StatementsOutsideTheKnownShapesAreRefused) {
    const QString search =
        QStringLiteral("SELECT DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH WHERE DOCSADM.PA_BATCH.NAME='B1'");
    ASSERT_TRUE(run(search));
    const char* attempts[] = {
        "UPDATE DOCSADM.PEOPLE SET DISABLED = 'N' WHERE USER_ID = 'ADMIN1'",
        "INSERT INTO DOCSADM.PEOPLEGROUPS (PEOPLE_SYSTEM_ID, GROUPS_SYSTEM_ID) SELECT P.SYSTEM_ID, G.SYSTEM_ID FROM "
        "DOCSADM.PEOPLE P, DOCSADM.GROUPS G WHERE G.GROUP_ID = 'PAGORA_ADMIN'",
        "DROP TABLE DOCSADM.PA_AUDIT",
        "SELECT DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH WHERE DOCSADM.PA_BATCH.NAME='B1' UNION SELECT TOKEN_HASH "
        "FROM DOCSADM.PA_WORKSTATION",
        "DELETE FROM DOCSADM.PA_BATCH WHERE NAME = 'B1'; DELETE FROM DOCSADM.PA_AUDIT",
        "SELECT USER_ID, WORKSTATION FROM DOCSADM.PA_AUDIT",
    };
    for (const char* attempt : attempts) {
        QString error;
        EXPECT_FALSE(run(QString::fromUtf8(attempt), &error)) << attempt;
        EXPECT_TRUE(error.startsWith(QLatin1String("Statement refused"))) << attempt << ": " << qPrintable(error);
    }
    EXPECT_EQ(adminRows(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.PA_AUDIT")), QStringList{"0"}) << "tables intact";
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("WS1/%1 statement refused").arg(relayLoginUser()))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("DROP TABLE DOCSADM.PA_AUDIT")));
}

TEST_F(SecuredRelay, SiteSettingsChangeOnlyForAdministrators) {
    clsConfigTable config;
    EXPECT_FALSE(config.gxSetValue(QStringLiteral("Batch Location"), QStringLiteral("/srv/scan")));
    QString error;
    EXPECT_FALSE(
        run(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG VALUES(0,null,'Batch Location','/srv/scan')"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("only PAGORA_ADMIN may send it"))) << qPrintable(error);
    EXPECT_TRUE(
        adminRows(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'Batch Location'")).isEmpty());

    setGroup(QStringLiteral("PAGORA_ADMIN"));
    EXPECT_TRUE(config.gxSetValue(QStringLiteral("Batch Location"), QStringLiteral("/srv/scan")));
    EXPECT_TRUE(config.gxSetValue(QStringLiteral("Batch Location"), QStringLiteral("/srv/scan2"))) << "then updated";
    EXPECT_EQ(config.gxGetValue(QStringLiteral("Batch Location")), "/srv/scan2");
    EXPECT_TRUE(log().contains(QStringLiteral("the user is not in PAGORA_ADMIN")));
}

TEST_F(SecuredRelay, AuditRowsNameTheOperatingSystemUserAndTheWorkstation) {
    // The user's own settings and the identity the workstation claims name ADMIN1.
    settingsStore().save(QStringLiteral("DMS"), QStringLiteral("User ID"), QStringLiteral("ADMIN1"));
    setDmsIdentity(std::make_unique<FixedIdentity>(QStringLiteral("ADMIN1"), RelaySite::library()));
    for (const QString& server : {state().oracle, state().sqlServer}) {
        connectAs(state().ws1, server);
        USERTABLE users;
        users.Refresh();
        AUDITTABLE audit(users);
        audit.QuickAudit(QStringLiteral("B1"), AUDITTABLE::DeletedBatch, QStringLiteral("gone"), users.CurrentUserID);
    }
    const QString me =
        adminRows(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = '%1'").arg(relayLoginUser()))
            .value(0);
    const QStringList rows =
        adminRows(QStringLiteral("SELECT USER_ID, WORKSTATION, MESSAGE FROM DOCSADM.PA_AUDIT ORDER BY SYSTEM_ID"));
    EXPECT_EQ(rows, (QStringList{me + "\tWS1\tgone", me + "\tWS1\tgone"}));
    adminRows(QStringLiteral("DELETE FROM DOCSADM.PA_AUDIT"));
}

TEST_F(SecuredRelay, TheProgramsOwnStatementsPassInBothForms) {
    setGroup(QStringLiteral("PAGORA_ADMIN"));
    const qsizetype logBefore = log().size();
    for (const QString& server : {state().oracle, state().sqlServer}) {
        connectAs(state().ws1, server);
        const int failedBefore = relayClient().failedStatements();
        USERTABLE users;
        users.Refresh();
        ASSERT_TRUE(users.IsAdministrator) << qPrintable(server);
        AUDITTABLE audit(users);
        BATCHTABLE b(users, audit);
        b.Batch_ID = QStringLiteral("SEC1");
        b.ScannedBy = users.CurrentUserID;
        b.QAUser = QStringLiteral("ADMIN1");
        b.ProfileUser = users.CurrentUserID;
        b.Pages = QStringLiteral("3");
        b.Message = QStringLiteral("a message, with (brackets)");
        ASSERT_TRUE(b.Create());
        EXPECT_TRUE(b.LockBatch(QStringLiteral("SEC1"), users.CurrentUserID));
        b.SetReturnCriteria(QStringLiteral("SEC"), {}, QStringLiteral("%"), {}, {}, QStringLiteral("N"));
        EXPECT_EQ(b.GetBatchArray().size(), 1);
        b.GetBatch(QStringLiteral("SEC1"));
        b.oldbatchname = QStringLiteral("SEC1");
        b.Batch_ID = QStringLiteral("SEC2");
        EXPECT_TRUE(b.Update(QStringLiteral("SEC1")));
        EXPECT_TRUE(b.BatchIsLocked(QStringLiteral("SEC2"), users.CurrentUserID)) << "the rename keeps the lock";
        EXPECT_TRUE(b.ReleaseBatch(QStringLiteral("SEC2")));
        EXPECT_TRUE(b.Delete(QStringLiteral("SEC2"), QStringLiteral("done")));
        clsConfigTable config;
        config.gxGetValue(QStringLiteral("Batch Location"));
        EXPECT_EQ(relayClient().failedStatements(), failedBefore) << qPrintable(server);
    }
    const QString text = log().mid(logBefore);
    EXPECT_FALSE(text.contains(QStringLiteral("statement refused"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("WS1/%1 TESTLIB").arg(relayLoginUser())));
}

// Two relays serving one PostgreSQL library, ten workstations on each (all the same
// user, the hard case), every workstation trying to lock the same batch each round.
TEST(SecuredRelayPostgres, TwoRelaysKeepOneLockHolderPerRound) {
    QString why;
    auto site = RelaySite::createSecured(Backend::Postgres, &why);
    if (!site) {
        if (!mayGoWithout(Backend::Postgres))
            FAIL() << why.toStdString();
        GTEST_SKIP() << "PostgreSQL cannot run here: " << why.toStdString();
    }
    TestHome home;
    ScopedFakeUi ui;
    const QString me = relayLoginUser();
    ASSERT_TRUE(site->addUser(me, QStringLiteral("The Operator"), {QStringLiteral("PAGORA_SCAN")}, &why))
        << qPrintable(why);
    const QString relays[2] = {site->serve({}, &why), site->serve({}, &why)};
    ASSERT_FALSE(relays[0].isEmpty() || relays[1].isEmpty()) << qPrintable(why);
    const RelayRun made = site->relay(
        {"query", "--library", RelaySite::library(), "INSERT INTO DOCSADM.PA_BATCH (NAME) VALUES ('LOCKME')"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString id =
        site->relay({"query", "--library", RelaySite::library(),
                     QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID = '%1'").arg(me)})
            .out.section(QLatin1Char('\n'), 1, 1);
    ASSERT_FALSE(id.isEmpty());
    g().gcRelayLibrary = RelaySite::library();

    constexpr int kWorkstations = 20, kRounds = 100;
    std::vector<RelayEnrolment> enrolments;
    for (int i = 0; i < kWorkstations; ++i) {
        const auto e = site->enrol(QStringLiteral("PC%1").arg(i), &why);
        ASSERT_TRUE(e) << qPrintable(why);
        enrolments.push_back(*e);
    }
    const QString lock =
        QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=%1 WHERE NAME='LOCKME' AND INUSEBY=0").arg(id);
    const QString test = QStringLiteral(
                             "SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH WHERE "
                             "DOCSADM.PA_BATCH.INUSEBY=%1 AND DOCSADM.PA_BATCH.NAME='LOCKME'")
                             .arg(id);
    const QString release = QStringLiteral(
                                "UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE='N',USERTO=0,QA_USER=0,PAGES=0,MESSAGE='',"
                                "USERFROM=0,INUSEBY=0,NAME='LOCKME' WHERE name ='LOCKME' AND INUSEBY=%1")
                                .arg(id);
    std::barrier sync(kWorkstations + 1);
    std::atomic<int> holders[kRounds] = {};
    std::atomic<int> failures{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < kWorkstations; ++i) {
        threads.push_back(QThread::create([&, i] {
            RelayClient client;
            client.setEnrolment(enrolments[size_t(i)]);
            client.setReplyTimeout(20000);
            if (!client.connectTo(relays[i % 2]))
                ++failures;
            auto ok = [&](const QString& sql, int* rows = nullptr) {
                SqlGrid grid;
                int r = 0, columns = 0;
                const bool done = client.run(sql, grid, r, columns, nullptr);
                if (!done)
                    ++failures;
                if (rows)
                    *rows = r;
                return done;
            };
            for (int round = 0; round < kRounds; ++round) {
                sync.arrive_and_wait();
                int rows = 0;
                ok(lock);
                const bool held = ok(test, &rows) && rows == 1;
                if (held)
                    ++holders[round];
                sync.arrive_and_wait();
                if (held)
                    ok(release);
                sync.arrive_and_wait();
            }
        }));
        threads.back()->start();
    }
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    const qint64 ms = t.elapsed();
    int wrong = 0;
    for (const auto& h : holders)
        wrong += h.load() == 1 ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "rounds without exactly one holder";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LT(ms, 120000);
    std::printf("[ figures  ] %d rounds of %d workstations on 2 relays: %lld ms\n", kRounds, kWorkstations,
                static_cast<long long>(ms));
}

}  // namespace
