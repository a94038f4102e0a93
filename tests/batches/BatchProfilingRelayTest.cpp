// SPDX-License-Identifier: GPL-3.0-or-later
// Profiling a batch of the site through pagora-relay on SQLite and PostgreSQL: the
// lock, the documents in the library, the audit trail, the batch record and file.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cerrno>

#include "RelayTestSupport.h"
#include "batches/BatchModeProfileCommand.h"
#include "common/Paths.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Tests run the batch-mode profiling command in-process against a relay site, once for each
// backend parameter, and check what a profiled batch leaves behind. SetUp creates a library store
// folder and a batch folder and registers both in PA_CONFIG. It writes a 12-page scanned TIFF and
// copies it to B1.tif, keeping the original as the reference for page data and for unchanged
// bytes. Each test then creates the PA_BATCH record with addBatch, runs profileAs as some user,
// and reads the outcome back through auditRows, record, the store folder and the batch file.
// bytesOf returns an empty array when the file cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BatchModeProfiling : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        // A skipped or already failed base setup leaves no relay to prepare, so the rest of the
        // setup would only add failures.
        if (IsSkipped() || HasFatalFailure())
            return;
        relayExec(QStringLiteral("DELETE FROM DOCSADM.VERSIONS"));
        store = m_home->path(QStringLiteral("store"));
        batches = m_home->path(QStringLiteral("batches"));
        ASSERT_TRUE(QDir().mkpath(store));
        ASSERT_TRUE(QDir().mkpath(batches));
        // Library_Store and Batch_Location point the command at this test's own folders, so the
        // first test can check that every document lands in the store.
        relayExec(
            QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Library_Store', '%1')").arg(store));
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Batch_Location', '%1')")
                      .arg(batches));
        scanned = m_home->path(QStringLiteral("scanned.tif"));
        // The first test expects pages 4 and 9 in no document and the rest split 1-3, 5-8 and
        // 10-12, so these two pages act as the dividers between documents.
        ASSERT_TRUE(writeBatch(scanned, 12, {4, 9}));
        batchFile = joinPath(batches, QStringLiteral("B1.tif"));
        // The command works on the copy, so the untouched original remains the reference for page
        // data and for the refusal checks.
        ASSERT_TRUE(QFile::copy(scanned, batchFile));
    }
    void TearDown() override {
        // The fault hook is cleared here too, so a test that fails while the hook is set cannot
        // make the next test's writes fail.
        setIoFaultHook(nullptr);
        RelayCase::TearDown();
    }

    // The batch as the batch window saves it, scanned by SCAN1 for QA1 and PROF1.
    void addBatch(const QString& inUseBy, const QString& qaComplete) {
        // The record is created as SCAN1, and QA_COMPLETE is written by a second Update after
        // Create, so tests see the state after both steps.
        setUser(QStringLiteral("SCAN1"));
        USERTABLE users(dmsIdentity());
        users.Refresh();
        AUDITTABLE audit(users);
        BATCHTABLE b(users, audit);
        b.Batch_ID = QStringLiteral("B1");
        b.ScannedBy = QStringLiteral("SCAN1");
        b.QAUser = QStringLiteral("QA1");
        b.ProfileUser = QStringLiteral("PROF1");
        b.InUseBy = inUseBy;
        b.Pages = QStringLiteral("12");
        b.Message = QStringLiteral("it's the post");
        ASSERT_TRUE(b.Create());
        b.QA_COMPLETE = qaComplete;
        ASSERT_TRUE(b.Update(QStringLiteral("B1"), true));
    }
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run profileAs(const QString& user, QStringList extra = {}) {
        setUser(user);
        Run r;
        QTextStream out(&r.out), err(&r.err);
        // The batch is named "b1" while the record is B1; the passing tests rely on the command
        // finding B1 anyway. Extra arguments come after these, so a second --batch in a refusal
        // case is the one reported.
        QStringList args = {QStringLiteral("--batch"),   QStringLiteral("b1"), QStringLiteral("--relay"), m_server,
                            QStringLiteral("--library"), RelaySite::library()};
        args << extra;
        r.code = BatchModeProfileCommand::run(args, out, err);
        return r;
    }
    // ACTION and MESSAGE of every audit row, in the order written.
    QStringList auditRows() {
        int rows = 0;
        const SqlGrid g =
            relayRows(QStringLiteral("SELECT ACTION, MESSAGE FROM DOCSADM.PA_AUDIT ORDER BY SYSTEM_ID"), &rows);
        QStringList out;
        for (int r = 0; r < rows; ++r)
            out << g.cell(r, 0) + QLatin1Char(' ') + g.cell(r, 1);
        return out;
    }
    // PAGES and INUSEBY of the batch, "" when it has no record.
    QString record() {
        int rows = 0;
        const SqlGrid g =
            relayRows(QStringLiteral("SELECT PAGES, INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = 'B1'"), &rows);
        // "12/0" means 12 pages and no user holding the lock.
        return rows == 0 ? QString() : g.cell(0, 0) + QLatin1Char('/') + g.cell(0, 1);
    }

    QString store, batches, scanned, batchFile;
};

}  // namespace

// Each output line has four tab-separated fields: "document", the document number, the stored path
// and the page count. The audit trail is checked row by row. 12 pages less 3 profiled less divider
// page 4 leaves 8. 8 less 4 profiled less divider page 9 leaves 3. 3 less the last 3 leaves 0.
// After each document but the last, an action 1 row records the new page count. The last document
// is followed by an action 2 delete row instead.
TEST_P(BatchModeProfiling, TheBatchBecomesThreeDocumentsAndItsRecordGoes) {
    addBatch({}, QStringLiteral("Y"));
    const Run r = profileAs(QStringLiteral("PROF1"), {QStringLiteral("--doc-name"), QStringLiteral("Post")});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(r.out);
    const QList<QList<int>> pages = {{1, 2, 3}, {5, 6, 7, 8}, {10, 11, 12}};
    QStringList numbers;
    for (int d = 0; d < 3; ++d) {
        const QStringList f = lines[d].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 4) << qPrintable(lines[d]);
        EXPECT_EQ(f[0], QStringLiteral("document"));
        numbers << f[1];
        // The path is printed with native separators, so it is normalised before it is compared
        // with the store folder.
        const QString path = QDir::fromNativeSeparators(f[2]);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(store).absolutePath());
        EXPECT_EQ(f[3].toInt(), pages[d].size());
        ASSERT_EQ(pagesIn(path), pages[d].size());
        for (int i = 0; i < pages[d].size(); ++i)
            EXPECT_EQ(storedData(path, i + 1), storedData(scanned, pages[d][i]))
                << "document " << d + 1 << " page " << i + 1 << " as scanned";
    }
    const QString details =
        QStringLiteral("|Scan User = SCAN1|QA User = QA1|QA Complete = Y|Profile User = PROF1|Message = it's the post");
    EXPECT_EQ(
        auditRows(),
        (QStringList{
            QStringLiteral("4 3 pages have been profiled.  8 pages remaining.  Document number is:  ") + numbers[0],
            QStringLiteral("1 Pages = 8") + details,
            QStringLiteral("4 4 pages have been profiled.  3 pages remaining.  Document number is:  ") + numbers[1],
            QStringLiteral("1 Pages = 3") + details,
            QStringLiteral("4 3 pages have been profiled.  0 pages remaining.  Document number is:  ") + numbers[2],
            QStringLiteral("2 Batch deleted after all pages Profiled."),
        }));
    EXPECT_EQ(record(), QString()) << "the record went with the last page";
    EXPECT_FALSE(QFileInfo::exists(batchFile));
    // Hidden files are listed too, so no hidden or temporary file may be left in the batch folder.
    EXPECT_EQ(QDir(batches).entryList(QDir::Files | QDir::Hidden), QStringList());
    int rows = 0;
    // Only the first PROFILE row is checked, and no ORDER BY is given, so each of the three
    // documents is expected to carry the name Post and the typist PROF1.
    const SqlGrid names = relayRows(QStringLiteral("SELECT DOCNAME, TYPIST FROM DOCSADM.PROFILE"), &rows);
    ASSERT_EQ(rows, 3);
    EXPECT_EQ(names.cell(0, 0), QStringLiteral("Post"));
    EXPECT_EQ(names.cell(0, 1), QStringLiteral("PROF1"));
}

// With UseSecureTIFFormat TRUE, each stored file must start with the secured header, its TIFF data
// must start at kPrefixLength, and the page counts must still be 3, 4 and 3.
TEST_P(BatchModeProfiling, WithTheSecuredFormatTheLibraryReceivesSecuredCopies) {
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('UseSecureTIFFormat', 'TRUE')"));
    addBatch({}, QStringLiteral("Y"));
    const Run r = profileAs(QStringLiteral("PROF1"));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(r.out);
    const int pages[] = {3, 4, 3};
    for (int d = 0; d < 3; ++d) {
        const QString path = QDir::fromNativeSeparators(lines[d].split(QLatin1Char('\t')).value(2));
        EXPECT_TRUE(SecuredTif::isSecured(bytesOf(path).left(64))) << qPrintable(path);
        EXPECT_EQ(SecuredTif::tiffOffset(path), uint64_t(SecuredTif::kPrefixLength));
        EXPECT_EQ(ImagingControl::pageCount(path), pages[d]);
    }
    EXPECT_EQ(record(), QString());
}

// code 2 marks an argument the command rejects, and code 1 a batch the user may not profile. An
// empty "says" matches any error text. Every case must leave the record, the audit trail, the
// output and the batch file bytes exactly as they were.
TEST_P(BatchModeProfiling, RefusalsLeaveTheBatchAsItWas) {
    struct Case {
        const char* what;
        const char* user;
        const char* inUseBy;
        const char* qaComplete;
        QStringList args;
        int code;
        const char* says;
    };
    const QList<Case> cases = {
        {"locked by another user", "PROF1", "BOTH1", "Y", {}, 1, "locked by another user"},
        {"not QA'd", "PROF1", "", "N", {}, 1, "has not been QA'd"},
        {"actioned to someone else", "BOTH1", "", "Y", {}, 1, "actioned to PROF1"},
        {"a viewer", "VIEW1", "", "Y", {}, 1, "not registered to use Pagora in Batch mode"},
        {"an unknown batch",
         "PROF1",
         "",
         "Y",
         {QStringLiteral("--batch"), QStringLiteral("NOSUCH")},
         1,
         "no batch named NOSUCH"},
        {"a name that cannot be a batch's",
         "PROF1",
         "",
         "Y",
         {QStringLiteral("--batch"), QStringLiteral("A/B")},
         2,
         ""},
        {"a stray file name", "PROF1", "", "Y", {QStringLiteral("scanned.tif")}, 2, "--batch alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied so that addBatch can create B1 again and the audit check sees
        // only rows written in this case.
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_BATCH"));
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_AUDIT"));
        addBatch(QString::fromLatin1(c.inUseBy), QString::fromLatin1(c.qaComplete));
        const QString before = record();
        const Run r = profileAs(QString::fromLatin1(c.user), c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(record(), before);
        EXPECT_TRUE(auditRows().isEmpty());
        EXPECT_EQ(bytesOf(batchFile), bytesOf(scanned));
    }
    int rows = 0;
    // No case may have filed a document into the library.
    relayRows(QStringLiteral("SELECT DOCNUMBER FROM DOCSADM.PROFILE"), &rows);
    EXPECT_EQ(rows, 0);
}

TEST_P(BatchModeProfiling, AFailingLibraryLeavesTheBatchWholeAndUnlocked) {
    addBatch({}, QStringLiteral("Y"));
    const QString before = record();
    const QString prefix = QDir(store).absolutePath() + QLatin1Char('/');
    // Every write under the store folder fails with EIO, and all other I/O goes through, so only
    // the library store fails.
    setIoFaultHook([prefix](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Write && path.startsWith(prefix) ? EIO : 0;
    });
    const Run r = profileAs(QStringLiteral("PROF1"));
    // The hook is removed before the checks, so the reads made by record and bytesOf are not
    // affected.
    setIoFaultHook(nullptr);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(ProfilingRun::maximumRetriesMessage())) << qPrintable(r.err);
    // With no document filed, all 12 pages stay in the batch. Record equal to before means the
    // page count is unchanged and INUSEBY is back to its value before the run.
    EXPECT_TRUE(r.err.contains(QStringLiteral("0 documents of batch B1 filed; 12 page(s) left"))) << qPrintable(r.err);
    EXPECT_EQ(record(), before) << "12 pages, and the lock given back";
    EXPECT_TRUE(auditRows().isEmpty());
    EXPECT_EQ(bytesOf(batchFile), bytesOf(scanned));
    EXPECT_EQ(QDir(store).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The two SQLite parameters differ only in RelayParam's second field, and PostgreSQL runs with it
// false.
INSTANTIATE_TEST_SUITE_P(Sqlite,
                         BatchModeProfiling,
                         ::testing::Values(RelayParam{Backend::Sqlite, false}, RelayParam{Backend::Sqlite, true}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         BatchModeProfiling,
                         ::testing::Values(RelayParam{Backend::Postgres, false}),
                         relayParamName);
