// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace pagora::test {

namespace {

// Runs an SMTP server script under python3 in a private temporary folder, then reads back the
// messages it stored there. The helper run starts a program in a given folder and waits up to 60
// seconds; it fails with the command line and the program's stderr unless the program exits
// normally with code 0. start builds the script's arguments from Options. When TLS is on, it first
// makes a CA and a CA-signed server certificate with three openssl calls. It then waits for the
// port file. mails() turns the numbered files under box/ into one Mail each. stop, also run by the
// destructor, ends the process.
bool run(const QString& program, const QStringList& args, const QString& folder, QString* error) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

}  // namespace

// Returns an empty array when the file cannot be opened, so a missing file and an empty file look
// the same to callers such as mails().
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stopping in the body ends the server, gently first, before the members are destroyed; the
// temporary folder holding the mail box is removed only afterwards.
SmtpTestServer::~SmtpTestServer() {
    stop();
}

bool SmtpTestServer::start(const Options& o, QString* error) {
    // QTemporaryDir reports invalid when it could not create its folder, and every later path is
    // built from it.
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    // The script path comes from a build-time macro and is the first argument to python3; the mail
    // box is the box subfolder, created next.
    QStringList args{QStringLiteral(PAGORA_SMTP_SERVER_SCRIPT), QStringLiteral("--dir"), dir + QStringLiteral("/box")};
    QDir().mkpath(dir + QStringLiteral("/box"));
    if (o.tls) {
        QFile ext(dir + QStringLiteral("/server.ext"));
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0) {
            *error = QStringLiteral("cannot write the certificate extension file");
            return false;
        }
        ext.close();
        const QString openssl = QStringLiteral("openssl");
        // The openssl file names are relative and resolve inside the temporary folder because run
        // sets it as the working directory. The steps are: a self-signed CA with an unencrypted
        // key (-nodes), then a server key and request, then the request signed by that CA with the
        // extension file. Each is valid for two days. caFile() later points at the ca.pem made
        // here.
        if (!run(openssl,
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=Pagora Test CA")},
                 dir, error) ||
            !run(
                openssl,
                {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                 QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                dir, error) ||
            !run(openssl,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                  QStringLiteral("server.ext")},
                 dir, error))
            return false;
        args << QStringLiteral("--cert") << dir + QStringLiteral("/server.pem") << QStringLiteral("--key")
             << dir + QStringLiteral("/server.key");
    }
    if (!o.login.isEmpty()) {
        QFile pw(dir + QStringLiteral("/password"));
        // The password is written as UTF-8 with no trailing newline, and the file is closed before
        // the script can read it.
        if (!pw.open(QIODevice::WriteOnly) || pw.write(o.password.toUtf8()) < 0) {
            *error = QStringLiteral("cannot write the password file");
            return false;
        }
        pw.close();
        args << QStringLiteral("--login") << o.login << QStringLiteral("--password-file") << pw.fileName();
    }
    // A zero or negative limit leaves the flag out, so the script keeps its own default; the same
    // holds for dropDataFrom below.
    if (o.sizeLimit > 0)
        args << QStringLiteral("--size") << QString::number(o.sizeLimit);
    if (o.dropDataFrom > 0)
        args << QStringLiteral("--drop-data") << QString::number(o.dropDataFrom);
    // The server's stderr goes straight to the test's stderr, so its tracebacks show up in test
    // logs; stdout stays with QProcess.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    const QString portFile = dir + QStringLiteral("/box/port");
    QDeadlineTimer deadline(20000);
    // The server counts as up once box/port exists. The loop polls every 20 ms for up to 20 s and
    // gives up early if python3 has already exited.
    while (!QFile::exists(portFile)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            *error = QStringLiteral("the SMTP server did not come up");
            // Stops the process before reporting, so a server that is still running but never
            // wrote its port does not outlive the failed start.
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    // trimmed drops a trailing newline before toInt. A file that does not parse gives 0, and start
    // then returns false.
    m_port = fileBytes(portFile).trimmed().toInt();
    return m_port > 0;
}

void SmtpTestServer::stop() {
    // Returns at once when nothing runs, which lets the destructor call it after an explicit stop
    // or a failed start.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // terminate asks the process to end; only if it is still running after 5 s is it killed,
    // followed by another wait of up to 5 s.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::vector<SmtpTestServer::Mail> SmtpTestServer::mails() const {
    std::vector<Mail> out;
    const QString box = m_dir.path() + QStringLiteral("/box/");
    for (int n = 1;; ++n) {
        // Message n lives under a three-digit, zero-padded base name: n = 1 gives box/001, and n =
        // 12 gives box/012. The loop ends at the first missing .eml, so messages after a gap in
        // the numbering are not read.
        const QString base = box + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFile::exists(base + QStringLiteral(".eml")))
            break;
        Mail m;
        m.raw = fileBytes(base + QStringLiteral(".eml"));
        // The envelope file holds one prefixed line per field; a "to " line may repeat, and each
        // one appends a recipient. Unknown lines are ignored.
        for (const QByteArray& line : fileBytes(base + QStringLiteral(".env")).split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (l.startsWith(QLatin1String("from ")))
                m.from = l.mid(5);
            else if (l.startsWith(QLatin1String("to ")))
                m.recipients << l.mid(3);
            else if (l.startsWith(QLatin1String("auth ")))
                m.login = l.mid(5);
        }
        for (const QByteArray& line : fileBytes(base + QStringLiteral(".headers")).split('\n')) {
            const QString l = QString::fromUtf8(line);
            // colon > 0 requires a non-empty name. For example, "Subject: Hi" gives colon 7, key
            // "subject" and value "Hi". Repeated headers collect under one key, and lines without
            // ": " are dropped.
            const qsizetype colon = l.indexOf(QLatin1String(": "));
            if (colon > 0)
                m.headers[l.left(colon).toLower()] << l.mid(colon + 2);
        }
        m.body = QString::fromUtf8(fileBytes(base + QStringLiteral(".body")));
        const QDir files(base + QStringLiteral(".files"));
        // Each regular file in the .files folder becomes one attachment, keyed by its file name; a
        // missing folder gives none.
        for (const QString& name : files.entryList(QDir::Files))
            m.files.insert(name, fileBytes(files.filePath(name)));
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace pagora::test
