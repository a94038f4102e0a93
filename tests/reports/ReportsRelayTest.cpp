// SPDX-License-Identifier: GPL-3.0-or-later
// Both reports through pagora-relay on SQLite and PostgreSQL, in both statement forms the relay
// announces, and `pagora-batch report` run as a script would.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>

#include "RelayTestSupport.h"
#include "db/relay/StatementShapes.h"
#include "reports/ReportContent.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class ReportsThroughRelay : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addAudit("SCAN1", 1, "INV1", "2006-03-04 23:59:59");
        addAudit("SCAN1", 1, "INV1", "2006-03-05 00:00:00");
        addAudit("SCAN1", 1, "INV1", "2006-03-06 11:00:00");
        addAudit("SCAN1", 3, "INV1", "2006-03-07 09:00:00");
        addAudit("SCAN1", 1, "INV1", "2006-03-07 23:59:59");
        addAudit("SCAN1", 3, "O''NEIL", "2006-03-07 10:00:00");
        addAudit("SCAN1", 8, "INV1", "2006-03-06 12:00:00");
        addAudit("QA1", 4, "INV1", "2006-03-08 00:00:00");
        // Two people of one full name make one statistics line.
        addPerson(QStringLiteral("SAM2"), QStringLiteral("Sam Scan"), {QStringLiteral("PAGORA_SCAN")});
        addAudit("SAM2", 0, "NEW1", "2006-03-06 08:00:00");
    }
    void addAudit(const char* user, int action, const char* batch, const char* when) {
        const QString at = QString::fromLatin1(when);
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE, USER_ID, ACTION, BATCH_ID, ACTIVITY_DATE, "
                                 "ACTIVITY_TIME) VALUES ('done at %4', %1, %2, '%3', '%4', '%5')")
                      .arg(systemId(QString::fromLatin1(user)))
                      .arg(action)
                      .arg(QString::fromLatin1(batch), at, at.mid(11)));
    }
    static QStringList lines(const ReportContent& r) {
        QStringList out;
        for (int row = 0; row < r.rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < r.columns().size(); ++c)
                cells << r.cell(row, c);
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    struct Result {
        int code = -1;
        QString out;
        QString err;
    };
    Result batchReport(const QString& user, const QStringList& args) {
        m_home->writeFile(m_home->machineIni(), ("[SOFTWARE\\Tamsel\\Pagora]\nDMS User=" + user + "\n").toUtf8());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString base = QFileInfo(m_home->home()).absolutePath();
        env.insert(QStringLiteral("PAGORA_HOME"), m_home->home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), base + QStringLiteral("/etc"));
        p.setProcessEnvironment(env);
        p.start(
            qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
            QStringList{QStringLiteral("report")} + args +
                QStringList{QStringLiteral("--relay"), m_server, QStringLiteral("--library"), RelaySite::library()});
        Result r;
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

TEST_P(ReportsThroughRelay, AuditReport) {
    AuditReport all({}, g().gbOracle);
    ASSERT_TRUE(all.load()) << qPrintable(all.query().error());
    const QStringList every = lines(all);
    ASSERT_EQ(every.size(), 9);
    EXPECT_EQ(every.first(), "04/03/2006|23:59:59|INV1|SCAN1|MODIFIED BATCH|done at 2006-03-04 23:59:59")
        << "oldest first";
    EXPECT_EQ(every.last(), "08/03/2006|00:00:00|INV1|QA1|PROFILED BATCH|done at 2006-03-08 00:00:00");

    AuditCriteria march;
    march.useDates = true;
    march.startDate = QDate(2006, 3, 5);
    march.endDate = QDate(2006, 3, 7);
    march.batchName = QStringLiteral("inv1");
    march.userId = QStringLiteral("scan1");
    march.action = 1;
    AuditReport ranged(march, g().gbOracle);
    ASSERT_TRUE(ranged.load()) << qPrintable(ranged.query().error());
    EXPECT_EQ(lines(ranged), (QStringList{
                                 "05/03/2006|00:00:00|INV1|SCAN1|MODIFIED BATCH|done at 2006-03-05 00:00:00",
                                 "06/03/2006|11:00:00|INV1|SCAN1|MODIFIED BATCH|done at 2006-03-06 11:00:00",
                                 "07/03/2006|23:59:59|INV1|SCAN1|MODIFIED BATCH|done at 2006-03-07 23:59:59",
                             }))
        << "the records of the end date are in; those of the days around are not";

    AuditCriteria quoted;
    quoted.batchName = QStringLiteral("o'neil");
    AuditReport named(quoted, g().gbOracle);
    ASSERT_TRUE(named.load()) << qPrintable(named.query().error());
    EXPECT_EQ(lines(named), QStringList{"07/03/2006|10:00:00|O'NEIL|SCAN1|QA'D BATCH|done at 2006-03-07 10:00:00"});

    AuditCriteria nobody;
    nobody.userId = QStringLiteral("x' or 'a'='a");
    AuditReport none(nobody, g().gbOracle);
    ASSERT_TRUE(none.load()) << qPrintable(none.query().error());
    EXPECT_EQ(none.query().rows(), 0) << "the quote stays inside the literal";
    EXPECT_EQ(lines(none), QStringList{"|||||"}) << "one empty line";
}

TEST_P(ReportsThroughRelay, StatisticsReport) {
    StatisticsReport all({}, g().gbOracle);
    ASSERT_TRUE(all.load()) << qPrintable(all.query().error());
    EXPECT_EQ(lines(all), (QStringList{"Quinn Qa|0|0|0|1|0|0|0", "Sam Scan|1|4|2|0|0|0|0"}))
        << "the two Sam Scans on one line; the released batch counts nowhere";
    EXPECT_EQ(all.totals(), (QStringList{"TOTAL", "1", "4", "2", "1", "0", "0", "0"}));

    StatisticsCriteria march;
    march.useDates = true;
    march.startDate = QDate(2006, 3, 5);
    march.endDate = QDate(2006, 3, 7);
    march.userId = QStringLiteral("SCAN1");
    StatisticsReport ranged(march, g().gbOracle);
    ASSERT_TRUE(ranged.load()) << qPrintable(ranged.query().error());
    EXPECT_EQ(lines(ranged), QStringList{"Sam Scan|0|3|2|0|0|0|0"}) << "7 March included, 4 and 8 March not";

    StatisticsCriteria quoted;
    quoted.userId = QStringLiteral("o'brien");
    StatisticsReport none(quoted, g().gbOracle);
    ASSERT_TRUE(none.load()) << qPrintable(none.query().error());
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_EQ(none.totals(), (QStringList{"TOTAL", "0", "0", "0", "0", "0", "0", "0"}));
}

TEST_P(ReportsThroughRelay, BatchCommand) {
    const QString pdf = m_home->path(QStringLiteral("audit.pdf"));
    Result r = batchReport(
        "ADMIN1", {"audit", "--from", "2006-03-05", "--to", "07/03/2006", "--action", "modified batch", "--pdf", pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), pdf + "\t3\t1");
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString t = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(t.contains("Audit Report"));
    EXPECT_TRUE(t.contains("done at 2006-03-07 23:59:59"));
    EXPECT_FALSE(t.contains("done at 2006-03-08"));
    EXPECT_TRUE(t.contains("MODIFIED BATCH"));

    r = batchReport("ADMIN1", {"statistics", "--pdf", m_home->path(QStringLiteral("stats.pdf"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\t2\t1")) << r.out.toStdString();

    const struct {
        const char* user;
        QStringList args;
        int code;
        const char* reason;
    } refused[] = {
        {"SCAN1", {"audit", "--pdf", "x.pdf"}, 1, "only administrators"},
        {"ADMIN1", {"audit"}, 2, "--pdf OUT.pdf is required"},
        {"ADMIN1", {"weekly", "--pdf", "x.pdf"}, 2, "unknown report"},
        {"ADMIN1", {"statistics", "--batch", "B", "--pdf", "x.pdf"}, 2, "belong to the audit report"},
        {"ADMIN1", {"audit", "--from", "2006-03-07", "--to", "2006-03-05", "--pdf", "x.pdf"}, 2, "cannot be earlier"},
        {"ADMIN1", {"audit", "--action", "RELEASED BATCH", "--pdf", "x.pdf"}, 2, "unknown action"},
        {"ADMIN1", {"audit", "--pdf", "/nonexistent-folder/x.pdf"}, 1, "could not be written"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = batchReport(QString::fromLatin1(c.user), c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.reason))) << r.err.toStdString();
    }
}

// A secured relay takes only statements of a known shape: every statement the two criteria
// windows can build is one, and only administrators may send it.
TEST(ReportStatementShapes, EveryCriteriaIsAKnownShapeForAdministrators) {
    const StatementShapes& shapes = StatementShapes::builtIn();
    auto check = [&](const QString& statement) {
        const StatementShapes::Match m = shapes.match(statement);
        EXPECT_TRUE(m.known) << qPrintable(statement) << ": " << qPrintable(m.error);
        EXPECT_EQ(m.groups, QStringList{"PAGORA_ADMIN"}) << qPrintable(statement);
    };
    const QDate start(2006, 3, 5), end(2006, 3, 7);
    for (bool oracle : {false, true}) {
        for (int choice = 0; choice < 16; ++choice) {
            AuditCriteria a;
            a.useDates = choice & 1;
            a.startDate = start;
            a.endDate = end;
            a.batchName = (choice & 2) ? QStringLiteral("o'neil") : QString();
            a.userId = (choice & 4) ? QStringLiteral("SCAN1") : QStringLiteral(" ");
            a.action = (choice & 8) ? 7 : -1;
            check(auditStatement(a, oracle));
        }
        for (int choice = 0; choice < 4; ++choice) {
            StatisticsCriteria s;
            s.useDates = choice & 1;
            s.startDate = start;
            s.endDate = end;
            s.userId = (choice & 2) ? QStringLiteral("o'brien") : QString();
            check(statisticsStatement(s, oracle));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite,
                         ReportsThroughRelay,
                         ::testing::Values(RelayParam{Backend::Sqlite, true}, RelayParam{Backend::Sqlite, false}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         ReportsThroughRelay,
                         ::testing::Values(RelayParam{Backend::Postgres, true}, RelayParam{Backend::Postgres, false}),
                         relayParamName);

}  // namespace
