// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-alone profiling run filing into a real WebDAV server through the repository
// connector, with the answers taken from the settings (as pagora-batch runs it).
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "ApacheDav.h"
#include "common/Paths.h"
#include "connectors/WebRepositoryConnector.h"
#include "connectors/frmDOCUSHARE30Core.h"
#include "profiling/DocumentNaming.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/ProfilingRun.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Runs the stand-alone profiling of an eleven-page scanned batch and files each separated document
// into a real WebDAV collection through the repository connector, which takes its answers from the
// saved settings instead of a window. The fixture starts the server, points the program folders
// and options at a test home, saves the server settings, creates the Scans collection and loads a
// copy of the batch into a headless host. Each test then calls profile() once and checks the run's
// report, the fake UI's messages, the server's disk and the work file. The last test drives the
// pagora-batch executable over the same kind of server.
const QString S = QStringLiteral("Settings");

// An unreadable or missing file gives an empty array, so the byte comparisons below fail on
// content instead of throwing.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RepositoryProfiling : public ::testing::Test {
  protected:
    // The order matters: the globals and options must be set before the host is built, and the
    // Scans collection must exist before anything is uploaded into it.
    void SetUp() override {
        const QString missing = ApacheDav::missing();
        // Skips the whole test, not only the fixture, when the local WebDAV server cannot be run
        // here; the string names what is missing.
        if (!missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing);
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        home.emplace();
        ui.emplace();
        Globals& G = g();
        // Stand-alone mode with the program, cache and output folders all inside the test home, so
        // every stored document lands in its Output folder.
        G.gbStandAlone = true;
        G.gcProgramFolder = home->home();
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = home->path(QStringLiteral("Cache"));
        G.gcOutputFolder = home->path(QStringLiteral("Output"));
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcCacheFolder);
        QDir().mkpath(G.gcOutputFolder);
        // Profiling runs automatically and the DOCUSHARE30 integration is the one the run hands
        // each stored document to.
        G.options.set(QStringLiteral("UseAutoProfiling"), QStringLiteral("1"));
        G.options.set(QStringLiteral("IntegrationType"), QStringLiteral("DOCUSHARE30"));

        SettingsStore& s = home->store();
        s.save(S, QStringLiteral("DOCUSHAREServerUrl"), server.url());
        s.save(S, QStringLiteral("DOCUSHARELogin"), server.login());
        ASSERT_TRUE(s.save(S, QStringLiteral("DOCUSHAREPasswd"), server.password()));
        s.save(S, QStringLiteral("DocushareCAFile"), server.caFile());
        // The collection is saved in the window's display form, a name and then the handle, so the
        // connector has to read the handle back out of it.
        s.save(S, QStringLiteral("DocushareCollection"),
               frmDOCUSHARE30Core::collectionText(QStringLiteral("Scans"), QStringLiteral("/repo/Scans/")));
        // The remembered collection lives for the whole process, so it is cleared to keep a choice
        // from another test from overriding the saved setting.
        frmDOCUSHARE30Core::rememberedCollection().clear();
        WebDavClient admin(repositorySiteFromSettings(s));
        // The collection is created with a client built from the same settings the connector will
        // use.
        ASSERT_TRUE(admin.makeCollection(QUrl(server.url() + QStringLiteral("Scans/"))).ok);

        // Answers::Settings makes the connector fill the repository profile from the store instead
        // of opening a window; it reports through the fake UI.
        connector = std::make_shared<WebRepositoryConnector>(WebRepositoryConnector::Answers::Settings, &ui->fake);
        connectors::add(connector);
        scanned = home->path(QStringLiteral("scanned.tif"));
        // Eleven pages with separator sheets at pages 4 and 8, which gives three documents: pages
        // 1–3, 5–7 and 9–11.
        ASSERT_TRUE(writeBatch(scanned, 11, {4, 8}));
        // The run works on this copy, so scanned stays as the reference for page contents and
        // counts.
        ASSERT_TRUE(QFile::copy(scanned, G.gcWorkFile));
        host = std::make_unique<HeadlessProfilingHost>(G.gcWorkFile, ui->fake, nullptr,
                                                       SeparationSettings::fromOptions(G.options));
        host->load();
    }
    // The upload hook is process-wide; left set, it would kill the server of the next test. The
    // connector is removed so later tests can register their own.
    void TearDown() override {
        WebDavClient::setUploadProgressHook(nullptr);
        connectors::remove(QStringLiteral("DOCUSHARE30"));
    }
    // The profiling settings are read from the options when this is called, so an option a test
    // sets before calling it takes effect.
    ProfilingRun::Report profile(ProfilingRun::Options options = {}) {
        ProfilingRun run(*host, naming, ui->fake, {}, ProfilingSettings::fromOptions(g().options), std::move(options));
        return run.run();
    }
    QString output(const QString& name) const { return joinPath(g().gcOutputFolder, name); }

    ApacheDav server;
    // Created in SetUp only after the server is up, so a skipped test builds neither the home nor
    // the fake UI.
    std::optional<TestHome> home;
    std::optional<ScopedFakeUi> ui;
    std::shared_ptr<WebRepositoryConnector> connector;
    QString scanned;
    NamingState naming;
    std::unique_ptr<HeadlessProfilingHost> host;
};

TEST_F(RepositoryProfiling, ThreeDocumentsAreFiledWithTheirOcrTextAndDeletedAfterSaving) {
    g().options.set(QStringLiteral("DeleteAfterSave"), QStringLiteral("1"));
    // The OCR text of the first document, as the OCR step leaves it beside the stored file.
    const QString text = DocumentNaming::ocrTextFile(output(QStringLiteral("Image_1.tif")));
    // The text is written before the run so the OCR step finds it already beside the first stored
    // file.
    home->writeFile(text, QByteArrayLiteral("INVOICE 7\r\nTotal 12.50\r\n"));
    std::vector<QByteArray> stored;
    ProfilingRun::Options o;
    // The stored bytes are taken as each document is stored, because DeleteAfterSave removes the
    // file once it has been uploaded.
    o.onStored = [&](const StoredDocument& d) { stored.push_back(bytesOf(d.path)); };

    const auto report = profile(std::move(o));
    EXPECT_EQ(report.end, ProfilingRun::End::BatchDone) << qPrintable(ui->fake.last());
    ASSERT_EQ(report.documentsDone, 3);
    ASSERT_EQ(connector->uploaded().size(), 3);
    ASSERT_EQ(stored.size(), 3u);
    const QList<QList<int>> pages = {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}};
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d + 1);
        const QString name = QStringLiteral("Image_%1.tif").arg(d + 1);
        // The report's document number is the item's URL on the server.
        EXPECT_EQ(report.documents[size_t(d)].documentNumber, server.url() + QStringLiteral("Scans/") + name);
        const QString onServer = server.diskPath(QStringLiteral("Scans/") + name);
        // The server copy must match the stored file exactly, not just have the same number of
        // pages.
        EXPECT_EQ(bytesOf(onServer), stored[size_t(d)]) << "the stored file, byte for byte";
        ASSERT_EQ(pagesIn(onServer), pages[d].size());
        for (int p = 0; p < pages[d].size(); ++p)
            EXPECT_EQ(storedData(onServer, p + 1), storedData(scanned, pages[d][p]));
        EXPECT_FALSE(QFile::exists(output(name))) << "DeleteAfterSave removed the stored file";
        WebDavEntry item;
        ASSERT_TRUE(WebDavClient(repositorySiteFromSettings(home->store()))
                        .properties(QUrl(server.url() + QStringLiteral("Scans/") + name), &item)
                        .ok);
        // The title is the file's whole local output path, not only its name.
        EXPECT_EQ(item.property(repository::kDublinCore, QStringLiteral("title")), output(name))
            << "the title is the file's whole path";
    }
    // The OCR text goes up under an upper-case name derived from the document's name, with its
    // bytes unchanged, CRLFs included.
    EXPECT_EQ(bytesOf(server.diskPath(QStringLiteral("Scans/IMAGE_1_OCR.TXT"))),
              QByteArrayLiteral("INVOICE 7\r\nTotal 12.50\r\n"));
    // Only the first document had a text file, so no text item is filed for the second.
    EXPECT_FALSE(QFile::exists(server.diskPath(QStringLiteral("Scans/IMAGE_2_OCR.TXT"))));
    WebDavEntry textItem;
    ASSERT_TRUE(WebDavClient(repositorySiteFromSettings(home->store()))
                    .properties(QUrl(server.url() + QStringLiteral("Scans/IMAGE_1_OCR.TXT")), &textItem)
                    .ok);
    // The text item's relation property links it to the document it belongs to.
    EXPECT_EQ(textItem.property(repository::kDublinCore, QStringLiteral("relation")),
              server.url() + QStringLiteral("Scans/Image_1.tif"));
}

TEST_F(RepositoryProfiling, ARefusedLoginFilesNothingAndKeepsTheBatch) {
    home->store().save(S, QStringLiteral("DOCUSHAREPasswd"), QStringLiteral("not-the-password"));
    // The batch must come out unchanged, because no document left it.
    const QByteArray before = bytesOf(g().gcWorkFile);
    const auto report = profile();
    EXPECT_EQ(report.end, ProfilingRun::End::Failed);
    EXPECT_TRUE(ui->fake.last().startsWith(ProfilingRun::maximumRetriesMessage()));
    // The refusal shows the login and the HTTP status, while the next check makes sure the wrong
    // password itself is never shown.
    EXPECT_TRUE(ui->fake.saw(QStringLiteral("refused the login \"pat\" (HTTP 401)")));
    EXPECT_FALSE(ui->fake.saw(QStringLiteral("not-the-password")));
    EXPECT_EQ(bytesOf(g().gcWorkFile), before);
    EXPECT_TRUE(QFile::exists(output(QStringLiteral("Image_1.tif")))) << "the stored file stays";
    // Nothing reached the collection.
    EXPECT_TRUE(QDir(server.diskPath(QStringLiteral("Scans"))).isEmpty());
}

TEST_F(RepositoryProfiling, AServerThatGoesAwayMidUploadLeavesTheDocumentInTheBatch) {
    int storedCount = 0;
    ProfilingRun::Options o;
    // The hook is set only from the second store, so the first upload completes and the server
    // dies during the second.
    o.onStored = [&](const StoredDocument&) {
        // The server dies while the second document is on its way.
        if (++storedCount == 2)
            WebDavClient::setUploadProgressHook([this](qint64, qint64) { server.kill(); });
    };
    const auto report = profile(std::move(o));
    EXPECT_EQ(report.end, ProfilingRun::End::Failed);
    EXPECT_EQ(report.documentsDone, 1);
    const QString second = output(QStringLiteral("Image_2.tif"));
    EXPECT_TRUE(ui->fake.last().startsWith(ProfilingRun::maximumRetriesMessage()));
    EXPECT_TRUE(ui->fake.last().contains(QStringLiteral("The document ") + second)) << qPrintable(ui->fake.last());
    EXPECT_TRUE(ui->fake.saw(QStringLiteral("objFileItem.DSUpload failed with result: ")));
    EXPECT_TRUE(ui->fake.saw(second + QStringLiteral(" was not uploaded"))) << "the message names the document";
    EXPECT_TRUE(connector->lastError().contains(second));
    // The first document left the batch; the second and third are still in it.
    ASSERT_EQ(pagesIn(g().gcWorkFile), 7);
    EXPECT_EQ(storedData(g().gcWorkFile, 1), storedData(scanned, 5));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(pagesIn(server.diskPath(QStringLiteral("Scans/Image_1.tif"))), 3);
}

// pagora-batch profile --integration DOCUSHARE30: the window answered from the settings. The
// server asks for no login here: a keyring of this process is not one pagora-batch could read.
TEST(RepositoryBatchCommand, ProfileUploadsEveryDocumentIntoTheCollectionGiven) {
    const QString missing = ApacheDav::missing();
    if (!missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ApacheDav server;
    ApacheDav::Options o;
    // No login is required, because pagora-batch runs as another process and cannot read this
    // process's keyring.
    o.requireLogin = false;
    QString error;
    ASSERT_TRUE(server.start(o, &error)) << qPrintable(error);
    TestHome home;
    SettingsStore& s = home.store();
    s.save(S, QStringLiteral("DOCUSHAREServerUrl"), server.url());
    s.save(S, QStringLiteral("DOCUSHARELogin"), QStringLiteral("scanner"));
    s.save(S, QStringLiteral("DocushareCAFile"), server.caFile());
    // The saved collection differs from the --collection argument, so uploads landing in Scans
    // show that the command line overrides the settings.
    s.save(S, QStringLiteral("DocushareCollection"), QStringLiteral("/repo/Elsewhere/"));
    ASSERT_TRUE(
        WebDavClient(repositorySiteFromSettings(s)).makeCollection(QUrl(server.url() + QStringLiteral("Scans/"))).ok);
    const QString batch = home.path(QStringLiteral("scanned.tif"));
    ASSERT_TRUE(writeBatch(batch, 11, {4, 8}));
    ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("out"))));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAGORA_HOME"), home.home());
    QString config = home.userIni();
    // Removes the trailing /Pagora/Pagora.ini to get the config base: a userIni of
    // X/Pagora/Pagora.ini gives XDG_CONFIG_HOME X, so the child process reads the test home's
    // store.
    config.chop(QStringLiteral("/Pagora/Pagora.ini").size());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
            {QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"),
             home.path(QStringLiteral("out")), QStringLiteral("--integration"), QStringLiteral("DOCUSHARE30"),
             QStringLiteral("--collection"), QStringLiteral("/repo/Scans/")});
    // Waits up to 60 seconds; a slower or hung command fails the test here.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(err);
    QStringList uploaded;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("uploaded\t")))
            uploaded << line.mid(9);
    ASSERT_EQ(uploaded.size(), 3) << qPrintable(out);
    for (int d = 0; d < 3; ++d) {
        const QString name = QStringLiteral("Image_%1.tif").arg(d + 1);
        EXPECT_EQ(uploaded[d], server.url() + QStringLiteral("Scans/") + name);
        EXPECT_EQ(pagesIn(server.diskPath(QStringLiteral("Scans/") + name)), 3);
    }
}

}  // namespace
