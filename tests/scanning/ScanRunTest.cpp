// SPDX-License-Identifier: GPL-3.0-or-later
// The scan run against SANE's test backend: append, insert, replace and delete
// in the working file, the feeder's end, manual duplex, device errors, on-the-fly
// clean-up and blank pages.
#include <allheaders.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>

#include "ScanTestSupport.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/SafeFile.h"
#include "scanning/PageStoreScanHost.h"
#include "scanning/SaneScanner.h"
#include "scanning/ScanPass.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "startup/Globals.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerLinks.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The real test device, with faults and marks put in by the test: what
// happens before page n of a pass (a jam, an empty feeder, another picture),
// and an identity carried in the page's width so its place can be checked.
class MarkingScanner final : public ScannerComponent {
  public:
    explicit MarkingScanner(SaneScanner& real) : m_real(real) {}

    // Before page n (1-based, per pass) of pass p (0 front, 1 back).
    std::function<void(SaneScanner&, int pass, int n)> beforePage;
    // Stops the pass after this many pages as an empty feeder would (-1: never).
    std::function<int(int pass)> pagesInFeeder = [](int) { return -1; };
    // Narrows page n of pass p by this many pixels (0: as scanned).
    std::function<int(int pass, int n)> mark = [](int, int) { return 0; };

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
    void endAcquisition() override {
        m_real.endAcquisition();
        ++m_pass;
        m_n = 0;
    }
    ScanStatus acquirePage(ScannedPage& page) override {
        const int limit = pagesInFeeder(m_pass);
        if (limit >= 0 && m_n >= limit)
            return ScanStatus::NoDocuments;
        if (beforePage)
            beforePage(m_real, m_pass, m_n + 1);
        const ScanStatus st = m_real.acquirePage(page);
        if (st == ScanStatus::Good) {
            ++m_n;
            page.width -= mark(m_pass, m_n);
        }
        return st;
    }

  private:
    SaneScanner& m_real;
    int m_pass = 0;
    int m_n = 0;
};

class RecordingHost : public ScanHost {
  public:
    bool image = true;
    QList<int> separators;
    QList<int> removed;
    QList<int> landed;
    int scanned = 0;
    QVector<ScanOutcome> finished;
    bool showsImage() const override { return image; }
    int viewedPage() const override { return 9; }
    QList<int> separatorPages() const override { return separators; }
    void pageRemoved(int p) override { removed << p; }
    void pagesLanded(int count) override { landed << count; }
    void pageScanned(int n) override { scanned = n; }
    void scanFinished(const ScanOutcome& o) override { finished << o; }
};

class ScanRunTest : public ScanFixture {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        setScannerComponent(nullptr);
        scanner = std::make_unique<MarkingScanner>(static_cast<SaneScanner&>(scannerComponent()));
        setScannerComponent(scanner.get());
        ASSERT_EQ(selectSourceByName(QStringLiteral("test:0")), SelectResult::Selected);
        ASSERT_TRUE(detectCapabilities());
    }
    void TearDown() override {
        setScannerComponent(nullptr);
        scanner.reset();
        ScanFixture::TearDown();
    }

    // One inch square pages at 75 dpi (73 pixels: the device takes whole millimetres).
    ScanRequest request(ScanOption option, const QString& pages, const QString& start = {}) {
        ScanRequest r;
        r.option = option;
        r.pagesText = pages;
        r.startingText = start;
        r.negotiation.pagesToScan = pages;
        r.negotiation.feeder = true;
        r.negotiation.paperSize = QStringLiteral("Custom");
        r.negotiation.customWidth = QStringLiteral("1");
        r.negotiation.customHeight = QStringLiteral("1");
        r.negotiation.density = QStringLiteral("75");
        r.negotiation.manualDuplexMode = scanState().caps.manualDuplexMode = true;
        return r;
    }
    // Page widths of the working file: fixture page p is 8 + p wide, a scanned page 73 less its mark.
    QList<int> widths() {
        QList<int> out;
        for (int p = 1; p <= ImagingControl::pageCount(workFile()); ++p) {
            PageInfo info;
            QString error;
            EXPECT_TRUE(ImagingControl::pageInfo(workFile(), p, &info, &error)) << error.toStdString();
            out << int(info.width);
        }
        return out;
    }
    static QList<int> fixture(int from, int to) {
        QList<int> out;
        for (int p = from; p <= to; ++p)
            out << 8 + p;
        return out;
    }
    static QList<int> scanned(int n) { return QList<int>(n, 73); }

    std::unique_ptr<MarkingScanner> scanner;
    RecordingHost host;
};

TEST_F(ScanRunTest, AppendingThreePagesToTenGivesPagesElevenToThirteen) {
    writeTestTiff(workFile(), 10);
    const QByteArray before = fileBytes(workFile());
    const ScanOutcome o = runScan(request(ScanOption::Append, QStringLiteral("3")), host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 3);
    EXPECT_EQ(o.startPage, 11);
    EXPECT_EQ(widths(), fixture(1, 10) + scanned(3));
    EXPECT_EQ(fileBytes(workFile() + QStringLiteral("~")), before);  // the undo copy
    // Shown as they landed (pages that queued up land together).
    ASSERT_FALSE(host.landed.isEmpty());
    EXPECT_GE(host.landed.first(), 11);
    EXPECT_EQ(host.landed.last(), 13);
    ASSERT_EQ(host.finished.size(), 1);
    EXPECT_EQ(host.finished[0].pageCount, 13);
    EXPECT_FALSE(scannerComponent().isSessionOpen());
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(ScanRunTest, InsertAndReplaceAtPageFour) {
    writeTestTiff(workFile(), 10);
    EXPECT_EQ(runScan(request(ScanOption::Insert, QStringLiteral("2"), QStringLiteral("4")), host).kind,
              ScanOutcome::Finished);
    EXPECT_EQ(widths(), fixture(1, 3) + scanned(2) + fixture(4, 10));

    writeTestTiff(workFile(), 10);
    EXPECT_EQ(runScan(request(ScanOption::Replace, QStringLiteral("2"), QStringLiteral("4")), host).kind,
              ScanOutcome::Finished);
    EXPECT_EQ(widths(), fixture(1, 3) + scanned(2) + fixture(6, 10));
    EXPECT_EQ(host.removed, (QList<int>{5, 4}));
}

TEST_F(ScanRunTest, ReplacingOverSeparatorPagesAsksForEach) {
    writeTestTiff(workFile(), 10);
    host.separators = {2, 5, 6};
    ui->queueAnswer(MsgAnswer::Ok);
    ui->queueAnswer(MsgAnswer::Cancel);
    const QByteArray before = fileBytes(workFile());
    EXPECT_EQ(runScan(request(ScanOption::Replace, QStringLiteral("3"), QStringLiteral("4")), host).kind,
              ScanOutcome::Cancelled);
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->texts(),
              QStringList(2, QStringLiteral("WARNING: One (or more) of the pages that you have selected to "
                                            "replace is a separator page - this will merge 2 (or more) "
                                            "documents - Continue?")));
    EXPECT_EQ(fileBytes(workFile()), before);
}

TEST_F(ScanRunTest, FeederRunEndsCleanlyWhenTheFeederIsEmpty) {
    host.image = false;
    const ScanOutcome o = runScan(request(ScanOption::Append, QStringLiteral("255")), host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 10);
    EXPECT_EQ(widths(), scanned(10));
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(ScanRunTest, ManualDuplexPutsBacksBehindTheirFronts) {
    host.image = false;
    // Marks: fronts F1..F3 narrowed by 1..3; the backs come last sheet first
    // (B3, B2, B1) and are narrowed by 10 + their sheet.
    scanner->mark = [](int pass, int n) { return pass == 0 ? n : 10 + (4 - n); };
    ScanRequest r = request(ScanOption::Append, QStringLiteral("3"));
    r.negotiation.duplex = true;
    const ScanOutcome o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(widths(), (QList<int>{73 - 1, 73 - 11, 73 - 2, 73 - 12, 73 - 3, 73 - 13}));
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->texts(), (QStringList{"Load pages Front First into the ADF, then press OK to continue",
                                        "Turn document over, reload into ADF, then press OK to continue"}));
}

TEST_F(ScanRunTest, ManualDuplexCountMismatchLeavesTheBatchAsItWas) {
    writeTestTiff(workFile(), 10);
    const QByteArray before = fileBytes(workFile());
    scanner->pagesInFeeder = [](int pass) { return pass == 0 ? 3 : 2; };
    ScanRequest r = request(ScanOption::Insert, QStringLiteral("255"), QStringLiteral("2"));
    r.negotiation.duplex = true;
    const ScanOutcome o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Restored);
    EXPECT_EQ(ui->last(), QStringLiteral("Scan Front Count != Scan Back Count, the pages will be deleted"));
    EXPECT_EQ(fileBytes(workFile()), before);

    // A jam in the back pass undoes the whole run as well.
    ui->clear();
    scanner->pagesInFeeder = [](int) { return -1; };
    scanner->beforePage = [](SaneScanner& s, int pass, int n) {
        if (pass == 3 && n == 2)
            s.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
    };
    r.pagesText = r.negotiation.pagesToScan = QStringLiteral("3");
    EXPECT_EQ(runScan(r, host).kind, ScanOutcome::Restored);
    EXPECT_EQ(ui->texts().mid(2), (QStringList{"Unable to acquire.  Error code is:6",
                                               "Incomplete Manual Duplex Scan - restoring pages to prescan state!"}));
    EXPECT_EQ(fileBytes(workFile()), before);
}

TEST_F(ScanRunTest, JamOnPageSixKeepsPagesOneToFive) {
    host.image = false;
    scanner->beforePage = [](SaneScanner& s, int, int n) {
        if (n == 6)
            s.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
    };
    const ScanOutcome o = runScan(request(ScanOption::Append, QStringLiteral("255")), host);
    EXPECT_EQ(o.kind, ScanOutcome::Interrupted);
    EXPECT_EQ(o.pagesLanded, 5);
    EXPECT_EQ(widths(), scanned(5));
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(
        ui->last().startsWith(QStringLiteral("Unable to acquire.  Error code is:6\n\nDocument feeder jammed.")));
    EXPECT_TRUE(ui->last().endsWith(QStringLiteral("The 5 pages scanned before it are kept.")));
    EXPECT_EQ(ui->messages[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(scannerComponent().isSessionOpen());

    // Inserting: the pages that landed before a cover-open still go in.
    writeTestTiff(workFile(), 4);
    resetTestDevice();
    ui->clear();
    scanner->beforePage = [](SaneScanner& s, int pass, int n) {
        if (pass == 1 && n == 3)
            s.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_COVER_OPEN"));
    };
    host.image = true;
    EXPECT_EQ(runScan(request(ScanOption::Insert, QStringLiteral("255"), QStringLiteral("2")), host).kind,
              ScanOutcome::Interrupted);
    EXPECT_EQ(widths(), fixture(1, 1) + scanned(2) + fixture(2, 4));
}

TEST_F(ScanRunTest, PagesAreCleanedOnTheFlyAndBlankOnesGoAfterTheScan) {
    host.image = false;
    ScanRequest r = request(ScanOption::Append, QStringLiteral("2"));
    r.negotiation.customWidth = QStringLiteral("2");  // 2 x 1 inch
    r.cleanup.rotateLeft = true;
    runScan(r, host);
    PageInfo turned;
    QString error;
    ASSERT_TRUE(ImagingControl::pageInfo(workFile(), 1, &turned, &error));
    EXPECT_EQ(turned.width, 73u);  // turned a quarter: the short side across
    EXPECT_GT(turned.height, 140u);
    r.cleanup.rotateRight = true;  // both turns: none
    host.image = true;
    runScan(r, host);
    EXPECT_EQ(widths(), (QList<int>{73, 73, int(turned.height), int(turned.height)}));

    // Solid white pages 2 and 4 of a five-page run are blank.
    QFile::remove(workFile());
    host.image = false;
    scanner->beforePage = [](SaneScanner& s, int, int n) {
        s.setOption(QStringLiteral("test-picture"),
                    n % 2 == 0 ? QStringLiteral("Solid white") : QStringLiteral("Grid"));
    };
    ScanRequest blanks = request(ScanOption::Append, QStringLiteral("5"));
    blanks.cleanup.deleteBlankPages = true;
    blanks.cleanup.deskew = true;
    blanks.cleanup.despeckleFine = true;
    const ScanOutcome o = runScan(blanks, host);
    EXPECT_EQ(o.blankPagesDeleted, 2);
    EXPECT_EQ(o.pageCount, 3);
}

TEST_F(ScanRunTest, DeletingPages) {
    writeTestTiff(workFile(), 10);
    host.separators = {9};
    ScanRequest r;
    r.option = ScanOption::Delete;
    r.startingText = QStringLiteral("8");
    r.pagesText = QStringLiteral("5");  // past the end: pages 8 to 10
    ui->queueAnswer(MsgAnswer::Cancel);
    EXPECT_EQ(runScan(r, host).kind, ScanOutcome::Cancelled);
    EXPECT_EQ(ImagingControl::pageCount(workFile()), 10);

    const ScanOutcome o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 3);
    EXPECT_EQ(widths(), fixture(1, 7));
    EXPECT_EQ(host.removed, (QList<int>{10, 9, 8}));
    EXPECT_EQ(o.reloadPage, 7);  // the page before the viewed one (9)
    EXPECT_EQ(ImagingControl::unusedBytes(workFile()), 0u);

    // Deleting every page removes the file.
    r.startingText = QStringLiteral("1");
    r.pagesText = QStringLiteral("7");
    host.separators.clear();
    EXPECT_EQ(runScan(r, host).pageCount, 0);
    EXPECT_FALSE(QFile::exists(workFile()));
}

namespace {
class RecordingBatchRecord final : public BatchRecordLink, public BatchListLink {
  public:
    QStringList updates;  // "name pages"
    int rowsUpdated = 0;
    bool updateAfterSave(const QString& batch, const QString& pages, const QString&, const QString&) override {
        updates << batch + QLatin1Char(' ') + pages;
        return true;
    }
    bool releaseBatch(const QString&) override { return true; }
    void updateCurrentRow() override { ++rowsUpdated; }
    void setEnabled(bool) override {}
    void show() override {}
};
}  // namespace

// A delete in profile mode: the batch file and the record follow; a batch file that cannot
// be replaced stays as it was, and so does the record.
TEST_F(ScanRunTest, DeletingPagesOfABatchBeingProfiled) {
    g().gbBatchMode = true;
    g().gcOutputFolder = home->path(QStringLiteral("batches"));
    ASSERT_TRUE(QDir().mkpath(g().gcOutputFolder));
    const QString batchFile = g().gcOutputFolder + QStringLiteral("/B7.tif");
    writeTestTiff(batchFile, 6);
    ASSERT_TRUE(QFile::copy(batchFile, workFile()));
    RecordingBatchRecord record;
    viewerLinks().batchRecord = &record;
    viewerLinks().batchList = &record;
    struct Unlink {
        ~Unlink() { viewerLinks().batchRecord = nullptr, viewerLinks().batchList = nullptr; }
    } unlink;
    PageStore store(&ui.fake);
    ASSERT_TRUE(store.gxLoadImageFile(workFile(), QStringLiteral("B7")));
    store.setProfileMode(true);
    PageStoreScanHost viewer(store);
    ScanRequest r;
    r.option = ScanOption::Delete;
    r.startingText = QStringLiteral("2");
    r.pagesText = QStringLiteral("2");

    const QString folder = g().gcOutputFolder + QLatin1Char('/');
    setIoFaultHook([folder](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Write && path.startsWith(folder) ? ENOSPC : 0;
    });
    EXPECT_EQ(runScan(r, viewer).kind, ScanOutcome::Finished);
    setIoFaultHook(nullptr);
    EXPECT_TRUE(ui.fake.saw(QStringLiteral("The pages were deleted, but the batch file ")));
    EXPECT_EQ(ImagingControl::pageCount(batchFile), 6);
    EXPECT_TRUE(record.updates.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("B7.tif")});

    EXPECT_EQ(runScan(r, viewer).kind, ScanOutcome::Finished);
    EXPECT_EQ(record.updates, QStringList{QStringLiteral("B7 2")});
    EXPECT_GE(record.rowsUpdated, 1);
    // Pages 2 and 3 went twice: fixture pages 1 and 6 are left, in the batch file too.
    QList<int> kept;
    for (int p = 1; p <= ImagingControl::pageCount(batchFile); ++p) {
        PageInfo info;
        QString error;
        ASSERT_TRUE(ImagingControl::pageInfo(batchFile, p, &info, &error));
        kept << int(info.width);
    }
    EXPECT_EQ(kept, (QList<int>{9, 14}));
    EXPECT_EQ(widths(), kept);
}

// The viewer's page store: pages of the scan show up, QA marks of replaced pages go.
TEST_F(ScanRunTest, ScanIntoThePageStore) {
    const QString batch = home->path(QStringLiteral("batch.tif"));
    writeTestTiff(batch, 6);
    PageStore store(&ui.fake);
    ASSERT_TRUE(store.gxLoadImageFile(batch));
    store.setQaMode(true);
    for (int p = 1; p <= 6; ++p)
        store.markPageQAd(p);
    PageStoreScanHost viewer(store);
    EXPECT_TRUE(viewer.showsImage());

    EXPECT_EQ(runScan(request(ScanOption::Replace, QStringLiteral("2"), QStringLiteral("3")), viewer).kind,
              ScanOutcome::Finished);
    EXPECT_EQ(store.pageCount(), 6);
    EXPECT_EQ(store.mnViewedPage(), 3);
    EXPECT_EQ(store.viewedImage().width(), 73);
    EXPECT_EQ(store.moPageQAd().items(), (QList<int>{1, 2, 5, 6}));
    EXPECT_TRUE(store.mbUndoAllEnabled());

    EXPECT_EQ(runScan(request(ScanOption::Append, QStringLiteral("2")), viewer).kind, ScanOutcome::Finished);
    EXPECT_EQ(store.pageCount(), 8);
    EXPECT_TRUE(store.undoAll());
    EXPECT_EQ(store.pageCount(), 6);
}

TEST_F(ScanRunTest, NoScannerSaysHowToChooseOneAndChangesNothing) {
    writeTestTiff(workFile(), 2);
    const QByteArray before = fileBytes(workFile());
    setCurrentScanner(QStringLiteral("NONE"));
    const ScanOutcome o = runScan(request(ScanOption::Append, QStringLiteral("1")), host);
    EXPECT_EQ(o.kind, ScanOutcome::Failed);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->last(), QStringLiteral("No scanner is selected. Choose one with Select Scanner in this window, or "
                                         "with File > Scan > Select Scanner in the viewer."));
    EXPECT_EQ(ui->messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(fileBytes(workFile()), before);
}

// A page that cannot be written is not counted as kept: the operator is told
// which page failed and how many are really in the batch.
TEST_F(ScanRunTest, APageThatCannotBeWrittenIsNotCountedAsKept) {
    const QString notADir = home->path(QStringLiteral("notadir"));
    QFile plain(notADir);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    g().gcWorkFile = notADir + QStringLiteral("/Pagoratmp.tif");
    host.image = false;
    const ScanOutcome o = runScan(request(ScanOption::Append, QStringLiteral("3")), host);
    EXPECT_EQ(o.kind, ScanOutcome::Interrupted);
    EXPECT_EQ(o.pagesLanded, 0);
    EXPECT_EQ(o.pageCount, 0);
    EXPECT_TRUE(host.landed.isEmpty());
    EXPECT_EQ(host.scanned, 0);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("Page 1 of the scan could not be added to the batch:")));
    EXPECT_TRUE(ui->last().endsWith(QStringLiteral("No page was scanned before it.")));
    EXPECT_FALSE(scannerComponent().isSessionOpen());

    // The pass itself: nothing landed, the reason kept.
    ASSERT_EQ(negotiateScanPass(request(ScanOption::Append, QStringLiteral("2")).negotiation, ScanPass::Front).kind,
              NegotiationResult::Ready);
    const PassResult pass = acquirePages(scannerComponent(), g().gcWorkFile, {}, false, nullptr);
    scannerComponent().closeSession();
    EXPECT_EQ(pass.landed, 0);
    EXPECT_FALSE(pass.landingError.isEmpty());
}

// Blank page removal after a scan looks at the pages just scanned: a white
// sheet already in the batch stays; with white separator sheets in use, a
// white page of the scan is a separator and stays too.
TEST_F(ScanRunTest, BlankPagesAfterTheScanAreOnlyNewOnesAndWhiteSeparatorsStay) {
    writeTestTiff(workFile(), 1);
    PageImage white(PixPtr(pixCreate(100, 100, 1)), 200, 200);  // all white
    ASSERT_TRUE(ImagingControl::appendPage(workFile(), white, PageCodec::compressionFor(white)).ok());
    scanner->beforePage = [](SaneScanner& s, int, int n) {
        s.setOption(QStringLiteral("test-picture"), n == 2 ? QStringLiteral("Solid white") : QStringLiteral("Grid"));
    };
    ScanRequest r = request(ScanOption::Append, QStringLiteral("3"));
    r.cleanup.deleteBlankPages = true;
    ScanOutcome o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 3);
    EXPECT_EQ(o.blankPagesDeleted, 1);
    EXPECT_EQ(widths(), fixture(1, 1) + QList<int>{100} + scanned(2));

    // White separator sheets (at least 95 % white): the scanned white page is one.
    g().options.set(QStringLiteral("PctWhite"), QStringLiteral("9500"));
    g().options.set(QStringLiteral("UseBlackSeparator"), QStringLiteral("0"));
    o = runScan(r, host);
    EXPECT_EQ(o.blankPagesDeleted, 0);
    EXPECT_EQ(widths(), fixture(1, 1) + QList<int>{100} + scanned(5));
    // Split at fixed page counts, white sheets are no separators: blank again.
    g().options.set(QStringLiteral("UseFixedPageCount"), QStringLiteral("1"));
    g().options.set(QStringLiteral("FixedPageCount"), QStringLiteral("2"));
    o = runScan(r, host);
    EXPECT_EQ(o.blankPagesDeleted, 1);
    EXPECT_EQ(ImagingControl::pageCount(workFile()), 9);
}

// A flatbed holds one sheet: one page per start, and the operator is asked
// before each further sheet; the count typed is the most that is asked for.
TEST_F(ScanRunTest, AFlatbedScansOneSheetPerStartAndAsksForTheNext) {
    host.image = false;
    ScanRequest r = request(ScanOption::Append, QStringLiteral("3"));
    r.negotiation.feeder = false;
    ScanOutcome o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 3);
    EXPECT_EQ(ImagingControl::pageCount(workFile()), 3);
    EXPECT_EQ(
        ui->texts(),
        (QStringList{QStringLiteral("Page 1 is scanned. Place the next sheet on the scanner glass and press OK to "
                                    "scan page 2 of 3, or Cancel to end the scan here."),
                     QStringLiteral("Page 2 is scanned. Place the next sheet on the scanner glass and press OK to "
                                    "scan page 3 of 3, or Cancel to end the scan here.")}));
    EXPECT_EQ(ui->messages[0].buttons, MsgButtons::OkCancel);
    // One start per sheet; the progress window names the page.
    QStringList labels;
    for (const auto& t : ui->tasks)
        if (t.caption == QLatin1String("Scanning ... Please Wait"))
            labels << t.label;
    EXPECT_EQ(labels, (QStringList{"Page 1", "Page 2", "Page 3"}));

    // 255 pages asked for: still one sheet, then the question; Cancel ends the scan.
    QFile::remove(workFile());
    ui->clear();
    r = request(ScanOption::Append, QStringLiteral("255"));
    r.negotiation.feeder = false;
    ui->queueAnswer(MsgAnswer::Cancel);
    o = runScan(r, host);
    EXPECT_EQ(o.kind, ScanOutcome::Finished);
    EXPECT_EQ(o.pagesLanded, 1);
    EXPECT_EQ(ui->messages.size(), 1);

    // The feeder is not asked about: it stops when it is empty.
    QFile::remove(workFile());
    ui->clear();
    scanner->pagesInFeeder = [](int) { return 4; };
    o = runScan(request(ScanOption::Append, QStringLiteral("255")), host);
    EXPECT_EQ(o.pagesLanded, 4);
    EXPECT_TRUE(ui->messages.isEmpty());
    // Not a share of the 255 asked for: the page, and a bar without an end.
    ASSERT_FALSE(ui->tasks.isEmpty());
    EXPECT_EQ(ui->tasks.back().label, QStringLiteral("Page 4"));
    EXPECT_EQ(ui->tasks.back().maximum, 0);
}

}  // namespace
