// SPDX-License-Identifier: GPL-3.0-or-later
// The WebDAV client against a real Apache mod_dav server on loopback, and its reading
// of multistatus replies that are damaged or hostile.
#include <gtest/gtest.h>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "ApacheDav.h"
#include "connectors/WebDavClient.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// Runs the tests in two groups. The first group uses the ApacheDav fixture, which starts a server
// per test and is skipped when ApacheDav::missing() names something absent; it builds a
// WebDavClient from the server's URL, login, password and CA file. The second group has no server
// and calls the static WebDavClient::parseMultiStatus and isPropertyName on hand-written inputs.
// Helpers read files back, make repeatable random content, and find a listed entry by display
// name.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixed seed 7 makes the same bytes on every run, so a byte-for-byte mismatch can be
// reproduced.
QByteArray randomBytes(int n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

// Returns the first entry with that display name, or nullptr when there is none. The pointer
// points into the vector and is only valid while that vector is alive and unchanged.
const WebDavEntry* entryNamed(const std::vector<WebDavEntry>& entries, const QString& name) {
    for (const WebDavEntry& e : entries)
        if (e.displayName == name)
            return &e;
    return nullptr;
}

class WebDav : public ::testing::Test {
  protected:
    // The client is made only after the server has started, because site() reads the server's URL,
    // login, password and CA file, which start() settles.
    void SetUp() override {
        const QString missing = ApacheDav::missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing);
        QString error;
        ASSERT_TRUE(server.start(&error)) << qPrintable(error);
        client = std::make_unique<WebDavClient>(site());
    }
    WebDavSite site() const {
        WebDavSite s;
        s.url = server.url();
        s.login = server.login();
        s.password = server.password();
        s.caFile = server.caFile();
        return s;
    }
    // With a collection URL ending in a slash, such as one under /repo/, "Letters/" resolves to
    // /repo/Letters/. Without the trailing slash, QUrl resolution would replace the last segment
    // instead.
    QUrl at(const QString& relative) const { return QUrl(server.url()).resolved(QUrl(relative)); }
    QString writeFile(const QString& name, const QByteArray& data) {
        // The QFile closes when it goes out of scope, so the data is on disk before the returned
        // path is uploaded.
        const QString path = files.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    // Members are destroyed in reverse order, so the temporary source folder and then the client
    // go before the server stops.
    ApacheDav server;
    std::unique_ptr<WebDavClient> client;
    QTemporaryDir files;
};

TEST_F(WebDav, ListsACollectionOneLevelDeep) {
    ASSERT_TRUE(client->makeCollection(at(QStringLiteral("Letters/"))).ok);
    ASSERT_TRUE(client->makeCollection(at(QStringLiteral("Letters/2026/"))).ok);
    // Built with member rather than at(), because in a relative string passed to QUrl the '#'
    // would begin a fragment and the name would be cut there.
    const QUrl odd = WebDavClient::member(QUrl(server.url()), QStringLiteral("Bills & Notes #1"));
    ASSERT_TRUE(client->makeCollection(odd).ok);
    const QString file = writeFile(QStringLiteral("a.tif"), randomBytes(1234));
    ASSERT_TRUE(client->upload(file, at(QStringLiteral("Letters/Scan 1.tif"))).ok);

    std::vector<WebDavEntry> top;
    const WebDavReply reply = client->list(QUrl(server.url()), &top);
    ASSERT_TRUE(reply.ok) << qPrintable(reply.error);
    EXPECT_EQ(reply.httpStatus, 207);
    // The listing is one level deep: /repo/ itself, Letters and the odd-named collection, but not
    // Letters/2026 or Scan 1.tif.
    ASSERT_EQ(top.size(), 3u) << "the collection and its two members, not the grandchildren";
    EXPECT_EQ(top[0].path, QStringLiteral("/repo/"));
    const WebDavEntry* bills = entryNamed(top, QStringLiteral("Bills & Notes #1"));
    ASSERT_TRUE(bills) << "names come back decoded";
    EXPECT_TRUE(bills->collection);
    EXPECT_EQ(bills->path, QStringLiteral("/repo/Bills & Notes #1/"));

    std::vector<WebDavEntry> letters;
    ASSERT_TRUE(client->list(at(QStringLiteral("Letters/")), &letters).ok);
    const WebDavEntry* scan = entryNamed(letters, QStringLiteral("Scan 1.tif"));
    ASSERT_TRUE(scan);
    EXPECT_FALSE(scan->collection);
    EXPECT_EQ(scan->size, 1234);
    ASSERT_TRUE(entryNamed(letters, QStringLiteral("2026")));
    EXPECT_TRUE(entryNamed(letters, QStringLiteral("2026"))->collection);
}

TEST_F(WebDav, UploadsByteForByteAndNeverReplacesAnItem) {
    // Just over 3 MiB, and not a round size, so the progress count must reach the exact byte
    // total.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17);
    const QString file = writeFile(QStringLiteral("big.tif"), data);
    const QUrl target = at(QStringLiteral("big.tif"));
    qint64 lastSent = 0;
    // The hook is static and captures a local by reference, so it is cleared right after the
    // upload, before any ASSERT can leave the test with it still installed.
    WebDavClient::setUploadProgressHook([&](qint64 sent, qint64) { lastSent = sent; });
    const WebDavReply put = client->upload(file, target);
    WebDavClient::setUploadProgressHook(nullptr);
    ASSERT_TRUE(put.ok) << qPrintable(put.error);
    EXPECT_EQ(lastSent, data.size());
    QByteArray back;
    ASSERT_TRUE(client->get(target, &back).ok);
    EXPECT_EQ(back, data);
    EXPECT_EQ(bytesOf(server.diskPath(QStringLiteral("big.tif"))), data);

    const QString other = writeFile(QStringLiteral("other.tif"), QByteArrayLiteral("other"));
    // A second upload to an existing target is expected to fail with 412 and leave the stored
    // bytes as they were.
    const WebDavReply again = client->upload(other, target);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.httpStatus, 412);
    EXPECT_TRUE(again.error.contains(QLatin1String("already an item"))) << qPrintable(again.error);
    EXPECT_EQ(bytesOf(server.diskPath(QStringLiteral("big.tif"))), data) << "the item on the server stays";
}

TEST_F(WebDav, PropertiesAreStoredEscapedAndReadBack) {
    const QString file = writeFile(QStringLiteral("doc.tif"), QByteArrayLiteral("II*\0"));
    const QUrl target = at(QStringLiteral("doc.tif"));
    ASSERT_TRUE(client->upload(file, target).ok);
    // The values cover XML markup characters, a CDATA terminator, non-ASCII text, an embedded
    // newline, and text that closes the element and adds a DAV remove. Each must come back exactly
    // as given rather than change the request.
    const QList<WebDavProperty> props = {
        {QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("title"),
         QStringLiteral("Smith & Sons <invoice> \"Q3\" 'draft' ]]> \u00e9\u20ac")},
        {QStringLiteral("urn:x-test"), QStringLiteral("Notes"), QStringLiteral("line one\nline two")},
        {QStringLiteral("urn:x-test"), QStringLiteral("Inject"),
         QStringLiteral("</Inject><D:remove xmlns:D=\"DAV:\"/>")},
    };
    const WebDavReply set = client->setProperties(target, props);
    ASSERT_TRUE(set.ok) << qPrintable(set.error);
    WebDavEntry back;
    const WebDavReply read = client->properties(target, &back);
    ASSERT_TRUE(read.ok) << qPrintable(read.error);
    for (const WebDavProperty& p : props)
        EXPECT_EQ(back.property(p.ns, p.name), p.value) << qPrintable(p.name);

    // "a b" is not an XML name, so the client must refuse it with the reason.
    const WebDavReply bad =
        client->setProperties(target, {{QStringLiteral("urn:x-test"), QStringLiteral("a b"), QStringLiteral("x")}});
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains(QLatin1String("cannot be the name"))) << qPrintable(bad.error);
}

TEST_F(WebDav, RefusedLoginsAndUntrustedCertificatesAreClearErrors) {
    struct Case {
        const char* what;
        std::function<void(WebDavSite&)> change;
        long status;
        const char* says;
    };
    // A certificate failure gives no HTTP status, hence 0; login failures must name the refused
    // login. For no login, only the status text is checked.
    const Case cases[] = {
        {"wrong password", [](WebDavSite& s) { s.password += QStringLiteral("x"); }, 401, "refused the login \"pat\""},
        {"unknown user", [](WebDavSite& s) { s.login = QStringLiteral("eve"); }, 401, "refused the login \"eve\""},
        {"no login", [](WebDavSite& s) { s.login.clear(); }, 401, "HTTP 401"},
        {"certificate not trusted", [](WebDavSite& s) { s.caFile.clear(); }, 0, "certificate could not be verified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebDavSite s = site();
        c.change(s);
        WebDavClient other(s);
        std::vector<WebDavEntry> entries;
        const WebDavReply reply = other.list(QUrl(server.url()), &entries);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.httpStatus, c.status);
        EXPECT_TRUE(reply.error.contains(QLatin1String(c.says))) << qPrintable(reply.error);
        // Each failure message is also checked for the site's password, since error texts can
        // carry request details.
        EXPECT_FALSE(reply.error.contains(server.password())) << "the password is never shown";
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(WebDav, ADamagedListingFromTheServerIsAnError) {
    std::vector<WebDavEntry> entries;
    // The broken URL answers 207, so the failure comes from reading the body; the reply keeps the
    // real status and adds the parse error.
    const WebDavReply reply = client->list(QUrl(server.brokenUrl()), &entries);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.httpStatus, 207);
    EXPECT_TRUE(reply.error.startsWith(QLatin1String("The repository's reply could not be read")))
        << qPrintable(reply.error);
    EXPECT_TRUE(entries.empty());
}

TEST(WebDavPlainHttp, UsedOnlyWhenTheSiteAllowsIt) {
    const QString missing = ApacheDav::missing();
    if (!missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    ApacheDav server;
    QString error;
    ApacheDav::Options o;
    o.tls = false;
    ASSERT_TRUE(server.start(o, &error)) << qPrintable(error);
    WebDavSite s;
    s.url = server.url();
    s.login = server.login();
    s.password = server.password();
    std::vector<WebDavEntry> entries;
    WebDavClient refused(s);
    EXPECT_TRUE(refused.isPlainHttp());
    const WebDavReply no = refused.list(QUrl(s.url), &entries);
    EXPECT_FALSE(no.ok);
    // A status of 0 means the client refused before any request went out.
    EXPECT_EQ(no.httpStatus, 0) << "nothing was sent";
    EXPECT_TRUE(no.error.contains(QLatin1String("plain HTTP"))) << qPrintable(no.error);

    s.allowPlainHttp = true;
    WebDavClient allowed(s);
    EXPECT_TRUE(allowed.checkSite().isEmpty());
    const WebDavReply yes = allowed.list(QUrl(s.url), &entries);
    EXPECT_TRUE(yes.ok) << qPrintable(yes.error);
    // Allowing plain HTTP does not let an https site be reached over http by a redirect or typo.
    WebDavSite ftp = s;
    // Even with plain HTTP allowed, only http and https are accepted; ftp makes checkSite return a
    // reason.
    ftp.url = QStringLiteral("ftp://127.0.0.1/repo/");
    EXPECT_FALSE(WebDavClient(ftp).checkSite().isEmpty());
}

TEST(MultiStatus, ReadsHrefsTypesAndSizes) {
    const QByteArray xml =
        "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\" xmlns:x=\"urn:x\">"
        "<response><href>/repo/A%20B/</href><propstat><prop><resourcetype><collection/></resourcetype>"
        "<displayname>A &amp; B</displayname></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
        "<response><href>http://127.0.0.1:9/repo/A%20B/f.tif</href><propstat><prop><resourcetype/>"
        "<getcontentlength>42</getcontentlength><x:note>n<b>o</b>te</x:note></prop>"
        "<status>HTTP/1.1 200 OK</status></propstat>"
        "<propstat><prop><x:gone/></prop><status>HTTP/1.1 404 Not Found</status></propstat></response>"
        "</multistatus>";
    std::vector<WebDavEntry> e;
    ASSERT_EQ(WebDavClient::parseMultiStatus(xml, QUrl(QStringLiteral("https://h:1/repo/")), &e), QString());
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].url.toEncoded(), QByteArrayLiteral("https://h:1/repo/A%20B/"));
    // path is the decoded form of the href, so "A%20B" reads back as "A B".
    EXPECT_EQ(e[0].path, QStringLiteral("/repo/A B/"));
    EXPECT_EQ(e[0].displayName, QStringLiteral("A & B"));
    EXPECT_TRUE(e[0].collection);
    EXPECT_FALSE(e[1].collection);
    EXPECT_EQ(e[1].size, 42);
    // Without a displayname property, the display name falls back to the href's last segment, here
    // f.tif.
    EXPECT_EQ(e[1].displayName, QStringLiteral("f.tif"));
    // Mixed content keeps only the text: n, then o inside <b>, then te reads as "note".
    EXPECT_EQ(e[1].property(QStringLiteral("urn:x"), QStringLiteral("note")), QStringLiteral("note"));
    // A property in a propstat with a non-200 status goes into failed as "{namespace}name" instead
    // of among the properties.
    EXPECT_EQ(e[1].failed, QStringList{QStringLiteral("{urn:x}gone")});
}

TEST(MultiStatus, DamagedOrHostileRepliesAreRefusedWithAReason) {
    const struct {
        const char* what;
        QByteArray xml;
        const char* says;
    } cases[] = {
        {"empty", "", "empty"},
        {"not XML", "<html><body>Proxy error</body></html>", "not a WebDAV multistatus"},
        {"plain text", "Internal error", "could not be read"},
        {"cut short", "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href><D:propstat>",
         "could not be read"},
        {"wrong namespace", "<multistatus><response><href>/a</href></response></multistatus>",
         "not a WebDAV multistatus"},
        {"response without href",
         "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:propstat/></D:response></D:multistatus>", "no href"},
        {"empty href", "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href> </D:href></D:response></D:multistatus>",
         "no valid resource"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/&b;</D:href></D:response></D:multistatus>",
         "document type declaration"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/&x;</D:href></D:response></D:multistatus>",
         "document type declaration"},
        {"two roots", "<D:multistatus xmlns:D=\"DAV:\"/><D:multistatus xmlns:D=\"DAV:\"/>", "could not be read"},
        {"bad bytes", QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/\xff\xfe</D:href>"),
         "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WebDavEntry> e;
        // The vector starts with one entry so the test can show that every refusal leaves the
        // output empty, not just unfilled.
        e.push_back({});
        const QString why = WebDavClient::parseMultiStatus(c.xml, QUrl(QStringLiteral("https://h/")), &e);
        // Every reason shares one opening sentence, and c.says picks out the specific cause.
        EXPECT_TRUE(why.startsWith(QLatin1String("The repository's reply could not be read"))) << qPrintable(why);
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << qPrintable(why);
        EXPECT_TRUE(e.empty());
    }
}

TEST(PropPatch, PropertyNamesAreXmlNamesOnly) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"Reference", true},    {"case_Sensitive-2.x", true},
                 {"_a", true},           {"", false},
                 {"2nd", false},         {"-a", false},
                 {"a b", false},         {"a:b", false},
                 {"a<b", false},         {"xmlThing", false},
                 {"\u00e9t\u00e9", true}};
    for (const auto& c : cases)
        EXPECT_EQ(WebDavClient::isPropertyName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

}  // namespace
