// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace pagora {

// Random read access to the bytes of one TIFF: a file (read with pread, so one
// source can serve several threads) or a block of memory. Offsets are relative
// to the start of the TIFF data, which in a secured file lies after its prefix.
class ByteSource {
  public:
    virtual ~ByteSource();
    // Bytes of TIFF data.
    virtual uint64_t size() const = 0;
    // Reads exactly len bytes at offset; false when they are not all there.
    virtual bool readAt(uint64_t offset, void* buffer, size_t len) const = 0;
    // The open file and where the TIFF data starts in it, for in-kernel copies; -1 for memory.
    virtual int fileDescriptor() const { return -1; }
    virtual uint64_t fileBase() const { return 0; }
    virtual QString name() const = 0;

    // True when [offset, offset + len) lies inside the data.
    bool contains(uint64_t offset, uint64_t len) const { return offset <= size() && len <= size() - offset; }
};

class FileSource final : public ByteSource {
  public:
    ~FileSource() override;
    // Opens a file read-only; base skips a prefix (a secured file's marker).
    static std::shared_ptr<FileSource> open(const QString& path, uint64_t base, QString* error);

    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, void* buffer, size_t len) const override;
    int fileDescriptor() const override { return m_fd; }
    uint64_t fileBase() const override { return m_base; }
    QString name() const override { return m_path; }

  private:
    FileSource(int fd, uint64_t base, uint64_t size, const QString& path)
        : m_fd(fd), m_base(base), m_size(size), m_path(path) {}
    int m_fd;
    uint64_t m_base;
    uint64_t m_size;
    QString m_path;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(QByteArray data, QString name = QStringLiteral("memory"))
        : m_data(std::move(data)), m_name(std::move(name)) {}
    uint64_t size() const override { return uint64_t(m_data.size()); }
    bool readAt(uint64_t offset, void* buffer, size_t len) const override;
    QString name() const override { return m_name; }
    const QByteArray& data() const { return m_data; }

  private:
    QByteArray m_data;
    QString m_name;
};

}  // namespace pagora
