// SPDX-License-Identifier: GPL-3.0-or-later
// The records windows' rules over the records store on a SQLite library, reached
// in-process the way the relay reaches it (statements translated, the login answered
// by the relay's own check).
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <functional>

#include "connectors/RecordsStore.h"
#include "connectors/TrimTexts.h"
#include "connectors/frmTRIM50Core.h"
#include "connectors/frmTRIMCore.h"
#include "db/RelayWire.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RecordsSchema.h"
#include "db/relay/RelayCommand.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/SqlTranslator.h"
#include "db/relay/StatementShapes.h"
#include "profiling/ProfilingServices.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

// Failures show texts as texts, line breaks escaped.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"'
        << QString(s)
               .replace(QStringLiteral("\r"), QStringLiteral("\\r"))
               .replace(QStringLiteral("\n"), QStringLiteral("\\n"))
               .toStdString()
        << '"';
}

using namespace pagora;
using namespace pagora::test;

namespace {

// Reads a whole file, or returns an empty array if it cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders and truncates the file. An ASSERT failure here returns only from this
// helper; the caller goes on.
void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Dialogs answered by the test: the type named, the search text given, the first result picked.
struct ScriptedDialogs final : RecordsDialogs {
    QString type = QStringLiteral("Correspondence");
    std::optional<QString> searchText = QString();
    bool confirm = true;
    int typeChoosers = 0;
    int confirmations = 0;
    std::optional<RecordTypeInfo> chooseRecordType(const std::vector<RecordTypeInfo>& types) override {
        ++typeChoosers;
        for (const RecordTypeInfo& t : types)
            if (t.name == type)
                return t;
        return std::nullopt;
    }
    std::optional<QString> editSearch() override { return searchText; }
    qint64 pickRecord(const std::vector<RecordInfo>& results) override {
        return results.empty() ? 0 : results.front().uri;
    }
    bool confirmProfile(RecordDraft&, const QString&, const QString&) override {
        ++confirmations;
        return confirm;
    }
};

// Selects frmTRIMCore or frmTRIM50Core in window().
enum class Window { Trim43, Trim50 };

class RecordsWindows : public ::testing::Test {
  public:
    // The relay home and library RECS are created with the relay's own init command. The config is
    // loaded, the library database is opened directly, a type and a user with a hashed password
    // are seeded, and the store is built over runner().
    void SetUp() override {
        home.emplace();
        fakeUi.emplace();
        relayHome = home->path(QStringLiteral("relay"));
        storeFolder = home->path(QStringLiteral("store"));
        ASSERT_TRUE(QDir().mkpath(storeFolder));
        ASSERT_EQ(
            runRelayCommand({QStringLiteral("--home"), relayHome, QStringLiteral("init"), QStringLiteral("--library"),
                             QStringLiteral("RECS"), QStringLiteral("--store"), storeFolder}),
            0);
        config.emplace(relayHome);
        QString why;
        ASSERT_TRUE(config->load(&why)) << qPrintable(why);
        db = LibraryDatabase::open(*config, *config->library(QStringLiteral("RECS")), QStringLiteral("test"), &why);
        ASSERT_TRUE(db) << qPrintable(why);
        QSqlQuery q(db->database());
        // Rows are inserted straight into the library database, bypassing the relay. The type must
        // exist before recordTypes() is read below.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO DOCSADM.PA_REC_TYPES (NAME) VALUES ('Correspondence')")));
        ASSERT_TRUE(
            q.prepare(QStringLiteral("INSERT INTO DOCSADM.PA_REC_USERS (USER_ID, PASSWORD_HASH) VALUES (?, ?)")));
        password = QStringLiteral("pw-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        q.addBindValue(QStringLiteral("CLERK"));
        q.addBindValue(records::hashPassword(password));
        ASSERT_TRUE(q.exec());
        store = std::make_unique<RecordsStore>(QStringLiteral("RECS"), QStringLiteral("CLERK"), runner());
        typeUri = store->recordTypes()->front().uri;
        // settings and dialogs are reassigned because EdgeCasesOfBothWindows calls SetUp again for
        // each case, and every case must start from defaults.
        settings = TrimSettings();
        dialogs = ScriptedDialogs();
        settings.login = QStringLiteral("clerk");
        settings.password = password;
        settings.recordType = QStringLiteral("Correspondence");
        settings.recordTypeUri = QString::number(typeUri);
        // This file name has two dots, which the title case relies on.
        file = home->path(QStringLiteral("Output/minutes.2006.tif"));
        // The length is given explicitly because the literal holds a zero byte, and the text after
        // it must be written too.
        writeText(file, QByteArray("II*\0 pages of the document", 26));
        ocrFile = home->path(QStringLiteral("Output/MINUTES.2006_OCR.TXT"));
        // Reset so a flag left by the previous case does not carry over.
        g().gbOCRTextReady = false;
    }
    void TearDown() override {
        // Every statement sent by the store must have matched a known shape. This runs after each
        // case, because the edge-case test calls TearDown between cases.
        EXPECT_TRUE(unshaped.isEmpty()) << "statements without a shape:\n"
                                        << qPrintable(unshaped.join(QLatin1Char('\n')));
        unshaped.clear();
        // The store is released before the database, because its runner uses *db.
        store.reset();
        db.reset();
        fakeUi.reset();
        home.reset();
    }

    // Statements run as the relay runs them.
    StatementRunner runner() {
        // Mirrors the relay. Login statements are answered by answerLogin; others are translated
        // and run. Results are encoded as rows, separator, columns, separator, cells and
        // terminator, then parsed with the client's own parser, so both directions of the wire
        // format are exercised.
        return [this](const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
            QByteArray reply;
            // Every statement the store sends is one a secured relay admits.
            if (!records::isLoginStatement(statement) && !StatementShapes::builtIn().match(statement).known)
                unshaped << statement;
            if (records::isLoginStatement(statement)) {
                QString outcome;
                reply = records::answerLogin(statement, *db, &outcome);
            } else {
                const SqlTranslation t = SqlTranslator(db->backend()).translate(statement);
                // If translation fails, nothing runs. The error reply then carries the
                // translator's error; otherwise it carries the database's error.
                const LibraryDatabase::Result r = t.ok ? db->run(t.sql) : LibraryDatabase::Result{};
                if (!t.ok || !r.ok)
                    reply = relaywire::errorReply(t.ok ? r.error : t.error);
                else if (!r.hasRows)
                    reply = relaywire::doneReply();
                else
                    reply = QByteArray::number(r.rows) + relaywire::kSeparator + QByteArray::number(r.columns) +
                            relaywire::kSeparator + r.cells + relaywire::kTerminator;
            }
            // Any error reply sets rows and columns to -1 and returns false. The text is copied
            // out only when an error pointer is given.
            if (const auto e = relaywire::errorText(reply)) {
                if (error)
                    *error = *e;
                rows = columns = -1;
                return false;
            }
            const relaywire::ParsedReply p = relaywire::parseRowReply(reply, grid);
            rows = p.rows;
            columns = p.columns;
            return p.ok;
        };
    }

    std::unique_ptr<TrimWindowCore> window(Window w) {
        std::unique_ptr<TrimWindowCore> core;
        if (w == Window::Trim43)
            core = std::make_unique<frmTRIMCore>(*store, dialogs, fakeUi->fake, settings);
        else
            core = std::make_unique<frmTRIM50Core>(*store, dialogs, fakeUi->fake, settings);
        // Each window works on the fixture's document and OCR paths. Cases change file in arrange,
        // which runs before this.
        core->gcTRIMFile = file;
        core->ocrTextFile = ocrFile;
        return core;
    }
    // Inserts a record directly, numbered 'P/' plus the title, with notes 'old notes'. The cases
    // treat it as a paper record, optionally checked out to someone.
    qint64 paperRecord(const QString& title, const QString& checkedOut = {}) {
        QSqlQuery q(db->database());
        EXPECT_TRUE(
            q.prepare(QStringLiteral("INSERT INTO DOCSADM.PA_RECORDS (REC_NUMBER, TYPE_ID, TITLE, NOTES, "
                                     "CHECKED_OUT_TO) VALUES ('P/' || ?, ?, ?, 'old notes', ?)")));
        q.addBindValue(title);
        q.addBindValue(typeUri);
        q.addBindValue(title);
        q.addBindValue(checkedOut);
        EXPECT_TRUE(q.exec());
        return q.lastInsertId().toLongLong();
    }
    std::vector<RecordInfo> allRecords() { return store->search(QString()).value_or(std::vector<RecordInfo>()); }

    std::optional<TestHome> home;
    std::optional<ScopedFakeUi> fakeUi;
    QString relayHome, storeFolder, password, file, ocrFile;
    std::optional<RelayConfig> config;
    std::unique_ptr<LibraryDatabase> db;
    std::unique_ptr<RecordsStore> store;
    ScriptedDialogs dialogs;
    TrimSettings settings;
    qint64 typeUri = 0;
    QStringList unshaped;
};

// One case of the windows' edge cases: what is set up, what the user does, what must hold.
struct EdgeCase {
    const char* name;
    Window window;
    std::function<void(RecordsWindows&)> arrange;
    std::function<void(RecordsWindows&, TrimWindowCore&)> act;
    std::function<void(RecordsWindows&, TrimWindowCore&)> check;
};

// Each case runs on a fresh fixture: TearDown then SetUp. The first TearDown undoes gtest's own
// SetUp, and gtest's TearDown after the test checks the last case.
TEST_F(RecordsWindows, EdgeCasesOfBothWindows) {
    // An ASSERT inside these lambdas returns only from the lambda, so check still runs afterwards.
    auto profile = [](RecordsWindows&, TrimWindowCore& w) {
        ASSERT_TRUE(w.load());
        w.profile();
    };
    auto searchAll = [](RecordsWindows&, TrimWindowCore& w) {
        ASSERT_TRUE(w.load());
        w.search();
    };
    // Expects exactly one record. An empty default is returned when there are none, so the checks
    // fail rather than index an empty list.
    auto onlyRecord = [](RecordsWindows& t) {
        const auto all = t.allRecords();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? RecordInfo() : all.front();
    };
    auto ocrReady = [](RecordsWindows& t, const QByteArray& text) {
        writeText(t.ocrFile, text);
        g().gbOCRTextReady = true;
    };
    const std::vector<EdgeCase> cases = {
        {"closed by its frame without doing anything: cancelled", Window::Trim43, nullptr,
         [](RecordsWindows&, TrimWindowCore& w) { ASSERT_TRUE(w.load()); },
         [](RecordsWindows& t, TrimWindowCore& w) {
             // interpretConnectorResult maps 2 to a cancelled hand-over.
             EXPECT_EQ(w.gnTRIMResult, 2);
             EXPECT_EQ(interpretConnectorResult(w.gnTRIMResult), kHandOverCancelled);
             EXPECT_TRUE(t.allRecords().empty());
         }},
        {"closed by its frame without doing anything: cancelled", Window::Trim50, nullptr,
         [](RecordsWindows&, TrimWindowCore& w) { ASSERT_TRUE(w.load()); },
         [](RecordsWindows&, TrimWindowCore& w) {
             EXPECT_EQ(interpretConnectorResult(w.gnTRIMResult), kHandOverCancelled);
         }},
        {"minutes.2006.tif is titled minutes.2006", Window::Trim43, nullptr, profile,
         [=](RecordsWindows& t, TrimWindowCore& w) {
             // 1 is the result the filing cases expect when a record is made.
             EXPECT_EQ(w.gnTRIMResult, 1);
             const RecordInfo r = onlyRecord(t);
             // Only the last extension is dropped: minutes.2006.tif becomes minutes.2006.
             EXPECT_EQ(r.title, QStringLiteral("minutes.2006"));
             EXPECT_EQ(r.notes, trim::P1 + trim::kTwoCrLf);
             EXPECT_EQ(bytesOf(r.documentPath), bytesOf(t.file));
             EXPECT_EQ(w.lstLog.back().status, QStringLiteral("Done: ") + r.number);
         }},
        {"a file name without a dot is the whole title", Window::Trim50,
         [](RecordsWindows& t) {
             t.file = t.home->path(QStringLiteral("Output/CONTRACT"));
             writeText(t.file, "contract");
         },
         profile,
         [=](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(w.gnTRIMResult, 1);
             EXPECT_EQ(onlyRecord(t).title, QStringLiteral("CONTRACT"));
             EXPECT_EQ(w.lstLog.back().status, QStringLiteral("Done: CONTRACT"));
         }},
        {"RemoveCRLF drops the commas and the text begins with a blank", Window::Trim43,
         [=](RecordsWindows& t) {
             t.settings.removeCrLf = true;
             // Expected: the commas go, each line break becomes one space, the double quotes
             // become single ones, and the text begins with a blank.
             ocrReady(t, "Dear Sir, thank you\r\nfor \"the\" letter\r\nYours\r\n");
         },
         profile,
         [=](RecordsWindows& t, TrimWindowCore&) {
             EXPECT_EQ(onlyRecord(t).notes,
                       trim::P4 + trim::kTwoCrLf + QStringLiteral(" Dear Sir thank you for 'the' letter Yours"));
             EXPECT_FALSE(g().gbOCRTextReady) << "cleared once filed";
         }},
        {"TRIMNotesAttribute NOTES in capitals writes the notes, not an attribute", Window::Trim50,
         [=](RecordsWindows& t) {
             t.settings.notesAttribute = QStringLiteral("NOTES");
             ocrReady(t, "line one\nline two\n");
         },
         profile,
         [=](RecordsWindows& t, TrimWindowCore&) {
             const RecordInfo r = onlyRecord(t);
             // The P4 header and two kTwoCrLf come first. Then the text, with a leading CRLF, LF
             // turned into CRLF and the last break dropped, followed by kTwoCrLf.
             EXPECT_EQ(r.notes, trim::P4 + trim::kTwoCrLf + trim::kTwoCrLf +
                                    QStringLiteral("\r\nline one\r\nline two") + trim::kTwoCrLf);
             // value_or("?") makes a missing attribute fail the check. An attribute that is
             // present and empty is required.
             EXPECT_EQ(t.store->attribute(r.uri, QStringLiteral("NOTES")).value_or(QStringLiteral("?")), QString());
         }},
        {"another target field is an attribute of that name", Window::Trim43,
         [=](RecordsWindows& t) {
             t.settings.notesAttribute = QStringLiteral("OCR Text");
             ocrReady(t, "scanned words\n");
         },
         profile,
         [=](RecordsWindows& t, TrimWindowCore&) {
             const RecordInfo r = onlyRecord(t);
             EXPECT_EQ(r.notes, QString());
             // The attribute is read back under the lower-case name "ocr text" and must still be
             // found.
             EXPECT_EQ(*t.store->attribute(r.uri, QStringLiteral("ocr text")),
                       trim::P4 + trim::kTwoCrLf + QStringLiteral("\r\nscanned words"));
         }},
        {"40,000 paper hits list 32,736 entries and warn once", Window::Trim43,
         [](RecordsWindows& t) {
             // All 40,100 inserts commit in one transaction. Every 401st row is electronic (i = 0,
             // 401, …, 39699: 100 rows), leaving 40,000 paper records.
             QSqlDatabase d = t.db->database();
             ASSERT_TRUE(d.transaction());
             QSqlQuery q(d);
             ASSERT_TRUE(q.prepare(QStringLiteral(
                 "INSERT INTO DOCSADM.PA_RECORDS (REC_NUMBER, TYPE_ID, TITLE, ELECTRONIC) VALUES (?, ?, 'Box', ?)")));
             for (int i = 0; i < 40100; ++i) {
                 q.addBindValue(QStringLiteral("B/%1").arg(i));
                 q.addBindValue(t.typeUri);
                 q.addBindValue(i % 401 == 0 ? 1 : 0);  // 100 electronic ones among them
                 ASSERT_TRUE(q.exec());
             }
             ASSERT_TRUE(d.commit());
         },
         searchAll,
         [](RecordsWindows& t, TrimWindowCore& w) {
             // The list and its numbers stop at 32,736 entries. The warning is shown exactly once,
             // and attach stays enabled.
             EXPECT_EQ(w.lstResults.size(), 32736);
             EXPECT_EQ(w.lstResultsNos.size(), 32736u);
             EXPECT_EQ(t.fakeUi->fake.texts().count(TrimWindowCore::tooManyResultsText()), 1);
             EXPECT_TRUE(w.attachEnabled);
         }},
        {"electronic records never appear in the attach list", Window::Trim50,
         [](RecordsWindows& t) {
             t.paperRecord(QStringLiteral("Paper file"));
             RecordDraft d;
             d.type = t.typeUri;
             d.title = QStringLiteral("Electronic file");
             ASSERT_TRUE(t.store->createRecord(d, t.file));
         },
         searchAll,
         [](RecordsWindows&, TrimWindowCore& w) {
             ASSERT_EQ(w.lstResults.size(), 1);
             // Only the paper record is listed, as its number, two spaces and its title.
             EXPECT_EQ(w.lstResults.front(), QStringLiteral("P/Paper file  Paper file"));
         }},
        {"TRIM Context ignores TRIMLogin and TRIMPasswd", Window::Trim50,
         [](RecordsWindows& t) {
             t.settings.login = QStringLiteral("nobody");
             t.settings.password = QStringLiteral("wrong");
         },
         profile, [](RecordsWindows&, TrimWindowCore& w) { EXPECT_EQ(w.gnTRIMResult, 1); }},
        {"a refused login closes the window cancelled with the store's reason", Window::Trim43,
         [](RecordsWindows& t) { t.settings.password = QStringLiteral("wrong"); },
         [](RecordsWindows&, TrimWindowCore& w) { EXPECT_FALSE(w.load()); },
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(w.gnTRIMResult, 2);
             EXPECT_TRUE(w.unloaded());
             EXPECT_EQ(t.fakeUi->fake.last(), records::loginRefusedText());
         }},
        {"Profile without a record type asks for one and stays open", Window::Trim43,
         [](RecordsWindows& t) { t.settings.recordTypeUri.clear(); }, profile,
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(t.fakeUi->fake.last(), QStringLiteral("Please select a record type"));
             EXPECT_FALSE(w.unloaded());
             EXPECT_EQ(w.gnTRIMResult, 2);
         }},
        {"a container that is not there fails the attempt", Window::Trim43,
         [](RecordsWindows& t) { t.settings.containerUri = QStringLiteral("9999"); }, profile,
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(w.gnTRIMResult, 0);
             EXPECT_TRUE(w.lstLog.back().status.startsWith(QLatin1String("Error: could not set container. ")));
             EXPECT_TRUE(t.allRecords().empty());
         }},
        {"TRIM Context's type chooser cancelled: cancelled", Window::Trim50,
         [](RecordsWindows& t) { t.dialogs.type = QStringLiteral("no such type"); }, profile,
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(w.gnTRIMResult, 2);
             EXPECT_TRUE(t.allRecords().empty());
         }},
        {"Attach without a line selected warns and stays open", Window::Trim43, nullptr,
         [](RecordsWindows&, TrimWindowCore& w) {
             ASSERT_TRUE(w.load());
             EXPECT_FALSE(w.attach());
         },
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(t.fakeUi->fake.last(), QStringLiteral("Please select a record to attach to!"));
             EXPECT_FALSE(w.unloaded());
         }},
        {"a checked-out record is not attached to", Window::Trim50,
         [](RecordsWindows& t) { t.paperRecord(QStringLiteral("Lent"), QStringLiteral("JDOE")); },
         [](RecordsWindows&, TrimWindowCore& w) {
             ASSERT_TRUE(w.load());
             w.search();
             w.selectedLine = 0;
             EXPECT_FALSE(w.attach());
         },
         [](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(t.fakeUi->fake.last(), QStringLiteral("This is currently checked out!"));
             EXPECT_EQ(t.fakeUi->fake.messages.back().icon, MsgIcon::Exclamation);
             EXPECT_FALSE(t.allRecords().front().electronic);
             EXPECT_EQ(w.gnTRIMResult, 2);
         }},
        {"attaching to a paper record gives it the document and the tag", Window::Trim43,
         [](RecordsWindows& t) { t.paperRecord(QStringLiteral("Minutes box")); },
         [](RecordsWindows&, TrimWindowCore& w) {
             ASSERT_TRUE(w.load());
             w.search();
             w.selectedLine = 0;
             EXPECT_TRUE(w.attach());
         },
         [=](RecordsWindows& t, TrimWindowCore& w) {
             EXPECT_EQ(w.gnTRIMResult, 1);
             const RecordInfo r = onlyRecord(t);
             EXPECT_TRUE(r.electronic);
             // Attaching leaves the notes alone, puts the A1 tag in the document note and stores
             // the file's bytes.
             EXPECT_EQ(r.notes, QStringLiteral("old notes")) << "plain: notes unchanged";
             EXPECT_EQ(r.documentNote, trim::A1 + trim::kTwoCrLf);
             EXPECT_EQ(bytesOf(r.documentPath), bytesOf(t.file));
         }},
    };
    for (const EdgeCase& c : cases) {
        // Case names repeat for both windows, so the trace also names the window.
        SCOPED_TRACE(std::string(c.window == Window::Trim43 ? "frmTRIM: " : "frmTRIM50: ") + c.name);
        TearDown();
        SetUp();
        if (c.arrange)
            c.arrange(*this);
        auto w = window(c.window);
        c.act(*this, *w);
        c.check(*this, *w);
    }
}

// Covers four cases: removeCrLf on a comma and quote line, plain text gaining a leading CRLF,
// spaced doubling every break and turning double quotes into single ones, and an empty file giving
// an empty text.
TEST(RecordsTexts, OcrTextAsRead) {
    TestHome home;
    const QString path = home.path(QStringLiteral("T_OCR.TXT"));
    struct Case {
        QByteArray file;
        bool removeCrLf;
        bool spaced;
        QString expected;
    } cases[] = {
        {"a, \"b, c\" ,d\r\ne\r\n", true, false, QStringLiteral(" a b, c d e")},
        {"one\r\ntwo", false, false, QStringLiteral("\r\none\r\ntwo")},
        {"one\ntwo \"x\"\n", false, true, QStringLiteral("\r\n\r\none\r\n\r\n\r\n\r\ntwo 'x'\r\n\r\n")},
        {"", false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        writeText(path, c.file);
        EXPECT_EQ(trim::readOcrText(path, c.removeCrLf, c.spaced), c.expected);
    }
    // A missing file also reads as an empty text.
    EXPECT_EQ(trim::readOcrText(home.path(QStringLiteral("missing.txt")), false), QString());
}

}  // namespace
