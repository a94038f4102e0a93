// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageEdits.h"

#include <QFile>
#include <atomic>
#include <thread>
#include <vector>

#include "common/TaskProgress.h"
#include "viewer/ImagingControl.h"
#include "viewer/PageCodec.h"
#include "viewer/PagePlan.h"
#include "viewer/TiffReader.h"
#include "viewer/TiffWriter.h"

namespace pagora {

namespace {

// Opens a file for a whole-file edit: readable, with pages, and an intact page chain.
std::unique_ptr<TiffReader> openWhole(const QString& file, int* count, PageResult* result) {
    QString error;
    auto reader = TiffReader::open(file, &error);
    if (!reader) {
        *result = PageResult::failed(error);
        return nullptr;
    }
    *count = reader->pageCount();
    if (reader->damaged()) {
        *result = PageResult::failed(
            QStringLiteral("%1 is damaged after page %2 (%3)").arg(file).arg(*count).arg(reader->damage()));
        return nullptr;
    }
    if (*count == 0) {
        *result = PageResult::failed(QStringLiteral("%1 has no pages").arg(file));
        return nullptr;
    }
    return reader;
}

}  // namespace

BlankPageScan PageEdits::findBlankPages(const QString& file,
                                        const WhiteThreshold& threshold,
                                        TaskProgress* progress,
                                        int threads) {
    BlankPageScan scan;
    int n = 0;
    auto first = openWhole(file, &n, &scan.result);
    if (!first)
        return scan;
    scan.pageCount = n;
    if (threads <= 0)
        threads = ImagingControl::defaultThreads();
    threads = std::clamp(threads, 1, n);

    std::vector<char> blank(size_t(n), 0);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto work = [&](TiffReader* reader) {
        QString ignored;
        for (;;) {
            if (progress && progress->isCancelled())
                return;
            const int i = next.fetch_add(1);
            if (i >= n)
                return;
            RawPage raw;
            PageImage image;
            // Grey and colour pages are never blank: their pixels are not even decoded.
            if (reader->rawPage(i, &raw, &ignored) && raw.info.isBitonal() && PageCodec::decode(raw, &image, &ignored))
                blank[size_t(i)] = PageCleanup::isBlank(image, threshold) ? 1 : 0;
            const int d = done.fetch_add(1) + 1;
            if (progress)
                progress->setValue(d);
        }
    };
    std::vector<std::unique_ptr<TiffReader>> readers;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        QString error;
        auto reader = TiffReader::open(file, &error);
        if (!reader || reader->pageCount() != n)
            break;
        readers.push_back(std::move(reader));
    }
    for (auto& reader : readers)
        pool.emplace_back(work, reader.get());
    work(first.get());
    for (std::thread& t : pool)
        t.join();
    if (progress && progress->isCancelled() && done.load() < n) {
        scan.result = PageResult::wasCancelled();
        return scan;
    }
    for (int i = 0; i < n; ++i)
        if (blank[size_t(i)])
            scan.blankPages << i + 1;
    return scan;
}

PageResult PageEdits::deletePages(const QString& file, const QList<int>& pages, TaskProgress* progress) {
    PageResult result;
    int n = 0;
    auto reader = openWhole(file, &n, &result);
    if (!reader)
        return result;
    reader.reset();
    PagePlan plan = PagePlan::keepAll(n);
    plan.removeAll(pages);
    if (plan.isEmpty())
        return PageResult::failed(QStringLiteral("%1 would have no pages").arg(file));
    if (plan.count() == n)
        return PageResult::done();
    if (progress)
        progress->setMaximum(plan.count());
    return ImagingControl::rewrite(file, plan, progress);
}

PageResult PageEdits::importPages(const QString& workingFile,
                                  const QString& source,
                                  int before,
                                  bool uncompressedColour,
                                  const QString& scratchFile,
                                  TaskProgress* progress) {
    PageResult result;
    int sourceCount = 0;
    auto reader = openWhole(source, &sourceCount, &result);
    if (!reader)
        return result;

    // Grey and colour pages stored compressed are written uncompressed when that is
    // asked for; they go through a scratch file one page at a time, so a long colour
    // file never sits in memory.
    QString pagesFrom = source;
    bool needScratch = false;
    if (uncompressedColour) {
        for (int i = 0; i < sourceCount && !needScratch; ++i) {
            PageInfo info;
            QString error;
            if (reader->pageInfo(i, &info, &error) && !info.isBitonal() && info.compression != 1)
                needScratch = true;
        }
    }
    if (needScratch) {
        QFile::remove(scratchFile);
        TiffFileWriter writer(scratchFile);
        QString error;
        if (!writer.open(&error))
            return PageResult::failed(error);
        for (int i = 0; i < sourceCount; ++i) {
            if (progress && progress->isCancelled()) {
                writer.discard();
                return PageResult::wasCancelled();
            }
            RawPage raw, out;
            if (!reader->rawPage(i, &raw, &error))
                return PageResult::failed(error);
            if (!raw.info.isBitonal() && raw.info.compression != 1) {
                PageImage image;
                if (!PageCodec::decode(raw, &image, &error) || !PageCodec::encode(image, kCompressNone, &out, &error))
                    return PageResult::failed(QStringLiteral("Page %1 of %2: %3").arg(i + 1).arg(source, error));
            } else if (!ImagingControl::writablePage(raw, &out, &error)) {
                return PageResult::failed(QStringLiteral("Page %1 of %2: %3").arg(i + 1).arg(source, error));
            }
            if (!writer.addPage(out, &error))
                return PageResult::failed(error);
        }
        if (!writer.commit(&error))
            return PageResult::failed(error);
        pagesFrom = scratchFile;
    }
    reader.reset();

    const bool empty = !QFile::exists(workingFile) || ImagingControl::pageCount(workingFile) == 0;
    PageResult written;
    if (empty) {
        // Into an empty viewer the file comes over as it is: all its pages, with their compression.
        written = ImagingControl::compact(pagesFrom, workingFile, {}, progress);
    } else {
        int count = 0;
        auto working = openWhole(workingFile, &count, &written);
        if (working) {
            working.reset();
            PagePlan plan = PagePlan::keepAll(count);
            plan.insertFile(before <= 0 ? count + 1 : before, pagesFrom, sourceCount);
            if (progress)
                progress->setMaximum(plan.count());
            written = ImagingControl::rewrite(workingFile, plan, progress);
        }
    }
    if (needScratch)
        QFile::remove(scratchFile);
    return written;
}

QString PageEdits::moveRefusal(int start, int count, int target, int total) {
    if (start < 1 || count < 1 || target < 1)
        return QStringLiteral("Value must be greater than 0");
    if (start == target)
        return QStringLiteral("Starting Page must not equal Move To Page");
    if (qint64(start) + count > qint64(total) + 1)
        return QStringLiteral("Starting Page + Number Of Pages must be <= Total Number Of Pages");
    if (target > start && target < start + count)
        return QStringLiteral("Move To Page must not lie inside the pages being moved (pages %1 to %2)")
            .arg(start)
            .arg(start + count - 1);
    if (target > total + 1)
        return QStringLiteral("Move To Page must not be greater than %1 (the end of the file)").arg(total + 1);
    return {};
}

PageResult PageEdits::movePages(const QString& file, int start, int count, int target, TaskProgress* progress) {
    PageResult result;
    int n = 0;
    auto reader = openWhole(file, &n, &result);
    if (!reader)
        return result;
    reader.reset();
    const QString refusal = moveRefusal(start, count, target, n);
    if (!refusal.isEmpty())
        return PageResult::failed(refusal);
    PagePlan plan = PagePlan::keepAll(n);
    QString error;
    if (!plan.move(start, count, target, &error))
        return PageResult::failed(error);
    if (progress)
        progress->setMaximum(n);
    return ImagingControl::rewrite(file, plan, progress);
}

}  // namespace pagora
