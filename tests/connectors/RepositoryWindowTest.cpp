// SPDX-License-Identifier: GPL-3.0-or-later
// The repository window's rules (typing, custom types, the collection text, Reuse) and
// its upload into a real WebDAV server; the widget closed by its frame.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "ApacheDav.h"
#include "connectors/frmCollectionBrowserCore.h"
#include "connectors/frmDOCUSHARE30.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;
using Key = frmDOCUSHARE30Core::Key;

namespace {

// Tests the repository window's core: the per-key typing rules for custom values and text boxes,
// the default length each custom type gets, and the collection text with its hidden handle.
// Further tests run that core against a real WebDAV server, using settings from a test home. In
// those, the collection browser is answered by a fake UI handler, and uploaded items are read back
// through their properties. They also check what gets saved for the next window, and that a window
// closed by its frame ends as cancelled. The last test uses the real widget to cover typing and
// closing from the frame.
const QString S = QStringLiteral("Settings");

// Each row gives a custom type, its length box, the text already typed, and the key pressed, and
// then the verdict expected. The type and length go in as text, the way the row holds them.
TEST(RepositoryWindowRules, TypingInTheCustomValueBoxFollowsTheRowsType) {
    const QChar bs = frmDOCUSHARE30Core::kBackspace;
    const struct {
        const char* type;
        const char* length;
        const char* text;
        QChar key;
        Key verdict;
    } cases[] = {
        // String and URL: the length is a hard limit; a double quote is dropped silently.
        {"String", "0", "", QLatin1Char('a'), Key::RefuseWithBeep},  // the stored default: nothing can be typed
        {"String", "0", "", bs, Key::Accept},
        {"String", "3", "ab", QLatin1Char('c'), Key::Accept},
        {"String", "3", "abc", QLatin1Char('d'), Key::RefuseWithBeep},
        {"String", "3", "abcd", bs, Key::Accept},
        {"String", "30", "ab", QLatin1Char('"'), Key::Refuse},
        {"URL", "80", "http:", QLatin1Char('/'), Key::Accept},
        {"String", "x", "", QLatin1Char('a'), Key::RefuseWithBeep},  // a length that is not a number
        // Integer: digits, a sign only first.
        {"Integer", "10", "", QLatin1Char('-'), Key::Accept},
        {"Integer", "10", "-", QLatin1Char('+'), Key::RefuseWithBeep},
        {"Integer", "10", "12", QLatin1Char('3'), Key::Accept},
        {"Integer", "10", "12", QLatin1Char('.'), Key::RefuseWithBeep},
        {"Integer", "10", "12", QLatin1Char('a'), Key::RefuseWithBeep},
        {"Integer", "2", "12", QLatin1Char('3'), Key::RefuseWithBeep},
        {"Integer", "2", "12", bs, Key::Accept},
        // Float: one point, not first; two decimals at most; other keys dropped silently.
        {"Float", "10", "", QLatin1Char('.'), Key::RefuseWithBeep},
        {"Float", "10", "3", QLatin1Char('.'), Key::Accept},
        {"Float", "10", "3.1", QLatin1Char('.'), Key::RefuseWithBeep},
        {"Float", "10", "3.1", QLatin1Char('4'), Key::Accept},
        {"Float", "10", "3.14", QLatin1Char('1'), Key::RefuseWithBeep},
        {"Float", "10", "3.14", bs, Key::Accept},
        {"Float", "10", "12", QLatin1Char('5'), Key::Accept},
        {"Float", "10", ".5", QLatin1Char('.'), Key::Accept},  // a leading point does not count
        {"Float", "10", "1", QLatin1Char('-'), Key::RefuseWithBeep},
        {"Float", "10", "", QLatin1Char('+'), Key::Accept},
        {"Float", "10", "1", QLatin1Char('x'), Key::Refuse},
        {"Float", "3", "1.5", QLatin1Char('1'), Key::RefuseWithBeep},
    };
    // The failure message names the row, and the key is printed as a number so that a backspace
    // can be read.
    for (const auto& c : cases)
        EXPECT_EQ(frmDOCUSHARE30Core::customValueKey(QLatin1String(c.type), QLatin1String(c.length),
                                                     QLatin1String(c.text), c.key),
                  c.verdict)
            << c.type << " length " << c.length << " text \"" << c.text << "\" key " << int(c.key.unicode());
    // The ordinary text boxes beep at a double quote, while a String custom value drops one
    // silently, as the cases above show. A single quote passes in both.
    EXPECT_EQ(frmDOCUSHARE30Core::textKey(QLatin1Char('"')), Key::RefuseWithBeep);
    EXPECT_EQ(frmDOCUSHARE30Core::textKey(QLatin1Char('\'')), Key::Accept);
}

// All the cases run on one window one after another. Each case first puts an old value and a True
// choice into its row, so the checks can see that choosing a type clears them.
TEST(RepositoryWindowRules, ChoosingATypeSetsTheLengthAndClearsTheValue) {
    TestHome home;
    frmDOCUSHARE30Core w(home.store());
    // The String default length depends on the row: 50 for row 0 but 30 for row 1. The case list
    // covers both rows.
    const struct {
        int row;
        const char* type;
        const char* length;
        bool lengthEnabled;
        bool pair;
    } cases[] = {
        {0, "String", "50", true, false},   {1, "String", "30", true, false}, {2, "URL", "80", true, false},
        {0, "Integer", "10", true, false},  {1, "Float", "10", true, false},  {2, "Boolean", "0", false, true},
        {1, "nonsense", "30", true, false},  // an unknown stored type is read as String
    };
    // One window is used for every case, so the cases run in order on the same rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto& row = w.custom[size_t(c.row)];
        row.value = QStringLiteral("old");
        row.trueSelected = true;
        w.setCustomType(c.row, QLatin1String(c.type));
        EXPECT_EQ(row.length, QLatin1String(c.length));
        EXPECT_EQ(row.lengthEnabled, c.lengthEnabled);
        EXPECT_EQ(row.booleanShown, c.pair);
        EXPECT_TRUE(row.value.isEmpty());
        if (c.pair) {
            EXPECT_FALSE(row.trueSelected) << "False is selected";
        }
    }
    // customTypes() lists the types in alphabetical order.
    EXPECT_EQ(frmDOCUSHARE30Core::customTypes(), (QStringList{"Boolean", "Float", "Integer", "String", "URL"}));
}

TEST(RepositoryWindowRules, TheCollectionTextHidesTheHandleAfterBlanks) {
    const QString text =
        frmDOCUSHARE30Core::collectionText(QStringLiteral("Letters - 2026"), QStringLiteral("/repo/Letters/"));
    // With this 14-character name, the text pads it with 109 blanks before "- " and the handle.
    // That pushes the handle beyond what can be seen.
    EXPECT_EQ(text,
              QStringLiteral("Letters - 2026") + QString(109, QLatin1Char(' ')) + QStringLiteral("- /repo/Letters/"));
    // The name contains " - " as well, so the handle is taken after the last one only.
    EXPECT_EQ(frmDOCUSHARE30Core::handleOf(text), QStringLiteral("/repo/Letters/")) << "the last \" - \" counts";
    // Text that has no separator at all is taken as a bare handle.
    EXPECT_EQ(frmDOCUSHARE30Core::handleOf(QStringLiteral("/repo/Plain/")), QStringLiteral("/repo/Plain/"));
}

// The window over a real server, with the settings of a test home.
class RepositoryWindow : public ::testing::Test {
  protected:
    // Creates Letters and Letters/Invoices beneath the server root, so the browser has two levels
    // to walk.
    void SetUp() override {
        const QString missing = ApacheDav::missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing);
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        home.emplace();
        ui.emplace();
        SettingsStore& s = home->store();
        s.save(S, QStringLiteral("DOCUSHAREServerUrl"), server.url());
        s.save(S, QStringLiteral("DOCUSHARELogin"), server.login());
        ASSERT_TRUE(s.save(S, QStringLiteral("DOCUSHAREPasswd"), server.password()));
        s.save(S, QStringLiteral("DocushareCAFile"), server.caFile());
        // Clears the process-wide remembered collection, so no test begins with a collection
        // chosen by another.
        frmDOCUSHARE30Core::rememberedCollection().clear();
        WebDavClient admin(repositorySiteFromSettings(s));
        ASSERT_TRUE(admin.makeCollection(QUrl(server.url() + QStringLiteral("Letters/"))).ok);
        ASSERT_TRUE(admin.makeCollection(QUrl(server.url() + QStringLiteral("Letters/Invoices/"))).ok);
        document = home->path(QStringLiteral("out/Image_7.tif"));
        // Writes a small file that stands in for the document to upload. Its size is compared with
        // the copy on the server.
        home->writeFile(document, QByteArrayLiteral("II*\0 pages of image 7"));
    }
    // Answers the collection browser by choosing the member with this name below the root.
    void chooseInBrowser(const QString& path) {
        // Sets a handler for the browser's modal window. It walks the path a name at a time: it
        // lists the current collection's children and then chooses the entry whose display name
        // matches. Each choice makes that entry the new place to list from.
        ui->fake.onModal(QStringLiteral("frmCollectionBrowser"), [path](ModalWindow& w) {
            auto& b = dynamic_cast<frmCollectionBrowserCore&>(w);
            QUrl at = b.root();
            for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                std::vector<WebDavEntry> kids;
                int docs = 0;
                QString error;
                // A listing that fails is recorded as a test failure, and the walk goes on with
                // whatever entries came back.
                EXPECT_TRUE(b.children(at, &kids, &docs, &error)) << qPrintable(error);
                const auto it =
                    std::find_if(kids.begin(), kids.end(), [&](const WebDavEntry& e) { return e.displayName == name; });
                // If a name is not found, the handler returns 2 in place of the browser's result,
                // and nothing further is chosen.
                if (it == kids.end())
                    return 2;
                at = it->url;
                b.choose(*it);
            }
            // After the last name, the browser's own result is passed back to the window.
            return b.result();
        });
    }
    // Reads back an item's properties through a fresh client with the saved settings. A failed
    // request fails the test but still returns the empty entry.
    WebDavEntry itemProperties(const QString& relative) {
        WebDavClient c(repositorySiteFromSettings(home->store()));
        WebDavEntry e;
        const WebDavReply r = c.properties(QUrl(server.url() + relative), &e);
        EXPECT_TRUE(r.ok) << qPrintable(r.error);
        return e;
    }

    ApacheDav server;
    std::optional<TestHome> home;
    std::optional<ScopedFakeUi> ui;
    QString document;
};

TEST_F(RepositoryWindow, UploadsIntoTheChosenCollectionWithItsProfile) {
    frmDOCUSHARE30Core w(home->store());
    w.filePath = document;
    ASSERT_TRUE(w.open(ui->fake)) << qPrintable(ui->fake.last());
    EXPECT_TRUE(w.frameEnabled());
    // Once it is open, the window fills the title with the document's whole path and the author
    // with the login.
    EXPECT_EQ(w.fields[frmDOCUSHARE30Core::Title], document) << "the title is the whole path";
    EXPECT_EQ(w.fields[frmDOCUSHARE30Core::Author], server.login());

    // The handler must be set before browse() opens the browser.
    chooseInBrowser(QStringLiteral("Letters/Invoices"));
    w.browse(ui->fake);
    EXPECT_EQ(frmDOCUSHARE30Core::handleOf(w.fields[frmDOCUSHARE30Core::Collection]),
              QStringLiteral("/repo/Letters/Invoices/"));
    // The chosen collection is remembered in its full display form, not only as the handle.
    EXPECT_EQ(frmDOCUSHARE30Core::rememberedCollection(), w.fields[frmDOCUSHARE30Core::Collection]);

    // The angle brackets and the ampersand must come back unchanged from the server.
    w.fields[frmDOCUSHARE30Core::Summary] = QStringLiteral("Paid <in full> & filed");
    w.fields[frmDOCUSHARE30Core::Description] = QStringLiteral("Invoice 7");
    w.fields[frmDOCUSHARE30Core::Keywords] = QStringLiteral("invoice, 2026");
    w.custom[0].name = QStringLiteral("Paid");
    // A Boolean row is sent even when nothing was chosen, and it is sent as false.
    w.setCustomType(0, QStringLiteral("Boolean"));  // sent although nothing was chosen: false
    w.custom[1].name = QStringLiteral("Amount");
    w.setCustomType(1, QStringLiteral("Float"));
    w.custom[1].value = QStringLiteral("12.50");
    w.custom[2].name = QStringLiteral("Reference");
    w.setCustomType(2, QStringLiteral("String"));  // no value: not sent
    ASSERT_TRUE(w.profile(ui->fake));
    EXPECT_EQ(w.result(), kHandedOver);

    // The sizes are compared to show that the whole file arrived on the server.
    EXPECT_EQ(QFile(server.diskPath(QStringLiteral("Letters/Invoices/Image_7.tif"))).size(), QFile(document).size());
    const WebDavEntry item = itemProperties(QStringLiteral("Letters/Invoices/Image_7.tif"));
    EXPECT_EQ(item.property(repository::kDublinCore, QStringLiteral("title")), document);
    EXPECT_EQ(item.property(repository::kDublinCore, QStringLiteral("creator")), server.login());
    // The summary is stored as the abstract, under a namespace other than that of title, creator,
    // description and subject.
    EXPECT_EQ(item.property(repository::kDcTerms, QStringLiteral("abstract")),
              QStringLiteral("Paid <in full> & filed"));
    EXPECT_EQ(item.property(repository::kDublinCore, QStringLiteral("description")), QStringLiteral("Invoice 7"));
    EXPECT_EQ(item.property(repository::kDublinCore, QStringLiteral("subject")), QStringLiteral("invoice, 2026"));
    EXPECT_EQ(item.property(repository::kCustom, QStringLiteral("Paid")), QStringLiteral("false"));
    // The value typed as 12.50 comes back as 12.5, so the number is sent in a normalised form and
    // not as the typed text.
    EXPECT_EQ(item.property(repository::kCustom, QStringLiteral("Amount")), QStringLiteral("12.5"));
    bool sent = false;
    // Looks through every property, whatever its namespace, for one ending in }Reference.
    for (const auto& p : item.properties)
        sent = sent || p.first.endsWith(QLatin1String("}Reference"));
    EXPECT_FALSE(sent) << "an empty String value is not sent";
}

TEST_F(RepositoryWindow, WithoutACollectionTheWindowStaysOpenAndAFrameCloseCancels) {
    frmDOCUSHARE30Core w(home->store());
    w.filePath = document;
    ASSERT_TRUE(w.open(ui->fake));
    // With no collection chosen, Profile fails with an exclamation message and leaves the window
    // open with no result yet.
    EXPECT_FALSE(w.profile(ui->fake));
    EXPECT_EQ(ui->fake.last(), QStringLiteral("Please choose the collection you are saving into"));
    EXPECT_EQ(ui->fake.messages.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(w.result(), kNoResult);
    // Closing through the frame turns the empty result into a cancel.
    w.closing();
    EXPECT_EQ(w.result(), kHandOverCancelled) << "a window closed by its frame uploaded nothing";
}

TEST_F(RepositoryWindow, ARefusedLogonLeavesOnlyCancel) {
    home->store().save(S, QStringLiteral("DOCUSHAREPasswd"), QStringLiteral("wrong"));
    frmDOCUSHARE30Core w(home->store());
    w.filePath = document;
    // With the wrong password, open() fails and the frame stays disabled, so only Cancel is left.
    EXPECT_FALSE(w.open(ui->fake));
    EXPECT_FALSE(w.frameEnabled());
    ASSERT_FALSE(ui->fake.messages.isEmpty());
    EXPECT_TRUE(ui->fake.last().startsWith(QLatin1String("Unable to connect to the server")))
        << qPrintable(ui->fake.last());
    EXPECT_TRUE(ui->fake.last().contains(QLatin1String("HTTP 401")));
    // The error shows the HTTP status but never the password.
    EXPECT_FALSE(ui->fake.last().contains(QLatin1String("wrong")));
    w.fields[frmDOCUSHARE30Core::Collection] = QStringLiteral("/repo/Letters/");
    // Profile still does nothing even when a collection is filled in, and no file reaches the
    // server.
    EXPECT_FALSE(w.profile(ui->fake)) << "Profile is disabled";
    EXPECT_FALSE(QFile::exists(server.diskPath(QStringLiteral("Letters/Image_7.tif"))));
}

TEST_F(RepositoryWindow, ReusedFieldsAndCustomRowsComeBackNextTime) {
    {
        frmDOCUSHARE30Core w(home->store());
        w.filePath = document;
        ASSERT_TRUE(w.open(ui->fake));
        w.chooseCollection(QStringLiteral("Letters"), QStringLiteral("/repo/Letters/"));
        w.fields[frmDOCUSHARE30Core::Keywords] = QStringLiteral("kept");
        w.fields[frmDOCUSHARE30Core::Description] = QStringLiteral("not kept");
        w.reuse[frmDOCUSHARE30Core::Collection] = true;
        w.reuse[frmDOCUSHARE30Core::Keywords] = true;
        w.custom[0].name = QStringLiteral("Paid");
        w.setCustomType(0, QStringLiteral("Boolean"));
        w.custom[0].trueSelected = true;
        w.custom[0].reuse = true;
        w.custom[1].name = QStringLiteral("Count");
        w.setCustomType(1, QStringLiteral("Integer"));
        w.custom[1].value = QStringLiteral("12");  // not reused: only name, type and length come back
        // Cancel and then a frame close still save the reuse flags and custom rows. The second
        // window depends on that.
        w.cancel();
        w.closing();
        EXPECT_EQ(w.result(), kHandOverCancelled);
    }
    // With the remembered collection gone, the collection has to come back from the saved
    // settings.
    frmDOCUSHARE30Core::rememberedCollection().clear();  // as after a new start of the program
    frmDOCUSHARE30Core w(home->store());
    w.filePath = document;
    ASSERT_TRUE(w.open(ui->fake));
    EXPECT_EQ(frmDOCUSHARE30Core::handleOf(w.fields[frmDOCUSHARE30Core::Collection]), QStringLiteral("/repo/Letters/"));
    EXPECT_TRUE(w.reuse[frmDOCUSHARE30Core::Keywords]);
    EXPECT_EQ(w.fields[frmDOCUSHARE30Core::Keywords], QStringLiteral("kept"));
    // Description had no reuse flag, so it comes back empty even though it was filled in.
    EXPECT_TRUE(w.fields[frmDOCUSHARE30Core::Description].isEmpty());
    EXPECT_EQ(w.custom[0].name, QStringLiteral("Paid"));
    EXPECT_TRUE(w.custom[0].booleanShown);
    // Row 0 was marked for reuse, so its True choice comes back.
    EXPECT_TRUE(w.custom[0].trueSelected);
    EXPECT_EQ(w.custom[1].type, QStringLiteral("Integer"));
    EXPECT_EQ(w.custom[1].length, QStringLiteral("10"));
    // Row 1 gets back its type and the Integer default length, but not its value.
    EXPECT_TRUE(w.custom[1].value.isEmpty());
    // Row 2 was never set, so it shows the length stored by default.
    EXPECT_EQ(w.custom[2].length, QStringLiteral("0")) << "the stored default length";
}

TEST_F(RepositoryWindow, TheWidgetClosedByItsFrameIsCancelledAndRefusesQuotes) {
    frmDOCUSHARE30Core core(home->store());
    core.filePath = document;
    ASSERT_TRUE(core.open(ui->fake));
    // The widget shows the core's state, which was opened against the server first. Its result and
    // saved settings are read through the core.
    frmDOCUSHARE30 w(core);
    w.show();
    auto* title = w.findChild<QLineEdit*>(QStringLiteral("txtTitle"));
    ASSERT_TRUE(title);
    title->clear();
    title->setFocus();
    // Typing goes through the title box's key rule, so both double quotes are dropped and the rest
    // of the text is kept.
    QTest::keyClicks(title, QStringLiteral("A \"quoted\" name"));
    EXPECT_EQ(title->text(), QStringLiteral("A quoted name"));
    auto* reuse = w.findChild<QCheckBox*>(QStringLiteral("chkReuseTitle"));
    ASSERT_TRUE(reuse);
    reuse->setChecked(true);
    w.close();  // the frame's close button
    EXPECT_EQ(core.result(), kHandOverCancelled);
    // Closing from the frame also saves the title and its Reuse flag to the store.
    EXPECT_EQ(home->store().get(S, QStringLiteral("DocushareTitle")), QStringLiteral("A quoted name"));
    EXPECT_TRUE(home->store().getFlag(S, QStringLiteral("ReuseDocushareTitle"), false));
}

}  // namespace
