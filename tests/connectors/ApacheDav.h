// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace pagora::test {

// A real WebDAV server for one test: Apache 2 with mod_dav and mod_dav_fs, on a free
// loopback port, with its configuration, certificate, password file, lock database,
// pid file and logs in a temporary folder of its own. The repository is at url()
// (Basic login; TLS with a self-signed certificate unless plain HTTP is asked for);
// /broken answers every request with a damaged multistatus (a CGI script).
// Stopped by stop() or the destructor, whatever the test did.
class ApacheDav {
  public:
    struct Options {
        bool tls = true;
        bool requireLogin = true;
        QString login = QStringLiteral("pat");
    };
    ApacheDav() = default;
    ~ApacheDav();
    ApacheDav(const ApacheDav&) = delete;
    ApacheDav& operator=(const ApacheDav&) = delete;

    // "" when the server can run here, else what is missing (the test is skipped).
    static QString missing();
    bool start(const Options& options, QString* error);
    bool start(QString* error) { return start(Options(), error); }
    void stop();
    // The server goes away at once (SIGKILL), as a crashed or unplugged one would.
    void kill();
    bool running() const;

    QString url() const;        // https://127.0.0.1:PORT/repo/
    QString brokenUrl() const;  // https://127.0.0.1:PORT/broken/
    QString caFile() const;     // the server's self-signed certificate
    QString login() const { return m_options.login; }
    QString password() const { return m_password; }
    // A path inside the repository's folder on disk ("Letters/a.tif").
    QString diskPath(const QString& relative) const;
    QString errorLog() const;

  private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_password;
};

}  // namespace pagora::test
