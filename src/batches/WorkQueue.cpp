// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/WorkQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "common/Paths.h"
#include "common/TaskProgress.h"
#include "common/UserInterface.h"
#include "folders/WorkFolders.h"
#include "imaging/SafeFile.h"
#include "startup/Globals.h"

namespace pagora {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// What tells a file that is still being written from one that is complete.
struct FileMark {
    bool ok = false;
    int err = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileMark& o) const {
        // err is not compared: two marks are equal when both failed or when size and modification
        // time match to the nanosecond.
        return ok == o.ok && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileMark markOf(const QString& path) {
    FileMark m;
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        m.err = errno;
        return m;
    }
    m.ok = true;
    m.size = st.st_size;
    // st_mtim gives nanoseconds, so a write within the same second still changes the mark.
    m.mtime = st.st_mtim;
    return m;
}

// Waits while the window goes on painting (user input waits meanwhile).
void waitPainting(int ms) {
    // A settle time of 0 or less means no wait, and the two marks are taken back to back.
    if (ms <= 0)
        return;
    // With no application object there is no event loop to run, so the thread sleeps.
    if (!QCoreApplication::instance()) {
        ::usleep(useconds_t(ms) * 1000);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input is held back so no command can start while the file is being watched, but the
    // window still repaints.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void syncFolder(const QString& folder) {
    // The folder's directory entry is flushed so a rename or delete survives a crash; a folder
    // that cannot be opened is not synced, and no error is given.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString reason(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Renames without replacing a file of the target's name. 0, or the errno of the failure
// (EXDEV when the two are on different file systems).
int renameNoReplace(const QString& from, const QString& to) {
    // RENAME_NOREPLACE fails with EEXIST instead of replacing a file of the target's name.
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // EINVAL or ENOSYS mean the flag is not supported here; any other errno, EXDEV among them, is
    // returned to the caller.
    if (err != EINVAL && err != ENOSYS)
        return err;
    // A file system that cannot refuse to replace: look first.
    if (QFileInfo::exists(to))
        return EEXIST;
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

}  // namespace

WorkQueueViewer::~WorkQueueViewer() = default;

WorkQueue::WorkQueue(WorkQueueViewer* viewer) : m_viewer(viewer) {}

QString WorkQueue::workFolder() {
    return joinPath(g().gcProgramFolder, folder::WorkFlow);
}

QString WorkQueue::inputFolder() {
    return g().gcInputFolder;
}

QStringList WorkQueue::itemsIn(const QString& folder) {
    // QDir matches name filters without regard to letter case unless told otherwise.
    return QDir(folder).entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Unsorted);
}

TakeOutcome WorkQueue::takeFile(const QString& inputPath, const QString& workFolder, int settleMs, QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return TakeOutcome::Failed;
    };
    const QString name = QFileInfo(inputPath).fileName();
    const QString target = QDir(workFolder).filePath(name);
    const QString shown = QDir::toNativeSeparators(inputPath);

    // The file is looked at twice, settleMs apart; a change of size or time between the two marks
    // means a writer is still at work.
    const FileMark before = markOf(inputPath);
    if (!before.ok)
        return failed(QStringLiteral("%1 could not be read: %2").arg(shown, reason(before.err)));
    waitPainting(settleMs);
    const FileMark settled = markOf(inputPath);
    if (!settled.ok)
        return failed(QStringLiteral("%1 could not be read: %2").arg(shown, reason(settled.err)));
    if (!(settled == before))
        return TakeOutcome::StillWriting;
    // A file already in the work folder is never replaced; the input file stays where it is.
    if (QFileInfo::exists(target))
        return failed(QStringLiteral("%1 was not taken: a file of that name is already in %2.")
                          .arg(shown, QDir::toNativeSeparators(workFolder)));

    const int err = renameNoReplace(inputPath, target);
    if (err == 0) {
        // Both folders are synced after the rename, since the move changes the entries of both.
        syncFolder(workFolder);
        syncFolder(QFileInfo(inputPath).absolutePath());
        return TakeOutcome::Moved;
    }
    if (err != EXDEV)
        return failed(QStringLiteral("%1 could not be moved to %2: %3")
                          .arg(shown, QDir::toNativeSeparators(workFolder), reason(err)));

    // Another file system: a copy made durable under a temporary name and renamed into
    // place; the original goes only once the copy is whole.
    QString copyError;
    bool copied = false;
    ui().runLongTask(
        QStringLiteral("Taking %1 from the queue ... Please Wait").arg(name), 0,
        [&](TaskProgress&) {
            // Total 0 leaves the progress without a page count; the copy is made durable before it
            // counts as done.
            copied = SafeFile::copyFile(inputPath, 0, target, {}, &copyError, SafeFile::Copy::Durable);
            return copied;
        },
        false);
    if (!copied) {
        // Whatever the failed copy left in the work folder is removed, so only the input file
        // remains.
        QFile::remove(target);
        return failed(QStringLiteral("%1 could not be copied to %2: %3\n\nIt stays in the input folder.")
                          .arg(shown, QDir::toNativeSeparators(workFolder), copyError));
    }
    const FileMark after = markOf(inputPath);
    const FileMark copy = markOf(target);
    // The source is checked against the first mark again, and the copy's size against its size: a
    // 4096-byte input that now reads 8192, or a copy shorter than 4096, counts as written to.
    if (!(after == before) || !copy.ok || copy.size != before.size) {
        // Written to while it was copied: the copy may hold half of it.
        QFile::remove(target);
        // A source still readable is left for the next poll; one that can no longer be read is
        // reported with the reason.
        if (after.ok)
            return TakeOutcome::StillWriting;
        return failed(QStringLiteral("%1 could not be read: %2").arg(shown, reason(after.err)));
    }
    // The input file goes only after the copy is checked.
    if (::unlink(native(inputPath).constData()) != 0) {
        const int unlinkErr = errno;
        // Kept in one place only, so that it is not worked on twice.
        QFile::remove(target);
        return failed(QStringLiteral("%1 could not be taken out of the input folder: %2\n\nIt stays there.")
                          .arg(shown, reason(unlinkErr)));
    }
    syncFolder(QFileInfo(inputPath).absolutePath());
    return TakeOutcome::Copied;
}

// Returns the file name only, never the path; processWork resolves it in the work folder.
QString WorkQueue::getWork() {
    const QString work = workFolder();
    // An item not finished is always taken before a new one.
    const QStringList left = itemsIn(work);
    // The first of the unsorted listing is taken, so which of several leftover items comes first
    // is up to the file system.
    if (!left.isEmpty())
        return left.first();

    const QString input = inputFolder();
    if (input.isEmpty() || !QFileInfo(input).isDir()) {
        ui().critical(QStringLiteral("The input folder %1 does not exist.").arg(QDir::toNativeSeparators(input)));
        return {};
    }
    if (!QDir().mkpath(work)) {
        ui().critical(QStringLiteral("The work folder %1 could not be made.").arg(QDir::toNativeSeparators(work)));
        return {};
    }
    for (const QString& name : itemsIn(input)) {
        QString error;
        // The input's items are tried in turn; a file still being written is skipped, so a
        // complete file after it can still be taken in the same poll.
        switch (takeFile(QDir(input).filePath(name), work, m_settleMs, &error)) {
            case TakeOutcome::Moved:
            case TakeOutcome::Copied:
                return name;
            case TakeOutcome::StillWriting:
                continue;  // the next poll looks at it again
            // The first failure stops the poll and is shown, and no later file is tried.
            case TakeOutcome::Failed:
                ui().critical(error);
                return {};
        }
    }
    return {};
}

bool WorkQueue::processWork(const QString& name) {
    const QString path = QDir(workFolder()).filePath(name);
    if (!QFileInfo::exists(path))
        return false;
    // Without a viewer nothing can be loaded, and the item stays in the work folder.
    return m_viewer && m_viewer->loadItem(path);
}

void WorkQueue::openQueue() {
    // The open flag is set before the poll, which clears it again when there is no work.
    g().gbQueueOpen = true;
    doPolling();
}

void WorkQueue::doPolling() {
    Globals& G = g();
    // Polling happens only in stand-alone mode and only while the viewer is empty, so an item on
    // screen is never replaced.
    if (!G.gbStandAlone || (m_viewer && m_viewer->showsPage()))
        return;
    // The item counts as active during the take and load, and stays so only when processWork
    // opened it.
    G.gbQueueItemActive = true;
    const QString name = getWork();
    if (!name.isEmpty()) {
        G.gcQueueItem = name;
        G.gbQueueItemActive = processWork(name);
        return;
    }
    // When nothing was taken the queue closes: the user is told and the state flags are cleared.
    G.gcQueueItem.clear();
    ui().warn(noMoreWorkText());
    G.gbQueueOpen = false;
    G.gbQueueItemActive = false;
}

void WorkQueue::finishItem() {
    // With no current item nothing is deleted, and the next item is still polled.
    if (!g().gcQueueItem.isEmpty())
        QFile::remove(QDir(workFolder()).filePath(g().gcQueueItem));
    doPolling();
}

}  // namespace pagora
