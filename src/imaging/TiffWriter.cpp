// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>

#include "imaging/TiffFormat.h"

namespace pagora {

using namespace tiff;

namespace {
constexpr size_t kBufferSize = 1 << 20;
constexpr uint64_t kKernelCopyFrom = 64 << 10;
constexpr uint64_t kClassicLimit = 0xFFFFFFFFull;

// Fields that point into the source file; their targets are not copied.
bool isDroppedTag(uint16_t tag) {
    switch (tag) {
        case FreeOffsets:
        case FreeByteCounts:
        case SubIFDs:
        case ExifIFD:
        case GPSIFD:
        case InteroperabilityIFD:
        case JPEGInterchangeFormat:
        case JPEGInterchangeFormatLength:
        case JPEGQTables:
        case JPEGDCTables:
        case JPEGACTables:
        case StripOffsets:
        case StripByteCounts:
        case TileOffsets:
        case TileByteCounts:
            return true;
        default:
            return false;
    }
}

// A field as a classic TIFF can hold it; false when it cannot.
bool toClassic(const TiffEntry& in, TiffEntry* out) {
    const int size = typeSize(in.type);
    if (size == 0 || in.count == 0 || in.count > kClassicLimit ||
        uint64_t(in.value.size()) != in.count * uint64_t(size))
        return false;
    if (in.type == Ifd || in.type == Ifd8)
        return false;
    if (in.type != Long8 && in.type != SLong8) {
        *out = in;
        return true;
    }
    TiffEntry e{in.tag, in.type == Long8 ? uint16_t(Long) : uint16_t(SLong), in.count,
                QByteArray(qsizetype(in.count * 4), '\0')};
    for (uint64_t i = 0; i < in.count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(in.value.constData()) + i * 8;
        if (in.type == Long8) {
            const uint64_t v = qFromLittleEndian<uint64_t>(p);
            if (v > kClassicLimit)
                return false;
            qToLittleEndian<uint32_t>(uint32_t(v), e.value.data() + i * 4);
        } else {
            const int64_t v = qFromLittleEndian<int64_t>(p);
            if (v < INT32_MIN || v > INT32_MAX)
                return false;
            qToLittleEndian<int32_t>(int32_t(v), e.value.data() + i * 4);
        }
    }
    *out = std::move(e);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------

TiffPageLayout::TiffPageLayout(int fd, QString path, uint64_t base, uint64_t position)
    : m_fd(fd), m_path(std::move(path)), m_base(base), m_position(position), m_bufferStart(position) {
    m_buffer.reserve(kBufferSize);
}

TiffPageLayout::~TiffPageLayout() = default;

bool TiffPageLayout::fail(const QString& message) {
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool TiffPageLayout::flush() {
    if (m_buffer.empty())
        return true;
    QString err;
    if (!SafeFile::writeAt(m_fd, m_path, m_buffer.data(), m_buffer.size(), m_base + m_bufferStart, &err))
        return fail(err);
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool TiffPageLayout::write(const void* data, size_t len) {
    if (m_buffer.size() + len > kBufferSize && !flush())
        return false;
    if (len > kBufferSize) {
        QString err;
        if (!SafeFile::writeAt(m_fd, m_path, data, len, m_base + m_position, &err))
            return fail(err);
        m_position += len;
        m_bufferStart = m_position;
        return true;
    }
    const auto* p = static_cast<const char*>(data);
    m_buffer.insert(m_buffer.end(), p, p + len);
    m_position += len;
    return true;
}

bool TiffPageLayout::align() {
    static const char zero[1] = {0};
    return (m_position & 1) == 0 || write(zero, 1);
}

bool TiffPageLayout::patch32(uint64_t at, uint32_t value) {
    uchar b[4];
    qToLittleEndian<uint32_t>(value, b);
    if (at >= m_bufferStart && at + 4 <= m_bufferStart + m_buffer.size()) {
        std::copy(b, b + 4, m_buffer.begin() + qsizetype(at - m_bufferStart));
        return true;
    }
    QString err;
    if (!SafeFile::writeAt(m_fd, m_path, b, 4, m_base + at, &err))
        return fail(err);
    return true;
}

bool TiffPageLayout::copyChunk(const ByteSource& source, const DataChunk& chunk) {
    if (chunk.length == 0)
        return true;
    if (source.fileDescriptor() >= 0 && chunk.length >= kKernelCopyFrom) {
        if (!flush())
            return false;
        QString err;
        if (!SafeFile::copyRange(source.fileDescriptor(), source.fileBase() + chunk.offset, m_fd, m_base + m_position,
                                 chunk.length, m_path, &err))
            return fail(err);
        m_position += chunk.length;
        m_bufferStart = m_position;
        return true;
    }
    if (m_buffer.size() + chunk.length > kBufferSize && !flush())
        return false;
    if (chunk.length > kBufferSize) {
        QByteArray data(qsizetype(chunk.length), '\0');
        if (!source.readAt(chunk.offset, data.data(), size_t(chunk.length)))
            return fail(QStringLiteral("Could not read a page of %1").arg(source.name()));
        return write(data.constData(), size_t(data.size()));
    }
    const size_t at = m_buffer.size();
    m_buffer.resize(at + size_t(chunk.length));
    if (!source.readAt(chunk.offset, m_buffer.data() + at, size_t(chunk.length))) {
        m_buffer.resize(at);
        return fail(QStringLiteral("Could not read a page of %1").arg(source.name()));
    }
    m_position += chunk.length;
    return true;
}

bool TiffPageLayout::writePage(const RawPage& page,
                               uint32_t next,
                               uint64_t* directoryAt,
                               uint64_t* nextFieldAt,
                               uint16_t pageIndex,
                               uint64_t* pageNumberAt) {
    if (!page.passThrough || !page.source)
        return fail(QStringLiteral("A page cannot be copied as stored (%1)").arg(page.whyNotPassThrough));
    if (!align())
        return false;
    std::vector<uint32_t> offsets, counts;
    offsets.reserve(page.chunks.size());
    counts.reserve(page.chunks.size());
    for (const DataChunk& c : page.chunks) {
        if (m_position + c.length > kClassicLimit)
            return fail(QStringLiteral("%1 would grow beyond 4 GB").arg(m_path));
        offsets.push_back(uint32_t(m_position));
        counts.push_back(uint32_t(c.length));
        if (!copyChunk(*page.source, c))
            return false;
    }

    std::vector<TiffEntry> entries;
    entries.reserve(page.directory.entries.size() + 2);
    for (const TiffEntry& e : page.directory.entries) {
        TiffEntry classic;
        if (pageNumberAt && e.tag == PageNumber)
            continue;
        if (!isDroppedTag(e.tag) && toClassic(e, &classic))
            entries.push_back(std::move(classic));
    }
    if (pageNumberAt)
        entries.push_back(TiffEntry::shorts(PageNumber, {pageIndex, 0}));
    entries.push_back(TiffEntry::longs(page.info.tiled ? TileOffsets : StripOffsets, offsets));
    entries.push_back(TiffEntry::longs(page.info.tiled ? TileByteCounts : StripByteCounts, counts));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TiffEntry& a, const TiffEntry& b) { return a.tag == b.tag; }),
                  entries.end());

    std::vector<uint32_t> valueAt(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() <= 4)
            continue;
        if (!align())
            return false;
        if (m_position + uint64_t(entries[i].value.size()) > kClassicLimit)
            return fail(QStringLiteral("%1 would grow beyond 4 GB").arg(m_path));
        valueAt[i] = uint32_t(m_position);
        if (!write(entries[i].value.constData(), size_t(entries[i].value.size())))
            return false;
    }
    if (!align())
        return false;
    // The next field is the one an in-place edit overwrites later: keep it inside one disk
    // sector, so that a power cut during that 4-byte write cannot tear it.
    static const char pad[2] = {0, 0};
    if ((m_position + 2 + 12 * entries.size()) % 512 > 508 && !write(pad, 2))
        return false;
    const uint64_t dirSize = 2 + 12 * entries.size() + 4;
    if (m_position + dirSize > kClassicLimit)
        return fail(QStringLiteral("%1 would grow beyond 4 GB").arg(m_path));
    QByteArray dir(qsizetype(dirSize), '\0');
    auto* d = reinterpret_cast<uchar*>(dir.data());
    qToLittleEndian<uint16_t>(uint16_t(entries.size()), d);
    for (size_t i = 0; i < entries.size(); ++i) {
        uchar* p = d + 2 + 12 * i;
        qToLittleEndian<uint16_t>(entries[i].tag, p);
        qToLittleEndian<uint16_t>(entries[i].type, p + 2);
        qToLittleEndian<uint32_t>(uint32_t(entries[i].count), p + 4);
        if (entries[i].value.size() <= 4)
            std::copy(entries[i].value.constBegin(), entries[i].value.constEnd(), p + 8);
        else
            qToLittleEndian<uint32_t>(valueAt[i], p + 8);
    }
    qToLittleEndian<uint32_t>(next, d + dirSize - 4);
    if (pageNumberAt)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].tag == PageNumber)
                *pageNumberAt = m_position + 2 + 12 * i + 8;
    *directoryAt = m_position;
    *nextFieldAt = m_position + dirSize - 4;
    return write(dir.constData(), size_t(dir.size()));
}

// ---------------------------------------------------------------------------

TiffFileWriter::TiffFileWriter(QString destination, QByteArray prefix)
    : m_destination(std::move(destination)), m_prefix(std::move(prefix)) {}

TiffFileWriter::~TiffFileWriter() = default;

bool TiffFileWriter::open(QString* error) {
    m_file = std::make_unique<AtomicFile>(m_destination);
    if (!m_file->open(error))
        return false;
    if (!m_prefix.isEmpty() &&
        !SafeFile::writeAt(m_file->fd(), m_file->tempPath(), m_prefix.constData(), size_t(m_prefix.size()), 0, error))
        return false;
    m_layout = std::make_unique<TiffPageLayout>(m_file->fd(), m_file->tempPath(), uint64_t(m_prefix.size()), 0);
    static const char header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    if (!m_layout->write(header, sizeof header)) {
        if (error)
            *error = m_layout->error();
        return false;
    }
    return true;
}

bool TiffFileWriter::addPage(const RawPage& page, QString* error) {
    uint64_t dirAt = 0, nextAt = 0, pageNumberAt = 0;
    // PageNumber holds 16-bit numbers: beyond them the pages keep their own.
    const bool numbered = m_pages < 0xFFFF;
    if (!m_layout ||
        !m_layout->writePage(page, 0, &dirAt, &nextAt, uint16_t(m_pages), numbered ? &pageNumberAt : nullptr) ||
        !m_layout->patch32(m_linkAt, uint32_t(dirAt))) {
        if (error)
            *error = m_layout ? m_layout->error() : QStringLiteral("The file is not open");
        return false;
    }
    m_linkAt = nextAt;
    if (numbered)
        m_pageNumberAt.push_back(pageNumberAt);
    ++m_pages;
    return true;
}

bool TiffFileWriter::commit(QString* error) {
    return complete(error) && m_file->commit(error);
}

bool TiffFileWriter::stage(StagedFiles& staged, QString* error) {
    if (!complete(error))
        return false;
    m_file->stage(staged);
    return true;
}

bool TiffFileWriter::complete(QString* error) {
    if (!m_layout || m_pages == 0) {
        if (error)
            *error = QStringLiteral("%1 would have no pages").arg(m_destination);
        discard();
        return false;
    }
    // Now that the count is known, every page says which page of how many it is.
    for (size_t i = 0; i < m_pageNumberAt.size(); ++i) {
        if (!m_layout->patch32(m_pageNumberAt[i], uint32_t(i) | uint32_t(std::min(m_pages, 0xFFFF)) << 16)) {
            if (error)
                *error = m_layout->error();
            discard();
            return false;
        }
    }
    if (!m_layout->flush()) {
        if (error)
            *error = m_layout->error();
        discard();
        return false;
    }
    m_layout.reset();
    return true;
}

void TiffFileWriter::discard() {
    m_layout.reset();
    if (m_file)
        m_file->discard();
}

// ---------------------------------------------------------------------------

bool TiffInPlaceEditor::canEdit(const QString& path) {
    QString ignored;
    auto reader = TiffReader::open(path, &ignored);
    return reader && reader->isPlainLittleEndian();
}

TiffInPlaceEditor::Outcome TiffInPlaceEditor::relink(const QString& path,
                                                     int first,
                                                     int removeCount,
                                                     const std::vector<RawPage>& insert,
                                                     TiffReader* opened) {
    Outcome result;
    QString error;
    std::unique_ptr<TiffReader> own;
    TiffReader* reader = opened;
    if (!reader) {
        auto fileSource = FileSource::open(path, 0, &error);
        own = fileSource ? TiffReader::open(fileSource, &error) : nullptr;
        reader = own.get();
    }
    if (!reader) {
        result.error = error;
        return result;
    }
    const std::shared_ptr<const ByteSource>& source = reader->source();
    if (!reader->isPlainLittleEndian()) {
        result.error = QStringLiteral("%1 cannot be changed in place").arg(path);
        return result;
    }
    const int count = reader->pageCount();
    if (reader->damaged()) {
        // Whatever lies past the damage is not ours to cut off; a rewrite keeps what can be read.
        result.error = QStringLiteral("%1 is damaged after page %2 (%3)").arg(path).arg(count).arg(reader->damage());
        return result;
    }
    if (first < 0 || first > count || removeCount < 0 || removeCount > count - first) {
        result.error = QStringLiteral("%1 has no page %2").arg(path).arg(first + removeCount);
        return result;
    }
    for (int i = first; i < first + removeCount; ++i) {
        RawPage gone;
        QString ignored;
        result.unusedBytesAdded += reader->directorySize(i);
        if (reader->rawPage(i, &gone, &ignored))
            result.unusedBytesAdded += gone.dataBytes();
    }
    const uint64_t successor = first + removeCount < count ? reader->directoryOffset(first + removeCount) : 0;
    const uint64_t linkAt = reader->linkFieldOffset(first);
    uchar oldLink[4];
    if (!source->readAt(linkAt, oldLink, 4)) {
        result.error = QStringLiteral("Could not read %1").arg(path);
        return result;
    }

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        result.error = QStringLiteral("Could not open %1 for writing: %2").arg(path, SafeFile::systemError(errno));
        return result;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const uint64_t oldSize = uint64_t(st.st_size);
    bool appended = false;
    auto rollBack = [&] {
        // Back to the old chain and the old length; the pages kept were never touched.
        QString ignored;
        SafeFile::writeAt(fd, path, oldLink, 4, linkAt, &ignored);
        if (appended)
            SafeFile::truncate(fd, path, oldSize, &ignored);
        SafeFile::sync(fd, path, &ignored);
    };

    uint32_t newLink = uint32_t(successor);
    if (!insert.empty()) {
        appended = true;
        TiffPageLayout layout(fd, path, 0, oldSize);
        uint64_t prevNext = 0;
        bool ok = true;
        for (size_t i = 0; ok && i < insert.size(); ++i) {
            uint64_t dirAt = 0, nextAt = 0;
            const uint32_t next = i + 1 == insert.size() ? uint32_t(successor) : 0;
            ok = layout.writePage(insert[i], next, &dirAt, &nextAt);
            if (ok && i == 0)
                newLink = uint32_t(dirAt);
            if (ok && i > 0)
                ok = layout.patch32(prevNext, uint32_t(dirAt));
            prevNext = nextAt;
        }
        ok = ok && layout.flush();
        if (!ok || !SafeFile::sync(fd, path, &error)) {
            result.error = ok ? error : layout.error();
            rollBack();
            ::close(fd);
            TiffReader::forgetIndex(source->name());
            return result;
        }
    }
    uchar link[4];
    qToLittleEndian<uint32_t>(newLink, link);
    if (!SafeFile::writeAt(fd, path, link, 4, linkAt, &error) || !SafeFile::sync(fd, path, &error)) {
        result.error = error;
        rollBack();
        ::close(fd);
        TiffReader::forgetIndex(source->name());
        return result;
    }
    ::close(fd);
    // What is left keeps its index: the next open of the file does not walk its chain again.
    if (insert.empty())
        reader->relinked(source, first, removeCount);
    else
        TiffReader::forgetIndex(source->name());
    result.ok = true;
    return result;
}

}  // namespace pagora
