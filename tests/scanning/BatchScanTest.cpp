// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch scan, run as a script would run it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "ScanTestSupport.h"
#include "imaging/ImagingControl.h"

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

    // A SANE configuration folder of its own: the test backend with one device and these options.
    QString saneConfig(const QString& name, const QByteArray& testConf) {
        const QString d = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(d);
        QFile conf(d + QStringLiteral("/dll.conf"));
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("test\n");
        conf.close();
        QFile test(d + QStringLiteral("/test.conf"));
        EXPECT_TRUE(test.open(QIODevice::WriteOnly));
        test.write("number_of_devices 1\n" + testConf);
        return d;
    }

    // fileSizeBlocks: the largest file the tool may write, in the shell's 512-byte blocks (0: no limit).
    ToolRun run(const QStringList& args, const QString& saneDir = {}, int fileSizeBlocks = 0) {
        useSaneTestBackend();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), dir.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("PAGORA_SECRET_STORE"), QStringLiteral("memory"));
        if (!saneDir.isEmpty())
            env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneDir);
        p.setProcessEnvironment(env);
        const QString tool = qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch");
        if (fileSizeBlocks > 0)
            p.start(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"),
                                QStringLiteral("ulimit -f %1 && exec \"$0\" \"$@\"").arg(fileSizeBlocks), tool,
                                QStringLiteral("scan")} +
                        args);
        else
            p.start(tool, QStringList{QStringLiteral("scan")} + args);
        // Longer than the case's time-out: when SANE's test backend hangs a scan, the case times
        // out as a whole and runs again from a fresh folder.
        EXPECT_TRUE(p.waitForFinished(120000)) << qPrintable(p.program() + QStringLiteral(": ") + p.errorString());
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

// A page that could not be written is neither listed nor counted as kept, and
// the tool fails: nothing at all when the folder cannot hold the file, the
// pages before it when the file size limit is reached in the middle of a feeder run.
TEST_F(BatchScanTest, PagesThatCouldNotBeWrittenAreNotListed) {
    const QString notADir = file(QStringLiteral("notadir"));
    QFile plain(notADir);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ToolRun r = run({notADir + QStringLiteral("/x.tif"), QStringLiteral("--device"), QStringLiteral("test:0")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Page 1 of the scan could not be added to the batch")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("No page was scanned before it."))) << r.err.toStdString();

    // Ten feeder pages make a file of this size; half of it is the limit.
    const QString whole = file(QStringLiteral("whole.tif"));
    r = run(
        {whole, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("10")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(ImagingControl::pageCount(whole), 10);
    const int limit = int(QFileInfo(whole).size() / 2 / 512);
    const QString cut = file(QStringLiteral("cut.tif"));
    r = run(
        {cut, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("10")},
        {}, limit);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const int kept = ImagingControl::pageCount(cut);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 10);
    QString listed;
    for (int p = 1; p <= kept; ++p)
        listed += QStringLiteral("%1 page %2\n").arg(cut).arg(p);
    EXPECT_EQ(r.out, listed);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Page %1 of the scan could not be added to the batch").arg(kept + 1)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("(%1 pages in %2)").arg(kept).arg(cut))) << r.err.toStdString();
}

// With blank page removal, the pages listed are the ones the file holds afterwards.
TEST_F(BatchScanTest, BlankPagesRemovedAfterTheScanAreNotListed) {
    QDir().mkpath(dir.path() + QStringLiteral("/config/Pagora"));
    QFile ini(dir.path() + QStringLiteral("/config/Pagora/Pagora.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nIEDeleteBlankPages=1\n");
    ini.close();
    const QString white = saneConfig(QStringLiteral("sane-white"), "test-picture \"Solid white\"\n");

    const QString tif = file(QStringLiteral("blank.tif"));
    ToolRun r =
        run({tif, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("3")},
            white);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("3 pages scanned, all blank and deleted; no page is left")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(tif));

    // Black pages stay and are listed; white ones added to them go.
    r = run(
        {tif, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("2")});
    EXPECT_EQ(r.out, QStringLiteral("%1 page 1\n%1 page 2\n").arg(tif));
    r = run({tif, QStringLiteral("--source"), QStringLiteral("feeder"), QStringLiteral("--pages"), QStringLiteral("3")},
            white);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("3 pages scanned, 3 blank pages deleted, 2 pages in")))
        << r.err.toStdString();
    EXPECT_EQ(ImagingControl::pageCount(tif), 2);
}

}  // namespace
