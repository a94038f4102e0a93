// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationBlock.h"

#include <array>
#include <cstring>

#include "imaging/PageImage.h"

namespace pagora {

namespace {

// The four bytes every block starts with. encode writes them first, and looksLikeBlock compares
// against them.
constexpr char kMagic[4] = {'P', 'G', 'A', 'N'};
// The header is 16 bytes: magic 4, major 2, minor 2, payload length 4 and CRC 4. The payload
// starts at this offset, and decode refuses any shorter block.
constexpr int kHeaderSize = 4 + 2 + 2 + 4 + 4;

// Bits of a layer's flags byte.
constexpr quint8 kVisible = 0x01;
constexpr quint8 kActive = 0x02;
constexpr quint8 kLocked = 0x04;
// Bits of a font's flags byte.
constexpr quint8 kBold = 0x01;
constexpr quint8 kItalic = 0x02;
constexpr quint8 kUnderline = 0x04;
constexpr quint8 kStrikethrough = 0x08;

// A table-driven CRC. The 256-entry table is built once, on the first call, as a function-local
// static. Each byte then indexes it by the low byte of the running value. The register starts as
// all ones and is inverted at the end.
quint32 crc32(const char* data, qsizetype size) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends little-endian integers to a growing byte array. A string is written as a u32 byte count
// followed by its UTF-8 bytes, with no terminator.
class Writer {
  public:
    void u8(quint8 v) { m_out.append(char(v)); }
    // The low byte goes first, so 0x1234 is written as 0x34 then 0x12. u32 is built from two u16
    // writes in the same order.
    void u16(quint16 v) {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v) {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void string(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        m_out.append(utf8);
    }
    // A record: its length first (filled in by end()).
    qsizetype begin() {
        // Returns the offset of a zero placeholder. The caller must pass this offset to end() once
        // the record's contents are written.
        const qsizetype at = m_out.size();
        u32(0);
        return at;
    }
    void end(qsizetype at) {
        // The length excludes the 4-byte prefix itself. For example, a record begun at offset 10,
        // with the buffer now 30 bytes long, gets 30 - 10 - 4 = 16.
        const quint32 length = quint32(m_out.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = char(quint8(length >> (8 * i)));
    }
    QByteArray& bytes() { return m_out; }

  private:
    QByteArray m_out;
};

// Reads from a range of bytes; every read checks what is left, and the first failure sticks.
class Reader {
  public:
    // m_end is a byte count relative to data, not a pointer, and positions start at 0.
    Reader(const char* data, qsizetype size) : m_data(data), m_end(size) {}

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    qsizetype left() const { return m_end - m_pos; }

    // Only the first reason is kept, so the message names the earliest problem.
    void fail(const QString& why) {
        if (m_ok) {
            m_ok = false;
            m_error = why;
        }
    }
    // Once the reader has failed, every later read returns 0 or empty without touching memory.
    // Callers can therefore read a run of fields and check ok() once.
    bool need(qsizetype n, const char* what) {
        if (!m_ok)
            return false;
        if (n < 0 || n > left()) {
            fail(QStringLiteral("the block ends inside %1").arg(QLatin1String(what)));
            return false;
        }
        return true;
    }
    quint8 u8(const char* what) {
        if (!need(1, what))
            return 0;
        return quint8(m_data[m_pos++]);
    }
    quint16 u16(const char* what) {
        if (!need(2, what))
            return 0;
        const quint16 v = quint16(quint8(m_data[m_pos]) | (quint8(m_data[m_pos + 1]) << 8));
        m_pos += 2;
        return v;
    }
    quint32 u32(const char* what) {
        if (!need(4, what))
            return 0;
        quint32 v = 0;
        // Assembles the value from the highest byte down, so the bytes 01 02 03 04 yield
        // 0x04030201.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(m_data[m_pos + i]);
        m_pos += 4;
        return v;
    }
    qint32 i32(const char* what) { return qint32(u32(what)); }
    QString string(const char* what) {
        const quint32 n = u32(what);
        // The claimed length is checked against the bytes left before any QString is built. A huge
        // claim fails instead of allocating.
        if (!need(qsizetype(n), what))
            return {};
        QString s = QString::fromUtf8(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return s;
    }
    // A count of items each at least minSize bytes long: refused when the bytes left cannot hold them.
    quint32 count(qsizetype minSize, const char* what) {
        const quint32 n = u32(what);
        // The product is taken in 64 bits, so a count near 2^32 cannot wrap. For example, 3 points
        // of 8 bytes need 24 bytes, so with 20 left the count is refused and 0 is returned.
        if (m_ok && qint64(n) * minSize > left()) {
            fail(QStringLiteral("the block claims more %1 than it holds").arg(QLatin1String(what)));
            return 0;
        }
        return n;
    }
    // A record: a reader over its bytes; this reader moves past it.
    Reader record(const char* what) {
        // On success, the inner reader covers exactly n bytes. Reads inside a record therefore
        // cannot run into the next record, and any bytes it leaves unread are skipped.
        const quint32 n = u32(what);
        if (!need(qsizetype(n), what))
            return Reader(m_data, 0).failed(m_error);
        Reader inner(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return inner;
    }

  private:
    // Returns a copy of this reader, already marked failed.
    Reader failed(const QString& why) {
        fail(why);
        return *this;
    }

    const char* m_data;
    qsizetype m_end;
    qsizetype m_pos = 0;
    bool m_ok = true;
    QString m_error;
};

// Sizes of the smallest records, for the plausibility of counts.
constexpr qsizetype kMinLayerRecord = 4 + 4 + 1 + 1 + 4;
// A mark record is at least its own length prefix.
constexpr qsizetype kMinMarkRecord = 4;
// Each point is two i32 values.
constexpr qsizetype kPointSize = 8;

// Coordinates and sizes a page can have, with room to spare; anything beyond is not ours.
constexpr qint32 kCoordinateLimit = 1 << 24;
// Both bounds are exclusive, so accepted values run from -(2^24 - 1) to 2^24 - 1.
bool inRange(qint32 v) {
    return v > -kCoordinateLimit && v < kCoordinateLimit;
}

// The field order here must match readMark exactly. The record's length prefix is what lets a
// reader skip fields appended after these.
void writeMark(Writer& w, const Annotation& a) {
    const qsizetype at = w.begin();
    w.u8(quint8(a.kind));
    w.i32(a.rect.x());
    w.i32(a.rect.y());
    w.i32(a.rect.width());
    w.i32(a.rect.height());
    w.u32(quint32(a.points.size()));
    for (const QPoint& p : a.points) {
        w.i32(p.x());
        w.i32(p.y());
    }
    w.i32(a.penWidth);
    // Only the RGB bits are stored. Any alpha is dropped here, and readMark gives every colour an
    // opaque alpha.
    w.u32(a.penColour & 0xFFFFFF);
    w.u32(a.fillColour & 0xFFFFFF);
    w.u32(a.textColour & 0xFFFFFF);
    w.u32(a.backColour & 0xFFFFFF);
    w.i32(a.fillStyle);
    w.i32(a.backStyle);
    w.i32(a.penStyle);
    w.string(a.text);
    w.string(a.font.name);
    w.i32(a.font.size);
    w.u8(quint8((a.font.bold ? kBold : 0) | (a.font.italic ? kItalic : 0) | (a.font.underline ? kUnderline : 0) |
                (a.font.strikethrough ? kStrikethrough : 0)));
    w.end(at);
}

// Takes the record's own reader by value, so its position is independent of the caller's. Only the
// kind and coordinate checks return early. Every other field is read even after a failure, relying
// on the sticky error, which is reported once at the end.
bool readMark(Reader r, Annotation* a, QString* error) {
    const int kind = r.u8("a mark");
    // The kind is checked only when the read succeeded, so a short record reports truncation
    // rather than an unknown kind 0.
    if (r.ok() && !isValidKind(kind)) {
        *error = QStringLiteral("a mark of unknown kind %1").arg(kind);
        return false;
    }
    a->kind = AnnotationKind(kind);
    const qint32 x = r.i32("a mark"), y = r.i32("a mark"), w = r.i32("a mark"), h = r.i32("a mark");
    if (r.ok() && !(inRange(x) && inRange(y) && inRange(w) && inRange(h))) {
        *error = QStringLiteral("a mark lies far outside any page");
        return false;
    }
    a->rect = QRect(x, y, w, h);
    // count refuses a point count the record cannot hold before reserve allocates for it.
    const quint32 n = r.count(kPointSize, "points");
    if (r.ok()) {
        a->points.reserve(qsizetype(n));
        for (quint32 i = 0; i < n; ++i) {
            const qint32 px = r.i32("points"), py = r.i32("points");
            // Each point is range-checked as it is read, so one far point refuses the whole mark.
            if (!inRange(px) || !inRange(py)) {
                *error = QStringLiteral("a mark lies far outside any page");
                return false;
            }
            a->points.append(QPoint(px, py));
        }
    }
    a->penWidth = r.i32("a mark");
    // qRgb(0,0,0) supplies a fully opaque alpha, so every colour read back is opaque.
    a->penColour = qRgb(0, 0, 0) | (r.u32("a mark") & 0xFFFFFF);
    a->fillColour = qRgb(0, 0, 0) | (r.u32("a mark") & 0xFFFFFF);
    a->textColour = qRgb(0, 0, 0) | (r.u32("a mark") & 0xFFFFFF);
    a->backColour = qRgb(0, 0, 0) | (r.u32("a mark") & 0xFFFFFF);
    a->fillStyle = r.i32("a mark");
    a->backStyle = r.i32("a mark");
    a->penStyle = r.i32("a mark");
    a->text = r.string("a mark's text");
    a->font.name = r.string("a font name");
    a->font.size = r.i32("a font");
    const quint8 f = r.u8("a font");
    a->font.bold = f & kBold;
    a->font.italic = f & kItalic;
    a->font.underline = f & kUnderline;
    a->font.strikethrough = f & kStrikethrough;
    // Fields a newer minor version appends to the record are left unread.
    if (!r.ok()) {
        *error = r.error();
        return false;
    }
    return true;
}

}  // namespace

// The payload is built first, so its length and CRC are known before the header is written in
// front of it.
QByteArray AnnotationBlock::encode(const PageAnnotations& annotations) {
    if (annotations.isEmpty())
        return {};
    Writer payload;
    payload.u32(quint32(annotations.layerCount()));
    for (const AnnotationLayer& layer : annotations.layers()) {
        // Each layer record is length-prefixed through begin and end, and the mark records are
        // nested inside it.
        const qsizetype at = payload.begin();
        payload.string(layer.name);
        payload.u8(
            quint8((layer.visible ? kVisible : 0) | (layer.active ? kActive : 0) | (layer.locked ? kLocked : 0)));
        payload.u8(quint8(layer.tool));
        payload.u32(quint32(layer.annotations.size()));
        for (const Annotation& a : layer.annotations)
            writeMark(payload, a);
        payload.end(at);
    }
    Writer block;
    block.bytes().append(kMagic, 4);
    block.u16(kMajorVersion);
    block.u16(kMinorVersion);
    block.u32(quint32(payload.bytes().size()));
    block.u32(crc32(payload.bytes().constData(), payload.bytes().size()));
    block.bytes().append(payload.bytes());
    return block.bytes();
}

// Builds into a local result and hands it to *out only on success, so *out never holds a half-read
// page. Both out and error may be null.
bool AnnotationBlock::decode(const QByteArray& block, PageAnnotations* out, QString* error) {
    PageAnnotations result;
    auto refuse = [&](const QString& why) {
        if (out)
            out->clear();
        if (error)
            *error = QStringLiteral("The page's annotations cannot be read: %1").arg(why);
        return false;
    };
    // An empty block means no annotations. It succeeds without any magic check.
    if (block.isEmpty()) {
        if (out)
            *out = std::move(result);
        return true;
    }
    if (!looksLikeBlock(block))
        return refuse(QStringLiteral("the block is not in Pagora's annotation format"));
    if (block.size() < kHeaderSize)
        return refuse(QStringLiteral("the block is cut short"));
    Reader header(block.constData(), block.size());
    // The magic was already checked, so its four bytes are read only to step past them. The minor
    // version is skipped because any minor of a known major is read.
    header.u32("the header");
    const quint16 major = header.u16("the header");
    header.u16("the header");
    const quint32 length = header.u32("the header");
    const quint32 crc = header.u32("the header");
    // Major 0 is refused together with majors newer than kMajorVersion.
    if (major == 0 || major > kMajorVersion)
        return refuse(QStringLiteral("the block has version %1, newer than this program reads (%2)")
                          .arg(major)
                          .arg(kMajorVersion));
    // The length must equal the bytes after the header exactly. For example, a 100-byte block
    // needs length 84: a length of 90 is reported as cut short, and 80 as bytes past the end.
    if (qint64(length) != qint64(block.size()) - kHeaderSize)
        return refuse(qint64(length) > qint64(block.size()) - kHeaderSize
                          ? QStringLiteral("the block is cut short")
                          : QStringLiteral("the block has bytes past its end"));
    const char* payload = block.constData() + kHeaderSize;
    // The whole payload is checksummed before any of it is parsed.
    if (crc32(payload, qsizetype(length)) != crc)
        return refuse(QStringLiteral("the block is damaged (its checksum does not match)"));

    Reader r(payload, qsizetype(length));
    // Each layer needs at least kMinLayerRecord bytes, so a count of 1000 layers in a 50-byte
    // payload fails here.
    const quint32 layers = r.count(kMinLayerRecord, "layers");
    for (quint32 i = 0; r.ok() && i < layers; ++i) {
        Reader lr = r.record("a layer");
        // A failed layer record leaves r failed. The loop stops, and the check after it reports
        // r's error.
        if (!r.ok())
            break;
        AnnotationLayer layer;
        layer.name = lr.string("a layer name");
        const quint8 flags = lr.u8("a layer");
        const quint8 tool = lr.u8("a layer");
        layer.visible = flags & kVisible;
        layer.active = flags & kActive;
        layer.locked = flags & kLocked;
        // Tool values above Layers decode as None rather than failing the block.
        layer.tool = tool <= quint8(AnnotationTool::Layers) ? AnnotationTool(tool) : AnnotationTool::None;
        const quint32 marks = lr.count(kMinMarkRecord, "marks");
        // Any error in the layer's own fields surfaces here, once, before its marks are read.
        if (!lr.ok())
            return refuse(lr.error());
        // count has already bounded marks by this layer's bytes, so the reservation cannot exceed
        // them.
        layer.annotations.reserve(marks);
        for (quint32 k = 0; k < marks; ++k) {
            Reader mr = lr.record("a mark");
            if (!lr.ok())
                return refuse(lr.error());
            Annotation a;
            QString why;
            if (!readMark(mr, &a, &why))
                return refuse(why);
            layer.annotations.push_back(std::move(a));
        }
        result.appendLayer(std::move(layer));
    }
    if (!r.ok())
        return refuse(r.error());
    if (out)
        *out = std::move(result);
    return true;
}

quint32 AnnotationBlock::checksum(const char* data, qsizetype size) {
    return crc32(data, size);
}

// Only the first four bytes are compared, so a block shorter than four bytes, or with another
// prefix, is rejected.
bool AnnotationBlock::looksLikeBlock(const QByteArray& block) {
    return block.startsWith(QByteArrayView(kMagic, 4));
}

// Decodes whatever block the page carries. A page with no block decodes to no layers.
bool AnnotationBlock::read(const PageImage& page, PageAnnotations* out, QString* error) {
    return decode(page.annotations(), out, error);
}

// Empty annotations encode to an empty array, and that is what the page receives.
void AnnotationBlock::write(PageImage& page, const PageAnnotations& annotations) {
    page.setAnnotations(encode(annotations));
}

}  // namespace pagora
