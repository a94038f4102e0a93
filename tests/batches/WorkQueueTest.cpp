// SPDX-License-Identifier: GPL-3.0-or-later
// The work queue: which file is taken and when, and that a file on its way from the
// input folder into the WorkFlow folder is never lost.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "batches/WorkQueue.h"
#include "common/Paths.h"
#include "folders/WorkFolders.h"
#include "imaging/SafeFile.h"
#include "startup/Globals.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

using namespace pagora;
using namespace pagora::test;

namespace {

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(file);
    f.write(bytes);
}

QSet<QString> namesIn(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

// A folder on another file system than `near`: one under /dev/shm when that is another
// file system, else a tmpfs mounted for the test (as root). Null, with the reason, when
// neither can be had.
class OtherFileSystem {
  public:
    static std::unique_ptr<OtherFileSystem> make(const QString& near, QString* whyNot, bool* offered) {
        auto fs = std::unique_ptr<OtherFileSystem>(new OtherFileSystem);
        const dev_t here = deviceOf(near);
        *offered = false;
        if (QFileInfo(QStringLiteral("/dev/shm")).isDir() && deviceOf(QStringLiteral("/dev/shm")) != here) {
            *offered = true;
            fs->m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/pagora-queue-XXXXXX"));
            if (fs->m_dir->isValid() && deviceOf(fs->m_dir->path()) != here) {
                fs->m_path = fs->m_dir->path();
                return fs;
            }
        }
        if (::geteuid() == 0) {
            *offered = true;
            fs->m_dir = std::make_unique<QTemporaryDir>();
            if (fs->m_dir->isValid() &&
                ::mount("tmpfs", QFile::encodeName(fs->m_dir->path()).constData(), "tmpfs", 0, "size=16m") == 0) {
                fs->m_mounted = true;
                fs->m_path = fs->m_dir->path();
                return fs;
            }
        }
        *whyNot = QStringLiteral(
            "no second file system: /dev/shm is missing or on the same file system, and a "
            "tmpfs cannot be mounted here (needs root)");
        return nullptr;
    }
    ~OtherFileSystem() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    QString path() const { return m_path; }

  private:
    OtherFileSystem() = default;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    bool m_mounted = false;
};

// The viewer as the queue sees it: what was loaded, and whether a page is shown.
struct FakeQueueViewer final : WorkQueueViewer {
    bool shows = false;
    bool loads = true;
    QStringList loaded;
    QList<QByteArray> loadedBytes;
    bool showsPage() const override { return shows; }
    bool loadItem(const QString& path) override {
        loaded << QFileInfo(path).fileName();
        loadedBytes << readAll(path);
        return loads;
    }
};

class Queue : public ::testing::Test {
  protected:
    void SetUp() override {
        Globals& G = g();
        G.gbStandAlone = true;
        G.gcProgramFolder = home.home();
        G.gcInputFolder = home.path(QStringLiteral("Input"));
        QDir().mkpath(G.gcInputFolder);
        QDir().mkpath(WorkQueue::workFolder());
        queue.setSettleTime(0);
    }
    void TearDown() override { setIoFaultHook(nullptr); }
    QString input(const QString& name) const { return QDir(g().gcInputFolder).filePath(name); }
    QString work(const QString& name) const { return QDir(WorkQueue::workFolder()).filePath(name); }

    TestHome home;
    ScopedFakeUi fake;
    FakeQueueViewer viewer;
    WorkQueue queue{&viewer};
};

}  // namespace

TEST_F(Queue, AnUnfinishedItemComesFirstAndEveryInputFileOnceWhateverTheListingOrder) {
    writeBytes(work("left.TIF"), "left over");
    const QSet<QString> dropped = {"a.tif", "B.TIF", "c.Tif"};
    for (const QString& name : dropped)
        writeBytes(input(name), name.toUtf8());
    writeBytes(input("notes.pdf"), "pdf");
    writeBytes(input("d.tiff"), "not a queue item");

    queue.openQueue();
    ASSERT_EQ(viewer.loaded, QStringList{"left.TIF"});
    EXPECT_EQ(g().gcQueueItem, "left.TIF");
    EXPECT_TRUE(g().gbQueueOpen && g().gbQueueItemActive);
    EXPECT_EQ(namesIn(g().gcInputFolder).size(), 5) << "nothing is moved from the input folder in that poll";

    // Each finished item goes and the next comes, in whatever order the folder lists them.
    QSet<QString> taken;
    for (int i = 0; i < 3; ++i) {
        queue.finishItem();
        ASSERT_EQ(viewer.loaded.size(), i + 2);
        const QString name = viewer.loaded.last();
        taken.insert(name);
        EXPECT_EQ(g().gcQueueItem, name);
        EXPECT_EQ(viewer.loadedBytes.last(), name.toUtf8()) << "the item keeps its content";
        EXPECT_EQ(namesIn(WorkQueue::workFolder()), QSet<QString>{name}) << "the finished item was deleted";
        EXPECT_FALSE(QFile::exists(input(name)));
    }
    EXPECT_EQ(taken, dropped);
    EXPECT_TRUE(fake->messages.isEmpty());

    queue.finishItem();
    EXPECT_EQ(fake->last(), WorkQueue::noMoreWorkText());
    EXPECT_EQ(fake->messages.last().icon, MsgIcon::Exclamation);
    EXPECT_FALSE(g().gbQueueOpen || g().gbQueueItemActive);
    EXPECT_TRUE(g().gcQueueItem.isEmpty());
    EXPECT_EQ(namesIn(g().gcInputFolder), (QSet<QString>{"notes.pdf", "d.tiff"})) << "other files are never touched";
    EXPECT_TRUE(namesIn(WorkQueue::workFolder()).isEmpty());
}

TEST_F(Queue, WhenThePollDoesNothing) {
    // Empty folders: the warning, and the queue can be opened again.
    queue.openQueue();
    EXPECT_EQ(fake->texts(), QStringList{WorkQueue::noMoreWorkText()});
    EXPECT_FALSE(g().gbQueueOpen);

    // A page is shown: nothing loaded, nothing said, nothing moved.
    fake->clear();
    writeBytes(input("a.tif"), "a");
    viewer.shows = true;
    queue.openQueue();
    EXPECT_TRUE(viewer.loaded.isEmpty());
    EXPECT_TRUE(fake->messages.isEmpty());
    EXPECT_TRUE(QFile::exists(input("a.tif")));

    // DMS modes: the queue does nothing.
    viewer.shows = false;
    g().gbStandAlone = false;
    g().gbBatchMode = true;
    queue.openQueue();
    EXPECT_TRUE(viewer.loaded.isEmpty());
    EXPECT_TRUE(QFile::exists(input("a.tif")));
}

TEST_F(Queue, AnItemThatDoesNotOpenLeavesTheQueueOpenWithoutAnItem) {
    writeBytes(input("bad.tif"), "not a tiff");
    viewer.loads = false;
    queue.openQueue();
    EXPECT_TRUE(g().gbQueueOpen);
    EXPECT_FALSE(g().gbQueueItemActive);
    EXPECT_TRUE(QFile::exists(work("bad.tif"))) << "the file is kept in the WorkFlow folder";
    // Gone from the work folder before it is loaded: Process_Work says no.
    QFile::remove(work("bad.tif"));
    EXPECT_FALSE(queue.processWork(QStringLiteral("bad.tif")));
}

TEST_F(Queue, AMissingInputFolderIsReportedAndEndsTheQueue) {
    QDir(g().gcInputFolder).removeRecursively();
    queue.openQueue();
    ASSERT_EQ(fake->messages.size(), 2);
    EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(fake->messages[0].text.contains(QDir::toNativeSeparators(g().gcInputFolder)));
    EXPECT_EQ(fake->last(), WorkQueue::noMoreWorkText());
    EXPECT_FALSE(g().gbQueueOpen);
}

TEST_F(Queue, OnOneFileSystemTheFileIsRenamedNeverOverAnother) {
    writeBytes(input("a.tif"), "new pages");
    const ino_t inode = inodeOf(input("a.tif"));
    QString error;
    EXPECT_EQ(WorkQueue::takeFile(input("a.tif"), WorkQueue::workFolder(), 0, &error), TakeOutcome::Moved);
    EXPECT_EQ(inodeOf(work("a.tif")), inode) << "renamed, not copied";
    EXPECT_FALSE(QFile::exists(input("a.tif")));

    // A file of that name in the WorkFlow folder is never replaced: both stay as they are.
    writeBytes(input("a.tif"), "second drop");
    EXPECT_EQ(WorkQueue::takeFile(input("a.tif"), WorkQueue::workFolder(), 0, &error), TakeOutcome::Failed);
    EXPECT_TRUE(error.contains("already")) << qPrintable(error);
    EXPECT_EQ(readAll(work("a.tif")), "new pages");
    EXPECT_EQ(readAll(input("a.tif")), "second drop");
}

TEST_F(Queue, AFileStillBeingWrittenIsLeftForTheNextPoll) {
    writeBytes(input("growing.tif"), "first part");
    // A writer adds to the file while the queue watches it; the window goes on meanwhile.
    bool ran = false;
    QTimer::singleShot(30, [&] {
        QFile f(input("growing.tif"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" second part");
        ran = true;
    });
    queue.setSettleTime(300);
    queue.openQueue();
    EXPECT_TRUE(ran) << "events were handled during the wait";
    EXPECT_TRUE(viewer.loaded.isEmpty());
    EXPECT_TRUE(QFile::exists(input("growing.tif")));
    EXPECT_TRUE(namesIn(WorkQueue::workFolder()).isEmpty());
    EXPECT_EQ(fake->last(), WorkQueue::noMoreWorkText());

    // Once it stays the same it is taken whole.
    queue.setSettleTime(50);
    queue.openQueue();
    ASSERT_EQ(viewer.loaded, QStringList{"growing.tif"});
    EXPECT_EQ(viewer.loadedBytes.last(), "first part second part");
}

TEST_F(Queue, FromAnotherFileSystemTheFileIsCopiedThenDeletedAndAFailedCopyLosesNothing) {
    QString whyNot;
    bool offered = false;
    const auto other = OtherFileSystem::make(home.home(), &whyNot, &offered);
    if (!other) {
        if (qEnvironmentVariable("CI") == QLatin1String("true") && offered)
            FAIL() << qPrintable(whyNot);
        GTEST_SKIP() << qPrintable(whyNot);
    }
    g().gcInputFolder = other->path();
    ASSERT_NE(deviceOf(g().gcInputFolder), deviceOf(WorkQueue::workFolder()));
    QByteArray pages(300000, '\0');
    for (int i = 0; i < pages.size(); ++i)
        pages[i] = char(i * 31 % 251);
    writeBytes(input("far.tif"), pages);

    // The copy fails (a full disk): the file stays in the input folder, nothing half-written
    // is left in the WorkFlow folder, and the user is told.
    setIoFaultHook([](IoStep step, const QString&, uint64_t) { return step == IoStep::Write ? ENOSPC : 0; });
    queue.openQueue();
    setIoFaultHook(nullptr);
    EXPECT_TRUE(viewer.loaded.isEmpty());
    EXPECT_EQ(readAll(input("far.tif")), pages);
    EXPECT_TRUE(namesIn(WorkQueue::workFolder()).isEmpty()) << "no copy and no temporary file";
    ASSERT_EQ(fake->messages.size(), 2);
    EXPECT_EQ(fake->messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(fake->messages[0].text.contains("far.tif"));
    EXPECT_EQ(fake->last(), WorkQueue::noMoreWorkText());

    // The flush fails: the same.
    setIoFaultHook([](IoStep step, const QString&, uint64_t) { return step == IoStep::Sync ? EIO : 0; });
    queue.openQueue();
    setIoFaultHook(nullptr);
    EXPECT_EQ(readAll(input("far.tif")), pages);
    EXPECT_TRUE(namesIn(WorkQueue::workFolder()).isEmpty());

    // It works: the copy is whole in the WorkFlow folder and the original is gone.
    fake->clear();
    queue.openQueue();
    ASSERT_EQ(viewer.loaded, QStringList{"far.tif"});
    EXPECT_EQ(viewer.loadedBytes.last(), pages);
    EXPECT_EQ(readAll(work("far.tif")), pages);
    EXPECT_FALSE(QFile::exists(input("far.tif")));
    EXPECT_EQ(namesIn(WorkQueue::workFolder()), QSet<QString>{"far.tif"});
    EXPECT_TRUE(fake->messages.isEmpty());
}
