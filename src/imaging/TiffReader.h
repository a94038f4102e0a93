// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "imaging/ByteSource.h"
#include "imaging/TiffDirectory.h"

namespace pagora {

// Where one strip or tile of a page lies in its source.
struct DataChunk {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// A page as stored: its directory and its compressed strips or tiles, still in
// the source they came from. A writer copies it without decoding a pixel.
struct RawPage {
    TiffDirectory directory;
    PageInfo info;
    std::shared_ptr<const ByteSource> source;
    std::vector<DataChunk> chunks;
    // The page can be copied into a little-endian file as it is. When not (old-style
    // JPEG, samples wider than a byte in a big-endian file, damaged strip tables) a
    // writer decodes it and stores the pixels again, losslessly.
    bool passThrough = false;
    QString whyNotPassThrough;
    // A strip or tile runs past the end of the source: chunks hold what the source has of it.
    bool truncated = false;
    // Samples wider than a byte in big-endian order: the page is converted to little-endian
    // order at its own depth instead of being copied.
    bool wideBigEndian = false;

    uint64_t dataBytes() const;
    // Reads one strip or tile as stored.
    bool readChunk(size_t index, QByteArray* out) const;
    // The annotation block of the page (empty when it has none).
    QByteArray annotations() const;
};

// Reads the structure of a TIFF (classic or BigTIFF, either byte order) without
// decoding pixels: the chain of page directories, their fields, where their data
// lies. Every offset and count read from the file is checked against its size;
// a loop or a damaged directory ends the chain (damaged() tells).
// One reader serves one thread; open one per thread.
class TiffReader {
  public:
    // Opens a file; a secured file's prefix is recognised and skipped.
    static std::unique_ptr<TiffReader> open(const QString& path, QString* error);
    static std::unique_ptr<TiffReader> open(std::shared_ptr<const ByteSource> source, QString* error);

    bool bigEndian() const { return m_bigEndian; }
    bool bigTiff() const { return m_bigTiff; }
    // Classic little-endian TIFF at the start of its file: the form the working file keeps,
    // the only form edited in place.
    bool isPlainLittleEndian() const { return !m_bigEndian && !m_bigTiff && m_source->fileBase() == 0; }
    const std::shared_ptr<const ByteSource>& source() const { return m_source; }

    // Number of readable pages; the chain is walked once.
    int pageCount();
    // Whether page index (0-based) exists; the chain is read only as far as it.
    bool hasPage(int index);
    // The chain ended at an unreadable directory or looped; pages before it are fine.
    bool damaged();
    QString damage();

    // Page indexes are 0-based here.
    uint64_t directoryOffset(int index);
    // Offset of the 4-byte field that links page index into the chain (classic files):
    // the header's first-directory field or the previous directory's next field.
    uint64_t linkFieldOffset(int index);
    // Offset of the next-directory field of page index.
    uint64_t nextFieldOffset(int index);
    // Bytes the directory of page index takes, with its next field.
    uint64_t directorySize(int index);

    bool readDirectory(int index,
                       TiffDirectory* out,
                       QString* error,
                       std::vector<std::pair<uint64_t, uint64_t>>* valueSpans = nullptr);
    bool pageInfo(int index, PageInfo* out, QString* error);
    bool rawPage(int index, RawPage* out, QString* error);

    // After pageCount() has been called, readDirectory, pageInfo and rawPage may be
    // called from several threads at once.

    // Bytes of the file that no reachable page uses (replaced or deleted pages left
    // behind by in-place edits); gaps of up to 3 bytes are alignment and do not count.
    uint64_t unusedBytes(QString* error);

    // Opening a file walks its chain of directories only the first time: the index is kept
    // for as long as the file stays as it was read. After this reader's file has had pages
    // [first, first + removeCount) unlinked in place through source, the index of what is
    // left is kept for the file's new state.
    void relinked(const std::shared_ptr<const ByteSource>& source, int first, int removeCount);
    // The kept index of path is dropped (the file was changed in a way no index follows).
    static void forgetIndex(const QString& path);

    // Where a page's directory lies and how many fields it has.
    struct Ifd {
        uint64_t offset;
        uint64_t entryCount;
    };

  private:
    explicit TiffReader(std::shared_ptr<const ByteSource> source) : m_source(std::move(source)) {}
    bool rawPage(int index, RawPage* out, QString* error, std::vector<std::pair<uint64_t, uint64_t>>* valueSpans);
    bool readHeader(QString* error);
    // Reads the chain of directories as far as `pages` pages (all of it by default); reading
    // one page does not walk past it.
    void walk(size_t pages = SIZE_MAX);
    void adoptKnownIndex();
    void rememberIndex();
    uint16_t get16(const uchar* p) const;
    uint32_t get32(const uchar* p) const;
    uint64_t get64(const uchar* p) const;

    std::shared_ptr<const ByteSource> m_source;
    bool m_bigEndian = false;
    bool m_bigTiff = false;
    uint64_t m_firstOffset = 0;
    bool m_walked = false;  // the chain has been followed to its end (or its damage)
    bool m_walkBegun = false;
    uint64_t m_nextDirectory = 0;  // where the walk goes on
    std::unordered_set<uint64_t> m_seen;
    // The page index: the one this reader walks, or once complete (or taken from an earlier
    // open of the same file) one shared with every reader of that state of the file.
    const std::vector<Ifd>& ifds() const { return m_shared ? *m_shared : m_walking; }
    std::vector<Ifd> m_walking;
    std::shared_ptr<const std::vector<Ifd>> m_shared;
    QString m_damage;
};

}  // namespace pagora
