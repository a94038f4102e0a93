// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

namespace pagora {

// Where the web repository is and how to log on. The password comes from the
// keyring and is never written to the log.
struct WebDavSite {
    QString url;  // the repository's address (https://host[:port]/path/)
    QString login;
    QString password;
    QString caFile;               // certificate authority to trust ("": the system's)
    bool allowPlainHttp = false;  // the site has no TLS and says so
    long timeoutSeconds = 120;
};

// One resource of a PROPFIND reply.
struct WebDavEntry {
    QUrl url;             // absolute
    QString path;         // the decoded path of the href ("/Letters/Image 1.tif")
    QString displayName;  // DAV:displayname, else the last segment of the path
    bool collection = false;
    qint64 size = -1;
    // Every other property with a text value, keyed "{namespace}name".
    QList<QPair<QString, QString>> properties;
    QStringList failed;  // properties whose propstat status was not 2xx (PROPPATCH)
    int status = 200;    // the response's own status, when it gave one
    QString property(const QString& ns, const QString& name) const;
};

// A property to store with PROPPATCH.
struct WebDavProperty {
    QString ns;
    QString name;
    QString value;
};

// The outcome of one request.
struct WebDavReply {
    bool ok = false;
    long httpStatus = 0;  // 0: no reply
    int curlCode = 0;     // libcurl's result code, 0 when the transfer itself worked
    QString error;        // what went wrong, for the user (never holds the password)
    // A number for the failure: the HTTP status when the server answered, else libcurl's code.
    int code() const { return httpStatus >= 300 ? int(httpStatus) : curlCode; }
};

// A WebDAV client over libcurl: HTTPS with the server's certificate verified
// (plain HTTP only when the site allows it), Basic or Digest login.
// Requests block until done; each opens its own connection.
class WebDavClient {
  public:
    explicit WebDavClient(WebDavSite site);

    const WebDavSite& site() const { return m_site; }
    // "" when the site may be used; else why not (plain HTTP not allowed, no address).
    QString checkSite() const;
    bool isPlainHttp() const;
    // The warning logged and shown when the site allows plain HTTP.
    static QString plainHttpWarning(const QString& url);

    // PROPFIND Depth 1 on a collection: the collection itself first, then its members.
    WebDavReply list(const QUrl& collection, std::vector<WebDavEntry>* entries);
    // PROPFIND Depth 0 with every property (allprop).
    WebDavReply properties(const QUrl& resource, WebDavEntry* entry);
    // PUT streamed from the file. Without overwrite an existing resource is left alone
    // (If-None-Match: *) and the request fails with 412.
    WebDavReply upload(const QString& localFile, const QUrl& target, bool overwrite = false);
    WebDavReply setProperties(const QUrl& resource, const QList<WebDavProperty>& properties);
    WebDavReply makeCollection(const QUrl& collection);
    WebDavReply remove(const QUrl& resource);
    WebDavReply get(const QUrl& resource, QByteArray* body);

    // Resolves a member name (not encoded) inside a collection URL.
    static QUrl member(const QUrl& collection, const QString& name);
    // An XML name without a prefix (letters, digits, "-", "_", ".", not starting with a digit, "-" or ".").
    static bool isPropertyName(const QString& name);
    // The PROPPATCH body, every value escaped for XML.
    static QByteArray propPatchBody(const QList<WebDavProperty>& properties);
    // Reads a 207 Multi-Status body; "" when it was read, else why it could not be.
    // Hrefs are resolved against base.
    static QString parseMultiStatus(const QByteArray& xml, const QUrl& base, std::vector<WebDavEntry>* entries);

    // Called with the bytes sent so far while a file is uploaded (progress, tests).
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    static void setUploadProgressHook(UploadProgress hook);

  private:
    struct Request;
    WebDavReply perform(Request& request);

    WebDavSite m_site;
};

}  // namespace pagora
