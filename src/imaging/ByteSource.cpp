// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace pagora {

// Out of line so that the vtable of the interface is emitted once, here.
ByteSource::~ByteSource() = default;

// open() only builds a FileSource once ::open has given a descriptor, so this test holds for every
// object open() returns.
FileSource::~FileSource() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns null with *error set (when error is given) on each failure. Every failure after ::open
// closes the descriptor itself, because no FileSource exists yet to own it.
std::shared_ptr<FileSource> FileSource::open(const QString& path, uint64_t base, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    struct stat st {};
    // Only a regular file is accepted, since its st_size is the byte count that size() is derived
    // from.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is not a file").arg(path);
        ::close(fd);
        return nullptr;
    }
    const uint64_t total = uint64_t(st.st_size);
    // base equal to the file size is allowed and gives an empty source: for a 10-byte file, base
    // 10 gives size 0.
    if (base > total) {
        if (error)
            *error = QStringLiteral("%1 is too short").arg(path);
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<FileSource>(new FileSource(fd, base, total - base, path));
}

bool FileSource::readAt(uint64_t offset, void* buffer, size_t len) const {
    if (!contains(offset, len))
        return false;
    auto* out = static_cast<char*>(buffer);
    // offset counts from the start of the TIFF data, so the skipped prefix is added to reach the
    // position in the file.
    uint64_t at = m_base + offset;
    while (len > 0) {
        // pread may return fewer bytes than asked. The loop goes on from where it stopped and
        // retries after EINTR. A return of 0 means the file ended before len bytes, and that makes
        // the read fail.
        const ssize_t n = ::pread(m_fd, out, len, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        at += uint64_t(n);
        len -= size_t(n);
    }
    return true;
}

bool MemorySource::readAt(uint64_t offset, void* buffer, size_t len) const {
    if (!contains(offset, len))
        return false;
    // A zero-length read inside the data succeeds without touching buffer.
    if (len > 0)
        std::memcpy(buffer, m_data.constData() + offset, len);
    return true;
}

}  // namespace pagora
