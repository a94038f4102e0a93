// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageVisits.h"
#include "profiling/DocumentSeparation.h"
#include "profiling/SeparatorSearch.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::TestHome;

namespace {
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}
}  // namespace

TEST(WorkFolders, WriteTestLeavesNothingAndNeedsTheCacheFolder) {
    TestHome home;
    EXPECT_TRUE(gbCacheWritable(home.home()));
    EXPECT_TRUE(QDir(home.path("Cache")).entryList(QDir::Files).isEmpty());

    TestHome noCache(false);
    EXPECT_FALSE(gbCacheWritable(noCache.home()));
    EXPECT_FALSE(QFileInfo::exists(noCache.path("Cache")));  // the test creates nothing
}

TEST(WorkFolders, ReadOnlyCacheFailsTheWriteTest) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TestHome home;
    QFile::setPermissions(home.path("Cache"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(gbCacheWritable(home.home()));
    QFile::setPermissions(home.path("Cache"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(WorkFolders, PreparationMakesAllNineFoldersAndRemovesLeftovers) {
    TestHome home;
    touch(home.path("Cache/~Pagoratmp2.tif"));
    touch(home.path("Cache/Pagoratmp.tif~"));
    touch(home.path("Cache/ocroutput.txt"));
    touch(home.path("Cache/keep-me.tif"));
    gxPrepareWorkFolders(home.home(), home.path("Cache"), home.path("Deleted"));
    for (const QString& sub :
         QStringList{"Cache", "Deleted", "Output", "Input", "Samples", "Jobtypes", "WorkFlow", "KFI", "Templates"})
        EXPECT_TRUE(QFileInfo(home.path(sub)).isDir()) << sub.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path("Cache/~Pagoratmp2.tif")));
    EXPECT_FALSE(QFileInfo::exists(home.path("Cache/Pagoratmp.tif~")));
    EXPECT_FALSE(QFileInfo::exists(home.path("Cache/ocroutput.txt")));
    EXPECT_TRUE(QFileInfo::exists(home.path("Cache/keep-me.tif")));

    // Deleted between runs: made again.
    QDir(home.path("Output")).removeRecursively();
    QDir(home.path("KFI")).removeRecursively();
    gxPrepareWorkFolders(home.home(), home.path("Cache"), home.path("Deleted"));
    EXPECT_TRUE(QFileInfo(home.path("Output")).isDir());
    EXPECT_TRUE(QFileInfo(home.path("KFI")).isDir());
}

// A fresh home has the sample separator sheet, so Insert Separator works at once;
// a sheet the user put there is left alone.
TEST(WorkFolders, ADefaultSeparatorSheetIsInTheSamplesOfAFreshHome) {
    TestHome home;
    const QString sheet = home.path("Samples/def_sep.tif");
    QFile::remove(sheet);
    gxPrepareWorkFolders(home.home(), home.path("Cache"), home.path("Deleted"));
    EXPECT_EQ(DocumentSeparation::defaultSeparatorFile(home.home()), sheet);
    ASSERT_EQ(ImagingControl::pageCount(sheet), 1);
    PageInfo info;
    QString error;
    ASSERT_TRUE(ImagingControl::pageInfo(sheet, 1, &info, &error)) << error.toStdString();
    EXPECT_EQ(info.bitsPerSample, 1u);
    EXPECT_EQ(int(info.width), 1654);  // A4 at 200 dpi
    EXPECT_EQ(int(info.height), 2339);
    const SeparatorSearch::Outcome found =
        SeparatorSearch::run(*PageSource::open(sheet, nullptr), SeparatorRule{});  // black sheets, 10 %
    EXPECT_EQ(found.separators, QList<int>{1});

    QFile::remove(sheet);
    touch(sheet);
    gxPrepareWorkFolders(home.home(), home.path("Cache"), home.path("Deleted"));
    EXPECT_EQ(QFileInfo(sheet).size(), 1);
}

TEST(WorkFolders, TheInstalledSampleSheetIsCopiedIntoAFreshHome) {
    TestHome home;
    const QString data = home.path("share/pagora");
    home.writeFile(data + "/Samples/def_sep.tif", "shipped sheet");
    qputenv("PAGORA_DATA_DIR", data.toLocal8Bit());
    EXPECT_EQ(pagoraDataFolder(), data);
    const QString sheet = home.path("Samples/def_sep.tif");
    QFile::remove(sheet);
    gxPrepareWorkFolders(home.home(), home.path("Cache"), home.path("Deleted"));
    qunsetenv("PAGORA_DATA_DIR");
    QFile copied(sheet);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "shipped sheet");
    EXPECT_FALSE(QFileInfo::exists(sheet + ".part"));
    // Without the variable the data folder is found from the executable, as installed.
    EXPECT_EQ(pagoraDataFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/pagora"));
}

TEST(WorkFolders, PerUserFoldersCleanOnlyTheUsersCache) {
    TestHome home;
    touch(home.path("Cache/~Pagoratmp3.tif"));
    QDir().mkpath(home.path("Cache/alice"));
    touch(home.path("Cache/alice/~Pagoratmp3.tif"));
    gxPrepareWorkFolders(home.home(), home.path("Cache/alice"), home.path("Deleted/alice"));
    EXPECT_TRUE(QFileInfo(home.path("Deleted/alice")).isDir());
    EXPECT_FALSE(QFileInfo::exists(home.path("Cache/alice/~Pagoratmp3.tif")));
    EXPECT_TRUE(QFileInfo::exists(home.path("Cache/~Pagoratmp3.tif")));
}

TEST(WorkFolders, PermissionMessageNamesTheCacheFolder) {
    const QString m = cachePermissionMessage("/opt/pagora");
    EXPECT_TRUE(
        m.startsWith("Warning, this user does not have permissions to write to the /opt/pagora/Cache directory!\r\n"));
    EXPECT_TRUE(m.endsWith("/opt/pagora/Cache directory and it's sub directories"));
}
