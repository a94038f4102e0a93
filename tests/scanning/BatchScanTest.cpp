// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch scan, run as a script would run it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ScanTestSupport.h"
#include "viewer/ImagingControl.h"

using namespace pagora;
using namespace pagora::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class BatchScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/home/Cache"));
        QDir().mkpath(dir.path() + QStringLiteral("/sane-jam"));
        QFile conf(dir.path() + QStringLiteral("/sane-jam/dll.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("test\n");
        conf.close();
        QFile jam(dir.path() + QStringLiteral("/sane-jam/test.conf"));
        ASSERT_TRUE(jam.open(QIODevice::WriteOnly));
        jam.write("number_of_devices 1\nread-status-code \"SANE_STATUS_JAMMED\"\n");
    }

    ToolRun run(const QStringList& args, const QString& saneDir = {}) {
        useSaneTestBackend();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), dir.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("PAGORA_SECRET_STORE"), QStringLiteral("memory"));
        if (!saneDir.isEmpty())
            env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneDir);
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"),
                QStringList{QStringLiteral("scan")} + args);
        EXPECT_TRUE(p.waitForFinished(60000)) << qPrintable(p.program() + QStringLiteral(": ") + p.errorString());
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
};

TEST_F(BatchScanTest, ScansAppendsInsertsAndStopsCleanly) {
    EXPECT_EQ(run({QStringLiteral("--help")}).exitCode, 0);

    const QString tif = file(QStringLiteral("batch.tif"));
    ToolRun r = run(
        {tif, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("%1 page 1\n%1 page 2\n%1 page 3\n").arg(tif));
    EXPECT_EQ(ImagingControl::pageCount(tif), 3);
    EXPECT_FALSE(QFile::exists(tif + QStringLiteral("~")));

    r = run({tif, QStringLiteral("--action"), QStringLiteral("insert"), QStringLiteral("--start"), QStringLiteral("2"),
             QStringLiteral("--pages"), QStringLiteral("2"), QStringLiteral("--source"), QStringLiteral("feeder")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("%1 page 2\n%1 page 3\n").arg(tif));
    EXPECT_EQ(ImagingControl::pageCount(tif), 5);

    // Errors: the file is left as it is.
    const QByteArray before = fileBytes(tif);
    r = run({tif, QStringLiteral("--device"), QStringLiteral("nosuch:0")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no scanner is named 'nosuch:0' (found: test:0, test:1)")));
    r = run({tif, QStringLiteral("--job-type"), QStringLiteral("Invoices")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("there is no job type 'Invoices'")));
    r = run({tif, QStringLiteral("--source"), QStringLiteral("feeder")}, dir.path() + QStringLiteral("/sane-jam"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("the scan stopped: Unable to acquire.  Error code is:6")));
    EXPECT_EQ(fileBytes(tif), before);

    const QString junk = file(QStringLiteral("junk.tif"));
    const QByteArray junkBytes("II*\0 this is not a TIFF", 23);
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(junkBytes);
    j.close();
    r = run({junk});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not a TIFF file with pages; it is left alone")));
    EXPECT_EQ(fileBytes(junk), junkBytes);

    r = run({tif, QStringLiteral("--action"), QStringLiteral("delete"), QStringLiteral("--start"), QStringLiteral("4"),
             QStringLiteral("--pages"), QStringLiteral("9")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ImagingControl::pageCount(tif), 3);
}

}  // namespace
