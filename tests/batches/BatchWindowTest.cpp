// SPDX-License-Identifier: GPL-3.0-or-later
// The batch window over a real site (pagora-relay on SQLite and PostgreSQL): its
// rules, its save (batch file first, then the record, then the lock) and
// `pagora-batch batch create`.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "RelayTestSupport.h"
#include "batches/frmBatchCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffReader.h"
#include "scanning/ScanRun.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/SampleTiff.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The compressed data of every page of a file, as stored.
QList<QByteArray> storedPages(const QString& file) {
    // An unreadable file gives an empty list, and any page that fails to read also turns the whole
    // result into an empty list, so a caller never compares a partial set of pages.
    QList<QByteArray> pages;
    QString error;
    auto reader = TiffReader::open(file, &error);
    if (!reader)
        return pages;
    for (int i = 0; i < reader->pageCount(); ++i) {
        RawPage raw;
        QByteArray page;
        if (!reader->rawPage(i, &raw, &error))
            return {};
        // A page's chunks are joined in index order into one byte array, so two files compare
        // equal when every page holds the same compressed bytes, with no decoding involved.
        for (size_t c = 0; c < raw.chunks.size(); ++c) {
            QByteArray chunk;
            raw.readChunk(c, &chunk);
            page += chunk;
        }
        pages << page;
    }
    return pages;
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The viewer as a recording stand-in; a test may run a step inside its Save.
struct FakeViewer final : BatchWindowViewer {
    // Set by show, cleared by hide and clear; tests also set it to true before a save when they
    // expect the window to call saveForBatchWindow first.
    bool visible = false;
    // Counters the tests compare after an action, one per call of loadWorkFile, clear, unload and
    // saveForBatchWindow.
    int loads = 0, clears = 0, unloads = 0, saves = 0;
    bool lastViewingOnly = false;
    // Runs inside saveForBatchWindow before it returns, which lets a test change the database
    // after the window's checks but while its save is under way.
    std::function<void()> duringSave;
    bool isVisible() const override { return visible; }
    // Always reports success and leaves the error text untouched, so a refused save in these tests
    // comes from the window itself.
    bool saveForBatchWindow(QString*) override {
        ++saves;
        if (duringSave)
            duringSave();
        return true;
    }
    bool loadWorkFile(const QString&, bool viewingOnly, bool) override {
        ++loads;
        lastViewingOnly = viewingOnly;
        return true;
    }
    void show(const QString&) override { visible = true; }
    void hide() override { visible = false; }
    // Clearing also hides the viewer, as hide does.
    void clear() override {
        ++clears;
        visible = false;
    }
    void importImage() override {}
    void unload() override { ++unloads; }
};

// Fixture run once per relay parameter: SetUp signs in SCAN1, points the output folder and work
// file into the test home, and builds the user, audit and batch tables in that order, because each
// is built from the one before it.
class BatchWindow : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        // When RelayCase skipped or failed its own setup, nothing below runs; TearDown's resets
        // are then harmless on empty optionals.
        if (IsSkipped() || HasFatalFailure())
            return;
        setUser(QStringLiteral("SCAN1"));
        g().gbBatchMode = true;
        g().gcOutputFolder = m_home->path(QStringLiteral("Batches"));
        // The output folder starts empty, so later checks can demand that exactly one file, or
        // none, is in it.
        QDir().mkpath(g().gcOutputFolder);
        g().gcWorkFile = m_home->path(QStringLiteral("Cache/Pagoratmp.tif"));
        m_users.emplace();
        m_users->Refresh();
        m_audit.emplace(*m_users);
        m_batches.emplace(*m_users, *m_audit);
        // A one-page file by default, so the scanner has pages even before a test calls scan().
        m_scanner.setFile(pagesFile(1));
    }
    void TearDown() override {
        // The hook is cleared first, so a test that stopped on an ASSERT while the hook was set
        // does not leave writes failing for the next test.
        setIoFaultHook(nullptr);
        // The window is reset before the tables it was constructed from. Without this, members
        // would be destroyed in reverse order of declaration, and m_scanner and m_viewer would go
        // before a still-live window that points at them.
        m_window.reset();
        m_batches.reset();
        m_audit.reset();
        m_users.reset();
        RelayCase::TearDown();
    }

    // A TIFF of n small bitonal pages (G4).
    QString pagesFile(int n) {
        // The file is cached in the home under its page count and written only when absent, so
        // repeated calls with the same n return the same bytes.
        const QString path = m_home->path(QStringLiteral("pages%1.tif").arg(n));
        if (!QFile::exists(path)) {
            QList<SamplePage> pages;
            for (int i = 1; i <= n; ++i)
                pages << SamplePage{400, 500, 100, 100, 1, i, {}};
            // A failed write is reported, but the path is still returned and the test goes on.
            EXPECT_TRUE(writeSampleTiff(path, pages));
        }
        return path;
    }

    // Each callback the window gets only counts or records into the fixture, so tests can check
    // how often the list was refreshed or its row updated. The returned reference is valid until
    // m_window is reset or emplaced again.
    frmBatchCore& open() {
        frmBatchCore::Services s;
        s.viewer = &m_viewer;
        s.scanner = &m_scanner;
        s.refreshList = [this] { ++m_refreshes; };
        s.updateListRow = [this] { ++m_rowUpdates; };
        s.setListEnabled = [this](bool on) { m_listEnabled = on; };
        m_window.emplace(*m_users, *m_batches, s);
        m_window->load();
        return *m_window;
    }
    // The window is loaded first and then switched into new-batch mode.
    frmBatchCore& openNew() {
        open().NewBatchMode();
        return *m_window;
    }

    // An empty scan, QA or profile argument leaves that box unselected; EnablingRules uses this to
    // keep the profile user empty. Each selection that is made must succeed.
    void fill(frmBatchCore& w,
              const QString& name,
              const QString& count,
              const QString& scan = QStringLiteral("SCAN1"),
              const QString& qa = QStringLiteral("QA1"),
              const QString& profile = QStringLiteral("PROF1")) {
        // setText runs the same key rules as typing, so a name given in lower case, such as
        // "lower1", ends up as "LOWER1".
        w.setText(BatchCtl::TxtName, name);
        w.setText(BatchCtl::TxtCount, count);
        if (!scan.isEmpty()) {
            EXPECT_TRUE(w.selectUser(BatchCtl::CboUserFrom, scan));
        }
        if (!qa.isEmpty()) {
            EXPECT_TRUE(w.selectUser(BatchCtl::CboQAUser, qa));
        }
        if (!profile.isEmpty()) {
            EXPECT_TRUE(w.selectUser(BatchCtl::CboUser, profile));
        }
    }
    // Each call appends pages through the Scan button, so two calls of scan(w, 1) take the page
    // count label from "Pages: 1" to "Pages: 2".
    void scan(frmBatchCore& w, int pages) {
        m_scanner.setFile(pagesFile(pages));
        w.click(BatchCtl::CmdScanDelete);
    }
    // A new batch saved through the window.
    void createBatch(const QString& name, int pages, const QString& message = {}) {
        frmBatchCore& w = openNew();
        fill(w, name, QString::number(pages));
        w.setText(BatchCtl::TxtMessage, message);
        scan(w, pages);
        ASSERT_EQ(w.cmdSaveUpdate(), 1) << qPrintable(fui().last());
        // The window is unloaded and destroyed, so the caller's next open() builds a new one.
        w.unload();
        m_window.reset();
    }
    // Returns the row's seven columns in SELECT order (PAGES, QA_COMPLETE, INUSEBY, MESSAGE,
    // USERFROM, QA_USER, USERTO), or an empty list when there is no row. The name goes into the
    // SQL text as it is, so only names without quote marks are passed.
    QStringList record(const QString& name) {
        int rows = 0;
        const SqlGrid grid = relayRows(QStringLiteral("SELECT PAGES, QA_COMPLETE, INUSEBY, MESSAGE, USERFROM, QA_USER, "
                                                      "USERTO FROM DOCSADM.PA_BATCH WHERE NAME = '%1'")
                                           .arg(name),
                                       &rows);
        QStringList r;
        if (rows > 0)
            for (int c = 0; c < 7; ++c)
                r << grid.cell(0, c);
        return r;
    }
    // Actions are ordered by SYSTEM_ID, which gives the order the audit rows were written in.
    QList<int> auditActions(const QString& name) {
        int rows = 0;
        const SqlGrid grid = relayRows(
            QStringLiteral("SELECT ACTION FROM DOCSADM.PA_AUDIT WHERE BATCH_ID = '%1' ORDER BY SYSTEM_ID").arg(name),
            &rows);
        QList<int> actions;
        for (int r = 0; r < rows; ++r)
            actions << grid.cell(r, 0).toInt();
        return actions;
    }
    FakeUserInterface& fui() { return m_ui->fake; }
    QString batchFile(const QString& name) const { return frmBatchCore::batchFilePath(name); }
    // The batch is locked by the user (the batch list's Open takes the lock first).
    void lockFor(const QString& name, const QString& user) {
        ASSERT_TRUE(m_batches->LockBatch(name, user));
        ASSERT_TRUE(m_batches->UserHasBatch);
    }

    // Held in optionals so that SetUp can build them in dependency order and TearDown can destroy
    // them in reverse.
    std::optional<USERTABLE> m_users;
    std::optional<AUDITTABLE> m_audit;
    std::optional<BATCHTABLE> m_batches;
    std::optional<frmBatchCore> m_window;
    FakeViewer m_viewer;
    // Starts with no file; SetUp and scan() give it one.
    FileBatchScanner m_scanner{QString()};
    int m_refreshes = 0, m_rowUpdates = 0;
    bool m_listEnabled = false;
};

TEST_P(BatchWindow, SaveChecksStopInTheirOrder) {
    const QString noScan = QStringLiteral("You have not scanned anything.  Please scan a document or Exit.");
    const QString count = QStringLiteral(
        "Batch Page Count does not match the number of pages actually scanned.  Please check the Batch Page Count and "
        "the scanned images.");
    const QString ownQA =
        QStringLiteral("The scan user is not permitted to QA their own scans.  Please select another QA user.");
    const QString taken =
        QStringLiteral("A batch by this name has just been created by another person. Please change the batch name.");
    // An empty focus means the failed save asks no control for focus, as when nothing was scanned.
    struct Case {
        const char* what;
        QString count;
        int scanned;
        const char* qa;
        bool takenMeanwhile;
        QString expected;
        std::optional<BatchCtl> focus;
    };
    // For example, the "own QA" row has a count of 3 and 3 pages scanned, so the count check
    // passes, yet its name is also taken; getting ownQA and not taken shows that the QA check
    // comes before the name check.
    const Case cases[] = {
        // Every later fault is present too, so each row shows that its check comes first.
        {"nothing scanned", QStringLiteral("5"), 0, "SCAN1", true, noScan, {}},
        {"count differs", QStringLiteral("5"), 3, "SCAN1", true, count, BatchCtl::TxtCount},
        {"own QA", QStringLiteral("3"), 3, "SCAN1", true, ownQA, BatchCtl::CboQAUser},
        {"name taken meanwhile", QStringLiteral("3"), 3, "QA1", true, taken, BatchCtl::TxtName},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own name, because the "other" records inserted earlier stay in the
        // table.
        const QString name = QStringLiteral("CHK%1").arg(++n);
        // The work file is removed so that pages from the previous case do not count; the "nothing
        // scanned" case depends on this.
        QFile::remove(g().gcWorkFile);
        frmBatchCore& w = openNew();
        fill(w, name, c.count, QStringLiteral("SCAN1"), QString::fromLatin1(c.qa));
        if (c.scanned > 0)
            scan(w, c.scanned);
        // The record is inserted after the name was typed, with no focus loss in between, so only
        // the save's own check can find it.
        if (c.takenMeanwhile)
            relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES, MESSAGE) VALUES ('%1', 1, 'other')")
                          .arg(name));
        fui().clear();
        // Called once with its result discarded, so the check below sees only the focus that the
        // failed save asked for.
        w.takeFocus();
        EXPECT_EQ(w.cmdSaveUpdate(), 0);
        ASSERT_FALSE(fui().messages.isEmpty());
        EXPECT_EQ(fui().messages.front().text, c.expected);
        EXPECT_EQ(fui().messages.front().icon, MsgIcon::Critical);
        // Exactly one message: the first failing check stops the save.
        EXPECT_EQ(fui().messages.size(), 1);
        EXPECT_EQ(w.takeFocus(), c.focus);
        // Nothing was written: no batch file, the other batch's record as it was.
        EXPECT_FALSE(QFile::exists(batchFile(name)));
        // Column 3 is MESSAGE; "other" shows that the competing record was not overwritten.
        EXPECT_EQ(record(name).value(3), QStringLiteral("other"));
        if (c.scanned > 0) {
            EXPECT_EQ(scanFilePageCount(g().gcWorkFile), c.scanned) << "the scanned pages are kept";
        }
        w.unload();
        m_window.reset();
    }

    // The scan user may QA the batch when "Scan User Can QA" is on.
    settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Scan User Can QA"), QStringLiteral("true"));
    frmBatchCore& w = openNew();
    // The value saved as "true" reads back as "True".
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("Scan User Can QA")), "True");
    // QA user and scan user are both SCAN1, which the first loop refused as "own QA".
    fill(w, QStringLiteral("OWNQA"), QStringLiteral("2"), QStringLiteral("SCAN1"), QStringLiteral("SCAN1"));
    scan(w, 2);
    EXPECT_EQ(w.cmdSaveUpdate(), 1) << qPrintable(fui().last());
}

TEST_P(BatchWindow, KeyFiltersAndPastedText) {
    using V = frmBatchCore::KeyVerdict;
    struct Key {
        BatchCtl box;
        QChar ch;
        V verdict;
    };
    // The name refuses ' " | / \, the message refuses ' | " but accepts /, and the count accepts
    // only digits and backspace.
    const Key keys[] = {
        {BatchCtl::TxtName, u'\'', V::Beep},     {BatchCtl::TxtName, u'"', V::Beep},
        {BatchCtl::TxtName, u'|', V::Beep},      {BatchCtl::TxtName, u'/', V::Beep},
        {BatchCtl::TxtName, u'\\', V::Beep},     {BatchCtl::TxtName, u'a', V::Accept},
        {BatchCtl::TxtName, u'.', V::Accept},    {BatchCtl::TxtMessage, u'\'', V::Beep},
        {BatchCtl::TxtMessage, u'|', V::Beep},   {BatchCtl::TxtMessage, u'"', V::Beep},
        {BatchCtl::TxtMessage, u'/', V::Accept}, {BatchCtl::TxtCount, u'7', V::Accept},
        {BatchCtl::TxtCount, u'x', V::Beep},     {BatchCtl::TxtCount, u'-', V::Beep},
        {BatchCtl::TxtCount, u'\b', V::Accept},
    };
    for (const Key& k : keys)
        EXPECT_EQ(frmBatchCore::filterKey(k.box, k.ch), k.verdict) << int(k.box) << " " << QString(k.ch).toStdString();
    // Only the name box maps letters to upper case.
    EXPECT_EQ(frmBatchCore::mapKey(BatchCtl::TxtName, u'q'), u'Q');
    EXPECT_EQ(frmBatchCore::mapKey(BatchCtl::TxtMessage, u'q'), u'q');

    frmBatchCore& w = openNew();
    // Pasted text goes through the same rules as typed keys.
    w.setText(BatchCtl::TxtName, QStringLiteral("ab'c|d/e\\f\"ghijklmnop"));
    EXPECT_EQ(w.control(BatchCtl::TxtName).text, "ABCDEFGHIJKL");
    // Dropping ' " | leaves "its a test  a/b"; the two spaces around the removed | stay, and / is
    // kept.
    w.setText(BatchCtl::TxtMessage, QStringLiteral("it's a \"test\" | a/b"));
    EXPECT_EQ(w.control(BatchCtl::TxtMessage).text, "its a test  a/b");
    // A 300-character message is cut to 255 characters.
    w.setText(BatchCtl::TxtMessage, QString(300, u'm'));
    EXPECT_EQ(w.control(BatchCtl::TxtMessage).text.size(), 255);

    fui().clear();
    // Both a zero and a non-numeric count clear the box, each with its own message; "12" is kept.
    w.setText(BatchCtl::TxtCount, QStringLiteral("0"));
    EXPECT_EQ(fui().last(), "Value must be greater than 0");
    EXPECT_EQ(w.control(BatchCtl::TxtCount).text, "");
    w.setText(BatchCtl::TxtCount, QStringLiteral("1x"));
    EXPECT_EQ(fui().last(), "Invalid number, please re-enter.  Value must be greater than 0.");
    EXPECT_EQ(w.control(BatchCtl::TxtCount).text, "");
    w.setText(BatchCtl::TxtCount, QStringLiteral("12"));
    EXPECT_EQ(w.control(BatchCtl::TxtCount).text, "12");

    // A ".." that the keys let through is refused at Save, before anything is written.
    fill(w, QStringLiteral("A..B"), QStringLiteral("1"));
    scan(w, 1);
    fui().clear();
    EXPECT_EQ(w.cmdSaveUpdate(), 0);
    EXPECT_EQ(fui().last(), "A batch name cannot contain \"..\".");
    // Hidden files are listed too, so no temporary file may be left behind either.
    EXPECT_TRUE(QDir(g().gcOutputFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(BatchWindow, EnablingRules) {
    frmBatchCore& w = openNew();
    auto on = [&](BatchCtl c) { return w.control(c).enabled; };
    EXPECT_EQ(w.control(BatchCtl::TxtName).text, "");
    // The signed-in user is preselected as the scan user.
    EXPECT_EQ(w.userIdOf(BatchCtl::CboUserFrom), "SCAN1") << "the current user is the scan user";
    EXPECT_FALSE(on(BatchCtl::CmdScanDelete));
    EXPECT_FALSE(on(BatchCtl::CmdImport));
    EXPECT_FALSE(on(BatchCtl::CmdSaveUpdate));
    EXPECT_FALSE(w.control(BatchCtl::MnuSeparatorPage).visible);

    // No profile user is given, so CboUser stays unselected.
    fill(w, QStringLiteral("NEWONE"), QStringLiteral("2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QString());
    EXPECT_FALSE(on(BatchCtl::CmdScanDelete)) << "no profile user yet";
    EXPECT_TRUE(w.selectUser(BatchCtl::CboUser, QStringLiteral("PROF1")));
    EXPECT_TRUE(on(BatchCtl::CmdScanDelete));
    EXPECT_TRUE(on(BatchCtl::CmdImport));
    EXPECT_FALSE(on(BatchCtl::CmdSaveUpdate)) << "nothing scanned";
    // Without any scanned pages the form counts as not valid, whatever its fields hold.
    EXPECT_FALSE(w.lbAllValid(false));

    // First scan: started directly for the page count; then the operator window for the rest.
    scan(w, 1);
    EXPECT_TRUE(m_scanner.lastDirect);
    EXPECT_EQ(m_scanner.lastPages, 2);
    EXPECT_EQ(w.control(BatchCtl::StaCount).text, "Pages: 1");
    EXPECT_TRUE(on(BatchCtl::CmdView));
    EXPECT_TRUE(on(BatchCtl::CmdSaveUpdate));
    // View After Acquire shows the viewer after the first scan, and from then on its check box can
    // no longer be changed.
    EXPECT_TRUE(m_viewer.visible) << "View After Acquire";
    EXPECT_FALSE(on(BatchCtl::ChkViewAfterScan));
    scan(w, 1);
    EXPECT_FALSE(m_scanner.lastDirect);
    EXPECT_EQ(m_scanner.lastPages, 1);
    EXPECT_EQ(w.control(BatchCtl::StaCount).text, "Pages: 2");

    // The name is looked up when it leaves its box, not on every key.
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES) VALUES ('TAKEN', 1)"));
    w.setText(BatchCtl::TxtName, QStringLiteral("TAKEN"));
    EXPECT_TRUE(on(BatchCtl::CmdSaveUpdate)) << "typing sends nothing";
    fui().clear();
    w.nameFocusLost();
    EXPECT_EQ(fui().last(), "A batch by this name already exists.  Please change the batch name.");
    EXPECT_EQ(w.takeFocus(), BatchCtl::TxtName);
    EXPECT_FALSE(on(BatchCtl::CmdSaveUpdate));
    // Typing another name clears the refusal without any focus loss.
    w.setText(BatchCtl::TxtName, QStringLiteral("FREE"));
    EXPECT_TRUE(on(BatchCtl::CmdSaveUpdate));

    // The hidden separator menu says that its window is not there yet.
    fui().clear();
    w.click(BatchCtl::MnuSeparatorPage);
    EXPECT_EQ(fui().last(), "The separator page settings are not available in this version.");
}

TEST_P(BatchWindow, SaveWritesTheFileThenTheRecordAndStaysForTheNext) {
    frmBatchCore& w = openNew();
    fill(w, QStringLiteral("lower1"), QStringLiteral("3"));
    // The name typed as "lower1" reads back in upper case.
    EXPECT_EQ(w.batchName(), "LOWER1");
    w.setText(BatchCtl::TxtMessage, QStringLiteral("first run"));
    scan(w, 3);
    // The scanned pages are captured now, because the save deletes the work file.
    const QList<QByteArray> scanned = storedPages(g().gcWorkFile);
    ASSERT_EQ(scanned.size(), 3);
    // With the viewer visible, the save first has the viewer save its pages (saves == 1) and then
    // clears it.
    m_viewer.visible = true;
    ASSERT_EQ(w.cmdSaveUpdate(), 1) << qPrintable(fui().last());
    EXPECT_EQ(m_viewer.saves, 1) << "the viewer's pages were saved first";
    EXPECT_EQ(m_viewer.clears, 1);

    // Pages are compared as stored compressed data, so the copy into the batch file did not
    // re-encode them.
    EXPECT_EQ(storedPages(batchFile(QStringLiteral("LOWER1"))), scanned) << "pages copied as stored";
    // PAGES 3, QA_COMPLETE "N", INUSEBY "0" (not locked) and the message, followed by the system
    // ids of the scan, QA and profile users.
    EXPECT_EQ(record(QStringLiteral("LOWER1")),
              (QStringList{"3", "N", "0", "first run", systemId(QStringLiteral("SCAN1")),
                           systemId(QStringLiteral("QA1")), systemId(QStringLiteral("PROF1"))}));
    EXPECT_FALSE(QFile::exists(g().gcWorkFile));
    // Only the batch file is in the output folder: no temporary file is left behind.
    EXPECT_EQ(QDir(g().gcOutputFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"LOWER1.tif"});
    // Ready for the next batch.
    EXPECT_EQ(w.control(BatchCtl::TxtName).text, "");
    EXPECT_EQ(w.control(BatchCtl::StaCount).text, "");
    EXPECT_EQ(w.control(BatchCtl::CboQAUser).index, -1);
    EXPECT_FALSE(w.closeRequested());
    EXPECT_EQ(w.takeFocus(), BatchCtl::TxtName);
    EXPECT_GE(m_refreshes, 1);
    fill(w, QStringLiteral("NEXT"), QStringLiteral("1"));
    scan(w, 1);
    EXPECT_TRUE(m_scanner.lastDirect) << "the next batch's first scan starts directly again";
}

TEST_P(BatchWindow, EditUpdatesTheRecordAndReleasesTheLock) {
    createBatch(QStringLiteral("EDIT1"), 2, QStringLiteral("before"));
    // The record may hold what the window's keys refuse (written by an older workstation):
    // every value reaches the statement quoted.
    relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET MESSAGE = 'Bob''s pages' WHERE NAME = 'EDIT1'"));
    // EditBatchMode is entered with the lock already held, as from the batch list.
    lockFor(QStringLiteral("EDIT1"), QStringLiteral("SCAN1"));
    frmBatchCore& w = open();
    ASSERT_TRUE(w.EditBatchMode(QStringLiteral("EDIT1")));
    EXPECT_EQ(w.control(BatchCtl::CmdSaveUpdate).caption, "&Update");
    EXPECT_EQ(w.control(BatchCtl::TxtMessage).text, "Bob's pages");
    EXPECT_EQ(w.userIdOf(BatchCtl::CboQAUser), "QA1");
    EXPECT_TRUE(w.control(BatchCtl::CmdView).enabled);
    // Update stays disabled until something in the form changes.
    EXPECT_FALSE(w.control(BatchCtl::CmdSaveUpdate).enabled) << "nothing changed yet";

    // One more page through the operator window, and a new page count.
    m_scanner.setFile(pagesFile(1));
    // The fake viewer loads nothing, so the batch's pages are copied into the work file by hand;
    // appending 1 page to them gives the new count of 3.
    ASSERT_TRUE(QFile::copy(batchFile(QStringLiteral("EDIT1")), g().gcWorkFile));
    w.setText(BatchCtl::TxtCount, QStringLiteral("3"));
    w.click(BatchCtl::CmdScanDelete);
    // The batch already has pages, so the scan goes through the operator window and asks only for
    // 3 - 2 = 1 page.
    EXPECT_FALSE(m_scanner.lastDirect);
    EXPECT_EQ(m_scanner.lastPages, 1);
    EXPECT_TRUE(w.control(BatchCtl::CmdSaveUpdate).enabled);
    ASSERT_EQ(w.cmdSaveUpdate(), 1) << qPrintable(fui().last());

    // PAGES is 3, INUSEBY "0" shows the lock was released, and the message kept its apostrophe.
    EXPECT_EQ(record(QStringLiteral("EDIT1")).mid(0, 4), (QStringList{"3", "N", "0", "Bob's pages"}));
    EXPECT_EQ(scanFilePageCount(batchFile(QStringLiteral("EDIT1"))), 3);
    EXPECT_FALSE(m_batches->UserHasBatch);
    // A single ModifiedBatch audit row, and one list row update.
    EXPECT_EQ(auditActions(QStringLiteral("EDIT1")), QList<int>{AUDITTABLE::ModifiedBatch});
    EXPECT_EQ(m_rowUpdates, 1);
    // Unlike a new batch, an edited batch asks for the window to close after its update.
    EXPECT_TRUE(w.closeRequested());
    w.unload();
    EXPECT_TRUE(m_listEnabled);
}

TEST_P(BatchWindow, RenameWritesTheNewFileAndLeavesTheOldOne) {
    createBatch(QStringLiteral("OLDNAME"), 2);
    const QByteArray oldFile = fileBytes(batchFile(QStringLiteral("OLDNAME")));
    lockFor(QStringLiteral("OLDNAME"), QStringLiteral("SCAN1"));
    frmBatchCore& w = open();
    ASSERT_TRUE(w.EditBatchMode(QStringLiteral("OLDNAME")));
    ASSERT_TRUE(QFile::copy(batchFile(QStringLiteral("OLDNAME")), g().gcWorkFile));
    w.setText(BatchCtl::TxtName, QStringLiteral("NEWNAME"));
    // A new name keeps Update disabled until focus loss has checked it.
    EXPECT_FALSE(w.control(BatchCtl::CmdSaveUpdate).enabled) << "the new name was not checked yet";
    w.nameFocusLost();
    EXPECT_TRUE(w.control(BatchCtl::CmdSaveUpdate).enabled);
    ASSERT_EQ(w.cmdSaveUpdate(), 1) << qPrintable(fui().last());

    // The record moves to the new name and is unlocked there, while the old batch file stays byte
    // for byte.
    EXPECT_TRUE(record(QStringLiteral("OLDNAME")).isEmpty());
    EXPECT_EQ(record(QStringLiteral("NEWNAME")).value(2), "0") << "the lock was released under the new name";
    EXPECT_EQ(fileBytes(batchFile(QStringLiteral("OLDNAME"))), oldFile) << "the old batch file stays";
    EXPECT_EQ(storedPages(batchFile(QStringLiteral("NEWNAME"))), storedPages(batchFile(QStringLiteral("OLDNAME"))));
    // The rename is audited under the new name as ChangedBatchName.
    EXPECT_EQ(auditActions(QStringLiteral("NEWNAME")), QList<int>{AUDITTABLE::ChangedBatchName});
}

TEST_P(BatchWindow, AFailedCopyKeepsThePagesAndTheRecord) {
    // New batch: the copy into the batch location fails (a full disk).
    frmBatchCore& w = openNew();
    fill(w, QStringLiteral("FULL"), QStringLiteral("2"));
    scan(w, 2);
    const QByteArray work = fileBytes(g().gcWorkFile);
    const QString folder = g().gcOutputFolder;
    // Every write under the output folder fails with ENOSPC. The work file lives outside that
    // folder, so it can still be read; the hook ignores its third argument.
    setIoFaultHook([folder](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Write && path.startsWith(folder) ? ENOSPC : 0;
    });
    fui().clear();
    EXPECT_EQ(w.cmdSaveUpdate(), 0);
    // The hook is removed at once, so the checks below and the retry write normally.
    setIoFaultHook(nullptr);
    ASSERT_EQ(fui().messages.size(), 1);
    EXPECT_TRUE(fui().last().contains(QStringLiteral("could not be written"))) << qPrintable(fui().last());
    EXPECT_TRUE(fui().last().contains(QStringLiteral("FULL.tif")));
    EXPECT_EQ(fileBytes(g().gcWorkFile), work) << "the working file is kept";
    EXPECT_TRUE(record(QStringLiteral("FULL")).isEmpty()) << "no record for a batch without its file";
    // The failed copy leaves no partial file in the folder.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing left behind";
    EXPECT_EQ(w.control(BatchCtl::TxtName).text, "FULL") << "the form stays for another try";
    // The same form saves once writes work again, which shows the failure left it ready for a
    // retry.
    EXPECT_EQ(w.cmdSaveUpdate(), 1) << "the save can be repeated once the disk has room";
    w.unload();
    m_window.reset();

    // Edit mode: the batch file and the record stay as they were.
    lockFor(QStringLiteral("FULL"), QStringLiteral("SCAN1"));
    const QByteArray before = fileBytes(batchFile(QStringLiteral("FULL")));
    const QStringList recordBefore = record(QStringLiteral("FULL"));
    frmBatchCore& e = open();
    ASSERT_TRUE(e.EditBatchMode(QStringLiteral("FULL")));
    ASSERT_TRUE(QFile::copy(batchFile(QStringLiteral("FULL")), g().gcWorkFile));
    e.setText(BatchCtl::TxtMessage, QStringLiteral("changed"));
    setIoFaultHook([folder](IoStep step, const QString& path, uint64_t) {
        return step == IoStep::Write && path.startsWith(folder) ? ENOSPC : 0;
    });
    EXPECT_EQ(e.cmdSaveUpdate(), 0);
    setIoFaultHook(nullptr);
    EXPECT_EQ(fileBytes(batchFile(QStringLiteral("FULL"))), before);
    EXPECT_EQ(record(QStringLiteral("FULL")), recordBefore);
    EXPECT_TRUE(QFile::exists(g().gcWorkFile));
    EXPECT_FALSE(e.closeRequested());
}

TEST_P(BatchWindow, ANameTakenMeanwhileKeepsTheOtherBatchsFile) {
    createBatch(QStringLiteral("MINE"), 2);
    lockFor(QStringLiteral("MINE"), QStringLiteral("SCAN1"));
    // Another workstation writes its batch file first, then its record.
    const QString theirs = batchFile(QStringLiteral("THEIRS"));
    // THEIRS.tif exists with no record yet: another workstation that has written its file but not
    // yet its record.
    ASSERT_TRUE(QFile::copy(pagesFile(5), theirs));
    const QByteArray theirBytes = fileBytes(theirs);

    frmBatchCore& w = open();
    ASSERT_TRUE(w.EditBatchMode(QStringLiteral("MINE")));
    ASSERT_TRUE(QFile::copy(batchFile(QStringLiteral("MINE")), g().gcWorkFile));
    w.setText(BatchCtl::TxtName, QStringLiteral("THEIRS"));
    w.nameFocusLost();
    fui().clear();
    // The save is refused because the file exists. Their file is not replaced, and MINE keeps
    // INUSEBY equal to SCAN1's system id, so the lock is still held.
    EXPECT_EQ(w.cmdSaveUpdate(), 0);
    EXPECT_TRUE(fui().last().contains(QStringLiteral("exists already"))) << qPrintable(fui().last());
    EXPECT_EQ(fileBytes(theirs), theirBytes) << "their file is not replaced";
    EXPECT_EQ(record(QStringLiteral("MINE")).value(2), systemId(QStringLiteral("SCAN1"))) << "record untouched";
    EXPECT_TRUE(record(QStringLiteral("THEIRS")).isEmpty());

    // Their record arrives while this save writes (after its checks): the update refuses the
    // name, and the file this save had put there goes again.
    QFile::remove(theirs);
    m_viewer.visible = true;
    m_viewer.duringSave = [] {
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES, MESSAGE) VALUES ('THEIRS', 5, 'theirs')"));
    };
    fui().clear();
    // The update refuses the name; the file this save wrote is removed again, their record stays,
    // MINE still has 2 pages, and nothing is audited under THEIRS.
    EXPECT_EQ(w.cmdSaveUpdate(), 0);
    EXPECT_EQ(fui().last(),
              "A batch by this name has just been created by another person. Please change the batch name.");
    EXPECT_FALSE(QFile::exists(theirs));
    EXPECT_EQ(record(QStringLiteral("THEIRS")).value(3), "theirs");
    EXPECT_EQ(record(QStringLiteral("MINE")).value(0), "2");
    EXPECT_TRUE(auditActions(QStringLiteral("THEIRS")).isEmpty());
}

TEST_P(BatchWindow, ClosingAsksAndGivesTheLockBack) {
    createBatch(QStringLiteral("CLOSE1"), 1);
    // Reset because createBatch already unloaded a window.
    m_viewer.unloads = 0;
    lockFor(QStringLiteral("CLOSE1"), QStringLiteral("SCAN1"));
    frmBatchCore& w = open();
    ASSERT_TRUE(w.EditBatchMode(QStringLiteral("CLOSE1")));
    w.setText(BatchCtl::TxtMessage, QStringLiteral("unsaved"));
    ASSERT_TRUE(w.control(BatchCtl::CmdSaveUpdate).enabled);
    // Cancel at the "save changes" question keeps the window open.
    fui().queueAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(w.queryClose(false));
    EXPECT_EQ(fui().last(), "Do you want to save the changes you made to this batch?");
    // No closes the window without saving.
    fui().queueAnswer(MsgAnswer::No);
    EXPECT_TRUE(w.queryClose(true));
    // Closing stores ViewAfterScan as "1".
    EXPECT_EQ(settingsStore().get(QStringLiteral("Settings"), QStringLiteral("ViewAfterScan")), "1");
    w.unload();
    // Unloading releases the lock (INUSEBY "0") and writes no message, re-enables the list,
    // unloads the viewer once and clears the viewer's link to the window.
    EXPECT_EQ(record(QStringLiteral("CLOSE1")).value(2), "0") << "closing without saving releases the lock";
    EXPECT_EQ(record(QStringLiteral("CLOSE1")).value(3), "") << "and writes nothing";
    EXPECT_TRUE(m_listEnabled);
    EXPECT_EQ(m_viewer.unloads, 1);
    EXPECT_EQ(viewerLinks().batchWindow, nullptr);
}

TEST_P(BatchWindow, TheViewersSaveRunsTheWindowsSave) {
    frmBatchCore& w = openNew();
    // Opening the window registers it in viewerLinks, and the viewer saves through that link.
    ASSERT_EQ(viewerLinks().batchWindow, &w);
    fill(w, QStringLiteral("VIAVIEWER"), QStringLiteral("1"));
    scan(w, 1);
    EXPECT_EQ(viewerLinks().batchWindow->batchName(), "VIAVIEWER");
    // The save through the link returns 1 and writes the record, just as cmdSaveUpdate does.
    EXPECT_EQ(viewerLinks().batchWindow->save(), 1);
    EXPECT_EQ(record(QStringLiteral("VIAVIEWER")).value(0), "1");
    w.unload();
}

TEST_P(BatchWindow, CreateFromTheCommandLine) {
    // pagora-batch reaches the site as a workstation does: its own home and settings,
    // the DMS user named machine-wide, the batch location from the shared configuration.
    relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Batch_Location', '%1')")
                  .arg(g().gcOutputFolder));
    const QString base = m_home->path(QStringLiteral("tool"));
    // machine.ini sits under the directory that XDG_CONFIG_DIRS points to, and names SCAN1 as the
    // DMS user.
    m_home->writeFile(base + QStringLiteral("/xdg/Pagora/machine.ini"), "[SOFTWARE\\Tamsel\\Pagora]\nDMS User=SCAN1\n");
    // Each run gets its own home, user config, machine config and an in-memory secret store, and
    // is pointed at the test relay and library. It returns the exit code and stderr, waiting at
    // most 60 seconds.
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), base + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), base + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("PAGORA_SECRET_STORE"), QStringLiteral("memory"));
        p.setProcessEnvironment(env);
        p.start(
            qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
            QStringList{QStringLiteral("batch"), QStringLiteral("create")} + args +
                QStringList{QStringLiteral("--relay"), m_server, QStringLiteral("--library"), RelaySite::library()});
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    const QString pages = pagesFile(3);
    const QStringList good = {QStringLiteral("--file"),    pages,
                              QStringLiteral("--pages"),   QStringLiteral("3"),
                              QStringLiteral("--qa"),      QStringLiteral("QA1"),
                              QStringLiteral("--profile"), QStringLiteral("PROF1"),
                              QStringLiteral("--message"), QStringLiteral("from a script")};
    // "cli1" is stored as CLI1, the same upper-casing as in the window.
    auto [code, err] = run(QStringList{QStringLiteral("cli1")} + good);
    ASSERT_EQ(code, 0) << qPrintable(err);
    EXPECT_EQ(record(QStringLiteral("CLI1")),
              (QStringList{"3", "N", "0", "from a script", systemId(QStringLiteral("SCAN1")),
                           systemId(QStringLiteral("QA1")), systemId(QStringLiteral("PROF1"))}));
    EXPECT_EQ(storedPages(batchFile(QStringLiteral("CLI1"))), storedPages(pages));

    struct Refusal {
        QStringList args;
        int code;
        const char* says;
    };
    // Exit code 1 for a clash with the site's data (existing name, wrong page count, own QA), and
    // 2 for refused arguments. For example, OK2 gives --pages 4 for a 3-page file, and OK6 keeps
    // the first eight arguments of good, dropping its message, then adds a message with a quote.
    const Refusal refusals[] = {
        {QStringList{QStringLiteral("cli1")} + good, 1, "already exists"},
        {QStringList{QStringLiteral("A/B")} + good, 2, "cannot contain"},
        {QStringList{QStringLiteral("OK2"), QStringLiteral("--file"), pages, QStringLiteral("--pages"),
                     QStringLiteral("4"), QStringLiteral("--qa"), QStringLiteral("QA1"), QStringLiteral("--profile"),
                     QStringLiteral("PROF1")},
         1, "Batch Page Count does not match"},
        {QStringList{QStringLiteral("OK3"), QStringLiteral("--file"), pages, QStringLiteral("--pages"),
                     QStringLiteral("3"), QStringLiteral("--qa"), QStringLiteral("SCAN1"), QStringLiteral("--profile"),
                     QStringLiteral("PROF1")},
         1, "not permitted to QA their own scans"},
        {QStringList{QStringLiteral("OK4"), QStringLiteral("--file"), pages, QStringLiteral("--pages"),
                     QStringLiteral("3"), QStringLiteral("--qa"), QStringLiteral("PROF1"), QStringLiteral("--profile"),
                     QStringLiteral("PROF1")},
         2, "is not a scan user"},
        {QStringList{QStringLiteral("OK5"), QStringLiteral("--pages"), QStringLiteral("3")}, 2, "are needed"},
        {QStringList{QStringLiteral("OK6")} + good.mid(0, 8) +
             QStringList{QStringLiteral("--message"), QStringLiteral("it's")},
         2, "cannot contain"},
    };
    for (const Refusal& r : refusals) {
        auto [c, e] = run(r.args);
        EXPECT_EQ(c, r.code) << qPrintable(r.args.join(u' ') + QStringLiteral(": ") + e);
        EXPECT_TRUE(e.contains(QLatin1String(r.says))) << qPrintable(e);
    }
    // Only CLI1.tif is in the folder, so no refused run left a file.
    EXPECT_EQ(QDir(g().gcOutputFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"CLI1.tif"});
}

// Each test runs once for every parameter: two SQLite variants and one PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Sqlite,
                         BatchWindow,
                         ::testing::Values(RelayParam{Backend::Sqlite, false}, RelayParam{Backend::Sqlite, true}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         BatchWindow,
                         ::testing::Values(RelayParam{Backend::Postgres, false}),
                         relayParamName);

}  // namespace
