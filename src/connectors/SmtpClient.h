// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pagora {

class SettingsStore;

// The e-mail settings of the user (section "Settings"); the password comes from the keyring.
struct SmtpSettings {
    QString host;          // SMTPHost: "host" or "host:port" (587 when no port is given)
    QString login;         // SMTPLogin; empty sends without a login
    QString password;      // SMTPPassword
    QString sendersName;   // SMTPSendersName
    QString replyAddress;  // SMTPReplyAddress: the From, Reply-To and envelope sender
    QString caFile;        // SMTPCAFile: a certificate authority to trust besides the system's

    static SmtpSettings fromStore(const SettingsStore& store);
    // All five settings the e-mail window needs hold something.
    bool configured() const;
};

// One message: addresses, texts and the files to attach.
struct MailMessage {
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;
    QStringList attachments;  // full paths
};

struct MailResult {
    bool ok = false;
    QString error;  // why it was not sent: the server's reply when it gave one
    qint64 messageBytes = 0;
};

// Sends mail over SMTP through libcurl: STARTTLS on port 587 (and on any other port but 465,
// which is TLS from the start), required whenever a login is set; the server's certificate
// is always verified. The message is refused before sending when it is larger than the
// server's announced SIZE.
class SmtpClient {
  public:
    explicit SmtpClient(SmtpSettings settings);

    MailResult send(const MailMessage& message);

    // The MIME text of a message as it would be sent (headers, body, base64 attachments);
    // an error text when an attachment cannot be read or an address is not one.
    QByteArray compose(const MailMessage& message, QString* error) const;

    // A header value with every line break and other control character turned into a space.
    static QString headerSafe(const QString& value);
    // Splits an address list the way the e-mail window does: at ";", empty parts dropped.
    static QStringList splitAddresses(const QString& text);
    // A plain address: no blanks, quotes, brackets or control characters, one "@".
    static bool isAddress(const QString& address);

    // The connection timeout and the time without progress after which a send gives up.
    void setTimeouts(int connectSeconds, int stallSeconds);

  private:
    SmtpSettings m_settings;
    int m_connectSeconds = 30;
    int m_stallSeconds = 60;
};

}  // namespace pagora
