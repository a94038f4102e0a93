// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/SmtpClient.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <mutex>

#include "settings/SettingsStore.h"

namespace pagora {

namespace {

// The settings section every SMTP key is read from.
const QString kSection = QStringLiteral("Settings");

// curl_global_init runs once per process, even when several threads send at the same time.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// True only for printable ASCII, from space to tilde. A tab or any non-ASCII character sends the
// text through encodedWords instead.
bool isPlainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// An RFC 2047 encoded word (or several, folded) for a header value that is not plain ASCII.
QByteArray encodedWords(const QString& text) {
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Every word after the first goes on a continuation line that starts with a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together; about 45 bytes of UTF-8 make one word of at most 75 characters.
        QString c = text.mid(i, text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
        if (c.size() == 2)
            ++i;
        // The size is tested with the next character already added, so no word exceeds 45 bytes.
        // 45 bytes encode to 60 base64 characters, plus 12 for "=?UTF-8?B?" and "?=", giving 72 in
        // all.
        if ((chunk + c).toUtf8().size() > 45)
            flush();
        chunk += c;
    }
    flush();
    return out;
}

// Control and separator characters become spaces first, so a value can never start a new header
// line.
QByteArray headerText(const QString& value) {
    const QString safe = SmtpClient::headerSafe(value);
    return isPlainAscii(safe) ? safe.toLatin1() : encodedWords(safe);
}

// Backslashes are doubled before quotes are escaped; in the other order, the backslashes added for
// the quotes would be doubled too. For example, a"b becomes "a\"b".
QByteArray quoted(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + q.toLatin1() + '"';
}

// An empty or blank name gives the bare address. Otherwise the name is quoted (ASCII) or encoded,
// followed by the address in angle brackets.
QByteArray mailbox(const QString& name, const QString& address) {
    const QString safe = SmtpClient::headerSafe(name).trimmed();
    if (safe.isEmpty())
        return address.toLatin1();
    return (isPlainAscii(safe) ? quoted(safe) : encodedWords(safe)) + " <" + address.toLatin1() + '>';
}

// Base64 in lines of 76 characters, each ended by CRLF, the last one included. The reserve counts
// two bytes per full line plus the final CRLF.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// The MIME type is chosen from the suffix alone; anything unknown is sent as
// application/octet-stream.
QByteArray contentType(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return "image/tiff";
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Non-ASCII names use the filename*=UTF-8'' form, with the UTF-8 bytes percent-encoded.
QByteArray fileNameParameters(const QString& name) {
    const QString safe = SmtpClient::headerSafe(name);
    if (isPlainAscii(safe))
        return "; filename=" + quoted(safe);
    return "; filename*=UTF-8''" + safe.toUtf8().toPercentEncoding();
}

struct Endpoint {
    QString url;
    bool tlsFromStart = false;
    bool portGiven = false;
};

// "host", "host:port" or "[v6]:port".
bool parseHost(const QString& text, Endpoint* e, QString* error) {
    QString host = text.trimmed();
    int port = 587;
    static const QRegularExpression re(QStringLiteral("^(\\[[^\\]]+\\]|[^:\\s/]+)(?::(\\d{1,5}))?$"));
    const auto m = re.match(host);
    if (host.isEmpty() || !m.hasMatch()) {
        *error = QStringLiteral("The SMTP server \"%1\" (SMTPHost) is not a host name or host:port").arg(text);
        return false;
    }
    host = m.captured(1);
    if (m.hasCaptured(2) && !m.captured(2).isEmpty()) {
        port = m.captured(2).toInt();
        e->portGiven = true;
        if (port < 1 || port > 65535) {
            *error = QStringLiteral("The SMTP server \"%1\" (SMTPHost) has no valid port").arg(text);
            return false;
        }
    }
    // Only port 465 starts with TLS. Every other port starts plain, and send decides whether
    // STARTTLS is required or only tried.
    e->tlsFromStart = port == 465;
    e->url = QStringLiteral("%1://%2:%3")
                 .arg(e->tlsFromStart ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                 .arg(port);
    return true;
}

// One libcurl session with what the server said.
struct Session {
    // The easy handle and the recipient list are both freed in the destructor, so the list stays
    // alive through curl_easy_perform. Copying is deleted so that neither is freed twice.
    CURL* curl = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray serverText;  // every reply line of the server
    QByteArray upload;
    qsizetype uploaded = 0;
    curl_slist* recipients = nullptr;

    Session() : curl(curl_easy_init()) {}
    ~Session() {
        curl_slist_free_all(recipients);
        if (curl)
            curl_easy_cleanup(curl);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The last line the server sent, such as the 4xx or 5xx reply that ended a failed exchange.
    QString lastReply() const {
        const QList<QByteArray> lines = serverText.trimmed().split('\n');
        return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
    }
    // The SIZE the server announced in its last EHLO reply; 0 when none (or no limit).
    qint64 announcedSize() const {
        // Every line is scanned and the last SIZE wins. "250-SIZE 10240000" gives 10240000, and a
        // SIZE with no number gives 0.
        qint64 size = 0;
        for (const QByteArray& line : serverText.split('\n')) {
            const QByteArray t = line.trimmed().toUpper();
            if (t.startsWith("250-SIZE") || t.startsWith("250 SIZE"))
                size = t.mid(8).trimmed().toLongLong();
        }
        return size;
    }
};

// libcurl calls this only when CURLOPT_VERBOSE is on, which is why setUp turns verbose on.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // Only what the server says is kept: what goes out carries the login.
    if (type == CURLINFO_HEADER_IN)
        static_cast<Session*>(user)->serverText.append(data, qsizetype(size));
    return 0;
}

// Hands over the composed message in pieces no larger than libcurl's buffer. Returning 0 once
// everything has been copied ends the upload.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* s = static_cast<Session*>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = std::min(room, s->upload.size() - s->uploaded);
    if (n > 0) {
        memcpy(buffer, s->upload.constData() + s->uploaded, size_t(n));
        s->uploaded += n;
    }
    return size_t(n);
}

}  // namespace

// The password is kept exactly as stored, while every other value is trimmed.
SmtpSettings SmtpSettings::fromStore(const SettingsStore& store) {
    SmtpSettings s;
    s.host = store.get(kSection, QStringLiteral("SMTPHost")).trimmed();
    s.login = store.get(kSection, QStringLiteral("SMTPLogin")).trimmed();
    s.password = store.get(kSection, QStringLiteral("SMTPPassword"));
    s.sendersName = store.get(kSection, QStringLiteral("SMTPSendersName")).trimmed();
    s.replyAddress = store.get(kSection, QStringLiteral("SMTPReplyAddress")).trimmed();
    s.caFile = store.get(kSection, QStringLiteral("SMTPCAFile")).trimmed();
    return s;
}

// The CA file is optional; every other value must be set.
bool SmtpSettings::configured() const {
    return !host.isEmpty() && !login.isEmpty() && !password.isEmpty() && !sendersName.isEmpty() &&
           !replyAddress.isEmpty();
}

SmtpClient::SmtpClient(SmtpSettings settings) : m_settings(std::move(settings)) {}

void SmtpClient::setTimeouts(int connectSeconds, int stallSeconds) {
    m_connectSeconds = connectSeconds;
    m_stallSeconds = stallSeconds;
}

// Replaces C0 controls, DEL, NEL and the Unicode line and paragraph separators with spaces, so the
// length never changes.
QString SmtpClient::headerSafe(const QString& value) {
    QString out = value;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            c.unicode() == 0x85)
            c = QLatin1Char(' ');
    return out;
}

// Empty parts are dropped: "a@x; ;b@y;" gives two addresses.
QStringList SmtpClient::splitAddresses(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

// Requires exactly one @ with text on both sides and at most 254 characters. It also rejects
// spaces, controls, and the specials that would break the address headers or the angle brackets
// send wraps around it.
bool SmtpClient::isAddress(const QString& address) {
    if (address.count(QLatin1Char('@')) != 1 || address.size() > 254)
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("<>()[],;:\"\\").contains(c))
            return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    return at > 0 && at < address.size() - 1;
}

// Checks every To and Cc address and the reply address before building anything. It then writes
// the headers, a base64 text part, and one base64 part per attachment, all separated by a random
// boundary. An empty result with error set means failure.
QByteArray SmtpClient::compose(const MailMessage& message, QString* error) const {
    for (const QStringList* list : {&message.to, &message.cc})
        for (const QString& a : *list)
            if (!isAddress(a)) {
                *error = QStringLiteral("\"%1\" is not an e-mail address").arg(headerSafe(a));
                return {};
            }
    if (!isAddress(m_settings.replyAddress)) {
        *error = QStringLiteral("The reply address \"%1\" (SMTPReplyAddress) is not an e-mail address")
                     .arg(headerSafe(m_settings.replyAddress));
        return {};
    }
    const QByteArray boundary = "=_pagora_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // The Message-ID's domain is the part of the reply address after its @.
    const QString domain = m_settings.replyAddress.mid(m_settings.replyAddress.indexOf(QLatin1Char('@')) + 1);
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + mailbox(m_settings.sendersName, m_settings.replyAddress) + "\r\n";
    m += "Reply-To: " + m_settings.replyAddress.toLatin1() + "\r\n";
    // Each header is written only for a non-empty list, so a message with only Cc recipients has
    // no To header.
    if (!message.to.isEmpty())
        m += "To: " + message.to.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    if (!message.cc.isEmpty())
        m += "Cc: " + message.cc.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    m += "Subject: " + headerText(message.subject) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    QString body = message.body;
    // Line endings are normalised to CRLF: "\r\n" and lone "\r" first become "\n", then every "\n"
    // becomes "\r\n". So "a\rb\r\nc" ends up as "a\r\nb\r\nc".
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    m += base64Lines(body.toUtf8());
    for (const QString& path : message.attachments) {
        QFile f(path);
        // Any unreadable attachment fails the whole message, and nothing is sent.
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("The file %1 could not be read: %2").arg(path, f.errorString());
            return {};
        }
        const QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            *error = QStringLiteral("The file %1 could not be read: %2").arg(path, f.errorString());
            return {};
        }
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + contentType(path) + "\r\n";
        m += "Content-Disposition: attachment" + fileNameParameters(QFileInfo(path).fileName()) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(data);
    }
    // The closing boundary, with its trailing "--", ends the multipart body.
    m += "--" + boundary + "--\r\n";
    return m;
}

// Checks the host and the recipients, then composes the message. A first session only greets,
// secures the link and logs in with NOOP, to read the server's SIZE; a second session does the
// sending. A message over the announced size is refused before any upload. On every early return
// r.ok stays false and r.error says why.
MailResult SmtpClient::send(const MailMessage& message) {
    globalInit();
    MailResult r;
    Endpoint endpoint;
    if (!parseHost(m_settings.host, &endpoint, &r.error))
        return r;
    QStringList recipients = message.to + message.cc;
    if (recipients.isEmpty()) {
        r.error = QStringLiteral("The message has no recipient");
        return r;
    }
    const QByteArray text = compose(message, &r.error);
    if (text.isEmpty())
        return r;
    r.messageBytes = text.size();
    const bool login = !m_settings.login.isEmpty();
    // STARTTLS is insisted on with a login, and on the default port; elsewhere it is used when offered.
    const bool tlsRequired = login || !endpoint.portGiven;

    // Sets the options both sessions share. libcurl copies string options, so the temporary UTF-8
    // buffers may go once each call returns.
    auto setUp = [&](Session& s) {
        CURL* c = s.curl;
        curl_easy_setopt(c, CURLOPT_URL, endpoint.url.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.errorBuffer);
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(m_connectSeconds));
        // A transfer slower than 1 byte per second for stallSeconds is aborted.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_stallSeconds));
        // With smtps the link is already encrypted. Otherwise STARTTLS is either required
        // (CURLUSESSL_ALL) or only tried.
        if (!endpoint.tlsFromStart)
            curl_easy_setopt(c, CURLOPT_USE_SSL, long(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_settings.caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, m_settings.caFile.toUtf8().constData());
        if (login) {
            curl_easy_setopt(c, CURLOPT_USERNAME, m_settings.login.toUtf8().constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_settings.password.toUtf8().constData());
        }
    };
    // A STARTTLS refusal gets its own message. Otherwise the text is libcurl's error buffer, or
    // its generic text if that is empty, plus the server's last reply when that is a 4xx or 5xx.
    auto failure = [&](const Session& s, CURLcode code) {
        if (code == CURLE_USE_SSL_FAILED)
            return QStringLiteral(
                       "The SMTP server %1 offers no encrypted link (STARTTLS), and Pagora does not send a login "
                       "or a message that needs one over an unencrypted link")
                .arg(m_settings.host);
        QString why = QString::fromUtf8(s.errorBuffer).trimmed();
        if (why.isEmpty())
            why = QString::fromUtf8(curl_easy_strerror(code));
        const QString reply = s.lastReply();
        if (!reply.isEmpty() && (reply[0] == QLatin1Char('4') || reply[0] == QLatin1Char('5')))
            why += QStringLiteral(" (the server said: %1)").arg(reply);
        return why;
    };

    // First the server's greeting, the encrypted link and the login, to learn the size it takes.
    {
        Session probe;
        if (!probe.curl) {
            r.error = QStringLiteral("libcurl could not be started");
            return r;
        }
        setUp(probe);
        // NOOP with no body makes libcurl connect, greet, set up TLS and log in, then send only
        // NOOP. This lets onDebug capture the EHLO reply that carries SIZE.
        curl_easy_setopt(probe.curl, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(probe.curl, CURLOPT_NOBODY, 1L);
        const CURLcode code = curl_easy_perform(probe.curl);
        if (code != CURLE_OK) {
            r.error = failure(probe, code);
            return r;
        }
        const qint64 limit = probe.announcedSize();
        // A limit of 0 means the server announced none, so a message of any size goes ahead.
        if (limit > 0 && r.messageBytes > limit) {
            r.error = QStringLiteral(
                          "The message is %1 bytes, larger than the %2 bytes the SMTP server %3 takes; it was not "
                          "sent")
                          .arg(r.messageBytes)
                          .arg(limit)
                          .arg(m_settings.host);
            return r;
        }
    }

    Session s;
    if (!s.curl) {
        r.error = QStringLiteral("libcurl could not be started");
        return r;
    }
    setUp(s);
    // The envelope sender is the reply address. The recipients are the To and Cc addresses
    // together.
    curl_easy_setopt(s.curl, CURLOPT_MAIL_FROM, ('<' + m_settings.replyAddress + '>').toUtf8().constData());
    for (const QString& a : recipients)
        s.recipients = curl_slist_append(s.recipients, ('<' + a + '>').toUtf8().constData());
    curl_easy_setopt(s.curl, CURLOPT_MAIL_RCPT, s.recipients);
    s.upload = text;
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(s.curl, CURLOPT_READDATA, &s);
    // The exact length is given to libcurl before the upload starts.
    curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
    const CURLcode code = curl_easy_perform(s.curl);
    if (code != CURLE_OK) {
        r.error = failure(s, code);
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace pagora
