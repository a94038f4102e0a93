// SPDX-License-Identifier: GPL-3.0-or-later
#include <allheaders.h>
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "profiling/ProfilingFixtures.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// pagora-batch run as a user runs it: its own home folder and settings.
class BatchCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path("home/Cache"));
        QDir().mkpath(path("out"));
        batch = path("scans/batch.tif");
        QDir().mkpath(path("scans"));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    struct Result {
        int exitCode = -1;
        QStringList lines;
        QString err;
    };
    Result run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PAGORA_HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("etc"));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("PAGORA_BIN") + QStringLiteral("/pagora-batch"), args);
        Result r;
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    QString settings() const {
        QFile f(path("config/Pagora/Pagora.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QByteArray digest(const QString& file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QTemporaryDir dir;
    QString batch;
};

}  // namespace

TEST_F(BatchCommandTest, SplitsAtSeparatorsAndNeverTouchesTheInput) {
    ASSERT_TRUE(writeBatch(batch, 12, {4, 9}));
    const QByteArray before = digest(batch);
    const QDateTime modified = QFileInfo(batch).lastModified();
    auto r = run({QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--output"),
                  path("out"), QStringLiteral("--pdf"), QStringLiteral("--pdf-output"), path("pdf"),
                  QStringLiteral("--base-name"), QStringLiteral("Doc_"), QStringLiteral("--base-number"),
                  QStringLiteral("7"), QStringLiteral("--fill-zeros"), QStringLiteral("3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/Doc_007.tif\t3|") + path("out/Doc_008.tif\t4|") + path("out/Doc_009.tif\t3")).toStdString());
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(storedData(path("out/Doc_008.tif"), p), storedData(batch, p + 4));
    EXPECT_TRUE(QFileInfo::exists(path("pdf/Doc_009.pdf")));
    EXPECT_EQ(digest(batch), before);
    EXPECT_EQ(QFileInfo(batch).lastModified(), modified);
    EXPECT_FALSE(settings().contains(QStringLiteral("ImageBaseNumber"))) << "a number given for one run is not kept";
    EXPECT_TRUE(QDir(path("home/Cache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the private working folder is gone";

    // The settings' numbering goes on from run to run, and existing documents stop the run.
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.size(), 3);
    EXPECT_TRUE(r.lines.first().startsWith(path("out/Image_1.tif")));
    EXPECT_TRUE(settings().contains(QStringLiteral("ImageBaseNumber=4")));
    const QByteArray first = digest(path("out/Image_1.tif"));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--base-number"),
             QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("Existing images starting at ") + path("out/Image_1.tif")))
        << r.err.toStdString();
    EXPECT_EQ(digest(path("out/Image_1.tif")), first);
}

TEST_F(BatchCommandTest, FixedCountsAndWhiteSeparators) {
    ASSERT_TRUE(writeBatch(batch, 5, {}));
    auto r = run({QStringLiteral("profile"), batch, QStringLiteral("--fixed"), QStringLiteral("2"),
                  QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"), QStringLiteral("F")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/F1.tif\t2|") + path("out/F2.tif\t2|") + path("out/F3.tif\t1")).toStdString());

    // Blank sheets between documents: at least 99.5 % white.
    PixPtr a = textPage(200, 300, 1), blank(pixCreate(200, 300, 1)), b = textPage(200, 300, 2);
    ASSERT_TRUE(writePages(batch, {a.get(), blank.get(), b.get()}));
    r = run({QStringLiteral("profile"), batch, QStringLiteral("--separators"), QStringLiteral("--pct-white"),
             QStringLiteral("99.5"), QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"),
             QStringLiteral("W"), QStringLiteral("--base-number"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines.join(QLatin1Char('|')).toStdString(),
              (path("out/W1.tif\t1|") + path("out/W2.tif\t1")).toStdString());
}

TEST_F(BatchCommandTest, ClearErrors) {
    ASSERT_TRUE(writeBatch(batch, 2, {}));
    QFile junk(path("scans/junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a tiff");
    junk.close();
    struct Case {
        QStringList args;
        int exitCode;
        QString says;
    };
    const Case cases[] = {
        {{QStringLiteral("profile"), QStringLiteral("--help")}, 0, QString()},
        {{QStringLiteral("profile"), path("scans/none.tif")}, 1, QStringLiteral("does not exist")},
        {{QStringLiteral("profile"), path("scans/junk.tif")}, 1, QStringLiteral("is not a TIFF file")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--fixed"), QStringLiteral("0")},
         2,
         QStringLiteral("--fixed takes a page count")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--bogus")}, 2, QStringLiteral("unknown option --bogus")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("missing")},
         1,
         QStringLiteral("Unable to properly access your output directory")},
        {{QStringLiteral("profile"), batch, QStringLiteral("--output"), path("out"), QStringLiteral("--base-name"),
          QStringLiteral("../up")},
         1,
         QStringLiteral("cannot name a document file")},
        {{QStringLiteral("frobnicate")}, 2, QStringLiteral("unknown command")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (!c.says.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        }
    }
    const auto help = run({QStringLiteral("profile"), QStringLiteral("--help")});
    for (const char* option : {"--output", "--separators", "--pct-white", "--white", "--black", "--fixed", "--barcode",
                               "--pdf", "--pdf-output", "--base-name", "--base-number", "--fill-zeros"})
        EXPECT_TRUE(help.lines.join(QLatin1Char('\n')).contains(QLatin1String(option))) << option;
    EXPECT_TRUE(QDir(path("out")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("up.tif")));
}
