// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApacheDav.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace pagora::test {

namespace {

// missing() reports when this binary is not executable, and start() runs it by this full path
// rather than searching PATH.
const QString kApache = QStringLiteral("/usr/sbin/apache2");
// Both the checks in missing() and every LoadModule line written by start() take their .so files
// from this folder.
const QString kModules = QStringLiteral("/usr/lib/apache2/modules");

// True only when the file opens and every byte is written. Truncate makes sure that rewriting an
// existing file leaves no tail of older content.
bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Listening on port 0 lets the system pick an unused loopback port. The server closes when s goes
// out of scope, so the port is free again for Apache. A failed listen gives 0, which start()
// reports as "no free port".
quint16 freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

// Apache started as root drops to the configured user: www-data then owns the folder.
bool giveTo(const QString& folder, uid_t uid, gid_t gid) {
    // The folder itself is changed first, then every entry below it, hidden ones included. lchown
    // changes a link itself and not its target. The first failure stops the walk and returns
    // false.
    if (::chown(QFile::encodeName(folder).constData(), uid, gid) != 0)
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (::lchown(QFile::encodeName(it.next()).constData(), uid, gid) != 0)
            return false;
    return true;
}

}  // namespace

// Ends the Apache process, if any, when the object goes.
ApacheDav::~ApacheDav() {
    stop();
}

// Returns the reason for the first absent prerequisite, or an empty string when the binary, the
// five listed modules and openssl are all present.
QString ApacheDav::missing() {
    if (!QFileInfo(kApache).isExecutable())
        return QStringLiteral("apache2 is not installed");
    for (const char* m : {"mod_dav.so", "mod_dav_fs.so", "mod_ssl.so", "mod_cgi.so", "mod_mpm_prefork.so"})
        if (!QFileInfo::exists(kModules + QLatin1Char('/') + QLatin1String(m)))
            return QStringLiteral("the apache2 module %1 is missing").arg(QLatin1String(m));
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return QStringLiteral("openssl is not installed");
    return {};
}

bool ApacheDav::start(const Options& options, QString* error) {
    // An earlier server must end before m_dir is replaced, because resetting the unique_ptr
    // removes the old temporary folder that server's config and logs live in.
    stop();
    m_options = options;
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = m_dir->path();
    // repo is the DAV content behind url(), logs holds the error.log that errorLog() reads, and
    // cgi holds broken.cgi.
    for (const char* sub : {"repo", "logs", "cgi"})
        QDir(root).mkpath(QLatin1String(sub));

    // The certificate, made here for this server alone.
    if (options.tls) {
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), root + QStringLiteral("/key.pem"),
             QStringLiteral("-out"), root + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // openssl gets 30 seconds. On a timeout or a nonzero exit, its standard error becomes the
        // message.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl could not make the certificate: ") +
                     QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
    }
    // A fresh random password is made for each start: a UUID without braces, 36 characters.
    m_password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This is Apache's {SHA} form: the base64 of the SHA-1 digest of the password, written as the
    // line "login:{SHA}digest" for authn_file to check.
    const QByteArray sha = QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha1).toBase64();
    writeText(root + QStringLiteral("/users"), options.login.toUtf8() + ":{SHA}" + sha + "\n");
    // A server whose listing is damaged: a multistatus that stops half-way.
    writeText(root + QStringLiteral("/cgi/broken.cgi"),
              "#!/bin/sh\n"
              "printf 'Status: 207 Multi-Status\\r\\nContent-Type: application/xml; charset=utf-8\\r\\n\\r\\n'\n"
              "printf '<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/broken/'\n"
              "printf '</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>'\n");
    // These permissions amount to 0755: owner rwx, group and others r-x. Apache can then run the
    // script even after dropping to www-data.
    QFile::setPermissions(root + QStringLiteral("/cgi/broken.cgi"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                              QFile::ReadGroup | QFile::ExeGroup);

    m_port = freePort();
    if (m_port == 0) {
        *error = QStringLiteral("no free port");
        return false;
    }
    QString conf;
    // Each call appends one directive and a newline to conf.
    auto line = [&](const QString& l) { conf += l + QLatin1Char('\n'); };
    line(QStringLiteral("ServerRoot \"%1\"").arg(root));
    line(QStringLiteral("ServerName 127.0.0.1"));
    // Apache listens only on loopback, at the port freePort() found.
    line(QStringLiteral("Listen 127.0.0.1:%1").arg(m_port));
    line(QStringLiteral("PidFile \"%1/httpd.pid\"").arg(root));
    line(QStringLiteral("ErrorLog \"%1/logs/error.log\"").arg(root));
    line(QStringLiteral("LogLevel warn"));
    line(QStringLiteral("DavLockDB \"%1/davlock\"").arg(root));
    line(QStringLiteral("Timeout 20"));
    // Each name m becomes "LoadModule m_module <modules>/mod_m.so". For example, "dav_fs" gives
    // "LoadModule dav_fs_module /usr/lib/apache2/modules/mod_dav_fs.so".
    for (const char* m : {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic", "dav",
                          "dav_fs", "alias", "cgi"})
        line(QStringLiteral("LoadModule %1_module %2/mod_%1.so").arg(QLatin1String(m), kModules));
    // Started as root, Apache switches to www-data. This is why the folder is handed over after
    // the config is written.
    if (::geteuid() == 0) {
        line(QStringLiteral("User www-data"));
        line(QStringLiteral("Group www-data"));
    }
    if (options.tls) {
        line(QStringLiteral("LoadModule ssl_module %1/mod_ssl.so").arg(kModules));
        line(QStringLiteral("LoadModule socache_shmcb_module %1/mod_socache_shmcb.so").arg(kModules));
        line(QStringLiteral("SSLEngine on"));
        line(QStringLiteral("SSLCertificateFile \"%1/cert.pem\"").arg(root));
        line(QStringLiteral("SSLCertificateKeyFile \"%1/key.pem\"").arg(root));
    }
    line(QStringLiteral("DocumentRoot \"%1/repo\"").arg(root));
    // Maps the /repo/ path that url() builds onto the repo folder.
    line(QStringLiteral("Alias /repo \"%1/repo\"").arg(root));
    // Every request under /broken/, as brokenUrl() builds it, runs broken.cgi. The script answers
    // 207 with a multistatus cut off inside a resourcetype element.
    line(QStringLiteral("ScriptAlias /broken \"%1/cgi/broken.cgi\"").arg(root));
    line(QStringLiteral("<Directory \"%1/repo\">").arg(root));
    line(QStringLiteral("  Dav On"));
    // With requireLogin, Basic auth is checked against the users file written above. Otherwise
    // anyone may use the folder.
    if (options.requireLogin) {
        line(QStringLiteral("  AuthType Basic"));
        line(QStringLiteral("  AuthName repository"));
        line(QStringLiteral("  AuthUserFile \"%1/users\"").arg(root));
        line(QStringLiteral("  Require valid-user"));
    } else {
        line(QStringLiteral("  Require all granted"));
    }
    line(QStringLiteral("</Directory>"));
    line(QStringLiteral("<Directory \"%1/cgi\">").arg(root));
    line(QStringLiteral("  Require all granted"));
    line(QStringLiteral("</Directory>"));
    writeText(root + QStringLiteral("/httpd.conf"), conf.toUtf8());

    // This comes after every file is written, so the config, users file, certificate and script
    // all pass to www-data.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("www-data");
        if (!pw || !giveTo(root, pw->pw_uid, pw->pw_gid)) {
            *error = QStringLiteral("the server's folder could not be given to www-data");
            return false;
        }
    }

    m_process = std::make_unique<QProcess>();
    // Apache's output goes straight to the test's own stdout and stderr; nothing is kept for
    // reading from the QProcess.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    // One process that serves every request in turn: stopping or killing it leaves nothing behind.
    m_process->start(kApache, {QStringLiteral("-X"), QStringLiteral("-f"), root + QStringLiteral("/httpd.conf")});
    // This only shows the process was launched. The loop below is what proves it accepts
    // connections.
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("apache2 did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // The loop polls for up to 10 seconds. Each round fails at once if Apache has exited, for
    // example on a bad config. It then tries to connect for up to 200 ms and succeeds on the first
    // connection. waitForFinished(20) acts as a short pause that also refreshes the process state.
    while (t.elapsed() < 10000) {
        if (m_process->state() != QProcess::Running) {
            *error = QStringLiteral("apache2 ended at once: ") + errorLog();
            stop();
            return false;
        }
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_port);
        if (s.waitForConnected(200))
            return true;
        m_process->waitForFinished(20);
    }
    *error = QStringLiteral("apache2 did not listen on port %1: %2").arg(m_port).arg(errorLog());
    stop();
    return false;
}

// stop() asks the process to terminate and allows 5 seconds, then kills it and waits up to 5 more.
// Releasing m_process makes running() false. With no process, it does nothing.
void ApacheDav::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// Unlike stop(), kill() neither waits nor releases the process. The folder and URLs stay usable,
// and a later stop() or the destructor still reaps the process.
void ApacheDav::kill() {
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

bool ApacheDav::running() const {
    return m_process && m_process->state() == QProcess::Running;
}

QString ApacheDav::url() const {
    return QStringLiteral("%1://127.0.0.1:%2/repo/")
        .arg(m_options.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

QString ApacheDav::brokenUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2/broken/")
        .arg(m_options.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

// This is the self-signed certificate clients can trust as their CA. It is empty before start()
// and is only written when tls is set.
QString ApacheDav::caFile() const {
    return m_dir ? m_dir->path() + QStringLiteral("/cert.pem") : QString();
}

// Gives the file on disk behind a path under /repo/, so the server's storage can be read directly;
// empty before start().
QString ApacheDav::diskPath(const QString& relative) const {
    return m_dir ? m_dir->path() + QStringLiteral("/repo/") + relative : QString();
}

// Returns the last 2000 characters of error.log, or empty when there is no folder or the log
// cannot be opened. start() puts this text into its failure messages.
QString ApacheDav::errorLog() const {
    if (!m_dir)
        return {};
    QFile f(m_dir->path() + QStringLiteral("/logs/error.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
}

}  // namespace pagora::test
