// SPDX-License-Identifier: GPL-3.0-or-later
// A batch routed between two workstations of one site, through pagora-relay on SQLite
// and PostgreSQL: scanned and saved on A, QA'd on B while A sees it in use, profiled
// into the document library; the audit trail holds every step, the pages arrive as
// they were scanned.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "RelayTestSupport.h"
#include "ScanTestSupport.h"
#include "batches/BatchProfiling.h"
#include "batches/BatchRecords.h"
#include "batches/BatchViewerCommands.h"
#include "batches/WorkstationBatchProfiling.h"
#include "batches/frmBatchCore.h"
#include "batches/frmProcessingCore.h"
#include "common/Paths.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "dms/DocumentLibrary.h"
#include "dms/clsSecurity.h"
#include "dms/frmProfileCore.h"
#include "imaging/ImagingControl.h"
#include "profiling/ProfilingCommands.h"
#include "profiling/ProfilingFixtures.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScanRequest.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerLinks.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The test device with a picture chosen for every page: "Grid" for the pages of a
// document, "Solid black" for a separator sheet.
class PictureScanner final : public ScannerComponent {
  public:
    explicit PictureScanner(QStringList pictures) : m_pictures(std::move(pictures)) {}

    bool openSourceManager(QString* e, bool rescan) override { return m_real.openSourceManager(e, rescan); }
    QVector<ScannerSourceInfo> sources() const override { return m_real.sources(); }
    bool openSession(const QString& s, QString* e) override { return m_real.openSession(s, e); }
    void closeSession() override { m_real.closeSession(); }
    bool isSessionOpen() const override { return m_real.isSessionOpen(); }
    QString sessionSource() const override { return m_real.sessionSource(); }
    bool isSupported(ScanCap c) override { return m_real.isSupported(c); }
    std::optional<CapReading> read(ScanCap c) override { return m_real.read(c); }
    bool set(ScanCap c, double v) override { return m_real.set(c, v); }
    bool setImageLayout(const QRectF& r) override { return m_real.setImageLayout(r); }
    void setTransferCount(int n) override { m_real.setTransferCount(n); }
    void cancel() override { m_real.cancel(); }
    int lastErrorCode() const override { return m_real.lastErrorCode(); }
    QString lastErrorText() const override { return m_real.lastErrorText(); }
    void endAcquisition() override { m_real.endAcquisition(); }
    ScanStatus acquirePage(ScannedPage& page) override {
        if (m_next >= m_pictures.size())
            return ScanStatus::NoDocuments;
        m_real.setOption(QStringLiteral("test-picture"), m_pictures[m_next++]);
        return m_real.acquirePage(page);
    }

  private:
    SaneScanner m_real;
    QStringList m_pictures;
    qsizetype m_next = 0;
};

// The batch window's scanner: the scan run on the test device, one-inch pages at 75 dpi
// from the feeder, appended to the working file.
class TestDeviceBatchScanner final : public BatchWindowScanner {
  public:
    explicit TestDeviceBatchScanner(int pages) : m_pages(pages) {}
    QString currentSource() override { return QStringLiteral("test:0"); }
    bool selectSource() override { return true; }
    ScanOutcome scan(ScanHost& host, bool, int) override {
        ScanRequest r;
        r.option = ScanOption::Append;
        r.pagesText = QString::number(m_pages);
        r.negotiation.pagesToScan = r.pagesText;
        r.negotiation.feeder = true;
        r.negotiation.paperSize = QStringLiteral("Custom");
        r.negotiation.customWidth = QStringLiteral("1");
        r.negotiation.customHeight = QStringLiteral("1");
        r.negotiation.density = QStringLiteral("75");
        return runScan(r, host);
    }

  private:
    int m_pages;
};

// What the batch list of a workstation opened, and the viewer it opens batches in.
class Workstation final : public BatchListActions {
  public:
    Workstation(QString home, QString user) : home(std::move(home)), user(std::move(user)) {}

    // The globals of this workstation's home (the program is one process here).
    void use() const {
        Globals& G = g();
        G.gbStandAlone = false;
        G.gbBatchMode = true;
        G.gcProgramFolder = home;
        G.gcCacheFolder = joinPath(home, QStringLiteral("Cache"));
        G.gcDeletedFolder = joinPath(home, QStringLiteral("Deleted"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcCacheFolder);
        QDir().mkpath(G.gcDeletedFolder);
    }

    void unloadViewer() override {
        if (core)
            core->gxClearForm(false);
    }
    bool openInViewer(const ViewerRequest& request) override {
        opened << request;
        if (!core)
            return true;
        store->setQaMode(request.mode == ViewerMode::QA);
        store->setProfileMode(request.mode == ViewerMode::Profile);
        return core->gxLoadImageFile(g().gcWorkFile, request.batchName, 1);
    }
    void openNewBatch() override {
        if (batchWindow)
            batchWindow->NewBatchMode();
    }
    void openBatchForEdit(const QString& name, bool alreadyQAd) override {
        edited << name;
        (void)alreadyQAd;
    }

    // The viewer of this workstation with the workstation's commands attached.
    void makeViewer() {
        store = std::make_unique<PageStore>();
        core = std::make_unique<ViewerCore>(*store, commands);
        core->setViewport(QSize(400, 300));
        core->load();
        commands.attach(*core);
        profiling.attach(core.get(), &commands);
        commands.attachProfiling(profiling);
    }
    // Row of a batch in the list, -1 when it is not listed.
    int rowOf(const QString& name) const {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->cell(r, frmProcessingCore::ColName) == name)
                return r;
        return -1;
    }

    QString home;
    QString user;
    std::unique_ptr<USERTABLE> users;
    std::unique_ptr<frmProcessingCore> list;
    std::unique_ptr<frmBatchCore> batchWindow;
    QList<ViewerRequest> opened;
    QStringList edited;
    std::unique_ptr<PageStore> store;
    BatchViewerCommands commands;
    ProfilingCommands profiling;
    std::unique_ptr<ViewerCore> core;
};

class TwoWorkstations : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        relayExec(QStringLiteral("DELETE FROM DOCSADM.VERSIONS"));
        store = m_home->path(QStringLiteral("site/store"));
        batches = m_home->path(QStringLiteral("site/batches"));
        ASSERT_TRUE(QDir().mkpath(store));
        ASSERT_TRUE(QDir().mkpath(batches));
        relayExec(
            QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Library_Store', '%1')").arg(store));
        g().gcOutputFolder = batches;  // Batch_Location, as every workstation reads it at start
        resetScanState();
        resetTestDevice();
    }
    void TearDown() override {
        viewerLinks() = ViewerLinks{};
        setScannerComponent(nullptr);
        resetScanState();
        RelayCase::TearDown();
    }
    // A workstation of the site with its user's batch list loaded.
    std::unique_ptr<Workstation> workstation(const QString& name, const QString& user) {
        auto w = std::make_unique<Workstation>(m_home->path(QStringLiteral("ws") + name), user);
        w->use();
        setUser(user);
        w->users = std::make_unique<USERTABLE>(dmsIdentity());
        w->users->Refresh();
        w->list = std::make_unique<frmProcessingCore>(*w->users, *w, m_ui->fake);
        EXPECT_TRUE(w->list->load());
        return w;
    }
    // The viewer's links are the workstation's while it acts.
    void act(Workstation& w, BatchRecordLink* records) {
        w.use();
        setUser(w.user);
        viewerLinks().batchRecord = records;
        viewerLinks().batchList = w.list.get();
    }
    // ACTION and MESSAGE of every audit row, in the order written.
    QStringList auditRows() {
        int rows = 0;
        const SqlGrid grid =
            relayRows(QStringLiteral("SELECT ACTION, MESSAGE FROM DOCSADM.PA_AUDIT ORDER BY SYSTEM_ID"), &rows);
        QStringList out;
        for (int r = 0; r < rows; ++r)
            out << grid.cell(r, 0) + QLatin1Char(' ') + grid.cell(r, 1);
        return out;
    }

    QString store, batches;
};

}  // namespace

TEST_P(TwoWorkstations, ABatchScannedOnOneIsQAdOnTheOtherAndProfiledIntoTheLibrary) {
    const QString name = QStringLiteral("POST1");
    const QString grid = QStringLiteral("Grid"), black = QStringLiteral("Solid black");
    // Three documents of 2, 3 and 2 pages with a black separator sheet between them.
    PictureScanner device({grid, grid, black, grid, grid, grid, black, grid, grid});
    setScannerComponent(&device);
    ASSERT_EQ(selectSourceByName(QStringLiteral("test:0")), SelectResult::Selected);
    ASSERT_TRUE(detectCapabilities());

    // A: SCAN1 creates the batch, scans it and routes it to QA1 (a scan user) and PROF1.
    auto a = workstation(QStringLiteral("A"), QStringLiteral("SCAN1"));
    act(*a, nullptr);
    TestDeviceBatchScanner scanner(9);
    frmBatchCore::Services services;
    services.scanner = &scanner;
    services.setListEnabled = [&](bool on) { a->list->setWindowEnabled(on); };
    services.refreshList = [&] { a->list->refresh(); };
    services.updateListRow = [&] { a->list->updateCurrentRow(); };
    a->batchWindow = std::make_unique<frmBatchCore>(*a->users, a->list->batchTable(), services);
    a->batchWindow->load();
    a->list->cmdCreate();
    frmBatchCore& window = *a->batchWindow;
    window.setText(BatchCtl::TxtName, name.toLower());
    window.nameFocusLost();
    window.setText(BatchCtl::TxtCount, QStringLiteral("9"));
    window.countChanged();
    ASSERT_TRUE(window.selectUser(BatchCtl::CboUserFrom, QStringLiteral("SCAN1")));
    ASSERT_TRUE(window.selectUser(BatchCtl::CboQAUser, QStringLiteral("QA1")));
    ASSERT_TRUE(window.selectUser(BatchCtl::CboUser, QStringLiteral("PROF1")));
    window.setText(BatchCtl::TxtMessage, QStringLiteral("Monday post"));
    window.click(BatchCtl::CmdScanDelete);
    ASSERT_EQ(ImagingControl::pageCount(g().gcWorkFile), 9) << qPrintable(m_ui->fake.last());
    const QString scanned = m_home->path(QStringLiteral("scanned.tif"));
    ASSERT_TRUE(QFile::copy(g().gcWorkFile, scanned));
    ASSERT_EQ(window.cmdSaveUpdate(), 1) << qPrintable(m_ui->fake.last());
    window.unload();
    const QString batchFile = joinPath(batches, name + QStringLiteral(".tif"));
    ASSERT_EQ(pagesIn(batchFile), 9);
    for (int p = 1; p <= 9; ++p)
        EXPECT_EQ(storedData(batchFile, p), storedData(scanned, p)) << "page " << p << " as scanned";

    // B: QA1 finds it under "Batches actioned to" and opens it for QA, which locks it.
    auto b = workstation(QStringLiteral("B"), QStringLiteral("QA1"));
    BatchRecords recordsB(b->list->batchTable(), b->list->auditTable(), QStringLiteral("QA1"));
    act(*b, &recordsB);
    b->makeViewer();
    b->list->chooseType(frmProcessingCore::ActionedToMe);
    b->list->query();
    const int rowB = b->rowOf(name);
    ASSERT_GE(rowB, 0) << "listed for QA1";
    b->list->selectRow(rowB);
    ASSERT_TRUE(b->list->buttons().view);
    b->list->cmdView();
    ASSERT_FALSE(b->opened.isEmpty());
    EXPECT_EQ(b->opened.last().mode, BatchListActions::ViewerMode::QA);
    EXPECT_TRUE(b->store->mbQA());

    // A sees it in use by B and cannot open it.
    act(*a, nullptr);
    a->list->refresh();
    const int rowA = a->rowOf(name);
    ASSERT_GE(rowA, 0);
    EXPECT_EQ(a->list->cell(rowA, frmProcessingCore::ColInUseBy), QStringLiteral("Quinn Qa"));
    a->list->selectRow(rowA);
    EXPECT_FALSE(a->list->buttons().open);
    EXPECT_FALSE(a->list->buttons().view);
    a->list->cmdOpen();
    EXPECT_TRUE(a->edited.isEmpty()) << "the batch window did not open it";

    // B marks it QA'd, which saves it, gives the lock back and closes it.
    act(*b, &recordsB);
    ASSERT_TRUE(b->commands.markBatchQAd(name, 9)) << qPrintable(m_ui->fake.last());
    b->core->gxClearForm(false);

    // C: PROF1, at workstation A, profiles it into three documents through the profile form.
    auto c = workstation(QStringLiteral("A"), QStringLiteral("PROF1"));
    BatchRecords recordsC(c->list->batchTable(), c->list->auditTable(), QStringLiteral("PROF1"));
    act(*c, &recordsC);
    c->makeViewer();
    LibrarySetup setup;
    setup.user = QStringLiteral("PROF1");
    setup.library = RelaySite::library();
    setup.oracle = GetParam().oracle;
    WorkstationBatchProfiling profiling(c->profiling, c->list->batchTable(), c->list->auditTable(), *c->users,
                                        std::make_unique<DocumentLibrary>(setup, relayStatements(), &m_ui->fake));
    int forms = 0;
    m_ui->fake.onModal(QStringLiteral("frmProfile"), [&](ModalWindow& w) {
        auto& form = dynamic_cast<frmProfileCore&>(w);
        ++forms;
        EXPECT_EQ(form.fields.name, name) << "the form opens with the batch's name";
        return form.ok(m_ui->fake) ? form.result() : 0;
    });
    c->list->chooseType(frmProcessingCore::ActionedToMeForProfiling);
    c->list->query();
    const int rowC = c->rowOf(name);
    ASSERT_GE(rowC, 0) << "listed for PROF1 once QA'd";
    c->list->selectRow(rowC);
    ASSERT_TRUE(c->list->buttons().profile);
    c->list->cmdProfile();
    ASSERT_FALSE(c->opened.isEmpty());
    EXPECT_EQ(c->opened.last().mode, BatchListActions::ViewerMode::Profile);
    for (int d = 0; d < 3; ++d)
        c->profiling.profile();
    EXPECT_EQ(forms, 3);
    const auto& filed = profiling.hooks().filed();
    ASSERT_EQ(filed.size(), 3u) << qPrintable(m_ui->fake.last());

    // The library holds the pages as scanned, compressed data unchanged.
    const QList<QList<int>> pages = {{1, 2}, {4, 5, 6}, {8, 9}};
    QStringList numbers;
    for (int d = 0; d < 3; ++d) {
        numbers << QString::number(filed[d].number);
        ASSERT_EQ(pagesIn(filed[d].path), pages[d].size()) << "document " << d + 1;
        for (int i = 0; i < pages[d].size(); ++i)
            EXPECT_EQ(storedData(filed[d].path, i + 1), storedData(scanned, pages[d][i]))
                << "document " << d + 1 << " page " << i + 1;
    }
    // Every step in the audit trail, in order (creating and locking are not audited); the
    // batch record and file are gone.
    const QString details =
        QStringLiteral("|Scan User = SCAN1|QA User = QA1|QA Complete = Y|Profile User = PROF1|Message = Monday post");
    const QStringList rows = auditRows();
    EXPECT_EQ(
        rows,
        (QStringList{
            QStringLiteral("3 POST1 has been QA'd.  Current page count:  9"),
            QStringLiteral("4 2 pages have been profiled.  6 pages remaining.  Document number is:  ") + numbers[0],
            QStringLiteral("1 Pages = 6") + details,
            QStringLiteral("4 3 pages have been profiled.  2 pages remaining.  Document number is:  ") + numbers[1],
            QStringLiteral("1 Pages = 2") + details,
            QStringLiteral("4 2 pages have been profiled.  0 pages remaining.  Document number is:  ") + numbers[2],
            QStringLiteral("2 Batch deleted after all pages Profiled."),
        }))
        << qPrintable(rows.join(QLatin1Char('\n')));
    // Each by the user who did it.
    int audited = 0;
    const SqlGrid who = relayRows(QStringLiteral("SELECT USER_ID FROM DOCSADM.PA_AUDIT ORDER BY SYSTEM_ID"), &audited);
    QStringList actors;
    for (int r = 0; r < audited; ++r)
        actors << who.cell(r, 0);
    const QString qa = systemId(QStringLiteral("QA1")), prof = systemId(QStringLiteral("PROF1"));
    EXPECT_EQ(actors, (QStringList{qa, prof, prof, prof, prof, prof, prof}));
    int left = 0;
    relayRows(QStringLiteral("SELECT NAME FROM DOCSADM.PA_BATCH"), &left);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(QFileInfo::exists(batchFile));
}

INSTANTIATE_TEST_SUITE_P(Sqlite,
                         TwoWorkstations,
                         ::testing::Values(RelayParam{Backend::Sqlite, false}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         TwoWorkstations,
                         ::testing::Values(RelayParam{Backend::Postgres, false}),
                         relayParamName);
