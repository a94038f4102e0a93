// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch batch list|show|delete|unlock against a relay site, run as a script would.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "RelayTestSupport.h"
#include "db/clsConfigTable.h"
#include "startup/Globals.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Tests run the pagora-batch executable from PAGORA_BIN as a child process, as a script would, and
// check its output lines, error text and exit codes against a relay site. SetUp points
// Batch_Location at a site folder and inserts three batches straight into PA_BATCH, each with a
// batch file whose bytes are "pages of NAME". FRESH and HELD are not QA'd, CHECKED is QA'd, and
// HELD is locked by QA1 with a two-line message. run writes a machine ini naming the DMS user,
// adds this site's relay and library unless told not to, and isolates the XDG config folders. Exit
// code 2 marks a usage error, 1 a refusal or failure, and 0 success.
class BatchVerbs : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_batches = m_home->path(QStringLiteral("site/batches"));
        QDir().mkpath(m_batches);
        clsConfigTable config;
        ASSERT_TRUE(config.gxSetValue(QStringLiteral("Batch_Location"), m_batches));
        const QString scan = QStringLiteral("SCAN1"), qa = QStringLiteral("QA1"), prof = QStringLiteral("PROF1");
        addBatch(QStringLiteral("FRESH"), scan, qa, prof, QStringLiteral("N"));
        addBatch(QStringLiteral("CHECKED"), scan, qa, prof, QStringLiteral("Y"));
        addBatch(QStringLiteral("HELD"), scan, qa, prof, QStringLiteral("N"));
        // HELD's message has a CR LF inside, so the list test can check that each batch still
        // prints as one line.
        relayExec(
            QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY = %1, MESSAGE = 'two\r\nlines' WHERE NAME = 'HELD'")
                .arg(systemId(qa)));
    }
    void addBatch(const QString& name,
                  const QString& scan,
                  const QString& qa,
                  const QString& profile,
                  const QString& qad) {
        // USERTO takes the profile user and USERFROM the scanner. Every batch starts with INUSEBY
        // 0, PAGES 4 and the message "for NAME".
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, QA_COMPLETE, QA_USER, USERTO, USERFROM, "
                                 "INUSEBY, PAGES, MESSAGE) VALUES ('%1', '%2', %3, %4, %5, 0, 4, 'for %1')")
                      .arg(name, qad, systemId(qa), systemId(profile), systemId(scan)));
        m_home->writeFile(m_batches + "/" + name + ".tif", "pages of " + name.toUtf8());
    }
    bool exists(const QString& name) {
        int rows = 0;
        relayRows(QStringLiteral("SELECT NAME FROM DOCSADM.PA_BATCH WHERE NAME = '%1'").arg(name), &rows);
        return rows > 0;
    }
    QString inUseBy(const QString& name) {
        // Reads row 0 without a count check, so the batch must exist.
        return relayRows(QStringLiteral("SELECT INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = '%1'").arg(name)).cell(0, 0);
    }

    struct Result {
        int code = -1;
        QStringList lines;
        QString err;
    };
    // pagora-batch as the user, on this site unless the arguments name another relay.
    Result run(const QString& user, QStringList args, bool site = true) {
        // The ini is rewritten before every run, so each run acts as the user given to that run.
        m_home->writeFile(m_home->machineIni(), ("[SOFTWARE\\Tamsel\\Pagora]\nDMS User=" + user + "\n").toUtf8());
        if (site)
            args << QStringLiteral("--relay") << m_server << QStringLiteral("--library") << RelaySite::library();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The XDG folders sit beside the home folder, so the child reads no configuration outside
        // the test's folders.
        const QString base = QFileInfo(m_home->home()).absolutePath();
        env.insert(QStringLiteral("PAGORA_HOME"), m_home->home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), base + QStringLiteral("/etc"));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
                QStringList{QStringLiteral("batch")} + args);
        Result r;
        // A run that does not finish within 60 seconds returns code -1 with no lines. A crash also
        // gives -1.
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString m_batches;
};

// First tab-separated field of each line, which is the batch name in list output.
QStringList firstCells(const QStringList& lines) {
    QStringList cells;
    for (const QString& l : lines)
        cells << l.section(QLatin1Char('\t'), 0, 0);
    return cells;
}

}  // namespace

TEST_P(BatchVerbs, ListAndShow) {
    // With "--sort 100" the order expected is HELD, FRESH, CHECKED. HELD's line has 10 fields:
    // field 4 holds the scanner's name, field 7 the QA user's name, and field 9 the message with
    // its CR LF shown as one space.
    Result r = run("ADMIN1", {"list", "--sort", "100"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(firstCells(r.lines), (QStringList{"HELD", "FRESH", "CHECKED"}));
    const QStringList held = r.lines[0].split('\t');
    ASSERT_EQ(held.size(), 10);
    EXPECT_EQ(held[4], "Sam Scan");
    EXPECT_EQ(held[7], "Quinn Qa");
    EXPECT_EQ(held[9], "two lines") << "one line per batch";

    // Type 3 for QA1 is expected to give the two batches that are not QA'd, FRESH and HELD.
    r = run("QA1", {"list", "--type", "3"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(firstCells(r.lines), (QStringList{"FRESH", "HELD"}));
    // The user is given in lower case and still matches PROF1; CHECKED, the only QA'd batch, is
    // expected.
    r = run("ADMIN1", {"list", "--type", "9", "--user", "prof1"});
    EXPECT_EQ(firstCells(r.lines), QStringList{"CHECKED"});

    // "checked" finds CHECKED. Show prints one "Label<TAB>value" line per field, and the batch
    // file path is built from Batch_Location.
    r = run("ADMIN1", {"show", "checked"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.lines.contains("Name\tCHECKED"));
    EXPECT_TRUE(r.lines.contains("QA User\tQuinn Qa (QA1)"));
    EXPECT_TRUE(r.lines.contains("QA'd\tY"));
    EXPECT_TRUE(r.lines.contains("Batch File\t" + m_batches + "/CHECKED.tif"));

    const struct {
        const char* user;
        QStringList args;
        int code;
        const char* reason;
    } refused[] = {
        {"ADMIN1", {"show", "NOPE"}, 1, "there is no batch named NOPE"},
        {"ADMIN1", {"show", "A/B"}, 2, ""},
        {"ADMIN1", {"show"}, 2, "a batch name is needed"},
        {"ADMIN1", {"list", "--type", "6"}, 2, "search type 6 needs --user"},
        {"ADMIN1", {"list", "--type", "12"}, 2, "--type takes 0 to 11"},
        {"SCAN1", {"list", "--type", "10"}, 1, "search types 6 to 11 are for administrators"},
        {"VIEW1", {"list"}, 1, "is not registered to use Pagora in Batch mode"},
        {"ADMIN1", {"frobnicate"}, 2, "unknown verb"},
        {"ADMIN1", {"list", "--relay", "127.0.0.1"}, 2, "--relay and --library go together"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Site arguments are left off when a case gives its own --relay, so the lone --relay is
        // the one rejected.
        const bool withSite = !c.args.contains("--relay");
        r = run(c.user, c.args, withSite);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
    }
    // Nothing is expected to listen on port 1, so the relay cannot be reached, which is a failure
    // (1) and not a usage error.
    r = run("ADMIN1", {"list", "--relay", "127.0.0.1:1", "--library", "TESTLIB"}, false);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("could not be reached")) << r.err.toStdString();
    r = run("ADMIN1", {"--help"}, false);
    EXPECT_EQ(r.code, 0);
    // --help exits 0 and prints its usage to standard output, including the unlock verb.
    EXPECT_TRUE(r.lines.join('\n').contains("unlock NAME"));
}

TEST_P(BatchVerbs, DeleteAndUnlockFollowTheRoles) {
    // QA1 did not scan FRESH; CHECKED is QA'd (administrators only); HELD is in use.
    const std::pair<const char*, const char*> refusals[] = {{"QA1", "FRESH"}, {"SCAN1", "CHECKED"}, {"ADMIN1", "HELD"}};
    for (const auto& [user, batch] : refusals) {
        SCOPED_TRACE(std::string(user) + " deletes " + batch);
        // Each refused delete must leave both the record and the batch file in place.
        const Result r = run(user, {"delete", batch});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(exists(batch));
        EXPECT_TRUE(QFileInfo::exists(QString(m_batches + "/" + batch + ".tif")));
    }
    // The name is given in lower case. The batch file is moved with its bytes intact into Deleted
    // under the home folder, the new path is printed, and the --message text becomes the message
    // of the action 2 audit row.
    Result r = run("SCAN1", {"delete", "fresh", "--message", "scanned twice"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(exists("FRESH"));
    EXPECT_FALSE(QFileInfo::exists(m_batches + "/FRESH.tif"));
    const QString kept = m_home->path("Deleted/FRESH.tif");
    EXPECT_EQ(r.lines, QStringList{"deleted\tFRESH\t" + kept});
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "pages of FRESH");
    EXPECT_EQ(relayRows("SELECT MESSAGE FROM DOCSADM.PA_AUDIT WHERE ACTION = 2").cell(0, 0), "scanned twice");

    // Only the lock holder, QA1, or an administrator may unlock. Once QA1 has released HELD,
    // INUSEBY reads 0 and a further unlock by ADMIN1 fails because HELD is no longer in use.
    r = run("SCAN1", {"unlock", "HELD"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("only an administrator or that user")) << r.err.toStdString();
    EXPECT_EQ(inUseBy("HELD"), systemId("QA1"));
    r = run("QA1", {"unlock", "HELD"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(inUseBy("HELD"), "0");
    r = run("ADMIN1", {"unlock", "HELD"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("HELD is not in use"));
}

// Unlike the other suites, this one runs on SQLite only with the second RelayParam field false,
// and on PostgreSQL only with it true.
INSTANTIATE_TEST_SUITE_P(Sqlite, BatchVerbs, ::testing::Values(RelayParam{Backend::Sqlite, false}), relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres, BatchVerbs, ::testing::Values(RelayParam{Backend::Postgres, true}), relayParamName);
