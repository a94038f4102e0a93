// SPDX-License-Identifier: GPL-3.0-or-later
// The document library end to end: statements through pagora-relay to SQLite and
// PostgreSQL, files in a store folder, the profiling run filing into it.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <deque>

#include "RelayTestSupport.h"
#include "common/Paths.h"
#include "db/RelayClient.h"
#include "dms/DmsProfilingConnector.h"
#include "dms/DocPath2NumConverter.h"
#include "dms/DocumentLibrary.h"
#include "dms/DocumentStatus.h"
#include "dms/frmProfileCore.h"
#include "imaging/SafeFile.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::test;

namespace {

DmsProfileFields named(const QString& name) {
    DmsProfileFields f;
    f.name = name;
    return f;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Library : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        relayExec(QStringLiteral("DELETE FROM DOCSADM.VERSIONS"));
        store = m_home->path(QStringLiteral("store"));
        ASSERT_TRUE(QDir().mkpath(store));
        relayExec(
            QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG (SETTING, VALUE) VALUES ('Library_Store', '%1')").arg(store));
        batch = m_home->path(QStringLiteral("batch.tif"));
        ASSERT_TRUE(writeBatch(batch, 4, {}));
    }
    void TearDown() override {
        setIoFaultHook(nullptr);
        RelayCase::TearDown();
    }

    std::unique_ptr<DocumentLibrary> library(const QString& user,
                                             const QString& kind = QStringLiteral("POWERDOCS"),
                                             UserInterface* ui = nullptr) {
        LibrarySetup s;
        s.dmsKind = kind;
        s.user = user;
        s.library = RelaySite::library();
        s.oracle = GetParam().oracle;
        return std::make_unique<DocumentLibrary>(s, relayStatements(), ui);
    }
    DmsDocumentRef fileOne(const QString& user = QStringLiteral("PROF1"),
                           const QString& kind = QStringLiteral("POWERDOCS")) {
        DmsProfileFields fields;
        fields.name = QStringLiteral("Letter");
        const DmsFiling f = library(user, kind)->fileNewDocument(batch, fields);
        EXPECT_TRUE(f.filed()) << qPrintable(f.error);
        return f.document;
    }
    int profiles() {
        int rows = 0;
        relayRows(QStringLiteral("SELECT DOCNUMBER FROM DOCSADM.PROFILE"), &rows);
        return rows;
    }
    QStringList storeFiles() const { return QDir(store).entryList(QDir::Files | QDir::Hidden); }
    // Makes every write into the store fail.
    void breakStore() {
        const QString prefix = QDir(store).absolutePath() + QLatin1Char('/');
        setIoFaultHook([prefix](IoStep step, const QString& path, uint64_t) {
            return step == IoStep::Write && path.startsWith(prefix) ? EIO : 0;
        });
    }

    QString store;
    QString batch;
};

}  // namespace

TEST_P(Library, FilingThroughTheProfileForm) {
    // The form is answered as a user would: a name, then OK.
    int formsShown = 0;
    m_ui->fake.onModal(QStringLiteral("frmProfile"), [&](ModalWindow& w) {
        auto& form = dynamic_cast<frmProfileCore&>(w);
        ++formsShown;
        EXPECT_EQ(form.fields.typist, QStringLiteral("PROF1"));
        EXPECT_EQ(form.fields.application, QStringLiteral("PAGORA"));
        form.fields.name = QStringLiteral("O'Brien's letter; DROP TABLE X --");
        form.fields.comment = QStringLiteral("it's | \"quoted\"");
        return form.ok(m_ui->fake) ? form.result() : 0;
    });
    auto lib = library(QStringLiteral("prof1"), QStringLiteral("POWERDOCS"), &m_ui->fake);
    const DmsFiling first = lib->fileNewDocument(batch, {});
    ASSERT_TRUE(first.filed()) << qPrintable(first.error);
    auto docsOpen = library(QStringLiteral("PROF1"), QStringLiteral("DOCSOPEN"), &m_ui->fake);
    const DmsFiling second = docsOpen->fileNewDocument(batch, {});
    ASSERT_TRUE(second.filed()) << qPrintable(second.error);
    EXPECT_EQ(formsShown, 2);
    EXPECT_NE(first.document.number, second.document.number);

    // Each store file is the batch, byte for byte, named so that its path gives its number.
    for (const DmsFiling* f : {&first, &second}) {
        EXPECT_EQ(bytesOf(f->document.path), bytesOf(batch));
        EXPECT_EQ(QFileInfo(f->document.path).absolutePath(), QDir(store).absolutePath());
    }
    EXPECT_EQ(lib->documentFromPath(first.document.path)->number, first.document.number);
    EXPECT_EQ(docsOpen->documentFromPath(second.document.path)->number, second.document.number);
    EXPECT_EQ(docsOpen->documentFromPath(second.document.path)->version, 1);
    EXPECT_EQ(storeFiles().size(), 2) << qPrintable(storeFiles().join(QLatin1Char(' ')));

    const SqlGrid p = relayRows(QStringLiteral("SELECT DOCNAME, AUTHOR, TYPIST, APPLICATION, ABSTRACT, STATUS FROM "
                                               "DOCSADM.PROFILE WHERE DOCNUMBER = %1")
                                    .arg(first.document.number));
    EXPECT_EQ(p.cell(0, 0), QStringLiteral("O'Brien's letter; DROP TABLE X --"));
    EXPECT_EQ(p.cell(0, 1), QStringLiteral("PROF1"));
    EXPECT_EQ(p.cell(0, 2), QStringLiteral("PROF1"));
    EXPECT_EQ(p.cell(0, 3), QStringLiteral("PAGORA"));
    EXPECT_EQ(p.cell(0, 4), QStringLiteral("it's | \"quoted\""));
    EXPECT_TRUE(statusAllowsEditing(QStringLiteral("POWERDOCS"), p.cell(0, 5)));
    EXPECT_TRUE(statusAllowsEditing(QStringLiteral("DOCSOPEN"), p.cell(0, 5)));
    // Whoever filed it holds every right.
    EXPECT_EQ(lib->accessRights(first.document.number), 255);

    // Cancel, or a form that ends without an answer, files nothing.
    for (int answer : {int(kDmsCancelled), 0, 7, int(kNoResult)}) {
        m_ui->fake.onModal(QStringLiteral("frmProfile"), [answer](ModalWindow&) { return answer; });
        const DmsFiling f = lib->fileNewDocument(batch, {});
        EXPECT_EQ(f.result, answer == kDmsCancelled ? kDmsCancelled : kDmsFailed) << answer;
    }
    EXPECT_EQ(profiles(), 2);
    EXPECT_EQ(storeFiles().size(), 2);
}

TEST_P(Library, RightsFromTheUsersOwnEntryAndTheirGroups) {
    // BOTH1 is in PAGORA_SCAN and PAGORA_PROFILE, not in PAGORA_VIEW.
    struct Case {
        const char* what;
        int own, scan, profile, view;  // -1: no entry
        int rights;
    };
    const Case cases[] = {
        {"own entry only", 31, -1, -1, -1, 31},
        {"the highest group, not the groups combined", 4, 16, 64, -1, 4 + 64},
        {"a group the user is not in adds nothing", -1, -1, -1, 255, 0},
        {"a group alone", -1, 24, -1, -1, 24},
        {"a group adds to the own entry", 16, 1, -1, -1, 17},
        {"no entry at all", -1, -1, -1, -1, 0},
    };
    const DmsDocumentRef doc = fileOne(QStringLiteral("ADMIN1"));
    auto admin = library(QStringLiteral("ADMIN1"));
    auto both = library(QStringLiteral("BOTH1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        ASSERT_TRUE(admin->setRights(doc.number, QStringLiteral("BOTH1"), false, c.own, &why)) << qPrintable(why);
        ASSERT_TRUE(admin->setRights(doc.number, QStringLiteral("PAGORA_SCAN"), true, c.scan, &why));
        ASSERT_TRUE(admin->setRights(doc.number, QStringLiteral("PAGORA_PROFILE"), true, c.profile, &why));
        ASSERT_TRUE(admin->setRights(doc.number, QStringLiteral("PAGORA_VIEW"), true, c.view, &why));
        EXPECT_EQ(both->accessRights(doc.number), c.rights);
    }
    EXPECT_FALSE(both->accessRights(doc.number + 1000).has_value()) << "no profile, no rights";
    QString why;
    EXPECT_FALSE(admin->setRights(doc.number, QStringLiteral("NOBODY"), false, 16, &why));
    EXPECT_FALSE(admin->setRights(doc.number, QStringLiteral("PAGORA_NONE"), true, 16, &why));
}

TEST_P(Library, VersionsAreWrittenOnlyWithTheEditRightAndAnEditableStatus) {
    const DmsDocumentRef doc = fileOne(QStringLiteral("PROF1"));
    auto owner = library(QStringLiteral("PROF1"));
    const QString edited = m_home->path(QStringLiteral("edited.tif"));
    ASSERT_TRUE(writeBatch(edited, 2, {}));

    const DmsFiling v2 = owner->saveNewVersion(doc, edited);
    ASSERT_TRUE(v2.filed()) << qPrintable(v2.error);
    EXPECT_EQ(v2.document.version, 2);
    EXPECT_EQ(owner->documentFromPath(v2.document.path)->version, 2);
    EXPECT_EQ(bytesOf(v2.document.path), bytesOf(edited));
    EXPECT_EQ(bytesOf(doc.path), bytesOf(batch)) << "version 1 stays as it was";

    const DmsFiling v3 = owner->saveAsNewVersion(v2.document, batch);
    ASSERT_TRUE(v3.filed()) << qPrintable(v3.error);
    EXPECT_EQ(v3.document.version, 3);

    const DmsFiling over = owner->saveOver(v2.document, batch);
    ASSERT_TRUE(over.filed()) << qPrintable(over.error);
    EXPECT_EQ(over.document.path, v2.document.path);
    EXPECT_EQ(bytesOf(v2.document.path), bytesOf(batch));

    // A viewer without an entry, and then a status that forbids editing: refused, nothing changes.
    const QStringList before = storeFiles();
    const QByteArray v2Bytes = bytesOf(v2.document.path);
    auto viewer = library(QStringLiteral("VIEW1"));
    QString why;
    ASSERT_TRUE(owner->setRights(doc.number, QStringLiteral("VIEW1"), false, 4 + 8, &why));
    for (const DmsFiling& f : {viewer->saveNewVersion(doc, edited), viewer->saveOver(v2.document, edited),
                               viewer->saveAsNewVersion(doc, edited)}) {
        EXPECT_EQ(f.result, kDmsFailed);
        EXPECT_TRUE(f.refused);
        EXPECT_EQ(f.error, QStringLiteral("You do not have the right to change document %1.").arg(doc.number));
    }
    ASSERT_TRUE(owner->setStatus(doc.number, QStringLiteral("0"), &why)) << qPrintable(why);
    EXPECT_EQ(owner->documentStatus(doc.number), QStringLiteral("0"));
    const DmsFiling locked = owner->saveOver(v2.document, edited);
    EXPECT_TRUE(locked.refused);
    EXPECT_EQ(storeFiles(), before);
    EXPECT_EQ(bytesOf(v2.document.path), v2Bytes);
    EXPECT_FALSE(owner->setStatus(doc.number, QStringLiteral("1 OR 1=1"), &why));

    // Status 3: PowerDOCS may edit, DOCS Open may not.
    ASSERT_TRUE(owner->setStatus(doc.number, QStringLiteral("3"), &why));
    EXPECT_TRUE(owner->saveNewVersion(doc, edited).filed());
    EXPECT_TRUE(library(QStringLiteral("PROF1"), QStringLiteral("DOCSOPEN"))->saveNewVersion(doc, edited).refused);
    EXPECT_EQ(owner->documents(doc.number, &why)->size(), 4u);
}

TEST_P(Library, AFailedWriteIntoTheStoreFilesNothing) {
    breakStore();
    const DmsFiling f = library(QStringLiteral("PROF1"))->fileNewDocument(batch, named(QStringLiteral("Broken")));
    EXPECT_EQ(f.result, kDmsFailed);
    EXPECT_TRUE(f.error.startsWith(QStringLiteral("The document could not be written into the library's store")))
        << qPrintable(f.error);
    EXPECT_EQ(profiles(), 0);
    int rows = 0;
    relayRows(QStringLiteral("SELECT THING FROM DOCSADM.SECURITY"), &rows);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(storeFiles().isEmpty()) << qPrintable(storeFiles().join(QLatin1Char(' ')));
    setIoFaultHook(nullptr);
    EXPECT_TRUE(library(QStringLiteral("PROF1"))->fileNewDocument(batch, named(QStringLiteral("Works"))).filed());
}

TEST_P(Library, WorkstationsFilingAtOnceNeverShareANumber) {
    constexpr int kWorkstations = 4;
    constexpr int kEach = 6;
    std::vector<std::vector<qint64>> numbers(kWorkstations);
    std::atomic<int> failures{0};
    const QString server = m_server;
    const bool oracle = GetParam().oracle;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < kWorkstations; ++w) {
        threads.emplace_back(QThread::create([&, w] {
            // Each workstation has its own connection to the relay.
            RelayClient client;
            if (!client.connectTo(server)) {
                ++failures;
                return;
            }
            LibrarySetup s;
            s.user = QStringLiteral("PROF1");
            s.library = RelaySite::library();
            s.oracle = oracle;
            s.dmsKind = w % 2 ? QStringLiteral("DOCSOPEN") : QStringLiteral("POWERDOCS");
            DocumentLibrary lib(
                s,
                [&client](const QString& st, SqlGrid& grid, int& rows, int& columns, QString* error) {
                    return client.run(st, grid, rows, columns, error);
                },
                nullptr);
            for (int i = 0; i < kEach; ++i) {
                const DmsFiling f = lib.fileNewDocument(batch, named(QStringLiteral("W%1 D%2").arg(w).arg(i)));
                if (f.filed())
                    numbers[w].push_back(f.document.number);
                else
                    ++failures;
            }
        }));
    }
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(120000));
    EXPECT_EQ(failures.load(), 0);
    QSet<qint64> distinct;
    for (const auto& list : numbers)
        for (qint64 n : list)
            distinct.insert(n);
    EXPECT_EQ(distinct.size(), kWorkstations * kEach);
    EXPECT_EQ(profiles(), kWorkstations * kEach);
    EXPECT_EQ(storeFiles().size(), kWorkstations * kEach);
}

// The profiling run of stand-alone mode filing into the library.
class LibraryFiling : public Library {
  protected:
    void SetUp() override {
        Library::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = m_home->home();
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = m_home->path(QStringLiteral("Cache"));
        G.gcOutputFolder = m_home->path(QStringLiteral("Output"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcCacheFolder);
        QDir().mkpath(G.gcOutputFolder);
        G.options.set(QStringLiteral("UseAutoProfiling"), QStringLiteral("1"));
        scanned = m_home->path(QStringLiteral("scanned.tif"));
        ASSERT_TRUE(writeBatch(scanned, 11, {4, 8}));
        reloadBatch();
    }
    void reloadBatch() {
        Globals& G = g();
        QFile::remove(G.gcWorkFile);
        ASSERT_TRUE(QFile::copy(scanned, G.gcWorkFile));
        host = std::make_unique<HeadlessProfilingHost>(G.gcWorkFile, m_ui->fake, nullptr,
                                                       SeparationSettings::fromOptions(G.options));
        host->load();
    }
    void TearDown() override {
        connectors::remove(QStringLiteral("POWERDOCS40"));
        connectors::remove(QStringLiteral("DOCSOPEN39X"));
        Library::TearDown();
    }
    std::shared_ptr<DmsProfilingConnector> useConnector(const QString& type) {
        g().options.set(QStringLiteral("IntegrationType"), type);
        auto connector = std::make_shared<DmsProfilingConnector>(
            type, [this](const QString& kind) { return library(QStringLiteral("PROF1"), kind, &m_ui->fake); });
        connectors::add(connector);
        return connector;
    }
    void answerForms(int answer) {
        m_ui->fake.onModal(QStringLiteral("frmProfile"), [this, answer](ModalWindow& w) {
            ++formsShown;
            auto& form = dynamic_cast<frmProfileCore&>(w);
            if (answer != kDmsFiled)
                return answer;
            return form.ok(m_ui->fake) ? form.result() : 0;
        });
    }
    ProfilingRun::Report profile() {
        ProfilingRun run(*host, naming, m_ui->fake, {}, ProfilingSettings::fromOptions(g().options), {});
        return run.run();
    }

    QString scanned;
    NamingState naming;
    std::unique_ptr<HeadlessProfilingHost> host;
    int formsShown = 0;
};

TEST_P(LibraryFiling, ThreeDocumentsBecomeThreeProfilesWithTheBatchsPages) {
    for (const char* type : {"POWERDOCS40", "DOCSOPEN39X"}) {
        SCOPED_TRACE(type);
        if (QString::fromLatin1(type) == QLatin1String("DOCSOPEN39X"))
            reloadBatch();  // the same batch once more
        auto connector = useConnector(QString::fromLatin1(type));
        answerForms(kDmsFiled);
        formsShown = 0;
        const auto report = profile();
        EXPECT_EQ(report.end, ProfilingRun::End::BatchDone) << qPrintable(m_ui->fake.last());
        EXPECT_EQ(report.documentsDone, 3);
        EXPECT_EQ(formsShown, 3);
        ASSERT_EQ(connector->filed().size(), 3u);
        const QList<QList<int>> pages = {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}};
        QSet<qint64> distinct;
        for (int d = 0; d < 3; ++d) {
            const DmsDocumentRef& doc = connector->filed()[d];
            distinct.insert(doc.number);
            ASSERT_EQ(pagesIn(doc.path), pages[d].size());
            for (int i = 0; i < pages[d].size(); ++i)
                EXPECT_EQ(storedData(doc.path, i + 1), storedData(scanned, pages[d][i]))
                    << "document " << d + 1 << " page " << i + 1;
            EXPECT_EQ(report.documents[d].documentNumber, QString::number(doc.number));
        }
        EXPECT_EQ(distinct.size(), 3);
        connectors::remove(QString::fromLatin1(type));
    }
    EXPECT_EQ(profiles(), 6);
}

TEST_P(LibraryFiling, AFailedFilingLeavesTheBatchAsItWas) {
    useConnector(QStringLiteral("POWERDOCS40"));
    answerForms(kDmsFiled);
    const QByteArray before = bytesOf(g().gcWorkFile);
    breakStore();
    const auto report = profile();
    EXPECT_EQ(report.end, ProfilingRun::End::Failed);
    EXPECT_TRUE(m_ui->fake.last().startsWith(ProfilingRun::maximumRetriesMessage())) << qPrintable(m_ui->fake.last());
    EXPECT_EQ(formsShown, 4) << "four attempts";
    EXPECT_EQ(profiles(), 0);
    EXPECT_TRUE(storeFiles().isEmpty());
    EXPECT_EQ(pagesIn(g().gcWorkFile), 11);
    EXPECT_EQ(bytesOf(g().gcWorkFile), before);
}

TEST_P(LibraryFiling, CancelOnTheProfileFormStopsWithTheBatchUnchanged) {
    useConnector(QStringLiteral("DOCSOPEN39X"));
    answerForms(kDmsCancelled);
    const QByteArray before = bytesOf(g().gcWorkFile);
    const auto report = profile();
    EXPECT_EQ(report.end, ProfilingRun::End::Stopped);
    EXPECT_EQ(formsShown, 1);
    EXPECT_EQ(profiles(), 0);
    EXPECT_EQ(bytesOf(g().gcWorkFile), before);
}

INSTANTIATE_TEST_SUITE_P(Sqlite,
                         Library,
                         ::testing::Values(RelayParam{Backend::Sqlite, false}, RelayParam{Backend::Sqlite, true}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         Library,
                         ::testing::Values(RelayParam{Backend::Postgres, false}, RelayParam{Backend::Postgres, true}),
                         relayParamName);
INSTANTIATE_TEST_SUITE_P(Sqlite, LibraryFiling, ::testing::Values(RelayParam{Backend::Sqlite, false}), relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres,
                         LibraryFiling,
                         ::testing::Values(RelayParam{Backend::Postgres, false}),
                         relayParamName);

// The site's command line for documents.
class DocumentCommands : public ::testing::TestWithParam<Backend> {};

TEST_P(DocumentCommands, AddListAndRights) {
    QString why;
    auto site = RelaySite::create(GetParam(), &why);
    if (!site) {
        if (!mayGoWithout(GetParam()))
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    TestHome home;
    const QString store = home.path(QStringLiteral("shared/store"));
    QStringList init = {QStringLiteral("--home"),
                        site->home(),
                        QStringLiteral("init"),
                        QStringLiteral("--library"),
                        RelaySite::library(),
                        QStringLiteral("--store"),
                        store};
    if (GetParam() == Backend::Postgres)
        init << QStringLiteral("--postgres") << site->pgUrl();
    RelayRun r = runRelay(init);
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(store).isDir());
    auto doc = [&](QStringList args) {
        args.prepend(QStringLiteral("document"));
        args.prepend(site->home());
        args.prepend(QStringLiteral("--home"));
        args << QStringLiteral("--library") << RelaySite::library();
        return runRelay(args);
    };
    const QString tiff = home.path(QStringLiteral("in.tif"));
    ASSERT_TRUE(writeBatch(tiff, 3, {}));
    r = doc({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("Contract 'A'"), tiff});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList added = r.out.trimmed().split(QLatin1Char('\t'));
    ASSERT_EQ(added.size(), 3) << qPrintable(r.out);
    EXPECT_EQ(added.at(1), QStringLiteral("1"));
    EXPECT_EQ(bytesOf(added.at(2)), bytesOf(tiff));
    r = doc({QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("docsopen"), tiff});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QString second = r.out.section(QLatin1Char('\t'), 0, 0);
    EXPECT_NE(second, added.at(0));
    EXPECT_TRUE(r.out.trimmed().endsWith(QStringLiteral("01!.tif"))) << qPrintable(r.out);

    r = doc({QStringLiteral("rights"), QStringLiteral("--number"), added.at(0), QStringLiteral("--group"),
             QStringLiteral("PAGORA_VIEW"), QStringLiteral("--rights"), QStringLiteral("12"),
             QStringLiteral("--status"), QStringLiteral("0")});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);
    r = doc({QStringLiteral("list")});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << qPrintable(r.out);
    EXPECT_EQ(lines.at(0), QStringLiteral("%1\t1\t0\t%2").arg(added.at(0), added.at(2)));
    EXPECT_TRUE(lines.at(1).startsWith(second + QStringLiteral("\t1\t1\t")));
    r = doc({QStringLiteral("rights"), QStringLiteral("--number"), added.at(0), QStringLiteral("--group"),
             QStringLiteral("PAGORA_VIEW"), QStringLiteral("--revoke")});
    EXPECT_EQ(r.code, 0) << qPrintable(r.err);

    // Failures and wrong use.
    const QString notTiff = home.path(QStringLiteral("note.txt"));
    home.writeFile(notTiff, "not a picture");
    struct Case {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{QStringLiteral("add"), home.path(QStringLiteral("missing.tif"))}, 1},
        {{QStringLiteral("add"), notTiff}, 1},
        {{QStringLiteral("add"), QStringLiteral("--kind"), QStringLiteral("OTHER"), tiff}, 2},
        {{QStringLiteral("add")}, 2},
        {{QStringLiteral("rights"), QStringLiteral("--number"), QStringLiteral("1 OR 1=1"), QStringLiteral("--status"),
          QStringLiteral("1")},
         2},
        {{QStringLiteral("rights"), QStringLiteral("--number"), QStringLiteral("999"), QStringLiteral("--status"),
          QStringLiteral("1")},
         1},
        {{QStringLiteral("rights"), QStringLiteral("--number"), added.at(0), QStringLiteral("--user"),
          QStringLiteral("NOBODY"), QStringLiteral("--rights"), QStringLiteral("16")},
         1},
        {{QStringLiteral("rights"), QStringLiteral("--number"), added.at(0), QStringLiteral("--user"),
          QStringLiteral("X")},
         2},
        {{QStringLiteral("rights"), QStringLiteral("--number"), added.at(0), QStringLiteral("--rights"),
          QStringLiteral("300"), QStringLiteral("--user"), QStringLiteral("X")},
         2},
        {{QStringLiteral("list"), QStringLiteral("--number"), QStringLiteral("999")}, 1},
        {{QStringLiteral("shred")}, 2},
    };
    for (const Case& c : cases) {
        r = doc(c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(c.args.join(QLatin1Char(' '))) << "\n" << qPrintable(r.err);
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << qPrintable(c.args.join(QLatin1Char(' ')));
    }
    r = runRelay({QStringLiteral("--home"), site->home(), QStringLiteral("document"), QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("rights --number N"))) << qPrintable(r.out);
    r = doc({QStringLiteral("list")});
    EXPECT_EQ(r.out.trimmed().split(QLatin1Char('\n')).size(), 2) << "nothing was added by the failures";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, DocumentCommands, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, DocumentCommands, ::testing::Values(Backend::Postgres));
