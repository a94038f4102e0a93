// SPDX-License-Identifier: GPL-3.0-or-later
// Printing to a real CUPS queue: a cupsd of the test's own (its configuration, spool, cache,
// state and logs in a temporary folder, listening on a socket there and a free loopback port)
// with a queue of the PDF printer driver (cups-pdf), reached through CUPS_SERVER. The PDF the
// driver writes must hold the same sheets as pagora-batch print --pdf of the same pages.
//
// cups-pdf reads its settings only from /etc/cups/cups-pdf.conf (a path built into the driver),
// whose Debian default writes into the PDF folder of the job owner's home; the test takes its
// file from there by the job's unique name and removes it. cupsd runs the driver as root only
// when cupsd itself runs as root, so the test is skipped for other users.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "PrintFixtures.h"
#include "ViewerFixture.h"
#include "support/TestData.h"

using namespace pagora;
using namespace pagora::test;

namespace {

class PrivateCups {
  public:
    PrivateCups() {
        if (!m_dir.isValid())
            return;
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        const QString d = m_dir.path();
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/spool/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                             "User lp\nGroup lp\nSystemGroup root\nFileDevice No\nSandboxing Relaxed\n")
                  .arg(d));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nListen %2/cups.sock\nLogLevel info\nBrowsing No\n"
                             "DefaultAuthType None\nWebInterface No\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(port)
                  .arg(d));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CUPS_SERVER"), socket());
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                       QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
        if (!m_cupsd.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (runProcess(QStringLiteral("lpstat"), {QStringLiteral("-r")}, m_env).out.contains("is running")) {
                m_running = true;
                break;
            }
            QThread::msleep(100);
        }
    }
    ~PrivateCups() {
        // Stopped also when the test failed.
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished();
            }
        }
    }
    bool running() const { return m_running; }
    QString socket() const { return m_dir.path() + QStringLiteral("/cups.sock"); }
    const QProcessEnvironment& env() const { return m_env; }
    QString errorLog() const {
        QFile f(m_dir.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(3000)) : QString();
    }

  private:
    void write(const QString& name, const QString& text) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QTemporaryDir m_dir{QStringLiteral("/tmp/pagora-cups-XXXXXX")};
    QProcess m_cupsd;
    QProcessEnvironment m_env;
    bool m_running = false;
};

// The file cups-pdf writes for a job, removed when the test ends.
struct DriverOutput {
    QString path;
    ~DriverOutput() {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

}  // namespace

TEST(CupsPrintTest, CupsPdfQueueGetsTheSameSheetsAsThePdfFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "cupsd runs the cups-pdf driver only when it runs as root";
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")) ||
        !QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
        GTEST_SKIP() << "cups and printer-driver-cups-pdf are not installed";

    PrivateCups cups;
    ASSERT_TRUE(cups.running()) << cups.errorLog().toStdString();
    const ProcessRun added = runProcess(QStringLiteral("lpadmin"),
                                        {QStringLiteral("-p"), QStringLiteral("pagora-pdf"), QStringLiteral("-E"),
                                         QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                                         QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd")},
                                        cups.env());
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    QTemporaryDir dir;
    // A unique job name: the driver names its file after it.
    const QString name = QStringLiteral("pagoracups%1x%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    const QString file = dir.filePath(name + QStringLiteral(".tif"));
    ASSERT_TRUE(writePages(file, {cornerPage(850, 1100), cornerPage(1100, 850), cornerPage(850, 1100)}));

    const QString batch = qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch");
    const ProcessRun printed = runProcess(
        batch, {QStringLiteral("print"), file, QStringLiteral("--printer"), QStringLiteral("pagora-pdf")}, cups.env());
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_EQ(printed.out.trimmed(), "pagora-pdf\t3");
    const QString reference = dir.filePath(QStringLiteral("reference.pdf"));
    ASSERT_EQ(runProcess(batch, {QStringLiteral("print"), file, QStringLiteral("--pdf"), reference}).exitCode, 0);

    // The driver writes into the job owner's home.
    const passwd* owner = ::getpwuid(::geteuid());
    ASSERT_NE(owner, nullptr);
    const QDir outDir(QString::fromLocal8Bit(owner->pw_dir) + QStringLiteral("/PDF"));
    DriverOutput out;
    QElapsedTimer t;
    t.start();
    while (out.path.isEmpty() && t.elapsed() < 60000) {
        const QStringList found = outDir.entryList({name + QStringLiteral("*.pdf")}, QDir::Files);
        // Read only once the driver has finished with it (the queue is empty).
        if (!found.isEmpty() && runProcess(QStringLiteral("lpstat"), {QStringLiteral("-o")}, cups.env()).out.isEmpty())
            out.path = outDir.filePath(found.first());
        else
            QThread::msleep(200);
    }
    ASSERT_FALSE(out.path.isEmpty()) << "no PDF from cups-pdf in " << outDir.path().toStdString() << "\n"
                                     << cups.errorLog().toStdString();

    ASSERT_EQ(pdfSheets(out.path), 3);
    EXPECT_EQ(pdfPageSize(out.path), pdfPageSize(reference));
    for (int sheet = 1; sheet <= 3; ++sheet)
        EXPECT_LT(differentShare(renderSheet(out.path, sheet, 30), renderSheet(reference, sheet, 30)), 0.005) << sheet;
}
