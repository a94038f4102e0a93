// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/WebDavClient.h"

#include <curl/curl.h>

#include <QFile>
#include <QXmlStreamReader>
#include <mutex>

#include "common/Log.h"

namespace pagora {

namespace {

const QString kDav = QStringLiteral("DAV:");
// A reply larger than this is not a listing we want to hold in memory.
constexpr qsizetype kMaxReplyBytes = 32 * 1024 * 1024;

// Guards the upload hook, which setUploadProgressHook() may change while a transfer's progress
// callback reads it.
std::mutex g_hookMutex;
WebDavClient::UploadProgress& uploadHook() {
    static WebDavClient::UploadProgress hook;
    return hook;
}

// The call_once wrapper makes libcurl's global setup run once, however many clients are
// constructed.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Escapes text for element content and attribute values alike. A CR is written as a character
// reference because XML parsers turn literal CRs into line feeds. Control characters other than LF
// and tab, and U+FFFE and U+FFFF, are removed.
QString xmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\'':
                out += QLatin1String("&apos;");
                break;
            case '\r':
                out += QLatin1String("&#13;");
                break;
            default:
                // Characters XML 1.0 cannot carry at all are dropped.
                if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                    break;
                if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                    break;
                out += c;
        }
    }
    return out;
}

// The status line of a propstat or response ("HTTP/1.1 200 OK") as its number; 0 when unreadable.
int statusNumber(const QString& line) {
    // Any non-numeric second word also yields 0, because toInt() returns 0 when it fails.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Trailing slashes are dropped first, so "/docs/reports/" gives "reports"; a path without a slash
// is returned whole.
QString lastSegment(const QString& path) {
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? p.mid(slash + 1) : p;
}

}  // namespace

QString WebDavEntry::property(const QString& ns, const QString& name) const {
    // Properties are stored under "{namespace}name" keys, the form parseMultiStatus builds. A name
    // absent from the list gives an empty string, the same as an empty value.
    const QString key = QLatin1Char('{') + ns + QLatin1Char('}') + name;
    for (const auto& p : properties)
        if (p.first == key)
            return p.second;
    return {};
}

struct WebDavClient::Request {
    const char* method = "GET";
    QUrl url;
    QByteArray body;        // sent as the request body (PROPFIND, PROPPATCH)
    QFile* file = nullptr;  // streamed as the body of a PUT
    QList<QByteArray> headers;
    QByteArray reply;
    bool replyTooLarge = false;
};

// Every client constructed triggers the one-time libcurl setup before any request can be made.
WebDavClient::WebDavClient(WebDavSite site) : m_site(std::move(site)) {
    initCurlOnce();
}

void WebDavClient::setUploadProgressHook(UploadProgress hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    uploadHook() = std::move(hook);
}

// Only the scheme is checked; an address that does not parse gives an empty scheme and so counts
// as not plain HTTP.
bool WebDavClient::isPlainHttp() const {
    return QUrl(m_site.url.trimmed()).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

QString WebDavClient::plainHttpWarning(const QString& url) {
    return QStringLiteral(
               "The repository %1 is reached over plain HTTP: the login, the password and every document "
               "travel unencrypted.")
        .arg(url);
}

QString WebDavClient::checkSite() const {
    const QUrl url(m_site.url.trimmed());
    if (m_site.url.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        return QStringLiteral("The repository's address \"%1\" is not a web address.").arg(m_site.url);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http"))
        return m_site.allowPlainHttp ? QString()
                                     : QStringLiteral(
                                           "The repository's address %1 uses plain HTTP, which would send "
                                           "the password unencrypted. Use https, or allow plain HTTP for "
                                           "this site in the settings (DocushareAllowPlainHttp).")
                                           .arg(url.toString(QUrl::RemoveUserInfo));
    return QStringLiteral("The repository's address %1 is neither https nor http.").arg(m_site.url);
}

QUrl WebDavClient::member(const QUrl& collection, const QString& name) {
    QUrl url = collection;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + name, QUrl::DecodedMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// An XML-style element name up to 200 characters: the first character is a letter or "_", later
// ones may also be digits, "-" or ".". Example: "Title-2" passes, "2x" fails, and "xmlFoo" fails
// because names starting with "xml" in any case are refused.
bool WebDavClient::isPropertyName(const QString& name) {
    if (name.isEmpty() || name.size() > 200)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool start = c.isLetter() || c == QLatin1Char('_');
        if (i == 0 ? !start : !(start || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

QByteArray WebDavClient::propPatchBody(const QList<WebDavProperty>& properties) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propertyupdate xmlns:D=\"DAV:\">"
        "<D:set><D:prop>");
    for (const WebDavProperty& p : properties)
        xml += QStringLiteral("<%1 xmlns=\"%2\">%3</%1>").arg(p.name, xmlEscaped(p.ns), xmlEscaped(p.value));
    xml += QStringLiteral("</D:prop></D:set></D:propertyupdate>\n");
    return xml.toUtf8();
}

// Empty return text means success; on any failure the entries are cleared and the reason is
// returned. A reply carrying a document type declaration is refused outright.
QString WebDavClient::parseMultiStatus(const QByteArray& xml, const QUrl& base, std::vector<WebDavEntry>* entries) {
    entries->clear();
    if (xml.trimmed().isEmpty())
        return QStringLiteral("The repository's reply could not be read: it is empty.");
    QXmlStreamReader r(xml);
    auto fail = [&](const QString& why) {
        entries->clear();
        return QStringLiteral("The repository's reply could not be read: ") + why;
    };
    auto is = [&](const char* name) { return r.namespaceUri() == kDav && r.name() == QLatin1String(name); };
    bool root = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(QStringLiteral("it carries a document type declaration."));
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Only the first element decides the root; every later start element is either a response
        // or skipped whole.
        if (!root) {
            if (!is("multistatus"))
                return fail(QStringLiteral("it is not a WebDAV multistatus (root element <%1>).").arg(r.name()));
            root = true;
            continue;
        }
        if (!is("response")) {
            r.skipCurrentElement();
            continue;
        }
        WebDavEntry e;
        bool haveHref = false;
        // A response without its own status line keeps 200; the per-property results are judged
        // separately in each propstat.
        int responseStatus = 200;
        while (r.readNextStartElement()) {
            if (is("href")) {
                const QString href = r.readElementText().trimmed();
                const QUrl u = QUrl(href, QUrl::StrictMode);
                if (href.isEmpty() || !u.isValid())
                    return fail(
                        QStringLiteral("a response names no valid resource (href \"%1\").").arg(href.left(200)));
                // The href is resolved against the requested URL, so relative and absolute hrefs
                // both give a full URL.
                e.url = base.resolved(u);
                e.path = e.url.path(QUrl::FullyDecoded);
                haveHref = true;
            } else if (is("status")) {
                responseStatus = statusNumber(r.readElementText());
            } else if (is("propstat")) {
                QList<QPair<QString, QString>> props;
                bool collection = false;
                qint64 size = -1;
                QString displayName;
                int status = 0;
                while (r.readNextStartElement()) {
                    if (is("status")) {
                        status = statusNumber(r.readElementText());
                    } else if (is("prop")) {
                        while (r.readNextStartElement()) {
                            if (is("resourcetype")) {
                                while (r.readNextStartElement()) {
                                    if (is("collection"))
                                        collection = true;
                                    r.skipCurrentElement();
                                }
                            } else {
                                const QString key = QLatin1Char('{') + r.namespaceUri().toString() + QLatin1Char('}') +
                                                    r.name().toString();
                                const bool isLength = is("getcontentlength");
                                const bool isName = is("displayname");
                                // Child markup is flattened into the text, so a property holding
                                // nested elements is stored as its concatenated text.
                                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
                                if (isLength)
                                    size = text.trimmed().toLongLong();
                                else if (isName)
                                    displayName = text;
                                props.append({key, text});
                            }
                        }
                    } else {
                        r.skipCurrentElement();
                    }
                }
                // Only a 2xx propstat contributes. Otherwise its property keys go to failed, plus
                // "(no status)" when the status was missing or unreadable. collection is OR-ed, so
                // any successful propstat can mark the entry as a collection.
                if (status >= 200 && status < 300) {
                    e.collection = e.collection || collection;
                    if (size >= 0)
                        e.size = size;
                    if (!displayName.isEmpty())
                        e.displayName = displayName;
                    e.properties += props;
                } else {
                    for (const auto& p : props)
                        e.failed.append(p.first);
                    if (status == 0)
                        e.failed.append(QStringLiteral("(no status)"));
                }
            } else {
                r.skipCurrentElement();
            }
        }
        // A parse error inside a response stops the loop; the check after it turns the error into
        // the failure text.
        if (r.hasError())
            break;
        if (!haveHref)
            return fail(QStringLiteral("a response names no resource (no href)."));
        e.status = responseStatus;
        if (e.displayName.isEmpty())
            e.displayName = lastSegment(e.path);
        entries->push_back(std::move(e));
    }
    if (r.hasError())
        return fail(
            QStringLiteral("%1 (line %2, column %3).").arg(r.errorString()).arg(r.lineNumber()).arg(r.columnNumber()));
    if (!root)
        return fail(QStringLiteral("it is empty."));
    return {};
}

namespace {

// Returning less than was handed in makes libcurl abort. The check is done before appending, so
// the buffer never exceeds kMaxReplyBytes.
size_t writeReply(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<QByteArray*>(user);
    const size_t n = size * count;
    if (request->size() + qsizetype(n) > kMaxReplyBytes)
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    request->append(data, qsizetype(n));
    return n;
}

size_t readFile(char* buffer, size_t size, size_t count, void* user) {
    auto* file = static_cast<QFile*>(user);
    // A read error aborts the upload; 0 bytes at end of file tells libcurl the body is complete.
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// The hook is copied under the lock and called after releasing it, so a hook may itself call
// setUploadProgressHook() without locking the mutex twice. Returning 0 lets the transfer go on.
int progress(void*, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    WebDavClient::UploadProgress hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = uploadHook();
    }
    if (hook && ulnow > 0)
        hook(qint64(ulnow), qint64(ultotal));
    return 0;
}

QString httpProblem(long status, const QString& method, const QUrl& url, const QString& login) {
    // The address is shown without user info; only a 401 names the login, never the password.
    const QString where = url.toString(QUrl::RemoveUserInfo);
    switch (status) {
        case 401:
            return QStringLiteral("The repository refused the login \"%1\" (HTTP 401).").arg(login);
        case 403:
            return QStringLiteral("The repository does not allow this (HTTP 403): %1 %2.").arg(method, where);
        case 404:
            return QStringLiteral("%1 was not found in the repository (HTTP 404).").arg(where);
        case 405:
            return QStringLiteral("The repository does not allow %1 on %2 (HTTP 405).").arg(method, where);
        case 409:
            return QStringLiteral("The collection of %1 does not exist (HTTP 409).").arg(where);
        case 412:
            return QStringLiteral("There is already an item at %1 (HTTP 412); it was left as it is.").arg(where);
        case 507:
            return QStringLiteral("The repository has no room for %1 (HTTP 507).").arg(where);
        default:
            return QStringLiteral("The repository answered %1 %2 with HTTP %3.").arg(method, where).arg(status);
    }
}

}  // namespace

// The site is checked before any connection is made. libcurl reads the body and the error buffer
// during curl_easy_perform, so both must stay alive until it returns.
WebDavReply WebDavClient::perform(Request& request) {
    WebDavReply reply;
    const QString siteProblem = checkSite();
    if (!siteProblem.isEmpty()) {
        reply.error = siteProblem;
        return reply;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = QStringLiteral("The web transfer library could not be started.");
        return reply;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toEncoded();
    const QByteArray login = m_site.login.toUtf8();
    const QByteArray password = m_site.password.toUtf8();
    const QByteArray caFile = m_site.caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Even if a URL passes checkSite(), libcurl itself refuses plain HTTP unless the site allows
    // it, which ends in CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_site.allowPlainHttp ? "https,http" : "https");
    // A 3xx reply is not followed: it falls outside 200–299 and is reported through httpProblem().
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_site.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // A transfer that stalls for the timeout is given up; a slow one that moves goes on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Example: with timeoutSeconds 60, a transfer averaging under 1 byte per second for 60 seconds
    // is given up.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_site.timeoutSeconds);
    if (!m_site.login.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request.reply);

    curl_slist* headers = nullptr;
    for (const QByteArray& h : request.headers)
        headers = curl_slist_append(headers, h.constData());
    if (request.file) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, request.file);
        // The size is announced up front so the server receives a known Content-Length; progress
        // reports go to the upload hook.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.file->size()));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    } else if (!request.body.isNull()) {
        // The custom method replaces the verb libcurl would otherwise use for a request with a
        // body, and the XML body keeps its exact byte length.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
        headers = curl_slist_append(headers, "Content-Type: application/xml; charset=utf-8");
    } else if (qstrcmp(request.method, "GET") != 0) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
        if (qstrcmp(request.method, "DELETE") == 0 || qstrcmp(request.method, "MKCOL") == 0)
            curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // The status stays 0 when no HTTP reply arrived at all.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    reply.httpStatus = status;
    reply.curlCode = int(code);
    const QString method = QString::fromLatin1(request.method);
    const QString where = request.url.toString(QUrl::RemoveUserInfo);
    if (code != CURLE_OK) {
        QString detail = QString::fromUtf8(errorBuffer).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
            reply.error =
                QStringLiteral("The repository's certificate could not be verified (%1): %2").arg(where, detail);
        else if (code == CURLE_WRITE_ERROR && request.reply.size() >= kMaxReplyBytes - (1 << 20))
            reply.error = QStringLiteral("The repository's reply to %1 %2 is too large.").arg(method, where);
        else if (code == CURLE_UNSUPPORTED_PROTOCOL)
            reply.error = QStringLiteral("%1 is not an address this connection may use: %2").arg(where, detail);
        else
            reply.error = QStringLiteral("%1 %2 failed: %3 (error %4)").arg(method, where, detail).arg(int(code));
        logLine(LogKind::Error, reply.error);
        return reply;
    }
    // Any 2xx counts as success here, including 207; callers that need a multistatus check for 207
    // themselves.
    if (status < 200 || status >= 300) {
        reply.error = httpProblem(status, method, request.url, m_site.login);
        logLine(LogKind::Error, reply.error);
        return reply;
    }
    reply.ok = true;
    return reply;
}

WebDavReply WebDavClient::list(const QUrl& collection, std::vector<WebDavEntry>* entries) {
    Request r;
    r.method = "PROPFIND";
    r.url = collection;
    r.headers = {QByteArrayLiteral("Depth: 1")};
    // Asks only for type, name, length and modification time. With Depth 1 the reply covers the
    // collection and its direct members.
    r.body = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/>"
        "<D:displayname/><D:getcontentlength/><D:getlastmodified/></D:prop></D:propfind>\n");
    WebDavReply reply = perform(r);
    entries->clear();
    if (!reply.ok)
        return reply;
    // A 2xx other than 207 has no listing to parse, so it is turned into a failure.
    if (reply.httpStatus != 207) {
        reply.ok = false;
        reply.error = QStringLiteral("The repository did not list %1 (HTTP %2 instead of 207).")
                          .arg(collection.toString(QUrl::RemoveUserInfo))
                          .arg(reply.httpStatus);
        return reply;
    }
    const QString why = parseMultiStatus(r.reply, collection, entries);
    if (!why.isEmpty()) {
        reply.ok = false;
        reply.error = why;
        logLine(LogKind::Error, why);
    }
    return reply;
}

WebDavReply WebDavClient::properties(const QUrl& resource, WebDavEntry* entry) {
    Request r;
    r.method = "PROPFIND";
    r.url = resource;
    r.headers = {QByteArrayLiteral("Depth: 0")};
    // allprop with Depth 0 describes only the resource itself; the first parsed entry is returned.
    r.body = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>\n");
    WebDavReply reply = perform(r);
    if (!reply.ok)
        return reply;
    std::vector<WebDavEntry> entries;
    QString why = reply.httpStatus == 207
                      ? parseMultiStatus(r.reply, resource, &entries)
                      : QStringLiteral("The repository answered HTTP %1 instead of 207.").arg(reply.httpStatus);
    if (why.isEmpty() && entries.empty())
        why = QStringLiteral("The repository's reply names no resource.");
    if (!why.isEmpty()) {
        reply.ok = false;
        reply.error = why;
        return reply;
    }
    *entry = entries.front();
    return reply;
}

WebDavReply WebDavClient::upload(const QString& localFile, const QUrl& target, bool overwrite) {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        WebDavReply reply;
        reply.error = QStringLiteral("%1 could not be read: %2").arg(localFile, file.errorString());
        return reply;
    }
    Request r;
    r.method = "PUT";
    r.url = target;
    r.file = &file;
    // The empty "Expect:" header stops libcurl from sending Expect: 100-continue. With overwrite
    // off, "If-None-Match: *" makes the server refuse an existing target, reported as HTTP 412.
    r.headers = {QByteArrayLiteral("Expect:")};
    if (!overwrite)
        r.headers.append(QByteArrayLiteral("If-None-Match: *"));
    return perform(r);
}

WebDavReply WebDavClient::setProperties(const QUrl& resource, const QList<WebDavProperty>& properties) {
    // Every name is checked before any request, so one bad name sends nothing at all.
    for (const WebDavProperty& p : properties) {
        if (!isPropertyName(p.name)) {
            WebDavReply reply;
            reply.error = QStringLiteral("\"%1\" cannot be the name of a property in the repository.").arg(p.name);
            return reply;
        }
    }
    Request r;
    r.method = "PROPPATCH";
    r.url = resource;
    r.body = propPatchBody(properties);
    WebDavReply reply = perform(r);
    if (!reply.ok)
        return reply;
    // 207: every property has its own status, and any failure fails them all.
    if (reply.httpStatus == 207) {
        std::vector<WebDavEntry> entries;
        QString why = parseMultiStatus(r.reply, resource, &entries);
        if (why.isEmpty()) {
            QStringList failed;
            for (const WebDavEntry& e : entries)
                failed += e.failed;
            if (!failed.isEmpty())
                why = QStringLiteral("The repository did not store the properties %1.")
                          .arg(failed.join(QLatin1String(", ")));
        }
        if (!why.isEmpty()) {
            reply.ok = false;
            reply.error = why;
            logLine(LogKind::Error, why);
        }
    }
    return reply;
}

WebDavReply WebDavClient::makeCollection(const QUrl& collection) {
    Request r;
    r.method = "MKCOL";
    r.url = collection;
    // No body is sent; a missing parent collection comes back as HTTP 409, which httpProblem()
    // explains.
    return perform(r);
}

WebDavReply WebDavClient::remove(const QUrl& resource) {
    Request r;
    r.method = "DELETE";
    r.url = resource;
    return perform(r);
}

// Without a method set, the request stays a plain GET. The body is filled only on success,
// otherwise it is emptied.
WebDavReply WebDavClient::get(const QUrl& resource, QByteArray* body) {
    Request r;
    r.url = resource;
    WebDavReply reply = perform(r);
    *body = reply.ok ? r.reply : QByteArray();
    return reply;
}

}  // namespace pagora
