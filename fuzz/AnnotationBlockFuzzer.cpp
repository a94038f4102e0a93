// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a page's annotation block. The bytes are read twice: as they
// are (the header's checks), and as the payload of a block with a correct header and checksum,
// so that the fuzzer reaches the layer and mark records. Whatever reads must write and read
// again to the same marks; nothing may crash, leak or read past the block.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "annotation/AnnotationBlock.h"

using namespace pagora;

namespace {

void put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char(quint8(v >> (8 * i))));
}

void check(const QByteArray& block) {
    PageAnnotations page;
    QString error;
    if (!AnnotationBlock::decode(block, &page, &error)) {
        if (error.isEmpty() || !page.isEmpty())
            std::abort();
        return;
    }
    PageAnnotations again;
    if (!AnnotationBlock::decode(AnnotationBlock::encode(page), &again) || !again.sameContent(page))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input);
    QByteArray block("PGAN");
    block.append(char(AnnotationBlock::kMajorVersion)).append(char(0));
    block.append(char(AnnotationBlock::kMinorVersion)).append(char(0));
    put32(block, quint32(input.size()));
    put32(block, AnnotationBlock::checksum(input.constData(), input.size()));
    block.append(input);
    check(block);
    return 0;
}
