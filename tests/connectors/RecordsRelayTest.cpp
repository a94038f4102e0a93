// SPDX-License-Identifier: GPL-3.0-or-later
// The records store end to end: pagora-relay on SQLite and PostgreSQL, its records
// commands, the login checked by the relay, the profiling run filing into both windows.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "RelayTestSupport.h"
#include "common/Paths.h"
#include "connectors/RecordsProfilingConnector.h"
#include "connectors/RecordsStore.h"
#include "connectors/TrimTexts.h"
#include "db/RecordsLogin.h"
#include "db/RelayClient.h"
#include "profiling/DocumentNaming.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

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

// Reads a whole file into memory. A missing or unreadable file yields an empty array, so two
// missing files compare as equal.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs once per Backend value. Each test gets a fresh relay site, its own home, a library whose
// store folder and record type Correspondence are set, and a user CLERK with a new password. The
// program-wide globals and settings are pointed at that home.
class RecordsRelay : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        QString why;
        site = RelaySite::create(GetParam(), &why);
        if (!site) {
            // A backend that must be available here fails the test. Any other backend is skipped,
            // with the reason reported by create.
            if (!mayGoWithout(GetParam()))
                FAIL() << "no relay site on " << backendName(GetParam()) << ": " << why.toStdString();
            GTEST_SKIP() << backendName(GetParam()) << " cannot run here: " << why.toStdString();
        }
        // The home and fake UI are made only once a site exists, so a skipped backend has none to
        // release.
        home.emplace();
        fakeUi.emplace();
        // serve returns an empty address on failure. useRelay then sends later relay statements,
        // including those behind relayStatements and gbRunSQL, to this server and library.
        server = site->serve({}, &why);
        ASSERT_FALSE(server.isEmpty()) << qPrintable(why);
        useRelay(server, RelaySite::library());
        store = home->path(QStringLiteral("store"));
        ASSERT_TRUE(QDir().mkpath(store));
        // Documents filed by the records store land in a folder inside the test home and go away
        // with it.
        relayExec(
            QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Library_Store', '%1')").arg(store));
        // The record type is added through the relay's own records command, and the settings below
        // select it by the same name.
        const RelayRun type = runRelay({QStringLiteral("--home"), site->home(), QStringLiteral("records"),
                                        QStringLiteral("add-type"), QStringLiteral("--library"), RelaySite::library(),
                                        QStringLiteral("--name"), QStringLiteral("Correspondence")});
        ASSERT_EQ(type.code, 0) << qPrintable(type.err);
        // The password carries the current time in milliseconds, so it is a string the log checks
        // can look for without a chance match.
        password = QStringLiteral("s3cret-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // The user is registered as CLERK, while the settings below save the login as lower-case
        // clerk. The tests expect that login to be accepted.
        ASSERT_EQ(setPassword(QStringLiteral("CLERK"), password), 0);

        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home->home();
        // Options are reset before UseAutoProfiling is set, because a later reset would drop it.
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = home->path(QStringLiteral("Cache"));
        G.gcOutputFolder = home->path(QStringLiteral("Output"));
        // The work file is the batch that loadBatch copies the scanned image into.
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcCacheFolder);
        QDir().mkpath(G.gcOutputFolder);
        G.options.set(QStringLiteral("UseAutoProfiling"), QStringLiteral("1"));
        // These are the connectors' stored settings. The login test later overwrites TRIMLogin and
        // TRIMPasswd.
        SettingsStore& s = home->store();
        s.save(QStringLiteral("Settings"), QStringLiteral("TRIMDatabase"), RelaySite::library());
        s.save(QStringLiteral("Settings"), QStringLiteral("TRIMLogin"), QStringLiteral("clerk"));
        s.save(QStringLiteral("Settings"), QStringLiteral("TRIMPasswd"), password);
        s.save(QStringLiteral("Settings"), QStringLiteral("TRIMRecordType"), QStringLiteral("Correspondence"));
        s.save(QStringLiteral("Settings"), QStringLiteral("TRIMConfirmCheck"), QStringLiteral("0"));
    }
    void TearDown() override {
        // Both connector names are removed here too, in case a test stopped before its own remove.
        // The rest is released in the reverse order of SetUp.
        for (const char* type : {"TRIM43", "TRIM50"})
            connectors::remove(QString::fromLatin1(type));
        fakeUi.reset();
        home.reset();
        site.reset();
    }

    // pagora-relay records user, the password on standard input.
    int setPassword(const QString& user, const QString& secret) {
        // The secret is written with a trailing newline and the write channel is closed, so the
        // command sees the end of its input. A run longer than 30 s returns -1, which the caller's
        // ASSERT_EQ against 0 turns into a failure.
        QProcess p;
        p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-relay"),
                {QStringLiteral("--home"), site->home(), QStringLiteral("records"), QStringLiteral("user"),
                 QStringLiteral("--library"), RelaySite::library(), QStringLiteral("--user-id"), user});
        p.write((secret + QStringLiteral("\n")).toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return -1;
        // The command must not echo the password on standard output.
        EXPECT_FALSE(p.readAllStandardOutput().contains(secret.toUtf8()));
        return p.exitCode();
    }
    // The store is logged in as CLERK over the relay. Tests use it to inspect results, independent
    // of the connectors' settings.
    RecordsStore client() { return RecordsStore(RelaySite::library(), QStringLiteral("CLERK"), relayStatements()); }
    std::vector<RecordInfo> records() {
        RecordsStore c = client();
        // An empty search lists every record. A failed search becomes an empty list, so an
        // unreachable relay shows up as zero records.
        return c.search(QString()).value_or(std::vector<RecordInfo>());
    }
    void loadBatch() {
        Globals& G = g();
        const QString scanned = home->path(QStringLiteral("scanned.tif"));
        // The tests expect this 11-page batch to profile into three documents, the first of them
        // four pages long.
        ASSERT_TRUE(writeBatch(scanned, 11, {4, 8}));
        // QFile::copy does not overwrite an existing file, so the previous work file is removed
        // first.
        QFile::remove(G.gcWorkFile);
        ASSERT_TRUE(QFile::copy(scanned, G.gcWorkFile));
        // A new host is made on each call, so every loop pass in a test profiles a fresh batch.
        host = std::make_unique<HeadlessProfilingHost>(G.gcWorkFile, fakeUi->fake, nullptr,
                                                       SeparationSettings::fromOptions(G.options));
        host->load();
    }
    ProfilingRun::Report profile(const QString& type) {
        // IntegrationType is set to the name the connector was added under. The profiling settings
        // are read from the options only after this change.
        g().options.set(QStringLiteral("IntegrationType"), type);
        ProfilingRun run(*host, naming, fakeUi->fake, {}, ProfilingSettings::fromOptions(g().options), {});
        return run.run();
    }
    HandOverFiles stored(const QString& name) {
        // Writes a two-page TIF into the output folder under the given name. The stored, document
        // and source paths all point at that one file. The OCR text path is derived from it but
        // not written.
        HandOverFiles f;
        f.outputFolder = g().gcOutputFolder;
        f.saveAsName = name;
        f.storedFile = QDir(f.outputFolder).filePath(name);
        f.documentFile = f.storedFile;
        f.sourceFile = f.storedFile;
        f.fileType = QStringLiteral("TIF");
        EXPECT_TRUE(writeBatch(f.storedFile, 2, {}));
        f.ocrTextFile = DocumentNaming::ocrTextFile(f.storedFile);
        return f;
    }
    // The contents of relay.log, or an empty text when the file is missing. In that case the
    // %RECORDSLOGIN% check fails, rather than the password checks passing unnoticed.
    QString relayLog() { return QString::fromUtf8(bytesOf(QDir(site->home()).filePath(QStringLiteral("relay.log")))); }

    std::unique_ptr<RelaySite> site;
    std::optional<TestHome> home;
    std::optional<ScopedFakeUi> fakeUi;
    QString server, store, password;
    NamingState naming;
    std::unique_ptr<HeadlessProfilingHost> host;
};

// The store is not emptied between the two windows, so records accumulate. Each window's three
// records are read from indices filed-3 to filed-1, relying on search returning records in filing
// order.
TEST_P(RecordsRelay, ThreeDocumentsFiledThroughEachWindow) {
    int filed = 0;
    for (const char* type : {"TRIM43", "TRIM50"}) {
        SCOPED_TRACE(type);
        auto connector = std::make_shared<RecordsProfilingConnector>(QString::fromLatin1(type),
                                                                     RecordsProfilingConnector::Form::Headless);
        connectors::add(connector);
        loadBatch();
        const auto report = profile(QString::fromLatin1(type));
        EXPECT_EQ(report.end, ProfilingRun::End::BatchDone) << qPrintable(fakeUi->fake.last());
        ASSERT_EQ(report.documentsDone, 3);
        filed += 3;
        const auto all = records();
        // There are 3 records after TRIM43 and 6 after TRIM50.
        ASSERT_EQ(all.size(), size_t(filed));
        for (int d = 0; d < 3; ++d) {
            const RecordInfo& r = all[size_t(filed - 3 + d)];
            const QString storedName = QFileInfo(report.documents[size_t(d)].path).fileName();
            EXPECT_EQ(r.title, trim::recordTitle(storedName));
            EXPECT_TRUE(r.electronic);
            EXPECT_EQ(r.notes, trim::P1 + trim::kTwoCrLf);
            EXPECT_EQ(bytesOf(r.documentPath), bytesOf(report.documents[size_t(d)].path));
            // The document number reported back differs by window: TRIM43 reports the record
            // number, TRIM50 the title.
            EXPECT_EQ(report.documents[size_t(d)].documentNumber,
                      QString::fromLatin1(type) == QLatin1String("TRIM43") ? r.number : r.title);
        }
        // Removed so the next pass's run cannot hand over to this connector.
        connectors::remove(QString::fromLatin1(type));
    }
    const RelayRun list = runRelay({QStringLiteral("--home"), site->home(), QStringLiteral("records"),
                                    QStringLiteral("list"), QStringLiteral("--library"), RelaySite::library()});
    EXPECT_EQ(list.code, 0) << qPrintable(list.err);
    // The relay's list prints an electronic column per record: 3 from each window makes 6.
    EXPECT_EQ(list.out.count(QStringLiteral("\telectronic\t")), 6);
}

TEST_P(RecordsRelay, TheRelayRefusesAWrongLoginAndNeverLogsOrSendsPasswords) {
    RecordsProfilingConnector trim43(QStringLiteral("TRIM43"), RecordsProfilingConnector::Form::Headless);
    // Two refusals are tried: the right user with a wrong password, and an unknown user with the
    // right password.
    for (const auto& [login, secret] : {std::pair{QStringLiteral("clerk"), QStringLiteral("not-it")},
                                        std::pair{QStringLiteral("nobody"), password}}) {
        home->store().save(QStringLiteral("Settings"), QStringLiteral("TRIMLogin"), login);
        home->store().save(QStringLiteral("Settings"), QStringLiteral("TRIMPasswd"), secret);
        // Cleared so that last() is this attempt's message.
        fakeUi->fake.clear();
        EXPECT_EQ(trim43.handOver(stored(QStringLiteral("LETTER1.tif"))), kHandOverCancelled);
        EXPECT_EQ(fakeUi->fake.last(), records::loginRefusedText());
    }
    EXPECT_TRUE(records().empty());
    // The hashes stay in the relay: no statement reads the users' table.
    SqlGrid grid;
    int rows = 0, columns = 0;
    QString why;
    // This statement is expected to fail: the users' table with its hashes is not readable through
    // the relay.
    EXPECT_FALSE(gbRunSQL(QStringLiteral("SELECT PASSWORD_HASH FROM DOCSADM.PA_REC_USERS"), grid, rows, columns, &why));
    home->store().save(QStringLiteral("Settings"), QStringLiteral("TRIMLogin"), QStringLiteral("clerk"));
    home->store().save(QStringLiteral("Settings"), QStringLiteral("TRIMPasswd"), password);
    // The right login must then file, which shows the refusals did not come from a broken setup.
    EXPECT_EQ(trim43.handOver(stored(QStringLiteral("LETTER2.tif"))), kHandedOver) << qPrintable(fakeUi->fake.last());
    const QString log = relayLog();
    // The login appears in the log only as the %RECORDSLOGIN% marker, with neither the good nor
    // the wrong password.
    EXPECT_TRUE(log.contains(QStringLiteral("%RECORDSLOGIN%")));
    EXPECT_FALSE(log.contains(password));
    EXPECT_FALSE(log.contains(QStringLiteral("not-it")));
}

// TRIM50 runs first and TRIM43 second, so the search gives the Context record, then 4.3's document
// record, then its text record: 3 in all.
TEST_P(RecordsRelay, ARecordKeepsItsDocumentAndItsOcrRenditionTogether) {
    SettingsStore& s = home->store();
    s.save(QStringLiteral("Settings"), QStringLiteral("TRIMUseOCRFile"), QStringLiteral("1"));
    const QByteArray ocr = "Minutes of the meeting\r\nheld on Monday\r\n";
    for (const char* type : {"TRIM50", "TRIM43"}) {
        SCOPED_TRACE(type);
        const HandOverFiles files = stored(QStringLiteral("MINUTES%1.tif").arg(QLatin1String(type)));
        {
            QFile f(files.ocrTextFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ocr);
        }
        // The flag is raised before each hand-over, and the connector must clear it once the text
        // is used.
        g().gbOCRTextReady = true;
        RecordsProfilingConnector connector(QString::fromLatin1(type), RecordsProfilingConnector::Form::Headless);
        ASSERT_EQ(connector.handOver(files), kHandedOver) << qPrintable(fakeUi->fake.last());
        EXPECT_FALSE(g().gbOCRTextReady);
    }
    RecordsStore c = client();
    const auto all = *c.search(QString());
    ASSERT_EQ(all.size(), 3u);
    // TRIM Context: the rendition belongs to the record itself.
    const RecordInfo& context = all[0];
    // Record 0 is TRIM50's, holding the document itself.
    EXPECT_EQ(bytesOf(context.documentPath), bytesOf(g().gcOutputFolder + QStringLiteral("/MINUTESTRIM50.tif")));
    EXPECT_EQ(context.notes, trim::P3 + trim::kTwoCrLf);
    const auto renditions = *c.renditions(context.uri);
    ASSERT_EQ(renditions.size(), 1u);
    EXPECT_EQ(renditions[0].kind, 1);
    EXPECT_EQ(renditions[0].description, trim::kRenditionDescription);
    EXPECT_EQ(bytesOf(renditions[0].path), ocr);
    // The rendition notes hold the OCR text with a leading CRLF and its trailing line break
    // dropped, between the R2 header and kTwoCrLf.
    EXPECT_EQ(renditions[0].notes, trim::R2 + trim::kTwoCrLf +
                                       QStringLiteral("\r\nMinutes of the meeting\r\nheld on Monday") + trim::kTwoCrLf);
    // TRIM 4.3: the OCR text is a record of its own, related to the document's record.
    const RecordInfo& document = all[1];
    const RecordInfo& text = all[2];
    EXPECT_EQ(document.notes, trim::P3b + trim::kTwoCrLf);
    EXPECT_EQ(text.title, trim::kRenditionRecordTitle);
    EXPECT_EQ(bytesOf(text.documentPath), ocr);
    // related must list exactly one record: the OCR text record.
    EXPECT_EQ(*c.related(document.uri), std::vector<qint64>{text.uri});
    EXPECT_EQ(bytesOf(document.documentPath), bytesOf(g().gcOutputFolder + QStringLiteral("/MINUTESTRIM43.tif")));
}

TEST_P(RecordsRelay, TheStoreGoingAwayMidFilingLeavesTheDocumentInTheBatch) {
    // A statement runner that stops the relay just before the second record is completed.
    RelayClient relay;
    relay.setServer(server);
    relay.setLibrary(RelaySite::library());
    relay.setReplyTimeout(10000);
    int completions = 0;
    // The site pointer and address are copied into the runner. The relay client and the counter
    // are captured by reference.
    RelaySite* s = site.get();
    const QString serving = server;
    auto connector = std::make_shared<RecordsProfilingConnector>(
        QStringLiteral("TRIM43"), RecordsProfilingConnector::Form::Headless,
        [&](const TrimSettings&) -> std::unique_ptr<RecordsSystem> {
            return std::make_unique<RecordsStore>(
                RelaySite::library(), QStringLiteral("CLERK"),
                [&, s, serving](const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
                    // Only statements starting with the completion update are counted. The relay
                    // stops just before the second is sent, so the first document completes and
                    // the second does not.
                    if (statement.startsWith(QLatin1String("UPDATE DOCSADM.PA_RECORDS SET ELECTRONIC")) &&
                        ++completions == 2)
                        s->stop(serving);
                    return relay.run(statement, grid, rows, columns, error);
                });
        });
    connectors::add(connector);
    loadBatch();
    const int pagesBefore = pagesIn(g().gcWorkFile);
    const auto report = profile(QStringLiteral("TRIM43"));
    // Expected: 1 document done, so the batch loses only the first document's 4 of its 11 pages.
    EXPECT_EQ(report.end, ProfilingRun::End::Failed);
    // The run says which document was not filed.
    EXPECT_TRUE(fakeUi->fake.last().startsWith(ProfilingRun::maximumRetriesMessage()));
    EXPECT_TRUE(fakeUi->fake.last().contains(QStringLiteral("Image_2.tif"))) << qPrintable(fakeUi->fake.last());
    EXPECT_EQ(report.documentsDone, 1);
    // The first document left the batch; the second and third are still in it.
    EXPECT_EQ(pagesIn(g().gcWorkFile), pagesBefore - 4);
    // The stored file of the second document stays, and the log says which one failed.
    EXPECT_EQ(QDir(g().gcOutputFolder).entryList({QStringLiteral("*.tif")}, QDir::Files).size(), 2);
    EXPECT_TRUE(fakeUi->fake.saw(QStringLiteral("Can't connect to TRIM API Server.")));
    // Once the store is back, only the first record is there.
    const QString again = site->serve({});
    ASSERT_FALSE(again.isEmpty());
    useRelay(again, RelaySite::library());
    const auto all = records();
    // The second record, cut off before completion, is not among the search results.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title, trim::recordTitle(QFileInfo(report.documents[0].path).fileName()));
}

// The same suite runs on both backends. SetUp may skip PostgreSQL where it is not available.
INSTANTIATE_TEST_SUITE_P(Sqlite, RecordsRelay, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, RecordsRelay, ::testing::Values(Backend::Postgres));

}  // namespace
