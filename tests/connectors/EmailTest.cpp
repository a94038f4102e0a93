// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <deque>

#include "common/Paths.h"
#include "connectors/EmailHandOver.h"
#include "connectors/SmtpClient.h"
#include "connectors/SmtpTestServer.h"
#include "connectors/frmSendEmailCore.h"
#include "imaging/ImagingControl.h"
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

const QString kReply = QStringLiteral("scan@example.org");
const QString kLogin = QStringLiteral("clerk");

// Fills size bytes with (i*7 + i/251) & 0xff, so the data is the same on every run and is not
// text. For example, i=1 gives 7, i=37 gives 259&0xff = 3, and i=251 gives 1757+1 = 1758&0xff =
// 222. The i/251 term shifts the sequence every 251 bytes, so it does not repeat every 256. A
// byte-for-byte compare after the trip through the server then shows any change.
QByteArray pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

// A password made for this run.
QString freshPassword() {
    // A new UUID on each call, so each server and each wrong-password case has its own secret, and
    // a search for it in a raw message or an error text looks only for this run's value.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Creates the parent folder first, so callers may name files in folders not made yet. Returns true
// only when the file opened and every byte was written; a zero-size array succeeds as soon as the
// file opens.
bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Each test gets its own home folder with its settings, a fake user interface whose messages can
// be read back, and a test SMTP server that records every mail it received; members are built in
// this order and destroyed in reverse.
class EmailTest : public ::testing::Test {
  protected:
    // Starts the fixture's own server; on failure the server's error text is printed with the
    // assertion.
    void startServer(const SmtpTestServer::Options& o) {
        QString error;
        ASSERT_TRUE(server.start(o, &error)) << qPrintable(error);
    }
    // The user's e-mail settings pointing at the test server.
    // A server without a login gets none.
    void configure(const QString& password = {}) {
        // Written under the "Settings" section of the home's store, where SmtpSettings::fromStore
        // and the e-mail window read them back.
        SettingsStore& s = home.store();
        const QString section = QStringLiteral("Settings");
        s.save(section, QStringLiteral("SMTPHost"), server.hostPort());
        // A login name is stored only together with a password, so configure() with no argument
        // suits a server that asks for no login.
        s.save(section, QStringLiteral("SMTPLogin"), password.isEmpty() ? QString() : kLogin);
        s.save(section, QStringLiteral("SMTPPassword"), password);
        s.save(section, QStringLiteral("SMTPSendersName"), QStringLiteral("Scan Desk"));
        s.save(section, QStringLiteral("SMTPReplyAddress"), kReply);
        // The server's own certificate file is named as the CA, so the TLS handshake with its
        // self-made certificate is accepted.
        s.save(section, QStringLiteral("SMTPCAFile"), server.caFile());
    }
    QString file(const QString& name) const {
        // Makes sure the files folder exists on every call, since writeFile and writeBatch are
        // handed these paths.
        QDir().mkpath(home.path(QStringLiteral("files")));
        return home.path(QStringLiteral("files/") + name);
    }

    TestHome home;
    ScopedFakeUi ui;
    SmtpTestServer server;
};

}  // namespace

TEST_F(EmailTest, MessageArrivesWithItsHeadersRecipientsAndFilesIntact) {
    const QString password = freshPassword();
    // The server asks for the login with this run's password; the fourth option, the size limit,
    // is zero here.
    startServer({true, kLogin, password, 0, 0});
    configure(password);
    const QString tiff = file(QStringLiteral("Image_1.tif"));
    // A three-page image with no separator pages; writeBatch takes the page count and the
    // separator pages, as in the nine-page batch with {4, 7} below.
    ASSERT_TRUE(writeBatch(tiff, 3, {}));
    const QString binary = file(QStringLiteral("notes 1.dat"));
    // 70001 bytes of pattern() make a binary attachment over 64 KiB whose name holds a space; the
    // lookup by "notes 1.dat" below expects that name back unchanged.
    ASSERT_TRUE(writeFile(binary, pattern(70001)));

    MailMessage m;
    m.to = {QStringLiteral("ann@example.net"), QStringLiteral("bob@example.net")};
    m.cc = {QStringLiteral("cat@example.net")};
    // Non-ASCII letters, a dash and a length beyond one header line; the server's decoded subject
    // must still equal this string exactly.
    m.subject = QStringLiteral("Scans für Müller – three pages, and a subject long enough to be folded across lines");
    m.body = QStringLiteral("Two files attached.\nSecond line.");
    m.attachments = {tiff, binary};
    // The settings come from the store that configure() wrote, so the stored keys are checked as
    // well as the client.
    const MailResult r = SmtpClient(SmtpSettings::fromStore(home.store())).send(m);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    const auto& got = mails[0];
    // The envelope MAIL FROM carries the bare reply address, while the From header puts the
    // sender's name before it.
    EXPECT_EQ(got.from, kReply) << "the envelope sender is the reply address";
    // The envelope recipients are the To addresses and then the CC address, in that order; the To
    // header lists only To, and CC goes in its own header.
    EXPECT_EQ(got.recipients, (QStringList{QStringLiteral("ann@example.net"), QStringLiteral("bob@example.net"),
                                           QStringLiteral("cat@example.net")}));
    EXPECT_EQ(got.login, kLogin);
    EXPECT_EQ(got.header("from"), QStringLiteral("Scan Desk <scan@example.org>"));
    EXPECT_EQ(got.header("reply-to"), kReply);
    EXPECT_EQ(got.header("to"), QStringLiteral("ann@example.net, bob@example.net"));
    EXPECT_EQ(got.header("cc"), QStringLiteral("cat@example.net"));
    EXPECT_EQ(got.header("subject"), m.subject);
    EXPECT_FALSE(got.header("date").isEmpty());
    EXPECT_FALSE(got.header("message-id").isEmpty());
    // The received body has CRLF line ends; they are turned back into \n and trimmed before the
    // comparison with the body as written.
    EXPECT_EQ(QString(got.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(), m.body);
    ASSERT_EQ(got.files.size(), 2);
    EXPECT_EQ(got.files.value(QStringLiteral("Image_1.tif")), fileBytes(tiff));
    EXPECT_EQ(got.files.value(QStringLiteral("notes 1.dat")), fileBytes(binary));
    // raw is the whole message as received; the password is searched for as its UTF-8 bytes.
    EXPECT_FALSE(got.raw.contains(password.toUtf8())) << "the password is nowhere in the message";
}

TEST_F(EmailTest, RefusedSendsSayWhyAndDeliverNothing) {
    // Each case starts its own server and expects a failed send whose error contains every listed
    // fragment, while that server records no mail.
    struct Case {
        const char* what;
        SmtpTestServer::Options server;
        bool loginRight;
        bool trustTestCa;
        int attachmentBytes;
        QStringList expected;  // fragments of the error
    };
    const QString right = freshPassword();
    // The second case's server gets false as its first option, and the error must name STARTTLS
    // and an unencrypted link. The fourth case sets a 20000-byte limit against a 30000-byte
    // attachment.
    const Case cases[] = {
        {"the server refuses the login", {true, kLogin, right, 0, 0}, false, true, 10, {QStringLiteral("535")}},
        {"a login over a link without STARTTLS",
         {false, kLogin, right, 0, 0},
         true,
         true,
         10,
         {QStringLiteral("STARTTLS"), QStringLiteral("unencrypted")}},
        {"a certificate from an authority not trusted",
         {true, kLogin, right, 0, 0},
         true,
         false,
         10,
         {QStringLiteral("certificate")}},
        {"larger than the server's SIZE",
         {true, kLogin, right, 20000, 0},
         true,
         true,
         30000,
         {QStringLiteral("larger than the 20000 bytes")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A server per case, so mail from the fixture's server or from an earlier case cannot show
        // up in own.mails().
        SmtpTestServer own;
        QString error;
        ASSERT_TRUE(own.start(c.server, &error)) << qPrintable(error);
        SmtpSettings s;
        s.host = own.hostPort();
        s.login = kLogin;
        // A wrong password is a second fresh UUID, so it differs from the one the server expects.
        s.password = c.loginRight ? right : freshPassword();
        s.sendersName = QStringLiteral("Scan Desk");
        s.replyAddress = kReply;
        // An empty CA file leaves the test certificate untrusted, which the third case expects to
        // fail with an error naming the certificate.
        s.caFile = c.trustTestCa ? own.caFile() : QString();
        const QString attachment = file(QStringLiteral("a.bin"));
        ASSERT_TRUE(writeFile(attachment, pattern(c.attachmentBytes)));
        MailMessage m{{QStringLiteral("ann@example.net")}, {}, QStringLiteral("s"), QStringLiteral("b"), {attachment}};
        const MailResult r = SmtpClient(s).send(m);
        EXPECT_FALSE(r.ok);
        for (const QString& f : c.expected) {
            // Fragments are matched without regard to letter case.
            EXPECT_TRUE(r.error.contains(f, Qt::CaseInsensitive)) << qPrintable(r.error);
        }
        // For the size case the error must also give the message's own size, the figure
        // r.messageBytes reports, beside the server's 20000.
        if (c.server.sizeLimit > 0) {
            EXPECT_TRUE(r.error.contains(QString::number(r.messageBytes))) << "the size is in the message";
        }
        // Checked in every case, including the wrong-password one, where s.password is the
        // password the client actually sent.
        EXPECT_FALSE(r.error.contains(s.password)) << "the password is never shown";
        EXPECT_TRUE(own.mails().empty());
    }
}

TEST_F(EmailTest, LineBreaksInHeaderValuesAddNoHeadersOrRecipients) {
    // No login and no size limit; the client trusts the server's certificate below.
    startServer({true, {}, {}, 0, 0});
    SmtpSettings s;
    s.host = server.hostPort();
    // CR LF inside the sender's name and the subject must stay inside those header values: the
    // server must see no X-Injected or Bcc header, no extra recipient, and the real body
    // unchanged.
    s.sendersName = QStringLiteral("Desk\r\nX-Injected: sender");
    s.replyAddress = kReply;
    s.caFile = server.caFile();
    MailMessage m;
    m.to = {QStringLiteral("ann@example.net")};
    m.subject = QStringLiteral("Scans\r\nBcc: spy@evil.example\r\n\r\nInjected body\nX-Injected: subject");
    m.body = QStringLiteral("the real body");
    ASSERT_TRUE(SmtpClient(s).send(m).ok);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, QStringList{QStringLiteral("ann@example.net")});
    EXPECT_FALSE(mails[0].headers.contains(QStringLiteral("bcc")));
    EXPECT_FALSE(mails[0].headers.contains(QStringLiteral("x-injected")));
    const QString subject = mails[0].header("subject");
    // The injected text is still in the subject, so the client keeps it as part of that one header
    // value rather than dropping it.
    EXPECT_TRUE(subject.startsWith(QStringLiteral("Scans")) &&
                subject.contains(QStringLiteral("Bcc: spy@evil.example")) &&
                subject.contains(QStringLiteral("X-Injected: subject")))
        << qPrintable(subject);
    EXPECT_EQ(mails[0].body.trimmed(), QStringLiteral("the real body"));

    // An address carrying a line break is no address: nothing is sent.
    m.to = {QStringLiteral("ann@example.net\r\nBcc: spy@evil.example")};
    // A recipient with CR LF is refused by the address check, so the server's count stays at the
    // one mail sent above.
    const MailResult r = SmtpClient(s).send(m);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("is not an e-mail address"))) << qPrintable(r.error);
    EXPECT_EQ(server.mails().size(), 1u);
}

TEST_F(EmailTest, EmailWindowSendsItsFieldsAndAttachments) {
    const QString password = freshPassword();
    startServer({true, kLogin, password, 0, 0});
    configure(password);
    const QString a = file(QStringLiteral("Image_1.tif"));
    const QString b = file(QStringLiteral("Image_2.tif"));
    ASSERT_TRUE(writeBatch(a, 2, {}));
    ASSERT_TRUE(writeBatch(b, 1, {}));
    // The stored subject is "Remembered" and the stored body is empty; load() is expected to fill
    // the message field from the subject when the body is empty.
    home.store().save(QStringLiteral("Settings"), QStringLiteral("EmailSubject"), QStringLiteral("Remembered"));
    home.store().save(QStringLiteral("Settings"), QStringLiteral("EmailBody"), QString());

    // Opening: no files yet, then two from the run; an empty message is the subject.
    g().gcEmailFiles.clear();
    // The globals hold the attachment list as a ';'-separated string and a count, here empty and
    // zero. The label texts are compared exactly: " 0 Attached Files:" with a leading space and a
    // colon, and "2 Attached Files" without them.
    g().gnEmailFileCount = 0;
    frmSendEmailCore empty;
    empty.load();
    EXPECT_EQ(empty.attachmentLabel(), QStringLiteral(" 0 Attached Files:"));
    EXPECT_EQ(empty.message, QStringLiteral("Remembered"));
    // Two paths, each followed by ';'; load() gives w.attachments in this order, and the trailing
    // ';' adds no empty entry.
    g().gcEmailFiles = a + QLatin1Char(';') + b + QStringLiteral(";");
    g().gnEmailFileCount = 2;
    frmSendEmailCore w;
    w.load();
    EXPECT_EQ(w.attachments, (QStringList{a, b}));
    EXPECT_EQ(w.attachmentLabel(), QStringLiteral("2 Attached Files"));

    // Refusals, each before anything is sent.
    w.to = QStringLiteral(";");
    // ";" splits into no addresses at all, so send shows a message through the fake UI and returns
    // false.
    EXPECT_FALSE(w.send(ui.fake));
    EXPECT_EQ(ui->last(), QStringLiteral("Invalid recipient names, unable to send email"));
    w.to = QStringLiteral("ann@example.net");
    // A subject of spaces counts as empty: send refuses it and moves the focus to the Subject
    // field.
    w.subject = QStringLiteral("  ");
    EXPECT_FALSE(w.send(ui.fake));
    EXPECT_EQ(ui->last(), QStringLiteral("Please enter a subject"));
    EXPECT_EQ(w.focus(), frmSendEmailCore::Field::Subject);
    // Neither refusal reached the server.
    EXPECT_TRUE(server.mails().empty());

    // An empty CC part is skipped; the others go in a Cc header. A missing file is skipped.
    w.subject = QStringLiteral("Two scans");
    // The empty parts between and after the ';' are dropped. The other two addresses become
    // envelope recipients after the To address and share one Cc header.
    w.cc = QStringLiteral("cat@example.net;;dan@example.net;");
    // With b deleted, the window skips it with a message naming its full path and still sends a
    // alone.
    QFile::remove(b);
    EXPECT_TRUE(w.send(ui.fake)) << qPrintable(w.lastResult().error);
    EXPECT_TRUE(ui->saw(QStringLiteral("Skipping missing file ") + b));
    EXPECT_EQ(w.status, QStringLiteral("OK - Emails sent to recipients"));
    w.cc.clear();
    // The same window sends again without CC, so the server must then hold two mails, the second
    // one without a Cc header.
    EXPECT_TRUE(w.send(ui.fake)) << "the window may send again";

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].recipients, (QStringList{QStringLiteral("ann@example.net"), QStringLiteral("cat@example.net"),
                                                QStringLiteral("dan@example.net")}));
    EXPECT_EQ(mails[0].header("cc"), QStringLiteral("cat@example.net, dan@example.net"));
    EXPECT_EQ(mails[0].files.keys(), QStringList{QStringLiteral("Image_1.tif")});
    EXPECT_EQ(mails[0].files.value(QStringLiteral("Image_1.tif")), fileBytes(a));
    EXPECT_EQ(mails[1].recipients, QStringList{QStringLiteral("ann@example.net")});
    EXPECT_FALSE(mails[1].headers.contains(QStringLiteral("cc")));

    // A server that refuses: the window says so, with the server's reason.
    configure(freshPassword());
    // The stored password no longer matches the server's, and the send must fail with 535 in the
    // shown message, so the window uses the settings as they are stored at the time it sends.
    EXPECT_FALSE(w.send(ui.fake));
    EXPECT_EQ(w.status, QStringLiteral("Failed - errors detected"));
    EXPECT_TRUE(ui->last().startsWith(QStringLiteral("An Email problem occurred"))) << qPrintable(ui->last());
    EXPECT_TRUE(ui->last().contains(QStringLiteral("535"))) << qPrintable(ui->last());
}

TEST(EmailAddresses, SplitAndCheck) {
    // A lone ';' gives an empty list, and empty parts are dropped.
    EXPECT_EQ(SmtpClient::splitAddresses(QStringLiteral(";")), QStringList{});
    EXPECT_EQ(SmtpClient::splitAddresses(QStringLiteral("a@x.org;;b@x.org")),
              (QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}));
    // Rejected: empty, no '@', nothing before or after '@', two '@', a space, angle brackets, and
    // CR LF inside.
    for (const char* bad : {"", "a", "a@", "@x.org", "a@@x.org", "a b@x.org", "<a@x.org>", "a@x.org\r\nBcc: b@y"})
        EXPECT_FALSE(SmtpClient::isAddress(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(SmtpClient::isAddress(QStringLiteral("first.last+tag@sub.example.org")));
    // accepts() filters typed characters per field: a space is refused in To, a single quote in CC
    // and a double quote in Subject, while the Message field takes the single quote.
    EXPECT_FALSE(frmSendEmailCore::accepts(frmSendEmailCore::Field::To, QLatin1Char(' ')));
    EXPECT_FALSE(frmSendEmailCore::accepts(frmSendEmailCore::Field::CC, QLatin1Char('\'')));
    EXPECT_TRUE(frmSendEmailCore::accepts(frmSendEmailCore::Field::Message, QLatin1Char('\'')));
    EXPECT_FALSE(frmSendEmailCore::accepts(frmSendEmailCore::Field::Subject, QLatin1Char('"')));
}

// --- the profiling run ------------------------------------------------------------------

namespace {

// Answers with the results it is given, one per attempt, after the OCR step left a text file.
class ScriptedConnector final : public ProfilingConnector {
  public:
    // Results are used from the front, one per handOver call.
    explicit ScriptedConnector(std::deque<int> results) : m_results(std::move(results)) {}
    QString integrationType() const override { return QStringLiteral("EMAIL"); }
    // Keeps the files it was handed and writes the OCR text file before answering, so the tests
    // can check what became of that file. Once the script is used up, every call answers
    // kNoResult.
    int handOver(const HandOverFiles& f) override {
        files = f;
        writeFile(f.ocrTextFile, "recognised text");
        if (m_results.empty())
            return kNoResult;
        const int r = m_results.front();
        m_results.pop_front();
        return r;
    }
    HandOverFiles files;

  private:
    std::deque<int> m_results;
};

class EmailRunTest : public EmailTest {
  protected:
    // Points the program, cache and output folders into the test home and resets the global
    // options to their defaults first, so each test starts from the same options.
    void SetUp() override {
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home.home();
        G.options.resetToDefaults(G.gcProgramFolder);
        G.gcCacheFolder = home.path(QStringLiteral("Cache"));
        G.gcOutputFolder = home.path(QStringLiteral("Output"));
        // The work file lives in the cache folder; open() copies the scanned batch there, and the
        // run takes documents out of it.
        G.gcWorkFile = joinPath(G.gcCacheFolder, QStringLiteral("Pagoratmp.tif"));
        QDir().mkpath(G.gcOutputFolder);
        QDir().mkpath(G.gcCacheFolder);
        set("UseAutoProfiling", "1");
        set("SuppressProfileMessages", "1");
    }
    // Removes the connector registered under EMAIL, so a later test does not start with it.
    void TearDown() override { connectors::remove(QStringLiteral("EMAIL")); }
    static void set(const char* key, const char* value) {
        g().options.set(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    // Nine pages, separators on 4 and 7: documents of pages 1-3, 5-6 and 8-9.
    void open() {
        // The old scanned and work files are removed first, because QFile::copy does not overwrite
        // an existing file and would fail on a second call.
        scanned = home.path(QStringLiteral("scanned.tif"));
        QFile::remove(scanned);
        QFile::remove(g().gcWorkFile);
        ASSERT_TRUE(writeBatch(scanned, 9, {4, 7}));
        ASSERT_TRUE(QFile::copy(scanned, g().gcWorkFile));
        // The host is built on the work file with separation settings read from the current
        // options, so options set before open() take effect.
        host = std::make_unique<HeadlessProfilingHost>(g().gcWorkFile, ui.fake, nullptr,
                                                       SeparationSettings::fromOptions(g().options));
        host->load();
    }
    // Each call builds a fresh ProfilingRun over the loaded host with the fixture's naming state;
    // services default to none.
    ProfilingRun::Report profile(ProfilingServices services = {}) {
        ProfilingRun run(*host, naming, ui.fake, services, ProfilingSettings::fromOptions(g().options), {});
        return run.run();
    }
    // The expected path of the n-th saved document in the output folder, Image_1.tif for n = 1.
    QString output(int n) const { return joinPath(g().gcOutputFolder, QStringLiteral("Image_%1.tif").arg(n)); }

    QString scanned;
    NamingState naming;
    std::unique_ptr<HeadlessProfilingHost> host;
};

}  // namespace

TEST_F(EmailRunTest, EmailModeMailsTheRunsThreeDocumentsInOneMessage) {
    const QString password = freshPassword();
    startServer({true, kLogin, password, 0, 0});
    configure(password);
    open();
    // Only a recipient and the subject "Batch 7" are given; the other two fields are empty.
    HeadlessEmailHooks hooks({QStringLiteral("ann@example.net"), {}, QStringLiteral("Batch 7"), {}});
    // gbEmailMode is global, so it is reset right after the run to keep it out of later tests.
    g().gbEmailMode = true;
    ProfilingServices services;
    services.email = &hooks;
    const auto report = profile(services);
    g().gbEmailMode = false;
    EXPECT_EQ(report.end, ProfilingRun::End::BatchDone);
    ASSERT_TRUE(hooks.called());
    EXPECT_TRUE(hooks.result().ok) << qPrintable(hooks.result().error);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(mails[0].files.size(), 3);
    // The three documents (pages 1-3, 5-6 and 8-9) arrive in a single mail, each under its output
    // file name and with identical bytes.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(mails[0].files.value(QFileInfo(output(n)).fileName()), fileBytes(output(n))) << n;
    EXPECT_EQ(mails[0].header("subject"), QStringLiteral("Batch 7"));
}

TEST_F(EmailRunTest, EachDocumentMailedAsItsOwnHandOver) {
    startServer({true, {}, {}, 0, 0});
    configure();
    set("IntegrationType", "EMAIL");
    open();
    auto connector =
        std::make_shared<EmailConnector>(MailFields{QStringLiteral("ann@example.net"), {}, QStringLiteral("Scan"), {}});
    // Registered for the EMAIL integration type that the options name, so each document goes out
    // as its own message with one file, in document order.
    connectors::add(connector);
    const auto report = profile();
    EXPECT_EQ(report.end, ProfilingRun::End::BatchDone);
    EXPECT_EQ(report.documentsDone, 3);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const QString name = QFileInfo(output(n)).fileName();
        ASSERT_EQ(mails[size_t(n - 1)].files.keys(), QStringList{name});
        EXPECT_EQ(mails[size_t(n - 1)].files.value(name), fileBytes(output(n)));
    }
}

TEST_F(EmailRunTest, AServerGoneMidSendLeavesTheDocumentInTheBatchAndNamesIt) {
    // The second message and every later one are cut off during DATA.
    startServer({true, {}, {}, 0, 2});
    configure();
    set("IntegrationType", "EMAIL");
    set("DeleteAfterSave", "1");
    open();
    auto connector =
        std::make_shared<EmailConnector>(MailFields{QStringLiteral("ann@example.net"), {}, QStringLiteral("Scan"), {}});
    connectors::add(connector);
    const auto report = profile();
    // The first document was mailed and the second cut off, so the run ends Failed after one mail.
    EXPECT_EQ(report.end, ProfilingRun::End::Failed);
    EXPECT_EQ(server.mails().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(output(1))) << "mailed, so deleted after saving";
    EXPECT_TRUE(QFileInfo::exists(output(2))) << "not mailed: DeleteAfterSave leaves it";
    const QString last = ui->last();
    EXPECT_TRUE(last.startsWith(ProfilingRun::maximumRetriesMessage())) << qPrintable(last);
    EXPECT_TRUE(last.contains(QDir::toNativeSeparators(output(2)))) << qPrintable(last);
    // The second document's pages and the third's are still the batch.
    EXPECT_EQ(ImagingControl::pageCount(g().gcWorkFile), 5);
    // The work file keeps original pages 5 to 9: document two (5-6), separator 7 and document
    // three (8-9), five pages in all. Its first page must hold the same stored data as original
    // page 5.
    EXPECT_EQ(storedData(g().gcWorkFile, 1), storedData(scanned, 5));
    // Only the document that failed is reported as kept.
    ASSERT_EQ(report.kept.size(), 1u);
    EXPECT_EQ(report.kept[0].path, output(2));
}

TEST_F(EmailRunTest, DeleteAfterSaveAndTheOcrTextFollowTheResult) {
    struct Case {
        const char* what;
        std::deque<int> results;
        bool deleteAfterSave;
        bool storedStays;
        bool textStays;
    };
    // Each case gives the scripted results, whether DeleteAfterSave is on, and whether the saved
    // image and its OCR text should remain. Four zero results keep both files even with
    // DeleteAfterSave on.
    const Case cases[] = {
        {"handed over, kept", {kHandedOver}, false, true, true},
        {"handed over, deleted after saving", {kHandedOver}, true, false, false},
        {"cancelled", {kHandOverCancelled}, false, false, false},
        {"window closed without a result", {kNoResult}, true, false, false},
        {"four failures", {0, 0, 0, 0}, true, true, true},
    };
    set("IntegrationType", "EMAIL");
    set("OCREachDocument", "1");
    set("UseAutoProfiling", "0");
    // DeleteAfterSave is set for each case, and ImageBaseNumber is reset so the first document is
    // again Image_1.tif after the old one is removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("DeleteAfterSave", c.deleteAfterSave ? "1" : "0");
        set("ImageBaseNumber", "1");
        QFile::remove(output(1));
        open();
        auto connector = std::make_shared<ScriptedConnector>(c.results);
        connectors::add(connector);
        profile();
        // The OCR text path derived from output(1) must be the one the connector was handed.
        const QString text = DocumentNaming::ocrTextFile(output(1));
        EXPECT_EQ(connector->files.ocrTextFile, text);
        EXPECT_EQ(QFileInfo::exists(output(1)), c.storedStays);
        EXPECT_EQ(QFileInfo::exists(text), c.textStays);
        // Removed after the checks so the next case starts without it.
        QFile::remove(text);
    }
}

// --- pagora-batch -------------------------------------------------------------------------

namespace {

// exitCode stays -1 when the process does not finish in time or does not exit normally; after a
// timeout out and err are also left empty.
struct BatchRun {
    int exitCode = -1;
    QString out;
    QString err;
};

BatchRun pagoraBatch(const TestHome& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PAGORA_HOME is the test home, and the XDG folders point one level above the folders holding
    // the user and machine ini files. The child process therefore reads the settings this test
    // wrote, and its secrets are kept in memory.
    env.insert(QStringLiteral("PAGORA_HOME"), home.home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QFileInfo(home.userIni()).dir().absolutePath() + QStringLiteral("/.."));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"),
               QFileInfo(home.machineIni()).dir().absolutePath() + QStringLiteral("/.."));
    env.insert(QStringLiteral("PAGORA_SECRET_STORE"), QStringLiteral("memory"));
    p.setProcessEnvironment(env);
    // The program is run from the folder named by PAGORA_BIN.
    p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"), args);
    BatchRun r;
    // Waits at most 120000 ms, two minutes.
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

TEST_F(EmailTest, PagoraBatchSendsFilesAndProfilesIntoMail) {
    // No login, and a size limit of 40000 bytes as the fourth option.
    startServer({true, {}, {}, 40000, 0});
    configure();
    // Without a login: the child process has a keyring of its own.
    const QString a = file(QStringLiteral("one.tif"));
    ASSERT_TRUE(writeBatch(a, 1, {}));
    const QString b = file(QStringLiteral("two.dat"));
    ASSERT_TRUE(writeFile(b, pattern(3000)));

    // "send" takes the files first, then --to and --subject; exit code 0 means the mail was
    // accepted.
    BatchRun r =
        pagoraBatch(home, {QStringLiteral("send"), a, b, QStringLiteral("--to"), QStringLiteral("ann@example.net"),
                           QStringLiteral("--subject"), QStringLiteral("From a script")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].header("subject"), QStringLiteral("From a script"));
    EXPECT_EQ(mails[0].files.value(QStringLiteral("one.tif")), fileBytes(a));
    EXPECT_EQ(mails[0].files.value(QStringLiteral("two.dat")), fileBytes(b));

    const QString big = file(QStringLiteral("big.dat"));
    ASSERT_TRUE(writeFile(big, pattern(50000)));
    // A 50000-byte file is over the 40000-byte limit: exit code 1, with the limit named on stderr.
    r = pagoraBatch(home, {QStringLiteral("send"), big, QStringLiteral("--to"), QStringLiteral("ann@example.net")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("larger than the 40000 bytes"))) << qPrintable(r.err);
    // Without --to there is no recipient, which gives exit code 2.
    r = pagoraBatch(home, {QStringLiteral("send"), a});
    EXPECT_EQ(r.exitCode, 2) << "no recipient";

    const QString batch = file(QStringLiteral("batch.tif"));
    ASSERT_TRUE(writeBatch(batch, 9, {4, 7}));
    const QString out = home.path(QStringLiteral("mailed"));
    QDir().mkpath(out);
    // With --separators the nine pages split into three documents saved in out, each mailed to the
    // --to address; stdout gets one line starting "mailed\t" per document.
    r = pagoraBatch(home, {QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"),
                           out, QStringLiteral("--integration"), QStringLiteral("EMAIL"), QStringLiteral("--to"),
                           QStringLiteral("bob@example.net"), QStringLiteral("--subject"), QStringLiteral("Profiled")});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out.count(QStringLiteral("mailed\t")), 3) << qPrintable(r.out);
    mails = server.mails();
    ASSERT_EQ(mails.size(), 4u);
    // mails[0] is from the first send. Mails 1 to 3 come from the profile run, each with one file
    // equal to its saved copy in out.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(mails[i].recipients, QStringList{QStringLiteral("bob@example.net")});
        ASSERT_EQ(mails[i].files.size(), 1);
        const QString name = mails[i].files.firstKey();
        EXPECT_EQ(mails[i].files.first(), fileBytes(joinPath(out, name))) << qPrintable(name);
    }
}
