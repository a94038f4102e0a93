// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace pagora::test {

// A real SMTP server on loopback for one test (aiosmtpd run by Debian's python3, the script
// smtp_server.py beside this file): its own folder, a certificate authority and a server
// certificate made with openssl there, STARTTLS, an optional login. Stopped when destroyed.
class SmtpTestServer {
  public:
    struct Options {
        bool tls = true;       // offers STARTTLS (and insists on it)
        QString login;         // a login the server asks for; none when empty
        QString password;      // that login's password (handed over in a file)
        qint64 sizeLimit = 0;  // the SIZE it announces and keeps to; 0: aiosmtpd's default
        int dropDataFrom = 0;  // drops the connection during DATA of this message and the later ones
    };
    struct Mail {
        QString from;                        // the envelope sender
        QStringList recipients;              // the envelope recipients
        QString login;                       // the login it came under ("" without)
        QByteArray raw;                      // the data as received
        QMap<QString, QStringList> headers;  // as Python's e-mail parser reads them, by lower-case name
        QString body;                        // the text part
        QMap<QString, QByteArray> files;     // the attachments, decoded, by file name
        QString header(const char* name) const { return headers.value(QString::fromLatin1(name)).value(0); }
    };

    SmtpTestServer() = default;
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // Starts the server; false with the reason when it does not come up.
    bool start(const Options& options, QString* error);
    void stop();

    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString folder() const { return m_dir.path(); }
    // The messages received so far, in order.
    std::vector<Mail> mails() const;

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The file's bytes ("" when it cannot be read).
QByteArray fileBytes(const QString& path);

}  // namespace pagora::test
