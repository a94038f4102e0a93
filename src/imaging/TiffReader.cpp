// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffReader.h"

#include <sys/stat.h>
#include <time.h>

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "imaging/SecuredTif.h"
#include "imaging/TiffFormat.h"

namespace pagora {

using namespace tiff;

namespace {
// Limits against files that claim absurd sizes; real pages stay far below them.
constexpr uint64_t kMaxEntries = 4096;
constexpr uint64_t kMaxValueBytes = 64ull << 20;
constexpr size_t kMaxPages = 1000000;
// Directories are read through a window this large: neighbouring directories cost no further read.
constexpr uint64_t kWalkWindow = 64 * 1024;
// Changes closer together than this may leave a file's times as they were.
constexpr int64_t kRacyNs = 50 * 1000000;

// What tells one state of a file from another: any write changes its change time.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t changed = 0;
    int64_t modified = 0;
    uint64_t base = 0;
    bool operator==(const FileState&) const = default;
};

bool fileState(const ByteSource& source, FileState* out) {
    struct stat st {};
    if (source.fileDescriptor() < 0 || ::fstat(source.fileDescriptor(), &st) != 0)
        return false;
    out->device = st.st_dev;
    out->inode = st.st_ino;
    out->size = st.st_size;
    out->changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    out->modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->base = source.fileBase();
    return true;
}

// The page index of files already walked, so that opening a file again (after every
// document of a profiling run, after every viewer edit) does not walk its chain again.
// An entry serves only the very state of the file it was read from; the in-place editor
// hands over the index of the state it leaves behind.
struct KnownIndex {
    FileState state;
    uint64_t firstOffset = 0;
    std::shared_ptr<const std::vector<TiffReader::Ifd>> ifds;  // shared by every reader of this state
};

class IndexCache {
  public:
    static IndexCache& instance() {
        static IndexCache cache;
        return cache;
    }
    bool find(const QString& path, const FileState& state, KnownIndex* out) {
        std::lock_guard lock(m_mutex);
        auto it = m_known.find(path);
        if (it == m_known.end() || !(it->state == state))
            return false;
        *out = *it;
        return true;
    }
    void store(const QString& path, KnownIndex index) {
        std::lock_guard lock(m_mutex);
        if (m_known.size() >= kMaxFiles && !m_known.contains(path))
            m_known.clear();
        m_known.insert(path, std::move(index));
    }
    void forget(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_known.remove(path);
    }

  private:
    static constexpr qsizetype kMaxFiles = 16;
    std::mutex m_mutex;
    QHash<QString, KnownIndex> m_known;
};

void swapUnits(QByteArray& value, int unit) {
    if (unit <= 1)
        return;
    char* p = value.data();
    for (qsizetype i = 0; i + unit <= value.size(); i += unit)
        std::reverse(p + i, p + i + unit);
}
}  // namespace

uint64_t RawPage::dataBytes() const {
    uint64_t total = 0;
    for (const DataChunk& c : chunks)
        total += c.length;
    return total;
}

bool RawPage::readChunk(size_t index, QByteArray* out) const {
    if (index >= chunks.size() || !source || chunks[index].length > (1ull << 31))
        return false;
    out->resize(qsizetype(chunks[index].length));
    return source->readAt(chunks[index].offset, out->data(), size_t(chunks[index].length));
}

QByteArray RawPage::annotations() const {
    return directory.bytes(PagoraAnnotations);
}

std::unique_ptr<TiffReader> TiffReader::open(const QString& path, QString* error) {
    auto source = FileSource::open(path, SecuredTif::tiffOffset(path), error);
    if (!source)
        return nullptr;
    return open(std::move(source), error);
}

std::unique_ptr<TiffReader> TiffReader::open(std::shared_ptr<const ByteSource> source, QString* error) {
    std::unique_ptr<TiffReader> reader(new TiffReader(std::move(source)));
    if (!reader->readHeader(error))
        return nullptr;
    reader->adoptKnownIndex();
    return reader;
}

void TiffReader::adoptKnownIndex() {
    FileState state;
    KnownIndex known;
    if (!fileState(*m_source, &state) || !IndexCache::instance().find(m_source->name(), state, &known) ||
        known.firstOffset != m_firstOffset || m_bigTiff)
        return;
    if (!known.ifds)
        return;
    // A cheap look at the first and the last directory: a file replaced by another of the
    // same size within one clock tick is not taken for the old one.
    for (size_t i : {size_t(0), known.ifds->size() - 1}) {
        if (known.ifds->empty())
            break;
        uchar count[2];
        if (!m_source->readAt((*known.ifds)[i].offset, count, 2) || get16(count) != (*known.ifds)[i].entryCount)
            return;
    }
    // Shared, not copied: opening a file again costs the same whatever its pages.
    m_shared = std::move(known.ifds);
    m_walkBegun = true;
    m_walked = true;
}

void TiffReader::rememberIndex() {
    FileState state;
    if (m_bigTiff || !m_damage.isEmpty() || !fileState(*m_source, &state))
        return;
    // A file changed within the last moments may be changed again within the same tick of
    // the file system's clock, leaving the same state behind: its index is not kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (nowNs - std::max(state.changed, state.modified) < kRacyNs)
        return;
    if (!m_shared) {
        m_shared = std::make_shared<const std::vector<Ifd>>(std::move(m_walking));
        m_walking = {};
    }
    KnownIndex known;
    known.state = state;
    known.firstOffset = m_firstOffset;
    known.ifds = m_shared;
    IndexCache::instance().store(m_source->name(), std::move(known));
}

// The state just left by our own write: the index follows the write itself and needs no
// distance in time from it.
void TiffReader::relinked(const std::shared_ptr<const ByteSource>& source, int first, int removeCount) {
    FileState state;
    if (!fileState(*source, &state) || !m_walked || !m_damage.isEmpty() || m_bigTiff || first < 0 || removeCount < 0 ||
        size_t(first) + size_t(removeCount) > ifds().size()) {
        IndexCache::instance().forget(source->name());
        return;
    }
    const std::vector<Ifd>& all = ifds();
    KnownIndex known;
    known.state = state;
    known.firstOffset =
        first == 0 ? (size_t(removeCount) < all.size() ? all[size_t(removeCount)].offset : 0) : m_firstOffset;
    auto left = std::make_shared<std::vector<Ifd>>();
    left->reserve(all.size() - size_t(removeCount));
    left->insert(left->end(), all.begin(), all.begin() + first);
    left->insert(left->end(), all.begin() + first + removeCount, all.end());
    known.ifds = std::move(left);
    IndexCache::instance().store(source->name(), std::move(known));
}

void TiffReader::forgetIndex(const QString& path) {
    IndexCache::instance().forget(path);
}

uint16_t TiffReader::get16(const uchar* p) const {
    return m_bigEndian ? qFromBigEndian<uint16_t>(p) : qFromLittleEndian<uint16_t>(p);
}
uint32_t TiffReader::get32(const uchar* p) const {
    return m_bigEndian ? qFromBigEndian<uint32_t>(p) : qFromLittleEndian<uint32_t>(p);
}
uint64_t TiffReader::get64(const uchar* p) const {
    return m_bigEndian ? qFromBigEndian<uint64_t>(p) : qFromLittleEndian<uint64_t>(p);
}

bool TiffReader::readHeader(QString* error) {
    uchar h[16] = {};
    const QString name = m_source->name();
    if (!m_source->readAt(0, h, 8)) {
        if (error)
            *error = QStringLiteral("%1 is not a TIFF file (too short)").arg(name);
        return false;
    }
    if (h[0] == 'I' && h[1] == 'I')
        m_bigEndian = false;
    else if (h[0] == 'M' && h[1] == 'M')
        m_bigEndian = true;
    else {
        if (error)
            *error = QStringLiteral("%1 is not a TIFF file").arg(name);
        return false;
    }
    const uint16_t version = get16(h + 2);
    if (version == 42) {
        m_firstOffset = get32(h + 4);
    } else if (version == 43) {
        if (!m_source->readAt(0, h, 16) || get16(h + 4) != 8 || get16(h + 6) != 0) {
            if (error)
                *error = QStringLiteral("%1 has a damaged BigTIFF header").arg(name);
            return false;
        }
        m_bigTiff = true;
        m_firstOffset = get64(h + 8);
    } else {
        if (error)
            *error = QStringLiteral("%1 is not a TIFF file").arg(name);
        return false;
    }
    return true;
}

void TiffReader::walk(size_t pages) {
    if (m_walked || ifds().size() >= pages)
        return;
    if (!m_walkBegun) {
        m_walkBegun = true;
        m_nextDirectory = m_firstOffset;
    }
    const uint64_t countSize = m_bigTiff ? 8 : 2;
    const uint64_t entrySize = m_bigTiff ? 20 : 12;
    const uint64_t nextSize = m_bigTiff ? 8 : 4;
    // Any stop below ends the walk for good: the chain has ended or is damaged there.
    auto stop = [this](const QString& damage = {}) {
        m_damage = damage;
        m_walked = true;
        rememberIndex();
    };
    std::vector<uchar> window;
    uint64_t windowStart = 0;
    while (m_walking.size() < pages) {
        const uint64_t off = m_nextDirectory;
        if (off == 0)
            return stop();
        if (m_walking.size() >= kMaxPages)
            return stop(QStringLiteral("more than %1 pages").arg(kMaxPages));
        if (!m_seen.insert(off).second)
            return stop(QStringLiteral("the page chain loops back at offset %1").arg(off));
        // The window usually holds the whole directory with its next field.
        if (!m_source->contains(off, countSize))
            return stop(QStringLiteral("a page directory lies outside the file (offset %1)").arg(off));
        if (off < windowStart || off + countSize > windowStart + window.size()) {
            // Directories that lie close together (written after each other) are read many at
            // a time; directories between pages' data one small read each.
            const bool close =
                !m_walking.empty() && off > m_walking.back().offset && off - m_walking.back().offset < kWalkWindow;
            windowStart = off;
            window.resize(size_t(std::min<uint64_t>(close ? kWalkWindow : 512, m_source->size() - off)));
            if (!m_source->readAt(off, window.data(), window.size()))
                return stop(QStringLiteral("a page directory lies outside the file (offset %1)").arg(off));
        }
        const uchar* buf = window.data() + (off - windowStart);
        const uint64_t n = m_bigTiff ? get64(buf) : get16(buf);
        if (n == 0 || n > kMaxEntries)
            return stop(QStringLiteral("a page directory has %1 fields (offset %2)").arg(n).arg(off));
        const uint64_t nextAt = off + countSize + n * entrySize;
        if (!m_source->contains(nextAt, nextSize))
            return stop(QStringLiteral("a page directory runs past the end of the file (offset %1)").arg(off));
        uchar nb[8];
        if (nextAt + nextSize <= windowStart + window.size())
            std::copy(window.data() + (nextAt - windowStart), window.data() + (nextAt - windowStart) + nextSize, nb);
        else if (!m_source->readAt(nextAt, nb, size_t(nextSize)))
            return stop(QStringLiteral("could not read a page directory (offset %1)").arg(off));
        m_walking.push_back({off, n});
        m_nextDirectory = m_bigTiff ? get64(nb) : get32(nb);
    }
}

int TiffReader::pageCount() {
    walk();
    return int(ifds().size());
}

bool TiffReader::hasPage(int index) {
    if (index < 0)
        return false;
    walk(size_t(index) + 1);
    return size_t(index) < ifds().size();
}

bool TiffReader::damaged() {
    walk();
    return !m_damage.isEmpty();
}

QString TiffReader::damage() {
    walk();
    return m_damage;
}

uint64_t TiffReader::directoryOffset(int index) {
    walk();
    return index >= 0 && size_t(index) < ifds().size() ? ifds()[size_t(index)].offset : 0;
}

uint64_t TiffReader::nextFieldOffset(int index) {
    walk();
    if (index < 0 || size_t(index) >= ifds().size())
        return 0;
    const Ifd& d = ifds()[size_t(index)];
    return m_bigTiff ? d.offset + 8 + d.entryCount * 20 : d.offset + 2 + d.entryCount * 12;
}

uint64_t TiffReader::linkFieldOffset(int index) {
    if (index <= 0)
        return m_bigTiff ? 8 : 4;
    return nextFieldOffset(index - 1);
}

uint64_t TiffReader::directorySize(int index) {
    walk();
    if (index < 0 || size_t(index) >= ifds().size())
        return 0;
    const uint64_t n = ifds()[size_t(index)].entryCount;
    return m_bigTiff ? 8 + n * 20 + 8 : 2 + n * 12 + 4;
}

bool TiffReader::readDirectory(int index,
                               TiffDirectory* out,
                               QString* error,
                               std::vector<std::pair<uint64_t, uint64_t>>* valueSpans) {
    if (index >= 0)
        walk(size_t(index) + 1);
    if (index < 0 || size_t(index) >= ifds().size()) {
        if (error)
            *error = QStringLiteral("%1 has no page %2").arg(m_source->name()).arg(index + 1);
        return false;
    }
    const Ifd& d = ifds()[size_t(index)];
    const uint64_t countSize = m_bigTiff ? 8 : 2;
    const uint64_t entrySize = m_bigTiff ? 20 : 12;
    const uint64_t inlineSize = m_bigTiff ? 8 : 4;
    QByteArray block(qsizetype(d.entryCount * entrySize), '\0');
    if (!m_source->readAt(d.offset + countSize, block.data(), size_t(block.size()))) {
        if (error)
            *error = QStringLiteral("could not read page %1 of %2").arg(index + 1).arg(m_source->name());
        return false;
    }
    out->offset = d.offset;
    out->entries.clear();
    out->entries.reserve(size_t(d.entryCount));
    uint64_t totalValueBytes = 0;
    const auto* p = reinterpret_cast<const uchar*>(block.constData());
    for (uint64_t i = 0; i < d.entryCount; ++i, p += entrySize) {
        TiffEntry e;
        e.tag = get16(p);
        e.type = get16(p + 2);
        e.count = m_bigTiff ? get64(p + 4) : get32(p + 4);
        const int size = typeSize(e.type);
        if (size == 0 || e.count == 0)
            continue;  // a field type this engine does not know: left out
        if (e.count > kMaxValueBytes / uint64_t(size)) {
            if (error)
                *error = QStringLiteral("page %1 of %2 has an oversized field %3")
                             .arg(index + 1)
                             .arg(m_source->name())
                             .arg(e.tag);
            return false;
        }
        const uint64_t bytes = e.count * uint64_t(size);
        totalValueBytes += bytes;
        if (totalValueBytes > 4 * kMaxValueBytes) {
            if (error)
                *error = QStringLiteral("page %1 of %2 has oversized fields").arg(index + 1).arg(m_source->name());
            return false;
        }
        const uchar* field = p + (m_bigTiff ? 12 : 8);
        if (bytes <= inlineSize) {
            e.value = QByteArray(reinterpret_cast<const char*>(field), qsizetype(bytes));
        } else {
            const uint64_t at = m_bigTiff ? get64(field) : get32(field);
            // Checked before anything is allocated: a few bytes of a hostile file must
            // not cost megabytes.
            const bool inside = m_source->contains(at, bytes);
            if (inside)
                e.value.resize(qsizetype(bytes));
            if (!inside || !m_source->readAt(at, e.value.data(), size_t(bytes))) {
                // A field whose value lies outside the file: the page may still be
                // readable without it, unless it is one the page cannot do without.
                if (e.tag == StripOffsets || e.tag == StripByteCounts || e.tag == TileOffsets ||
                    e.tag == TileByteCounts || e.tag == ColorMap || e.tag == BitsPerSample) {
                    if (error)
                        *error = QStringLiteral("page %1 of %2 is damaged (field %3 lies outside the file)")
                                     .arg(index + 1)
                                     .arg(m_source->name())
                                     .arg(e.tag);
                    return false;
                }
                continue;
            }
            if (valueSpans)
                valueSpans->emplace_back(at, bytes);
        }
        if (m_bigEndian)
            swapUnits(e.value, typeSwapUnit(e.type));
        out->entries.push_back(std::move(e));
    }
    return true;
}

bool TiffReader::pageInfo(int index, PageInfo* out, QString* error) {
    TiffDirectory dir;
    if (!readDirectory(index, &dir, error))
        return false;
    *out = dir.pageInfo();
    return true;
}

bool TiffReader::rawPage(int index, RawPage* out, QString* error) {
    return rawPage(index, out, error, nullptr);
}

bool TiffReader::rawPage(int index,
                         RawPage* out,
                         QString* error,
                         std::vector<std::pair<uint64_t, uint64_t>>* valueSpans) {
    RawPage page;
    if (!readDirectory(index, &page.directory, error, valueSpans))
        return false;
    page.info = page.directory.pageInfo();
    page.source = m_source;
    const PageInfo& info = page.info;
    std::vector<uint64_t> offsets, counts;
    const uint16_t offsetTag = info.tiled ? TileOffsets : StripOffsets;
    const uint16_t countTag = info.tiled ? TileByteCounts : StripByteCounts;
    const bool haveOffsets = page.directory.unsignedValues(offsetTag, &offsets);
    const bool haveCounts = page.directory.unsignedValues(countTag, &counts);
    auto refuse = [&](const QString& why) {
        page.passThrough = false;
        page.whyNotPassThrough = why;
    };
    page.passThrough = true;
    if (info.width == 0 || info.height == 0)
        refuse(QStringLiteral("no image size"));
    else if (!haveOffsets || !haveCounts || offsets.size() != counts.size() || offsets.empty())
        refuse(QStringLiteral("no usable strip table"));
    else if (offsets.size() < info.expectedChunks() || info.expectedChunks() == 0)
        refuse(QStringLiteral("too few strips for the image size"));
    else if (info.compression == OldJpeg)
        refuse(QStringLiteral("old-style JPEG"));
    else if (m_bigEndian && (info.bitsPerSample > 8 || info.predictor == 3)) {
        refuse(QStringLiteral("samples wider than a byte in big-endian order"));
        page.wideBigEndian = true;
    }
    if (haveOffsets && haveCounts && offsets.size() == counts.size()) {
        page.chunks.reserve(offsets.size());
        const uint64_t size = m_source->size();
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (!m_source->contains(offsets[i], counts[i])) {
                // Not decodable; what the file holds of it is kept for a copy as stored.
                refuse(QStringLiteral("a strip lies outside the file"));
                page.truncated = true;
                const uint64_t at = std::min(offsets[i], size);
                page.chunks.push_back({at, std::min(counts[i], size - at)});
                continue;
            }
            page.chunks.push_back({offsets[i], counts[i]});
        }
    }
    *out = std::move(page);
    return true;
}

uint64_t TiffReader::unusedBytes(QString* error) {
    walk();
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.emplace_back(0, m_bigTiff ? 16 : 8);
    for (int i = 0; i < pageCount(); ++i) {
        spans.emplace_back(directoryOffset(i), directorySize(i));
        RawPage page;
        if (!rawPage(i, &page, error, &spans))
            return 0;
        for (const DataChunk& c : page.chunks)
            spans.emplace_back(c.offset, c.length);
    }
    std::sort(spans.begin(), spans.end());
    uint64_t unused = 0;
    uint64_t covered = 0;  // end of what the spans so far cover
    auto addGap = [&unused](uint64_t gap) {
        if (gap > 3)
            unused += gap;
    };
    for (const auto& [start, len] : spans) {
        if (start > covered)
            addGap(start - covered);
        covered = std::max(covered, std::min(start + len, m_source->size()));
    }
    if (m_source->size() > covered)
        addGap(m_source->size() - covered);
    return unused;
}

}  // namespace pagora
