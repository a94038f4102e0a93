// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/SafeFile.h"
#include "imaging/TiffReader.h"

namespace pagora {

// Lays pages out in a classic little-endian TIFF at the end of an open file:
// each page's strips or tiles as they are stored, then its field values, then
// its directory. Every field of the source directory is kept (the annotation tag
// among them) except those that point elsewhere in the source file (free lists,
// sub-directories, EXIF/GPS directories, old-style JPEG tables); strip and tile
// tables are written anew for the new places of the data.
class TiffPageLayout {
  public:
    // base: where the TIFF data starts in the file (after a secured prefix);
    // position: TIFF-relative offset at which writing starts.
    TiffPageLayout(int fd, QString path, uint64_t base, uint64_t position);
    ~TiffPageLayout();

    uint64_t position() const { return m_position; }
    bool write(const void* data, size_t len);
    bool align();
    // Overwrites 4 bytes at a TIFF-relative offset (a link between directories).
    bool patch32(uint64_t at, uint32_t value);
    bool flush();
    // Writes one page whose directory links to next; returns where its directory and
    // its next field landed. pageNumberAt, when given, asks for a PageNumber field made
    // afresh (the page's own is dropped): the page index goes in now and the page total
    // is patched at the returned offset once it is known.
    bool writePage(const RawPage& page,
                   uint32_t next,
                   uint64_t* directoryAt,
                   uint64_t* nextFieldAt,
                   uint16_t pageIndex = 0,
                   uint64_t* pageNumberAt = nullptr);
    const QString& error() const { return m_error; }

  private:
    bool copyChunk(const ByteSource& source, const DataChunk& chunk);
    bool fail(const QString& message);

    int m_fd;
    QString m_path;
    uint64_t m_base;
    uint64_t m_position;
    std::vector<char> m_buffer;
    uint64_t m_bufferStart;  // TIFF-relative offset of m_buffer[0]
    QString m_error;
};

// Writes a new multi-page TIFF (classic, little-endian) under a temporary name
// beside the destination and renames it into place on commit(). Pages are added
// as stored (RawPage); encode a changed page first (PageCodec). Every field is
// kept as stored except PageNumber, which is written afresh: page index and page
// count of the new file.
class TiffFileWriter {
  public:
    // prefix: bytes written before the TIFF (the secured marker), empty for a plain TIFF.
    explicit TiffFileWriter(QString destination, QByteArray prefix = {});
    ~TiffFileWriter();

    bool open(QString* error);
    // The page must be passThrough.
    bool addPage(const RawPage& page, QString* error);
    int pageCount() const { return m_pages; }
    bool commit(QString* error);
    // Completes the file and leaves it, not yet flushed, under its temporary name in
    // `staged`, which puts it in place later.
    bool stage(StagedFiles& staged, QString* error);
    void discard();

  private:
    bool complete(QString* error);

    QString m_destination;
    QByteArray m_prefix;
    std::unique_ptr<AtomicFile> m_file;
    std::unique_ptr<TiffPageLayout> m_layout;
    uint64_t m_linkAt = 4;
    int m_pages = 0;
    std::vector<uint64_t> m_pageNumberAt;  // where each page's PageNumber value lies
};

// Edits the page chain of a classic little-endian TIFF in place, without moving
// a byte of the pages it keeps: new pages are appended at the end of the file
// and flushed to disk, and only then is one 4-byte link switched to them. A
// failure before the switch cuts the file back to its old length; the pages
// already there are never overwritten. Replaced and deleted pages stay in the
// file as unused bytes until it is compacted.
class TiffInPlaceEditor {
  public:
    struct Outcome {
        bool ok = false;
        QString error;
        uint64_t unusedBytesAdded = 0;  // bytes of the pages taken out of the chain
    };
    // Takes removeCount pages out from page index first (0-based) and puts the given
    // pages in their place. first may be the page count (append).
    // opened: a reader already open on the file (spares walking its chain again).
    static Outcome relink(const QString& path,
                          int first,
                          int removeCount,
                          const std::vector<RawPage>& insert,
                          TiffReader* opened = nullptr);
    // True when the file can be edited in place (classic little-endian TIFF, no prefix).
    static bool canEdit(const QString& path);
};

}  // namespace pagora
