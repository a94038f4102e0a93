// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's batch-mode paths against a site: Mark as QA'd and the QA save and
// close write the batch record, the lock and the audit trail through pagora-relay.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <memory>
#include <optional>

#include "RelayTestSupport.h"
#include "batches/BatchRecords.h"
#include "batches/BatchViewerCommands.h"
#include "common/Paths.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "support/SampleTiff.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerLinks.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Tests drive the viewer in batch mode against a relay site and check what Mark as QA'd, Save and
// closing write to B7's record, its audit trail and its lock. SetUp sets the batch-mode globals
// and folders. As SCAN1 it creates B7 with 6 pages and writes a six-page batch file. As QA1 it
// builds the user, audit and batch tables, takes the lock on B7, and hands a BatchRecords over
// them to viewerLinks. openForQa copies the batch file over the work file and loads it into a
// fresh PageStore and ViewerCore. The tests then trigger viewer controls and read PA_BATCH and
// PA_AUDIT back. TearDown clears viewerLinks first because it holds a raw pointer to records. It
// then destroys each object before the objects it was built on: core before store, records before
// batches and audit, and audit before users.
class ViewerOnASite : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Globals& G = g();
        G.gbBatchMode = true;
        G.gcProgramFolder = m_home->home();
        G.gcCacheFolder = m_home->path(QStringLiteral("Cache"));
        G.gcOutputFolder = m_home->path(QStringLiteral("Batches"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcCacheFolder);
        QDir().mkpath(G.gcOutputFolder);
        // Both the batch-mode flag and the UseBatchScanning option are set before any viewer is
        // built.
        G.options.setFlag(QStringLiteral("UseBatchScanning"), true);

        setUser(QStringLiteral("SCAN1"));
        {
            USERTABLE u;
            u.Refresh();
            AUDITTABLE a(u);
            BATCHTABLE b(u, a);
            b.Batch_ID = QStringLiteral("B7");
            b.ScannedBy = QStringLiteral("SCAN1");
            b.QAUser = QStringLiteral("QA1");
            b.ProfileUser = QStringLiteral("PROF1");
            b.Pages = QStringLiteral("6");
            b.Message = QStringLiteral("check the last page");
            ASSERT_TRUE(b.Create());
        }
        batchFile = joinPath(G.gcOutputFolder, QStringLiteral("B7.tif"));
        ASSERT_TRUE(writeSampleTiff(batchFile, mixedSixPages()));

        // The QA user's workstation: its batch table takes the lock as the batch list does.
        setUser(QStringLiteral("QA1"));
        // The tables are optionals so they can be built here, after setUser("QA1") and Refresh,
        // and not when the fixture is constructed.
        users.emplace();
        users->Refresh();
        audit.emplace(*users);
        batches.emplace(*users, *audit);
        // After this the record's INUSEBY holds QA1's system id, which both tests check before
        // acting.
        ASSERT_TRUE(batches->LockBatch(QStringLiteral("B7"), QStringLiteral("QA1")));
        records = std::make_unique<BatchRecords>(*batches, *audit, QStringLiteral("QA1"));
        viewerLinks().batchRecord = records.get();
    }
    void TearDown() override {
        viewerLinks() = ViewerLinks{};
        core.reset();
        store.reset();
        records.reset();
        batches.reset();
        audit.reset();
        users.reset();
        RelayCase::TearDown();
    }
    // The batch list opens the batch for QA: the batch file over the working file, then the viewer.
    void openForQa() {
        // The old work file is removed first because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(g().gcWorkFile);
        ASSERT_TRUE(QFile::copy(batchFile, g().gcWorkFile));
        store = std::make_unique<PageStore>();
        store->setQaMode(true);
        core = std::make_unique<ViewerCore>(*store, commands);
        core->setViewport(QSize(400, 300));
        core->load();
        commands.attach(*core);
        ASSERT_TRUE(core->gxLoadImageFile(g().gcWorkFile, QStringLiteral("B7"), 1));
    }
    QStringList row() {
        const SqlGrid grid =
            relayRows(QStringLiteral("SELECT QA_COMPLETE, PAGES, INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = 'B7'"));
        // Reads row 0 without checking a count, so B7's record must exist.
        return {grid.cell(0, 0), grid.cell(0, 1), grid.cell(0, 2)};
    }
    QStringList auditRows() {
        int rows = 0;
        const SqlGrid grid = relayRows(
            QStringLiteral(
                "SELECT ACTION, USER_ID, MESSAGE FROM DOCSADM.PA_AUDIT WHERE BATCH_ID = 'B7' ORDER BY SYSTEM_ID"),
            &rows);
        QStringList out;
        for (int r = 0; r < rows; ++r)
            out << QStringList{grid.cell(r, 0), grid.cell(r, 1), grid.cell(r, 2)}.join(QLatin1Char('|'));
        return out;
    }

    QString batchFile;
    std::optional<USERTABLE> users;
    std::optional<AUDITTABLE> audit;
    std::optional<BATCHTABLE> batches;
    std::unique_ptr<BatchRecords> records;
    BatchViewerCommands commands;
    std::unique_ptr<PageStore> store;
    std::unique_ptr<ViewerCore> core;
};

}  // namespace

// Page 6 is deleted from the work file and the viewer visits each of the five remaining pages
// before the check that MarkQA is enabled. After the mark, the record must read QA'd, 5 pages and
// lock 0, with exactly one action 3 audit row. The batch file must hold the 5 pages, QA mode must
// be off, and a second table must be able to lock B7 for PROF1.
TEST_P(ViewerOnASite, MarkAsQAdWritesTheRecordTheFileAndTheAuditAndGivesTheLockBack) {
    openForQa();
    // The QA user takes out a page before marking the batch.
    ASSERT_TRUE(ImagingControl::deletePage(g().gcWorkFile, 6).ok());
    core->gxLoadImage(1);
    for (int p = 1; p <= 5; ++p)
        core->lxGotoPage(p, false);
    ASSERT_TRUE(core->controls().enabled(Ctl::MarkQA));
    ASSERT_EQ(row(), (QStringList{"N", "6", systemId(QStringLiteral("QA1"))}));
    core->trigger(Ctl::MarkQA);

    EXPECT_TRUE(m_ui->fake.messages.isEmpty()) << qPrintable(m_ui->fake.texts().join('\n'));
    EXPECT_EQ(row(), (QStringList{"Y", "5", "0"}));
    EXPECT_EQ(
        auditRows(),
        QStringList{
            QStringLiteral("3|%1|B7 has been QA'd.  Current page count:  5").arg(systemId(QStringLiteral("QA1")))})
        << "one audit record: the QA'd one";
    EXPECT_EQ(ImagingControl::pageCount(batchFile), 5);
    EXPECT_FALSE(store->mbQA());
    EXPECT_FALSE(batches->UserHasBatch);
    // The next workstation can take the batch now.
    BATCHTABLE other(*users, *audit);
    EXPECT_TRUE(other.LockBatch(QStringLiteral("B7"), QStringLiteral("PROF1")));
}

// Save writes the 5-page work file back and adds one action 1 audit row, but B7 stays locked by
// QA1 and unmarked. Only confirmClose resets INUSEBY to 0, and it adds no audit row.
TEST_P(ViewerOnASite, TheQaSaveKeepsTheLockAndClosingGivesItBack) {
    openForQa();
    ASSERT_TRUE(ImagingControl::deletePage(g().gcWorkFile, 1).ok());
    core->gxLoadImage(1);
    core->trigger(Ctl::Save);
    EXPECT_EQ(row(), (QStringList{"N", "5", systemId(QStringLiteral("QA1"))}));
    EXPECT_EQ(ImagingControl::pageCount(batchFile), 5);
    ASSERT_EQ(auditRows().size(), 1);
    EXPECT_TRUE(auditRows().first().startsWith(QStringLiteral("1|"))) << qPrintable(auditRows().first());

    EXPECT_TRUE(commands.confirmClose());
    EXPECT_EQ(row(), (QStringList{"N", "5", "0"}));
    EXPECT_EQ(auditRows().size(), 1) << "the release is not audited";
}

INSTANTIATE_TEST_SUITE_P(Sqlite,
                         ViewerOnASite,
                         ::testing::Values(RelayParam{Backend::Sqlite, false}, RelayParam{Backend::Sqlite, true}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         ViewerOnASite,
                         ::testing::Values(RelayParam{Backend::Postgres, false}),
                         relayParamName);
