// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace pagora {

// The steps of writing a file that can fail.
enum class IoStep { Create, Write, Sync, Truncate, Rename };

// Test hook: called before each step with the file and, for writes, the offset the
// write would reach; returns an errno value to make the step fail (ENOSPC for a
// full disk, EIO, EROFS, ...) or 0 to let it run. Null: no faults.
using IoFaultHook = std::function<int(IoStep step, const QString& path, uint64_t reach)>;
void setIoFaultHook(IoFaultHook hook);

// Low-level writes of the page engine. Every one reports its failure with the
// file name and the system's reason, and none leaves a half-written file in
// the place of a good one.
class SafeFile {
  public:
    static bool writeAt(int fd, const QString& path, const void* data, size_t len, uint64_t offset, QString* error);
    static bool sync(int fd, const QString& path, QString* error);
    static bool truncate(int fd, const QString& path, uint64_t size, QString* error);
    // Renames within one folder and makes the rename durable.
    static bool rename(const QString& from, const QString& to, QString* error);
    // Copies len bytes between open files, in the kernel when it can.
    static bool copyRange(int srcFd,
                          uint64_t srcOffset,
                          int dstFd,
                          uint64_t dstOffset,
                          uint64_t len,
                          const QString& dstPath,
                          QString* error);
    // Writes prefix + the bytes of source from sourceOffset on into destination,
    // through a temporary file beside it that is renamed into place. A scratch copy
    // (one whose source stays where it is) is not flushed to disk first.
    enum class Copy { Durable, Scratch };
    static bool copyFile(const QString& source,
                         uint64_t sourceOffset,
                         const QString& destination,
                         const QByteArray& prefix,
                         QString* error,
                         Copy kind = Copy::Durable);
    // Removes temporary files that processes which no longer run left in a folder.
    static void removeStaleTemporaries(const QString& folder);
    static QString systemError(int err);
};

// A new file written under a temporary name beside its final name and renamed
// into place by commit(); the previous file stays untouched until then. The
// temporary name carries the process id, so two processes never share it.
class AtomicFile {
  public:
    explicit AtomicFile(QString finalPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open(QString* error);
    int fd() const { return m_fd; }
    const QString& finalPath() const { return m_final; }
    const QString& tempPath() const { return m_temp; }
    // Flushes to disk (unless flush is false: a scratch file that can be made again) and
    // renames over the final name.
    bool commit(QString* error, bool flush = true);
    // Hands the complete, unflushed temporary file to a set of staged files, which puts it
    // in place later together with the others.
    void stage(class StagedFiles& staged);
    // Drops the temporary file; the final name is left as it was.
    void discard();

  private:
    QString m_final;
    QString m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

// Complete files written under temporary names beside their final names, put in place
// together: one pass makes all of them durable, then each is renamed and each folder is
// flushed once. Until commit() the final names are untouched; a crash during it leaves
// every file either under its temporary name or whole under its final name.
class StagedFiles {
  public:
    StagedFiles() = default;
    ~StagedFiles();  // temporaries not committed are removed
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // A temporary file (complete, possibly not yet on disk) that goes to finalPath at commit().
    void add(QString tempPath, QString finalPath);
    size_t size() const { return m_files.size(); }
    const QString& tempPath(size_t index) const { return m_files[index].temp; }
    const QString& finalPath(size_t index) const { return m_files[index].final; }

    // Flushes every file, renames them in the order added, flushes their folders. False with
    // the reason when a step fails: committed() files (the first ones) are then in place and
    // durable, the others removed. The set is empty afterwards.
    bool commit(QString* error);
    size_t committed() const { return m_committed; }
    // Removes the temporaries not committed.
    void discard();

  private:
    struct File {
        QString temp;
        QString final;
    };
    std::vector<File> m_files;
    size_t m_committed = 0;
};

}  // namespace pagora
