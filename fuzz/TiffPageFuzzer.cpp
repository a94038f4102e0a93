// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a TIFF. Reading the page chain, decoding pages,
// copying them as stored and reading the copy back must end in a result or an
// error, never a crash, a leak or a hang.
#include <allheaders.h>
#include <sys/mman.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "imaging/ByteSource.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

using namespace pagora;

namespace {
// Copies one page as stored into a file in memory and reads it back.
void copyAndReread(const RawPage& page) {
    const int fd = memfd_create("page", MFD_CLOEXEC);
    if (fd < 0)
        return;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    TiffPageLayout layout(fd, path, 0, 0);
    static const char header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    uint64_t dir = 0, next = 0;
    if (layout.write(header, sizeof header) && layout.writePage(page, 0, &dir, &next) &&
        layout.patch32(4, uint32_t(dir)) && layout.flush()) {
        QString error;
        auto source = FileSource::open(path, 0, &error);
        auto reader = source ? TiffReader::open(source, &error) : nullptr;
        RawPage copy;
        PageImage image;
        if (reader && reader->pageCount() == 1 && reader->rawPage(0, &copy, &error))
            PageCodec::decode(copy, &image, &error);
    }
    ::close(fd);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setMsgSeverity(L_SEVERITY_NONE);
    PageCodec::setPixelLimits(4 << 20, 1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = std::make_shared<MemorySource>(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString error;
    auto reader = TiffReader::open(source, &error);
    if (!reader)
        return 0;
    const int pages = std::min(reader->pageCount(), 4);
    reader->damaged();
    reader->unusedBytes(&error);
    for (int i = 0; i < pages; ++i) {
        RawPage raw;
        if (!reader->rawPage(i, &raw, &error))
            continue;
        PageImage image;
        if (PageCodec::decode(raw, &image, &error)) {
            image.toQImage();
            image.countPixels(qRgb(255, 255, 255));
        }
        if (raw.passThrough)
            copyAndReread(raw);
    }
    return 0;
}
