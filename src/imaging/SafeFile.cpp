// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace pagora {

namespace {
std::mutex g_hookMutex;
IoFaultHook g_hook;
std::atomic<bool> g_hookSet{false};
std::atomic<unsigned> g_tempCounter{0};
constexpr size_t kSyncThreads = 8;

// A hidden temporary name beside a file, unique to this process and call (the process id lets
// removeStaleTemporaries tell the leftovers of processes that no longer run).
QString temporaryBeside(const QString& path) {
    const QFileInfo fi(path);
    return fi.absoluteDir().filePath(
        QStringLiteral(".%1.pagora-%2-%3.tmp").arg(fi.fileName()).arg(::getpid()).arg(g_tempCounter.fetch_add(1)));
}

int injected(IoStep step, const QString& path, uint64_t reach) {
    if (!g_hookSet.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_hook ? g_hook(step, path, reach) : 0;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool fail(QString* error, const QString& what, const QString& path, int err) {
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), SafeFile::systemError(err));
    return false;
}

bool syncFolder(const QString& folder, QString* error) {
    if (const int err = injected(IoStep::Sync, folder, 0))
        return fail(error, QStringLiteral("Could not save"), folder, err);
    const int dfd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return fail(error, QStringLiteral("Could not open"), folder, errno);
    const bool ok = ::fsync(dfd) == 0;
    const int err = errno;
    ::close(dfd);
    return ok || fail(error, QStringLiteral("Could not save"), folder, err);
}

bool renameOnly(const QString& from, const QString& to, QString* error) {
    if (const int err = injected(IoStep::Rename, to, 0))
        return fail(error, QStringLiteral("Could not replace"), to, err);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fail(error, QStringLiteral("Could not replace"), to, errno);
    return true;
}

void syncFolderOf(const QString& path) {
    const int dfd = ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
}  // namespace

void setIoFaultHook(IoFaultHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
    g_hookSet.store(bool(g_hook));
}

QString SafeFile::systemError(int err) {
    return QString::fromLocal8Bit(strerror(err));
}

bool SafeFile::writeAt(int fd, const QString& path, const void* data, size_t len, uint64_t offset, QString* error) {
    if (const int err = injected(IoStep::Write, path, offset + len))
        return fail(error, QStringLiteral("Could not write"), path, err);
    const auto* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, p, len, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, QStringLiteral("Could not write"), path, errno);
        if (n == 0)
            return fail(error, QStringLiteral("Could not write"), path, ENOSPC);
        p += n;
        offset += uint64_t(n);
        len -= size_t(n);
    }
    return true;
}

bool SafeFile::sync(int fd, const QString& path, QString* error) {
    if (const int err = injected(IoStep::Sync, path, 0))
        return fail(error, QStringLiteral("Could not save"), path, err);
    if (::fdatasync(fd) != 0)
        return fail(error, QStringLiteral("Could not save"), path, errno);
    return true;
}

bool SafeFile::truncate(int fd, const QString& path, uint64_t size, QString* error) {
    if (const int err = injected(IoStep::Truncate, path, size))
        return fail(error, QStringLiteral("Could not shorten"), path, err);
    if (::ftruncate(fd, off_t(size)) != 0)
        return fail(error, QStringLiteral("Could not shorten"), path, errno);
    return true;
}

bool SafeFile::rename(const QString& from, const QString& to, QString* error) {
    if (const int err = injected(IoStep::Rename, to, 0))
        return fail(error, QStringLiteral("Could not replace"), to, err);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fail(error, QStringLiteral("Could not replace"), to, errno);
    syncFolderOf(to);
    return true;
}

bool SafeFile::copyRange(int srcFd,
                         uint64_t srcOffset,
                         int dstFd,
                         uint64_t dstOffset,
                         uint64_t len,
                         const QString& dstPath,
                         QString* error) {
    if (len == 0)
        return true;
    if (const int err = injected(IoStep::Write, dstPath, dstOffset + len))
        return fail(error, QStringLiteral("Could not write"), dstPath, err);
    bool kernel = true;
    while (len > 0 && kernel) {
        loff_t in = loff_t(srcOffset), out = loff_t(dstOffset);
        const ssize_t n = ::copy_file_range(srcFd, &in, dstFd, &out, size_t(std::min<uint64_t>(len, 1ull << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
            kernel = false;
            break;
        }
        if (n < 0)
            return fail(error, QStringLiteral("Could not write"), dstPath, errno);
        if (n == 0)
            return fail(error, QStringLiteral("Could not read the source of"), dstPath, EIO);
        srcOffset += uint64_t(n);
        dstOffset += uint64_t(n);
        len -= uint64_t(n);
    }
    std::vector<char> buf;
    while (len > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(len, 1 << 20));
        buf.resize(chunk);
        const ssize_t n = ::pread(srcFd, buf.data(), chunk, off_t(srcOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(error, QStringLiteral("Could not read the source of"), dstPath, n < 0 ? errno : EIO);
        if (!writeAt(dstFd, dstPath, buf.data(), size_t(n), dstOffset, error))
            return false;
        srcOffset += uint64_t(n);
        dstOffset += uint64_t(n);
        len -= uint64_t(n);
    }
    return true;
}

bool SafeFile::copyFile(const QString& source,
                        uint64_t sourceOffset,
                        const QString& destination,
                        const QByteArray& prefix,
                        QString* error,
                        Copy kind) {
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, QStringLiteral("Could not open"), source, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || uint64_t(st.st_size) < sourceOffset) {
        ::close(in);
        return fail(error, QStringLiteral("Could not read"), source, EIO);
    }
    AtomicFile out(destination);
    bool ok = out.open(error);
    if (ok && !prefix.isEmpty())
        ok = writeAt(out.fd(), out.tempPath(), prefix.constData(), size_t(prefix.size()), 0, error);
    if (ok)
        ok = copyRange(in, sourceOffset, out.fd(), uint64_t(prefix.size()), uint64_t(st.st_size) - sourceOffset,
                       out.tempPath(), error);
    ::close(in);
    return ok && out.commit(error, kind == Copy::Durable);
}

void SafeFile::removeStaleTemporaries(const QString& folder) {
    static const QRegularExpression re(QStringLiteral("^\\..+\\.pagora-(\\d+)-\\d+\\.tmp$"));
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const auto m = re.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid == ::getpid() || (::kill(pid, 0) == 0 || errno == EPERM))
            continue;  // its process still runs
        QFile::remove(QDir(folder).filePath(name));
    }
}

AtomicFile::AtomicFile(QString finalPath) : m_final(std::move(finalPath)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed)
        discard();
}

bool AtomicFile::open(QString* error) {
    const QFileInfo fi(m_final);
    m_temp = temporaryBeside(m_final);
    if (const int err = injected(IoStep::Create, m_temp, 0))
        return fail(error, QStringLiteral("Could not create a file in"), fi.absolutePath(), err);
    m_fd = ::open(native(m_temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const int err = errno;
        m_temp.clear();
        return fail(error, QStringLiteral("Could not create a file in"), fi.absolutePath(), err);
    }
    // A replaced file keeps its permissions.
    struct stat st {};
    if (::stat(native(m_final).constData(), &st) == 0)
        ::fchmod(m_fd, st.st_mode & 07777);
    return true;
}

bool AtomicFile::commit(QString* error, bool flush) {
    if (m_fd < 0)
        return fail(error, QStringLiteral("Could not write"), m_final, EBADF);
    if (flush && !SafeFile::sync(m_fd, m_temp, error)) {
        discard();
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    // Renaming over an existing file makes the file system write the new one out first (it
    // guards replaced files that were never flushed). An unflushed scratch file goes in after the
    // old file is moved aside; the old one is put back if that fails.
    QString aside;
    if (!flush) {
        aside = temporaryBeside(m_final);
        if (::rename(native(m_final).constData(), native(aside).constData()) != 0)
            aside.clear();  // no old file (or it stays where it is and is replaced as usual)
    }
    // A scratch file's name need not be on disk either.
    const bool renamed = flush ? SafeFile::rename(m_temp, m_final, error) : renameOnly(m_temp, m_final, error);
    if (!renamed) {
        if (!aside.isEmpty())
            ::rename(native(aside).constData(), native(m_final).constData());
        discard();
        return false;
    }
    if (!aside.isEmpty())
        ::unlink(native(aside).constData());
    m_committed = true;
    return true;
}

void AtomicFile::stage(StagedFiles& staged) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_temp.isEmpty())
        return;
    staged.add(m_temp, m_final);
    m_temp.clear();
    m_committed = true;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(native(m_temp).constData());
        m_temp.clear();
    }
}

StagedFiles::~StagedFiles() {
    discard();
}

void StagedFiles::add(QString tempPath, QString finalPath) {
    m_files.push_back({std::move(tempPath), std::move(finalPath)});
}

void StagedFiles::discard() {
    for (const File& f : m_files)
        ::unlink(native(f.temp).constData());
    m_files.clear();
}

bool StagedFiles::commit(QString* error) {
    m_committed = 0;
    std::vector<File> files;
    files.swap(m_files);
    auto dropFrom = [&](size_t first) {
        for (size_t i = first; i < files.size(); ++i)
            ::unlink(native(files[i].temp).constData());
    };
    // The writes of every file are started at once, then each is waited for: the disk gets
    // them in one stream instead of one flush per file.
    for (const File& f : files) {
        const int fd = ::open(native(f.temp).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(fd);
        }
    }
    // Several waits at once let the file system commit them together.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    QString syncError;
    auto syncSome = [&] {
        for (size_t i = next++; i < files.size() && !failed; i = next++) {
            QString e;
            const int fd = ::open(native(files[i].temp).constData(), O_RDONLY | O_CLOEXEC);
            bool ok = fd >= 0 ? SafeFile::sync(fd, files[i].temp, &e)
                              : fail(&e, QStringLiteral("Could not open"), files[i].temp, errno);
            if (fd >= 0)
                ::close(fd);
            if (!ok && !failed.exchange(true)) {
                std::lock_guard lock(errorMutex);
                syncError = e;
            }
        }
    };
    std::vector<std::thread> waiters;
    const size_t threads = std::min<size_t>(kSyncThreads, files.size());
    for (size_t t = 1; t < threads; ++t)
        waiters.emplace_back(syncSome);
    syncSome();
    for (std::thread& t : waiters)
        t.join();
    if (failed) {
        if (error)
            *error = syncError;
        dropFrom(0);
        return false;
    }
    // Every file is on disk: now they take their names, and each folder is flushed once.
    std::vector<QString> folders;
    size_t renamed = 0;
    QString renameError;
    for (; renamed < files.size(); ++renamed) {
        const File& f = files[renamed];
        if (const int err = injected(IoStep::Rename, f.final, 0)) {
            fail(&renameError, QStringLiteral("Could not replace"), f.final, err);
            break;
        }
        if (::rename(native(f.temp).constData(), native(f.final).constData()) != 0) {
            fail(&renameError, QStringLiteral("Could not replace"), f.final, errno);
            break;
        }
        const QString folder = QFileInfo(f.final).absolutePath();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    dropFrom(renamed);
    for (const QString& folder : folders) {
        QString folderError;
        if (!syncFolder(folder, &folderError)) {
            // The names may not be on disk: nothing counts as committed.
            if (error)
                *error = folderError;
            return false;
        }
    }
    m_committed = renamed;
    if (renamed < files.size()) {
        if (error)
            *error = renameError;
        return false;
    }
    return true;
}

}  // namespace pagora
