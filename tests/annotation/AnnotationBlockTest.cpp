// SPDX-License-Identifier: GPL-3.0-or-later
// The annotation block: every kind and attribute round-trips; damaged and hostile blocks are
// refused with a reason, never read past their end.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "annotation/AnnotationBlock.h"
#include "imaging/PageImage.h"

using namespace pagora;

namespace {

// One mark of each kind, every attribute away from its default and different per kind.
std::vector<Annotation> everyKind() {
    // n runs from 1 to 7, one value per kind, so every attribute differs between kinds.
    std::vector<Annotation> marks;
    const AnnotationKind kinds[] = {AnnotationKind::Highlight,  AnnotationKind::Freehand, AnnotationKind::Line,
                                    AnnotationKind::Rectangle,  AnnotationKind::Text,     AnnotationKind::Sticky,
                                    AnnotationKind::RubberStamp};
    int n = 0;
    for (AnnotationKind kind : kinds) {
        ++n;
        Annotation a;
        a.kind = kind;
        // Stroke kinds carry points and the other kinds a rect. Which kinds are stroke kinds is
        // decided by isStrokeKind.
        if (isStrokeKind(kind))
            a.points = {QPoint(10 * n, 20), QPoint(-5, 7 * n), QPoint(300 + n, 4000)};
        else
            a.rect = QRect(11 * n, 13 * n, 200 + n, 90 + n);
        a.penWidth = n * 10;
        a.penColour = qRgb(n, 2 * n, 3 * n);
        a.fillColour = qRgb(200, n, 17);
        a.textColour = qRgb(1, 200, n);
        a.backColour = qRgb(n, 99, 250);
        // The styles cycle with n: n=1 gives Translucent, n=2 Opaque, n=3 Invert.
        a.fillStyle = n % 3 == 0 ? fillstyle::Invert : n % 3 == 1 ? fillstyle::Translucent : fillstyle::Opaque;
        a.backStyle = 1 + n % 3;
        a.penStyle = n % 5;
        // A CRLF line break and non-Latin characters test how the text is stored, beyond plain
        // ASCII.
        a.text = QStringLiteral("Received %1\r\nzweite Zeile \u00e4\u00df \u4e2d").arg(n);
        a.font.name = QStringLiteral("Font %1").arg(n);
        a.font.size = 24 + 4 * n;
        // The font flags follow the bits of n. For n=5: bold and underline set, italic and
        // strikethrough clear.
        a.font.bold = n & 1;
        a.font.italic = n & 2;
        a.font.underline = n & 4;
        a.font.strikethrough = !(n & 1);
        marks.push_back(a);
    }
    return marks;
}

PageAnnotations samplePage() {
    PageAnnotations page;
    const int first = page.addLayer(QStringLiteral("<A1B2>[1] 12/11/26 | 09:14:03"));
    page.layer(first)->annotations = everyKind();
    page.layer(first)->tool = AnnotationTool::Rectangle;
    const int second = page.addLayer(QStringLiteral("<C3D4>[2] 13/11/26 | Jane Q. Operator"));
    AnnotationLayer* l2 = page.layer(second);
    l2->visible = false;
    l2->active = false;
    l2->locked = true;
    // Index 2 of everyKind is the Line mark.
    l2->annotations.push_back(everyKind()[2]);
    // A layer with an empty name must round-trip as a third layer.
    page.addLayer(QString());  // an empty layer without a name
    return page;
}

// Rewrites the header's checksum so that the parser, not the checksum, meets a change.
void fixChecksum(QByteArray& block) {
    // The checksum covers everything after the 16-byte header and is stored little-endian in bytes
    // 12 to 15.
    const quint32 crc = AnnotationBlock::checksum(block.constData() + 16, block.size() - 16);
    for (int i = 0; i < 4; ++i)
        block[12 + i] = char(quint8(crc >> (8 * i)));
}

// Writes a little-endian 32-bit value at the given offset. The caller must call fixChecksum
// afterwards, or the checksum catches the change.
void putU32(QByteArray& block, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        block[at + i] = char(quint8(v >> (8 * i)));
}

}  // namespace

TEST(AnnotationBlock, EveryKindAndAttributeRoundTrips) {
    const PageAnnotations page = samplePage();
    const QByteArray block = AnnotationBlock::encode(page);
    ASSERT_TRUE(AnnotationBlock::looksLikeBlock(block));
    PageAnnotations back;
    QString error;
    ASSERT_TRUE(AnnotationBlock::decode(block, &back, &error)) << error.toStdString();
    ASSERT_EQ(back.layerCount(), 3);
    for (int l = 0; l < 3; ++l) {
        const AnnotationLayer& a = page.layers()[size_t(l)];
        const AnnotationLayer& b = back.layers()[size_t(l)];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.visible, a.visible);
        EXPECT_EQ(b.active, a.active);
        EXPECT_EQ(b.locked, a.locked);
        EXPECT_EQ(b.tool, a.tool);
        ASSERT_EQ(b.annotations.size(), a.annotations.size());
        for (size_t k = 0; k < a.annotations.size(); ++k)
            EXPECT_TRUE(b.annotations[k] == a.annotations[k]) << "layer " << l << " mark " << k;
        // Handles are not compared with the source page. Only a positive value is required after
        // decoding.
        EXPECT_GT(b.handle, 0);
    }
    EXPECT_TRUE(back.sameContent(page));
    // The same content gives the same bytes.
    EXPECT_EQ(AnnotationBlock::encode(back), block);
}

TEST(AnnotationBlock, StoredValuesOutsideTheMenusAreKept) {
    PageAnnotations page;
    Annotation a;
    a.kind = AnnotationKind::Line;
    a.points = {QPoint(0, 0), QPoint(1, 1)};
    a.fillStyle = 4;  // no menu offers it; it is passed on unchanged
    a.backStyle = 0;
    a.penStyle = 12;
    a.penWidth = 0;
    page.layer(page.addLayer(QStringLiteral("x")))->annotations.push_back(a);
    PageAnnotations back;
    ASSERT_TRUE(AnnotationBlock::decode(AnnotationBlock::encode(page), &back));
    EXPECT_TRUE(back.layers()[0].annotations[0] == a);
}

TEST(AnnotationBlock, PageWithoutLayersCarriesNoBlock) {
    // A page with no layers encodes to nothing. Decoding nothing succeeds and clears a page that
    // was full before.
    EXPECT_TRUE(AnnotationBlock::encode(PageAnnotations()).isEmpty());
    PageAnnotations out = samplePage();
    EXPECT_TRUE(AnnotationBlock::decode(QByteArray(), &out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(AnnotationBlock, TravelsInThePageImage) {
    PageImage image;
    const PageAnnotations page = samplePage();
    AnnotationBlock::write(image, page);
    EXPECT_FALSE(image.annotations().isEmpty());
    PageAnnotations back;
    ASSERT_TRUE(AnnotationBlock::read(image, &back));
    EXPECT_TRUE(back.sameContent(page));
    AnnotationBlock::write(image, PageAnnotations());
    EXPECT_TRUE(image.annotations().isEmpty());
}

TEST(AnnotationBlock, EveryTruncationIsRefused) {
    const QByteArray block = AnnotationBlock::encode(samplePage());
    // Every prefix from 1 byte to one byte short must fail. out starts full, so the test also
    // checks that a failed decode clears it.
    for (qsizetype n = 1; n < block.size(); ++n) {
        PageAnnotations out = samplePage();
        QString error;
        ASSERT_FALSE(AnnotationBlock::decode(block.left(n), &out, &error)) << n;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(out.isEmpty()) << "a refused block leaves no half-read layers";
    }
}

// Flips one bit at a time in every byte. Each damaged copy is expected to be refused.
TEST(AnnotationBlock, EveryBitFlipIsRefused) {
    const QByteArray block = AnnotationBlock::encode(samplePage());
    for (qsizetype i = 0; i < block.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = block;
            damaged[i] = char(damaged[i] ^ (1 << bit));
            PageAnnotations out;
            QString error;
            // The minor version may change without harm; everything else is caught.
            if (i == 6 || i == 7)
                continue;
            EXPECT_FALSE(AnnotationBlock::decode(damaged, &out, &error)) << "byte " << i << " bit " << bit;
        }
}

TEST(AnnotationBlock, ForeignAndNewerBlocksAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        QByteArray block;
        const char* reason;
    };
    QByteArray newer = AnnotationBlock::encode(samplePage());
    // Byte 4 holds the major version. Raising it by one must be refused even though the rest of
    // the block is intact.
    newer[4] = char(AnnotationBlock::kMajorVersion + 1);
    // Two extra bytes after a valid block.
    QByteArray trailing = AnnotationBlock::encode(samplePage()) + QByteArray("xx");
    const Case cases[] = {
        {"foreign", QByteArray("II*\0 some other program's annotations", 38), "not in Pagora's annotation format"},
        {"newer major version", newer, "newer than this program reads"},
        {"bytes past the end", trailing, "past its end"},
        {"magic alone", QByteArray("PGAN"), "cut short"},
    };
    for (const Case& c : cases) {
        PageAnnotations out;
        QString error;
        EXPECT_FALSE(AnnotationBlock::decode(c.block, &out, &error)) << c.name;
        // The reason is matched as a substring of the error text.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST(AnnotationBlock, HostileCountsAndValuesWithAValidChecksumAreRefused) {
    PageAnnotations one;
    Annotation a;
    a.kind = AnnotationKind::Freehand;
    a.points = {QPoint(1, 2), QPoint(3, 4)};
    one.layer(one.addLayer(QStringLiteral("L")))->annotations.push_back(a);
    const QByteArray block = AnnotationBlock::encode(one);
    // Payload: layer count @16, layer length @20, name length @24, name @28, flags @29, tool @30,
    // mark count @31, mark length @35, kind @39, rect @40..55, point count @56, points @60.
    struct Case {
        const char* name;
        int at;
        quint32 value;
        bool byte;
    };
    // Each case pushes one field of the one-layer, one-mark block to an extreme. The kind case
    // writes a single byte; 0x80000000 as a signed point x is INT_MIN.
    const Case cases[] = {
        {"layer count", 16, 0xFFFFFFFFu, false}, {"layer length", 20, 0x7FFFFFFFu, false},
        {"name length", 24, 0xFFFFFFF0u, false}, {"mark count", 31, 0x10000000u, false},
        {"mark length", 35, 0xFFFFFFFFu, false}, {"kind", 39, 0x63u, true},
        {"rect width", 48, 0x7FFFFFFFu, false},  {"point count", 56, 0x40000000u, false},
        {"point x", 60, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        QByteArray hostile = block;
        if (c.byte)
            hostile[c.at] = char(c.value);
        else
            putU32(hostile, c.at, c.value);
        // The checksum is recomputed so that the parser's own checks must refuse the value.
        fixChecksum(hostile);
        PageAnnotations out;
        QString error;
        EXPECT_FALSE(AnnotationBlock::decode(hostile, &out, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(AnnotationBlock, NewerMinorVersionWithLongerRecordsIsRead) {
    PageAnnotations one;
    Annotation a;
    a.kind = AnnotationKind::Text;
    a.rect = QRect(5, 6, 70, 80);
    a.text = QStringLiteral("later");
    one.layer(one.addLayer(QStringLiteral("L")))->annotations.push_back(a);
    QByteArray block = AnnotationBlock::encode(one);
    // A field appended to the mark record (and so to the layer record and payload) by a later minor version.
    const int markLengthAt = 35;
    // Only the low two bytes of the length are read, which is enough for a record this small.
    const quint32 markLength = quint32(quint8(block[markLengthAt])) | (quint32(quint8(block[markLengthAt + 1])) << 8);
    // The mark record ends at its length field plus 4 plus its length, so the three bytes go
    // straight after it.
    block.insert(markLengthAt + 4 + int(markLength), QByteArray("\x01\x02\x03", 3));
    putU32(block, markLengthAt, markLength + 3);
    const quint32 layerLength = quint32(quint8(block[20])) | (quint32(quint8(block[21])) << 8);
    // The enclosing layer record grows by the same three bytes.
    putU32(block, 20, layerLength + 3);
    // Bytes 8 to 11 hold the payload length, which is the block size minus the 16-byte header.
    putU32(block, 8, quint32(block.size() - 16));
    // Byte 6 holds the minor version. Raising it tells the decoder to skip unknown trailing bytes
    // in a record by using that record's length.
    block[6] = char(AnnotationBlock::kMinorVersion + 1);
    fixChecksum(block);
    PageAnnotations out;
    QString error;
    ASSERT_TRUE(AnnotationBlock::decode(block, &out, &error)) << error.toStdString();
    EXPECT_TRUE(out.sameContent(one));
}

TEST(AnnotationBlock, RandomDamageBehindAValidChecksumNeverCrashes) {
    const QByteArray block = AnnotationBlock::encode(samplePage());
    // A fixed seed makes every run damage the same bytes in the same order.
    QRandomGenerator rng(18);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = block;
        // Each round changes 1 to 4 payload bytes, at index 16 or later, and leaves the header
        // intact.
        const int changes = 1 + int(rng.bounded(4));
        for (int c = 0; c < changes; ++c)
            damaged[16 + int(rng.bounded(int(block.size() - 16)))] = char(rng.bounded(256));
        fixChecksum(damaged);
        PageAnnotations out;
        QString error;
        // A damaged block may still decode. When it does, what it reads must encode and decode
        // again to the same content.
        if (AnnotationBlock::decode(damaged, &out, &error)) {
            // What reads must write and read again to the same.
            PageAnnotations again;
            ASSERT_TRUE(AnnotationBlock::decode(AnnotationBlock::encode(out), &again));
            EXPECT_TRUE(again.sameContent(out));
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}
