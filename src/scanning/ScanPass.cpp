// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/ScanPass.h"

#include <allheaders.h>

#include <QFileInfo>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/Log.h"
#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/TiffWriter.h"

namespace pagora {

PageImage pageImageFromScan(const ScannedPage& page) {
    if (page.isNull())
        return {};
    const int w = page.width, h = page.height;
    const int depth = page.bitsPerPixel == 24 ? 32 : page.bitsPerPixel;
    PIX* pix = pixCreate(w, h, depth);
    if (!pix)
        return {};
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    const uchar* in = reinterpret_cast<const uchar*>(page.data.constData());
    if (depth == 32) {
        for (int y = 0; y < h; ++y) {
            const uchar* row = in + qsizetype(y) * page.bytesPerLine;
            l_uint32* line = data + qsizetype(y) * wpl;
            for (int x = 0; x < w; ++x)
                composeRGBPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2], line + x);
        }
    } else {
        // Rows go in as bytes in order; Leptonica wants native 32-bit words
        // with the first pixel most significant, so the words are swapped once after.
        const int bytes = std::min(page.bytesPerLine, wpl * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(reinterpret_cast<uchar*>(data + qsizetype(y) * wpl), in + qsizetype(y) * page.bytesPerLine,
                        size_t(bytes));
        pixEndianByteSwap(pix);
    }
    const double xr = page.xDpi > 0 ? page.xDpi : 200;
    const double yr = page.yDpi > 0 ? page.yDpi : xr;
    return PageImage(PixPtr(pix), xr, yr);
}

void cleanScannedPage(PageImage& page, const OnTheFlyCleanup& c) {
    if (c.rotateLeft != c.rotateRight)
        page.rotate(c.rotateLeft ? 90 : -90);  // positive: anticlockwise
    if (c.deskew && page.isDeskewCandidate())
        page.deskew();
    if (c.despeckleFine)
        page.despeckle(1);
    if (c.despeckleRough)
        page.despeckle(3);
}

namespace {

// Puts encoded pages at the end of a file and returns how many are in it: a
// new file is written whole and renamed into place; an existing one gets them
// in place (nothing already in it is overwritten, one link switched at the
// end); a file in another form (big-endian, BigTIFF) is rewritten through the
// imaging control, page by page. Fewer than all (with the reason in error)
// when a write failed.
int landPages(const QString& target, int count, bool inPlace, const std::vector<RawPage>& pages, QString* error) {
    const int all = int(pages.size());
    if (count == 0) {
        // A file that holds something unreadable is never written over.
        if (QFileInfo(target).size() > 0) {
            *error = QStringLiteral("%1 is not a readable TIFF file; the scanned pages were not added").arg(target);
            return 0;
        }
        TiffFileWriter writer(target);
        if (!writer.open(error))
            return 0;
        for (const RawPage& p : pages)
            if (!writer.addPage(p, error))
                return 0;
        return writer.commit(error) ? all : 0;
    }
    if (inPlace) {
        const TiffInPlaceEditor::Outcome o = TiffInPlaceEditor::relink(target, count, 0, pages);
        if (!o.ok)
            *error = o.error;
        return o.ok ? all : 0;
    }
    int landed = 0;
    for (const RawPage& p : pages) {
        PageImage image;
        if (!PageCodec::decode(p, &image, error))
            return landed;
        const PageResult r = ImagingControl::appendPage(target, image, PageCodec::compressionFor(image));
        if (!r.ok()) {
            *error = r.error;
            return landed;
        }
        ++landed;
    }
    return landed;
}

// Pages read from the device, waiting to be cleaned and written; a few at most,
// so a fast scanner cannot fill the memory while the disk is slow.
class PageQueue {
  public:
    static constexpr size_t kDepth = 4;

    // False when the consumer has stopped (the page is dropped).
    bool push(ScannedPage&& page) {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [&] { return m_pages.size() < kDepth || m_stopped; });
        if (m_stopped)
            return false;
        m_pages.push_back(std::move(page));
        m_ready.notify_one();
        return true;
    }
    // Waits for a page, then takes it with every page already waiting behind it.
    std::vector<ScannedPage> popAll() {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_pages.empty() || m_closed; });
        std::vector<ScannedPage> out;
        while (!m_pages.empty()) {
            out.push_back(std::move(m_pages.front()));
            m_pages.pop_front();
        }
        m_space.notify_all();
        return out;
    }
    // No more pages will come.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_all();
    }
    // The consumer gives up (a page could not be written).
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_space.notify_all();
    }
    bool stopped() {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<ScannedPage> m_pages;
    bool m_closed = false;
    bool m_stopped = false;
};

}  // namespace

PassResult acquirePages(ScannerComponent& scanner,
                        const QString& target,
                        const OnTheFlyCleanup& cleanup,
                        bool uncompressedColour,
                        TaskProgress* progress,
                        const std::function<void(int landed)>& onLanded) {
    PassResult result;
    PageQueue queue;

    // The cleaning and writing side. Pages that queued up while the previous
    // ones were written go into the file together: one link switch and one
    // flush for the lot, so a fast feeder does not wait on the disk per page.
    std::thread writer([&] {
        // What the file is, found out once: every look walks its page chain.
        int count = ImagingControl::pageCount(target);
        bool inPlace = count > 0 && TiffInPlaceEditor::canEdit(target);
        for (;;) {
            std::vector<ScannedPage> batch = queue.popAll();
            if (batch.empty())
                return;
            std::vector<RawPage> encoded;
            QString error;
            for (ScannedPage& scanned : batch) {
                PageImage image = pageImageFromScan(scanned);
                scanned = ScannedPage();
                RawPage raw;
                if (image.isNull()) {
                    error = QStringLiteral("A scanned page could not be taken over (out of memory).");
                    break;
                }
                cleanScannedPage(image, cleanup);
                if (!PageCodec::encode(image, PageCodec::compressionFor(image, uncompressedColour), &raw, &error))
                    break;
                encoded.push_back(std::move(raw));
            }
            if (!encoded.empty()) {
                // Only the pages really in the file count: a write that failed
                // part way keeps the ones before it and no more.
                QString writeError;
                const int landed = landPages(target, count, inPlace, encoded, &writeError);
                if (landed < int(encoded.size()) && writeError.isEmpty())
                    writeError = QStringLiteral("The pages could not be written to %1").arg(target);
                if (landed > 0) {
                    inPlace = true;  // a file this pass made is plain
                    count += landed;
                    result.landed += landed;
                    if (progress)
                        progress->setValue(result.landed);
                    if (onLanded)
                        onLanded(result.landed);
                }
                if (!writeError.isEmpty())
                    error = writeError;
            }
            if (!error.isEmpty()) {
                result.landingError = error;
                queue.stop();
                scanner.cancel();
                return;
            }
        }
    });

    // The device side, on this thread.
    for (;;) {
        if (progress && progress->isCancelled()) {
            scanner.cancel();
            result.status = ScanStatus::Cancelled;
            break;
        }
        ScannedPage page;
        const ScanStatus st = scanner.acquirePage(page);
        if (st != ScanStatus::Good) {
            result.status = st;
            break;
        }
        if (!queue.push(std::move(page))) {
            result.status = ScanStatus::Cancelled;
            break;
        }
    }
    queue.close();
    writer.join();
    result.errorCode = scanner.lastErrorCode();
    result.errorText = scanner.lastErrorText();
    scanner.endAcquisition();
    if (!result.landingError.isEmpty())
        logLine(LogKind::Error, QStringLiteral("scan: a page could not be added: ") + result.landingError);
    return result;
}

}  // namespace pagora
