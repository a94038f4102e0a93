// SPDX-License-Identifier: GPL-3.0-or-later
// The batch list: its rules alone, then against a relay site (search types, sorting, the
// locks of its commands, delete, unlock, e-mail, the countdown) and pagora-batch's verbs.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QUrlQuery>

#include "RelayTestSupport.h"
#include "batches/frmProcessing.h"
#include "batches/frmProcessingCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;
using Buttons = frmProcessingCore::Buttons;
using Me = frmProcessingCore::Me;

namespace {

// Builds a batch record named B1 with the given scan, QA, profile and in-use user names and
// QA-complete flag. Every other field keeps the Record default.
BATCHTABLE::Record row(const char* scan, const char* qa, const char* profile, const char* inUse, const char* qad) {
    BATCHTABLE::Record r;
    r.name = QStringLiteral("B1");
    r.scanUserName = QString::fromLatin1(scan);
    r.qaUserName = QString::fromLatin1(qa);
    r.profileUserName = QString::fromLatin1(profile);
    r.inUseUserName = QString::fromLatin1(inUse);
    r.qaComplete = QString::fromLatin1(qad);
    return r;
}

}  // namespace

// Each case passes a row, or none, and a user to buttonRules and compares all seven button states
// at once.
TEST(BatchListRules, ButtonsFollowTheRowAndTheRoles) {
    // Sam and Quinn get identical flags, so the buttons they receive differ only by how their
    // names match the row's users.
    const Me admin{QStringLiteral("Ann"), true, false, false};
    const Me scan{QStringLiteral("Sam"), false, true, false};
    const Me qa{QStringLiteral("Quinn"), false, true, false};
    const Me prof{QStringLiteral("Pat"), false, false, true};
    // This user has Quinn's name but the flags of a profile user. On a batch where Quinn is the QA
    // user, that name alone enables nothing but e-mail.
    const Me profNamedQa{QStringLiteral("Quinn"), false, false, true};  // named as QA user, not a scan user
    const auto fresh = row("Sam", "Quinn", "Pat", "", "N");
    const auto qad = row("Sam", "Quinn", "Pat", "", "Y");
    // The batch is held by Quinn, its QA user, and is not yet QA'd.
    const auto heldByQuinn = row("Sam", "Quinn", "Pat", "Quinn", "N");
    struct Case {
        const char* name;
        std::optional<BATCHTABLE::Record> r;
        Me me;
        Buttons want;  // create, open, del, view, profile, unlock, email
    };
    // E-mail is enabled whenever a row exists. Unlock goes only to the holder or an administrator.
    // Open, view and delete are off while another user holds the batch, and profile needs a QA'd
    // batch plus its named profile user.
    const Case cases[] = {
        {"no row, administrator", std::nullopt, admin, {true, false, false, false, false, false, false}},
        {"no row, profile user", std::nullopt, prof, {false, false, false, false, false, false, false}},
        {"free, not QA'd, its scan user", fresh, scan, {true, true, true, false, false, false, true}},
        {"free, not QA'd, its QA user", fresh, qa, {true, false, false, true, false, false, true}},
        {"free, not QA'd, QA user without the scan role",
         fresh,
         profNamedQa,
         {false, false, false, false, false, false, true}},
        {"free, not QA'd, administrator", fresh, admin, {true, true, true, true, false, false, true}},
        {"free, QA'd, its profile user", qad, prof, {false, false, false, false, true, false, true}},
        {"free, QA'd, its scan user", qad, scan, {true, false, false, false, false, false, true}},
        {"free, QA'd, administrator not named", qad, admin, {true, true, true, true, false, false, true}},
        {"in use, its holder", heldByQuinn, qa, {true, false, false, false, false, true, true}},
        {"in use, another scan user", heldByQuinn, scan, {true, false, false, false, false, false, true}},
        {"in use, administrator", heldByQuinn, admin, {true, false, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null record pointer stands for no selected row.
        const Buttons got = frmProcessingCore::buttonRules(c.r ? &*c.r : nullptr, c.me);
        // The seven flags are streamed one by one so a failing case prints which ones differ.
        EXPECT_EQ(got, c.want) << got.create << got.open << got.del << got.view << got.profile << got.unlock
                               << got.email;
    }
}

// Types 1 to 4 filter on the logged-in user and types 6 to 9 repeat them for the user chosen in
// the list. Type 5 filters on the name prefix, upper-cased from "ab" to "AB", and types 10 and 11
// use "%" to match any QA or profile user.
TEST(BatchListRules, SearchTypesGiveTheirCriteria) {
    using C = frmProcessingCore::Criteria;
    const QString me = QStringLiteral("ME"), who = QStringLiteral("WHO");
    // batchPrefix, scanUser, qaUser, profileUser, inUseUser, qaComplete
    const C want[frmProcessingCore::SearchTypeCount] = {
        {},
        {"", "", "ME", "ME", "", ""},
        {"", "ME", "", "", "", ""},
        {"", "", "ME", "", "", "N"},
        {"", "", "", "ME", "", "Y"},
        {"AB", "", "", "", "", ""},
        {"", "", "WHO", "WHO", "", ""},
        {"", "WHO", "", "", "", ""},
        {"", "", "WHO", "", "", "N"},
        {"", "", "", "WHO", "", "Y"},
        {"", "", "%", "", "", "N"},
        {"", "", "", "%", "", "Y"},
    };
    for (int type = 0; type < frmProcessingCore::SearchTypeCount; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(frmProcessingCore::criteriaFor(type, me, who, QStringLiteral("ab")), want[type]);
    }
    // A type's text includes the full name it is given.
    EXPECT_EQ(frmProcessingCore::searchTypeText(3, QStringLiteral("Sam Scan")),
              "Batches actioned to Sam Scan for QA Checking");
}

TEST(BatchListRules, RefreshRateValues) {
    const struct {
        const char* text;
        const char* problem;
        int minutes;
    } cases[] = {
        {"15", "", 15},
        {"0", "", 0},
        {"-1", "Value must be 0 or greater.", -1},
        {"", "Invalid number, please re-enter.  Value must be 0 or greater.", -1},
        {"1x", "Invalid number, please re-enter.  Value must be 0 or greater.", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at -1 shows which inputs leave the out value untouched: blank and non-numeric
        // text keep it at -1.
        int minutes = -1;
        // "-1" parses but is refused with only the range message, while unparsable text also asks
        // for the number to be re-entered.
        EXPECT_EQ(frmProcessingCore::refreshRateProblem(QString::fromLatin1(c.text), &minutes), c.problem);
        EXPECT_EQ(minutes, c.minutes);
    }
}

// Builds a mailto URL and parses it back, so the subject has to survive the round trip.
TEST(BatchListRules, MailtoCarriesTheBatchNameWhole) {
    // A batch name may hold characters that end or split a URL's query.
    const QString url = frmProcessingCore::mailtoText(QStringLiteral("bo@example.org"), QStringLiteral("A&B#1 %2"));
    // "&" becomes %26, "#" %23, "%" %25 and spaces %20. Left raw, "&" would split the query and
    // "#" would cut it short.
    EXPECT_EQ(url, "mailto:bo@example.org?Subject=Please%20action%20Pagora%20batch%20A%26B%231%20%252%20immediately");
    const QUrl parsed(url);
    EXPECT_EQ(parsed.path(), "bo@example.org");
    // Fully decoding the Subject item gives back the batch name unchanged.
    EXPECT_EQ(QUrlQuery(parsed).queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
              "Please action Pagora batch A&B#1 %2 immediately");
}

namespace {

// The viewer and the batch window as the batch list sees them.
class RecordingActions final : public BatchListActions {
  public:
    // Keeps each viewer request with a snapshot of the working file taken at that moment, so later
    // checks can show the batch file was copied in before the viewer was asked to load it.
    struct Opened {
        ViewerRequest request;
        QByteArray workFile;  // what the working file held when the viewer loaded it
    };
    QVector<Opened> viewer;
    // Opening a batch for edit records its name, with " QA'd" added when it was already QA'd.
    QStringList batchWindow;  // "new", or the name and whether it was QA'd
    int unloads = 0;
    // Setting this to false makes openInViewer report a failed load.
    bool viewerLoads = true;

    void unloadViewer() override { ++unloads; }
    bool openInViewer(const ViewerRequest& request) override {
        // An unreadable or missing working file is recorded as an empty byte array.
        QFile f(g().gcWorkFile);
        viewer.append({request, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
        return viewerLoads;
    }
    void openNewBatch() override { batchWindow << QStringLiteral("new"); }
    void openBatchForEdit(const QString& name, bool alreadyQAd) override {
        batchWindow << name + (alreadyQAd ? QStringLiteral(" QA'd") : QString());
    }
};

// Fixture that runs the batch list against a relay site for each backend parameter, with the
// program's folders pointed into the test home.
class BatchListSite : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        // When the base setup skipped or failed, nothing below is set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        Globals& G = g();
        G.gcProgramFolder = m_home->home();
        G.gcOutputFolder = m_home->path(QStringLiteral("batches"));
        // The Deleted folder is only named here and not created, so deleting a batch has to create
        // it.
        G.gcDeletedFolder = m_home->path(QStringLiteral("Deleted"));
        G.gcWorkFile = m_home->path(QStringLiteral("Cache/Pagoratmp.tif"));
        QDir().mkpath(G.gcOutputFolder);
        // The Cache folder must exist because it holds the working file that each viewer open
        // copies into.
        QDir().mkpath(m_home->path(QStringLiteral("Cache")));
    }
    void TearDown() override {
        // The core holds a reference to the user table, so it is destroyed first.
        m_core.reset();
        m_users.reset();
        RelayCase::TearDown();
    }

    // A batch record (and its file unless told otherwise).
    void addBatch(const QString& name,
                  const QString& scan,
                  const QString& qa,
                  const QString& profile,
                  const QString& qaComplete = QStringLiteral("N"),
                  int pages = 3,
                  bool withFile = true) {
        // A user left empty is stored as id 0, the same value INUSEBY holds for an unlocked batch.
        auto id = [this](const QString& user) { return user.isEmpty() ? QStringLiteral("0") : systemId(user); };
        // USERTO holds the profile user and USERFROM the scan user. Each batch starts unlocked
        // with a message of "msg " plus its name. The name is spliced into the SQL as it is.
        relayExec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, QA_COMPLETE, QA_USER, USERTO, USERFROM, "
                                 "INUSEBY, PAGES, MESSAGE) VALUES ('%1', '%2', %3, %4, %5, 0, %6, 'msg %1')")
                      .arg(name, qaComplete, id(qa), id(profile), id(scan))
                      .arg(pages));
        // The file's text, "pages of " plus the name, is what the viewer and delete checks compare
        // against.
        if (withFile)
            m_home->writeFile(frmProcessingCore::batchFilePath(name), "pages of " + name.toUtf8());
    }
    QString inUseBy(const QString& name) {
        // Returns the raw id of the holder, or "0" when the batch is free.
        return relayRows(QStringLiteral("SELECT INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME = '%1'").arg(name)).cell(0, 0);
    }
    bool exists(const QString& name) {
        int rows = 0;
        // relayRows reports the number of rows through the pointer, and that count decides
        // existence.
        relayRows(QStringLiteral("SELECT NAME FROM DOCSADM.PA_BATCH WHERE NAME = '%1'").arg(name), &rows);
        return rows > 0;
    }
    int auditCount(int action) {
        // Counts audit rows for one action across the whole table, so callers compare counts taken
        // before and after.
        return relayRows(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.PA_AUDIT WHERE ACTION = %1").arg(action))
            .cell(0, 0)
            .toInt();
    }
    // Takes a batch's lock as another workstation would.
    void lockElsewhere(const QString& name, const QString& user) {
        // Writes INUSEBY directly, so any list already loaded still shows the old holder.
        relayExec(
            QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY = %1 WHERE NAME = '%2'").arg(systemId(user), name));
    }

    // The batch list of a user, loaded.
    frmProcessingCore& listOf(const QString& user) {
        // The old core goes first because it refers to the user table that is replaced below.
        m_core.reset();
        setUser(user);
        m_users = std::make_unique<USERTABLE>();
        m_users->Refresh();
        m_core = std::make_unique<frmProcessingCore>(*m_users, m_actions, m_ui->fake);
        // A failed load is reported but does not stop the test, and the returned reference stays
        // valid only until the next call.
        EXPECT_TRUE(m_core->load());
        return *m_core;
    }
    QStringList names() const {
        QStringList n;
        for (int r = 0; r < m_core->rowCount(); ++r)
            n << m_core->cell(r, frmProcessingCore::ColName);
        return n;
    }
    // Returns -1 when the name is not listed.
    int rowOf(const QString& name) const { return int(names().indexOf(name)); }
    QString fileText(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    RecordingActions m_actions;
    std::unique_ptr<USERTABLE> m_users;
    std::unique_ptr<frmProcessingCore> m_core;
};

}  // namespace

// Checks what the list offers after load for a scan user and for an administrator, and that an
// unknown user is refused.
TEST_P(BatchListSite, LoadMenusAndTheLaterWindows) {
    addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    frmProcessingCore& scan = listOf(QStringLiteral("SCAN1"));
    // A scan user is offered the first six search types.
    EXPECT_EQ(scan.searchTypeTexts().size(), 6) << "types 6 to 11 are for administrators";
    EXPECT_FALSE(scan.reportsMenuShown());
    EXPECT_TRUE(scan.buttons().create);
    // No row is selected after load, so only the buttons that need no row are on.
    EXPECT_EQ(scan.currentRow(), -1);
    EXPECT_FALSE(scan.buttons().open || scan.buttons().view || scan.buttons().email);
    EXPECT_EQ(names(), QStringList{"B1"});
    // The grid shows the scan user's full name, not their user id.
    EXPECT_EQ(scan.cell(0, frmProcessingCore::ColScannedBy), "Sam Scan");

    frmProcessingCore& admin = listOf(QStringLiteral("ADMIN1"));
    EXPECT_EQ(admin.searchTypeTexts().size(), frmProcessingCore::SearchTypeCount);
    EXPECT_TRUE(admin.reportsMenuShown());
    // Clearing the fake first means only the three messages below are compared.
    m_ui->fake.clear();
    admin.settingsCommand();
    admin.auditCommand();
    admin.statisticsCommand();
    EXPECT_EQ(m_ui->fake.texts(), (QStringList{"Settings is not available in this version.",
                                               "The audit report is not available in this version.",
                                               "The statistics report is not available in this version."}));

    // Somebody the user table does not know (no full name) cannot have the list.
    setUser(QStringLiteral("STRANGER"));
    // STRANGER is unknown to this user table, so the list refuses to load.
    USERTABLE strangers;
    strangers.Refresh();
    frmProcessingCore refused(strangers, m_actions, m_ui->fake);
    EXPECT_FALSE(refused.load());
}

// A sample with distinct roles: GAMMA has BOTH1 as scan and profile user and SCAN1 as QA user,
// DELTA has BOTH1 as QA user, and NOQA has no QA user.
TEST_P(BatchListSite, SearchTypesListTheirBatches) {
    const QString scan = QStringLiteral("SCAN1"), qa = QStringLiteral("QA1"), prof = QStringLiteral("PROF1"),
                  both = QStringLiteral("BOTH1");
    addBatch(QStringLiteral("ALPHA"), scan, qa, prof, QStringLiteral("N"));
    addBatch(QStringLiteral("BETA"), scan, qa, prof, QStringLiteral("Y"));
    addBatch(QStringLiteral("GAMMA"), both, scan, both, QStringLiteral("N"));
    addBatch(QStringLiteral("DELTA"), qa, both, prof, QStringLiteral("Y"));
    addBatch(QStringLiteral("NOQA"), scan, QString(), prof, QStringLiteral("N"));
    struct Case {
        const char* user;
        int type;
        const char* chosen;  // full name in the user list
        const char* name;
        QStringList want;  // in name order
    };
    // Type 1 lists DELTA, where BOTH1 is the QA user, and GAMMA, where BOTH1 is the profile user,
    // so either role is enough. Type 10 leaves out NOQA because "%" matches only a batch that has
    // a QA user. The name "o'" returns no rows.
    const Case cases[] = {
        {"ADMIN1", 0, "", "", {"ALPHA", "BETA", "DELTA", "GAMMA", "NOQA"}},
        {"SCAN1", 0, "", "", {"ALPHA", "BETA", "GAMMA"}},  // a batch without a QA user is not listed
        {"BOTH1", 1, "", "", {"DELTA", "GAMMA"}},
        {"SCAN1", 2, "", "", {"ALPHA", "BETA"}},
        {"QA1", 3, "", "", {"ALPHA"}},
        {"PROF1", 4, "", "", {"BETA", "DELTA"}},
        {"ADMIN1", 5, "", "g", {"GAMMA"}},
        {"ADMIN1", 5, "", "o'", {}},
        {"ADMIN1", 6, "Quinn Qa", "", {"ALPHA", "BETA"}},
        {"ADMIN1", 7, "Bo Both", "", {"GAMMA"}},
        {"ADMIN1", 8, "Quinn Qa", "", {"ALPHA"}},
        {"ADMIN1", 9, "Pat Profile", "", {"BETA", "DELTA"}},
        {"ADMIN1", 10, "", "", {"ALPHA", "GAMMA"}},
        {"ADMIN1", 11, "", "", {"BETA", "DELTA"}},
        // A profile-only user sees what is actioned to them for profiling, whatever the type.
        {"PROF1", 0, "", "", {"ALPHA", "BETA", "DELTA", "NOQA"}},
        {"PROF1", 2, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, type %2").arg(QLatin1String(c.user)).arg(c.type).toStdString());
        frmProcessingCore& list = listOf(QString::fromLatin1(c.user));
        list.chooseType(c.type);
        // Finds the chosen user by full name. With duplicates, the last match wins.
        if (*c.chosen) {
            int index = -1;
            for (int i = 0; i < list.userChoices().size(); ++i)
                if (list.userChoices()[i].fullName == QLatin1String(c.chosen))
                    index = i;
            // The ASSERT ends the whole test, so a missing user stops the remaining cases.
            ASSERT_GE(index, 0) << "in the user list";
            list.chooseUser(index);
        }
        // The name prefix is set only for cases that use it, so the other cases query without it.
        if (*c.name)
            list.setQueryName(QString::fromLatin1(c.name));
        list.query();
        EXPECT_EQ(names(), c.want);
        // An empty result reports zero results found, and any other result reports a completed
        // search.
        EXPECT_EQ(list.statusText(),
                  c.want.isEmpty() ? "... 0 Search Results Found 0 ..." : "... Completed Search ...");
        if (*c.chosen) {
            // The available text is the type's text followed by the chosen full name in single
            // quotes.
            EXPECT_EQ(list.availableText(), QString(list.searchTypeTexts()[c.type] + " '" + c.chosen + "'"));
        }
    }
    // The user list of the profiling type: profile users, then administrators who are not.
    frmProcessingCore& admin = listOf(QStringLiteral("ADMIN1"));
    admin.chooseType(frmProcessingCore::ActionedForProfilingTo);
    QStringList offered;
    for (const auto& u : admin.userChoices())
        offered << u.userId;
    // The profiling type offers profile users first and then administrators without that role,
    // hence BOTH1, PROF1, ADMIN1.
    EXPECT_EQ(offered, (QStringList{"BOTH1", "PROF1", "ADMIN1"}));
}

// Pages are 5, 1 and 30. Sorted as text, "30" would fall between "1" and "5", so the order B1, B5,
// B3 shows a numeric sort.
TEST_P(BatchListSite, SortByHeaderKeepsTheSelectedBatch) {
    addBatch(QStringLiteral("B5"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "N", 5);
    addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "N", 1);
    addBatch(QStringLiteral("B3"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "N", 30);
    frmProcessingCore& list = listOf(QStringLiteral("ADMIN1"));
    list.selectRow(rowOf(QStringLiteral("B3")));
    const int pages = frmProcessingCore::ColPages;
    // The first click on a column sorts it ascending, and B3 stays the current row.
    list.sortByColumn(pages);
    EXPECT_EQ(names(), (QStringList{"B1", "B5", "B3"})) << "pages as numbers";
    EXPECT_EQ(list.cell(list.currentRow(), 0), "B3");
    // A second click on the same column reverses the order.
    list.sortByColumn(pages);
    EXPECT_EQ(names(), (QStringList{"B3", "B5", "B1"}));
    EXPECT_EQ(list.sortCode(), 101);
    // A third click returns to ascending, and the selection still follows B3.
    list.sortByColumn(pages);
    EXPECT_EQ(names(), (QStringList{"B1", "B5", "B3"}));
    EXPECT_EQ(list.cell(list.currentRow(), 0), "B3");

    // A changed search type before a header click asks which results to sort.
    list.chooseType(frmProcessingCore::ScannedByMe);
    m_ui->fake.queueTwoButton(false);  // Sort Current Results
    list.sortByColumn(frmProcessingCore::ColName);
    EXPECT_TRUE(m_ui->fake.saw(QStringLiteral("Your current search results are not based upon")));
    // Choosing to sort the current results puts back the search type those results came from.
    EXPECT_EQ(list.currentSearch().type, frmProcessingCore::AllAvailable) << "the previous search is back";
    EXPECT_EQ(names(), (QStringList{"B1", "B3", "B5"}));
    list.chooseType(frmProcessingCore::ScannedByMe);
    m_ui->fake.queueTwoButton(true);  // Get New Results
    // Get New Results runs the new type first. The administrator scanned nothing, so the selection
    // and the row buttons are cleared.
    list.sortByColumn(frmProcessingCore::ColName);
    EXPECT_TRUE(names().isEmpty()) << "the administrator scanned none";
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.buttons().open || list.buttons().email);
}

// Viewing takes the lock, in QA mode, only when the user is the batch's QA user and the batch is
// not QA'd. Otherwise the batch is opened for viewing without a lock.
TEST_P(BatchListSite, ViewQaTakesTheLockOnlyForAQaUserWhoScansOrAdministers) {
    struct Case {
        const char* user;
        const char* qaUser;
        const char* qad;
        BatchListActions::ViewerMode mode;
        bool locked;
    };
    const Case cases[] = {
        {"QA1", "QA1", "N", BatchListActions::ViewerMode::QA, true},
        {"ADMIN1", "ADMIN1", "N", BatchListActions::ViewerMode::QA, true},
        {"ADMIN1", "QA1", "N", BatchListActions::ViewerMode::Viewing, false},
        {"ADMIN1", "ADMIN1", "Y", BatchListActions::ViewerMode::Viewing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " on a batch for " + c.qaUser + ", QA'd " + c.qad);
        // Each case starts from an empty batch table so row 0 is the one batch.
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_BATCH"));
        addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QString::fromLatin1(c.qaUser), QStringLiteral("PROF1"),
                 QString::fromLatin1(c.qad));
        m_actions.viewer.clear();
        frmProcessingCore& list = listOf(QString::fromLatin1(c.user));
        list.selectRow(0);
        ASSERT_TRUE(list.buttons().view);
        // View runs only after the view button was asserted on, so the mode checked below comes
        // from the command and not from a disabled button.
        list.cmdView();
        ASSERT_EQ(m_actions.viewer.size(), 1);
        EXPECT_EQ(m_actions.viewer[0].request.mode, c.mode);
        EXPECT_EQ(m_actions.viewer[0].workFile, "pages of B1") << "the batch file was copied in";
        EXPECT_EQ(inUseBy(QStringLiteral("B1")), c.locked ? systemId(QString::fromLatin1(c.user)) : "0");
        // The list stays disabled while the viewer has the batch.
        EXPECT_FALSE(list.windowEnabled()) << "the viewer has the batch";
        if (c.locked) {
            // The in-use column is updated to the holder's full name as soon as the lock is taken.
            EXPECT_EQ(list.cell(0, frmProcessingCore::ColInUseBy),
                      m_users->GetFull_Name(m_users->GetUserIndex(c.user)));
            // The one batch table of batch mode releases it (the viewer's close uses it).
            list.batchTable().ReleaseBatch(QStringLiteral("B1"));
            // Releasing through the list's own batch table sets INUSEBY back to 0.
            EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
        }
    }
}

// Each command re-checks the lock when it runs. A lock taken after the list was filled stops it,
// leaves the record and the lock as they are and refreshes the row.
TEST_P(BatchListSite, CommandsMeetALockTakenElsewhere) {
    addBatch(QStringLiteral("OWN"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    addBatch(QStringLiteral("DONE"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "Y");
    struct Case {
        const char* user;
        const char* batch;
        // A member-function pointer lets the same steps run each command.
        void (frmProcessingCore::*command)();
    };
    const Case cases[] = {
        {"QA1", "OWN", &frmProcessingCore::cmdView},
        {"SCAN1", "OWN", &frmProcessingCore::cmdOpen},
        {"PROF1", "DONE", &frmProcessingCore::cmdProfile},
        {"SCAN1", "OWN", &frmProcessingCore::cmdDelete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " on " + c.batch);
        const QString batch = QString::fromLatin1(c.batch);
        // Every lock is cleared so each case starts from a free batch.
        relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY = 0"));
        m_actions.viewer.clear();
        m_actions.batchWindow.clear();
        frmProcessingCore& list = listOf(QString::fromLatin1(c.user));
        list.selectRow(rowOf(batch));
        // Another workstation opens it after the list was filled.
        lockElsewhere(batch, QStringLiteral("BOTH1"));
        m_ui->fake.clear();
        (list.*c.command)();
        EXPECT_TRUE(m_ui->fake.saw(frmProcessingCore::lockedText()));
        EXPECT_TRUE(m_actions.viewer.isEmpty());
        EXPECT_TRUE(m_actions.batchWindow.isEmpty());
        EXPECT_TRUE(exists(batch));
        EXPECT_EQ(inUseBy(batch), systemId(QStringLiteral("BOTH1")));
        EXPECT_TRUE(list.windowEnabled());
        // The refreshed row now shows the other holder's full name.
        EXPECT_EQ(list.cell(list.currentRow(), frmProcessingCore::ColInUseBy), "Bo Both") << "refreshed";
    }
}

// Open and Profile each take the lock before handing the batch over. If the file is missing or the
// viewer fails, the lock is given back.
TEST_P(BatchListSite, OpenAndProfileHandOverWithTheLock) {
    addBatch(QStringLiteral("OWN"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    addBatch(QStringLiteral("DONE"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "Y");
    // LOST is QA'd but has no file on disk.
    addBatch(QStringLiteral("LOST"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "Y", 2,
             false);

    frmProcessingCore& scan = listOf(QStringLiteral("SCAN1"));
    scan.selectRow(rowOf(QStringLiteral("OWN")));
    // Open loads the batch into the viewer hidden, in Edit mode, opens the batch window for it and
    // keeps the lock for the scan user.
    scan.cmdOpen();
    ASSERT_EQ(m_actions.viewer.size(), 1);
    EXPECT_EQ(m_actions.viewer[0].request.mode, BatchListActions::ViewerMode::Edit);
    EXPECT_FALSE(m_actions.viewer[0].request.show) << "loaded hidden for the batch window";
    // OWN is not QA'd, so no " QA'd" is added.
    EXPECT_EQ(m_actions.batchWindow, QStringList{"OWN"});
    EXPECT_EQ(inUseBy(QStringLiteral("OWN")), systemId(QStringLiteral("SCAN1")));
    EXPECT_FALSE(scan.windowEnabled());

    m_actions.viewer.clear();
    frmProcessingCore& prof = listOf(QStringLiteral("PROF1"));
    prof.selectRow(rowOf(QStringLiteral("DONE")));
    ASSERT_TRUE(prof.buttons().profile);
    // Profile shows the viewer and keeps the lock for the profile user.
    prof.cmdProfile();
    ASSERT_EQ(m_actions.viewer.size(), 1);
    EXPECT_EQ(m_actions.viewer[0].request.mode, BatchListActions::ViewerMode::Profile);
    EXPECT_TRUE(m_actions.viewer[0].request.show);
    EXPECT_EQ(inUseBy(QStringLiteral("DONE")), systemId(QStringLiteral("PROF1")));

    // A batch whose file is gone cannot be profiled, and its lock does not stay behind.
    m_actions.viewer.clear();
    frmProcessingCore& again = listOf(QStringLiteral("PROF1"));
    again.selectRow(rowOf(QStringLiteral("LOST")));
    m_ui->fake.clear();
    // The missing file is reported with its full path. The lock taken for the attempt is returned
    // to 0 and the window is enabled again.
    again.cmdProfile();
    EXPECT_TRUE(m_actions.viewer.isEmpty());
    EXPECT_TRUE(m_ui->fake.saw(QStringLiteral("Unable to locate ") + frmProcessingCore::batchFilePath("LOST")));
    EXPECT_EQ(inUseBy(QStringLiteral("LOST")), "0");
    EXPECT_TRUE(again.windowEnabled());

    // Nor when the viewer cannot load it.
    m_actions.viewerLoads = false;
    frmProcessingCore& third = listOf(QStringLiteral("PROF1"));
    third.selectRow(rowOf(QStringLiteral("DONE")));
    // DONE is still locked from the earlier profile, so the locks are cleared and the list re-read
    // before trying again.
    relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY = 0"));
    third.RefreshBatchList();
    // The viewer now reports a failed load, and the lock must not stay behind.
    third.cmdProfile();
    EXPECT_EQ(inUseBy(QStringLiteral("DONE")), "0");
}

// Delete copies the batch file into the Deleted folder before removing it. Each case sets up a
// different obstacle and checks the record, the audit, the file and the message.
TEST_P(BatchListSite, DeleteKeepsThePagesSafe) {
    const QString deleted = g().gcDeletedFolder;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool recordGone;
        bool batchFileGone;
        const char* keptAs;  // file name in the deleted folder, "" none
        const char* message;
    };
    // An existing B1.tif gets the copy named "B1 (2).tif". A file in place of the folder blocks
    // the copy, so the batch file is kept while the record still goes. A missing batch file gives
    // "Unable to delete:".
    const Case cases[] = {
        {"plain", [] {}, true, true, "B1.tif", ""},
        {"an older deleted batch of that name", [this, deleted] { m_home->writeFile(deleted + "/B1.tif", "older"); },
         true, true, "B1 (2).tif", ""},
        {"the deleted folder cannot be made",
         [this, deleted] {
             QDir(deleted).removeRecursively();
             m_home->writeFile(deleted, "a file where the folder should be");
         },
         true, false, "", "Unable to copy:  "},
        {"the batch file is gone already", [] { QFile::remove(frmProcessingCore::batchFilePath("B1")); }, true, true,
         "", "Unable to delete:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_BATCH"));
        // The path is removed both as a file and as a folder because one case leaves a file there.
        QFile::remove(deleted);
        QDir(deleted).removeRecursively();
        addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
        c.arrange();
        frmProcessingCore& list = listOf(QStringLiteral("SCAN1"));
        list.selectRow(0);
        m_ui->fake.clear();
        // Audits are counted before the command, because the table keeps rows from earlier cases.
        const int auditsBefore = auditCount(AUDITTABLE::DeletedBatch);
        list.cmdDelete();
        // The first message is always the confirmation, whichever case follows.
        EXPECT_EQ(m_ui->fake.messages.first().text, "You are about to delete batch:  B1\r\n\r\nAre you sure?");
        EXPECT_EQ(!exists(QStringLiteral("B1")), c.recordGone);
        // One DeletedBatch audit is written for each record removed.
        EXPECT_EQ(auditCount(AUDITTABLE::DeletedBatch), auditsBefore + (c.recordGone ? 1 : 0));
        EXPECT_EQ(!QFileInfo::exists(frmProcessingCore::batchFilePath("B1")), c.batchFileGone);
        if (*c.keptAs) {
            EXPECT_EQ(fileText(deleted + "/" + c.keptAs), "pages of B1");
        }
        if (*c.message) {
            EXPECT_TRUE(m_ui->fake.saw(QString::fromLatin1(c.message)));
        } else {
            // Cases with no error show only the confirmation.
            EXPECT_EQ(m_ui->fake.messages.size(), 1);
        }
        EXPECT_EQ(names(), QStringList{}) << "refreshed";
        if (QString::fromLatin1(c.name).startsWith("an older")) {
            // The older deleted copy is left as it was.
            EXPECT_EQ(fileText(deleted + "/B1.tif"), "older");
        }
    }
    // No keeps everything.
    addBatch(QStringLiteral("B2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    frmProcessingCore& list = listOf(QStringLiteral("SCAN1"));
    list.selectRow(rowOf(QStringLiteral("B2")));
    // Answering No leaves both the record and the file.
    m_ui->fake.queueAnswer(MsgAnswer::No);
    list.cmdDelete();
    EXPECT_TRUE(exists(QStringLiteral("B2")));
    EXPECT_TRUE(QFileInfo::exists(frmProcessingCore::batchFilePath("B2")));
}

// Only an administrator or the current holder may unlock, and the holder is checked against the
// database at the moment of the click, not against the list.
TEST_P(BatchListSite, UnlockByAnAdministratorOrTheHolderOnly) {
    addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    lockElsewhere(QStringLiteral("B1"), QStringLiteral("QA1"));

    frmProcessingCore& other = listOf(QStringLiteral("SCAN1"));
    other.selectRow(0);
    EXPECT_FALSE(other.buttons().unlock);
    // Even when called with its button off, unlock leaves another user's lock in place.
    other.cmdUnlock();
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), systemId(QStringLiteral("QA1")));

    // The holder's list is older than the lock: it was broken and taken by another meanwhile.
    frmProcessingCore& holder = listOf(QStringLiteral("QA1"));
    holder.selectRow(0);
    ASSERT_TRUE(holder.buttons().unlock);
    lockElsewhere(QStringLiteral("B1"), QStringLiteral("BOTH1"));
    holder.cmdUnlock();
    // The command re-reads the row, finds BOTH1 and refuses. The row and the button follow the
    // fresh data.
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), systemId(QStringLiteral("BOTH1"))) << "not the holder's to unlock";
    EXPECT_EQ(holder.cell(0, frmProcessingCore::ColInUseBy), "Bo Both");
    EXPECT_FALSE(holder.buttons().unlock);

    lockElsewhere(QStringLiteral("B1"), QStringLiteral("QA1"));
    // After the lock is back with QA1 and the list refreshed, the holder's unlock succeeds and
    // writes one UnlockedBatch audit.
    holder.RefreshBatchList();
    holder.cmdUnlock();
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
    EXPECT_EQ(auditCount(AUDITTABLE::UnlockedBatch), 1);
    EXPECT_TRUE(holder.cell(0, frmProcessingCore::ColInUseBy).isEmpty());

    lockElsewhere(QStringLiteral("B1"), QStringLiteral("BOTH1"));
    frmProcessingCore& admin = listOf(QStringLiteral("ADMIN1"));
    admin.selectRow(0);
    // An administrator unlocks a lock held by someone else, and that is audited too.
    admin.cmdUnlock();
    EXPECT_EQ(inUseBy(QStringLiteral("B1")), "0");
    EXPECT_EQ(auditCount(AUDITTABLE::UnlockedBatch), 2);
}

// A batch not yet QA'd is mailed to its QA user and a QA'd one to its profile user. A batch
// without a file opens no mail.
TEST_P(BatchListSite, EmailFindsTheRecipientsAddress) {
    // A full name with an apostrophe reaches the statement quoted.
    addPerson(QStringLiteral("ONEIL"), QStringLiteral("Pat O''Neil"), {QStringLiteral("PAGORA_PROFILE")}, false,
              QStringLiteral("pat@example.org"));
    addBatch(QStringLiteral("FORQA"), QStringLiteral("SCAN1"), QStringLiteral("BOTH1"), QStringLiteral("ONEIL"), "N");
    // FORPROF is QA'd, so the mail goes to ONEIL, whose full name holds the apostrophe.
    addBatch(QStringLiteral("FORPROF"), QStringLiteral("SCAN1"), QStringLiteral("BOTH1"), QStringLiteral("ONEIL"), "Y");
    addBatch(QStringLiteral("NOFILE"), QStringLiteral("SCAN1"), QStringLiteral("BOTH1"), QStringLiteral("ONEIL"), "N",
             1, false);
    frmProcessingCore& list = listOf(QStringLiteral("ADMIN1"));
    list.selectRow(rowOf(QStringLiteral("FORQA")));
    list.cmdEmail();
    list.selectRow(rowOf(QStringLiteral("FORPROF")));
    list.cmdEmail();
    EXPECT_EQ(m_ui->fake.opened, (QStringList{frmProcessingCore::mailtoText("bo@example.org", "FORQA"),
                                              frmProcessingCore::mailtoText("pat@example.org", "FORPROF")}));
    list.selectRow(rowOf(QStringLiteral("NOFILE")));
    m_ui->fake.clear();
    // NOFILE has no batch file, so e-mail reports it and opens nothing.
    list.cmdEmail();
    EXPECT_TRUE(m_ui->fake.opened.isEmpty());
    EXPECT_TRUE(m_ui->fake.saw(QStringLiteral("Unable to locate ")));
}

// The refresh rate counts down in minutes, one tick at a time. A full refresh keeps the selected
// batch, and a rate of 0 turns refreshing off.
TEST_P(BatchListSite, CountdownRefreshesAndRowsAreReadAgain) {
    addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    // The saved rate is read at load into mnRefreshRate.
    m_home->store().save("Settings", "Refresh_Rate", "2");
    frmProcessingCore& list = listOf(QStringLiteral("ADMIN1"));
    EXPECT_EQ(list.mnRefreshRate, 2);
    list.selectRow(0);
    // B2 is added after load, so it can only appear through a refresh.
    addBatch(QStringLiteral("B2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"));
    list.timerTick();
    EXPECT_EQ(names(), QStringList{"B1"}) << "one minute of two";
    // The second tick reaches zero, refreshes, reselects B1 and resets the countdown to the rate
    // of 2.
    list.timerTick();
    EXPECT_EQ(names(), (QStringList{"B1", "B2"}));
    EXPECT_EQ(list.cell(list.currentRow(), 0), "B1") << "the same batch selected again";
    EXPECT_EQ(list.mnMinutesToRefresh, 2);

    // Another workstation changed the batch: the row is read again.
    relayExec(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET PAGES = 42, QA_COMPLETE = 'Y' WHERE NAME = 'B1'"));
    // Only the current row is read again. The new pages and QA flag show, and the scanned-by
    // column still resolves to a full name.
    list.updateCurrentRow();
    EXPECT_EQ(list.cell(list.currentRow(), frmProcessingCore::ColPages), "42");
    EXPECT_EQ(list.cell(list.currentRow(), frmProcessingCore::ColQaComplete), "Y");
    EXPECT_EQ(list.cell(list.currentRow(), frmProcessingCore::ColScannedBy), "Sam Scan");

    // Setting the rate also writes Refresh_Rate to the store.
    list.setRefreshRate(0);
    EXPECT_EQ(m_home->store().get("Settings", "Refresh_Rate"), "0");
    relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_BATCH WHERE NAME = 'B2'"));
    for (int i = 0; i < 3; ++i)
        list.timerTick();
    // B2 was deleted, but with a rate of 0 no tick refreshes, so it stays listed.
    EXPECT_EQ(names().size(), 2) << "a rate of 0 never refreshes";

    // The column widths go back where they came from.
    QVector<int> widths = frmProcessingCore::columnWidthsTwips();
    // Widths are kept in twips, and the message column defaults to 5000.
    EXPECT_EQ(widths[frmProcessingCore::ColMessage], 5000);
    widths[frmProcessingCore::ColName] = 2100;
    // Unloading with these widths saves them, and columnWidthsTwips reads back the changed name
    // column.
    list.unload(false, widths);
    EXPECT_EQ(frmProcessingCore::columnWidthsTwips()[frmProcessingCore::ColName], 2100);
}

// Drives the real window over a core. Grid selection, header clicks and the Exit button must reach
// the core and the store.
TEST_P(BatchListSite, WindowShowsTheRowsAndPassesClicksOn) {
    addBatch(QStringLiteral("B2"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "N", 2);
    addBatch(QStringLiteral("B1"), QStringLiteral("SCAN1"), QStringLiteral("QA1"), QStringLiteral("PROF1"), "N", 4);
    setUser(QStringLiteral("SCAN1"));
    USERTABLE users;
    users.Refresh();
    frmProcessingCore core(users, m_actions, m_ui->fake);
    frmProcessing window(core);
    ASSERT_TRUE(window.loadAndShow());
    EXPECT_EQ(window.windowTitle(), "Pagora - Batch Processing");
    QTableView* grid = window.grid();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Pages");
    // 1500 twips at 15 twips per pixel give 100 pixels.
    EXPECT_EQ(grid->columnWidth(frmProcessingCore::ColName), 1500 / 15);
    EXPECT_FALSE(window.button("cmdOpen")->isEnabled());
    // Selecting grid row 1 makes it the core's current row. The buttons then follow the rules for
    // B2, which is Sam's batch and not Quinn's to open.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(core.currentRow(), 1);
    EXPECT_TRUE(window.button("cmdOpen")->isEnabled()) << "Sam scanned it";
    EXPECT_FALSE(window.button("cmdView")->isEnabled()) << "Quinn checks it";
    // A header click sorts; the selected batch stays selected in the grid.
    const QString selected = grid->model()->index(1, 0).data().toString();
    // Sorting by pages puts B2, with 2 pages, ahead of B1, with 4, and the grid's current index
    // moves with the selected batch.
    grid->horizontalHeader()->sectionClicked(frmProcessingCore::ColPages);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "B2");
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), selected);
    // Exit saves the widths and ends batch mode.
    bool ended = false;
    // Exit emits exitRequested, which ends batch mode.
    QObject::connect(&window, &frmProcessing::exitRequested, [&] { ended = true; });
    grid->setColumnWidth(frmProcessingCore::ColName, 150);
    window.button("cmdExit")->click();
    EXPECT_TRUE(ended);
    // 150 pixels are saved as 150 × 15 = 2250 twips.
    EXPECT_EQ(frmProcessingCore::columnWidthsTwips()[frmProcessingCore::ColName], 150 * 15);
}

// SQLite runs twice, with the RelayParam flag true and false.
INSTANTIATE_TEST_SUITE_P(Sqlite,
                         BatchListSite,
                         ::testing::Values(RelayParam{Backend::Sqlite, true}, RelayParam{Backend::Sqlite, false}),
                         relayParamName);
// Postgres runs only with the flag true.
INSTANTIATE_TEST_SUITE_P(Postgres,
                         BatchListSite,
                         ::testing::Values(RelayParam{Backend::Postgres, true}),
                         relayParamName);
