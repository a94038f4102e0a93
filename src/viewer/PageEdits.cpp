// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageEdits.h"

#include <QFile>
#include <atomic>
#include <thread>
#include <vector>

#include "common/TaskProgress.h"
#include "imaging/BitonalCounter.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PagePlan.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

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

// A page of text is known not to be blank after its first lines: the count of black
// pixels stops at the most the threshold allows.
bool isBlankPage(const RawPage& raw, const WhiteThreshold& threshold) {
    const qint64 total = qint64(raw.info.width) * raw.info.height;
    qint64 black = 0;
    switch (BitonalCounter::countBlack(raw, threshold.maxBlack(total), &black)) {
        case BitonalCounter::Outcome::Counted:
            return total > 0 && threshold.reachedBy(total - black, total);
        case BitonalCounter::Outcome::OverLimit:
            return false;
        case BitonalCounter::Outcome::Unsupported:
            break;
    }
    PageImage image;
    QString ignored;
    return PageCodec::decode(raw, &image, &ignored) && PageCleanup::isBlank(image, threshold);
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
            // Grey and colour pages are never blank: their pixels are not even decoded.
            if (reader->rawPage(i, &raw, &ignored) && raw.info.isBitonal())
                blank[size_t(i)] = isBlankPage(raw, threshold) ? 1 : 0;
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

PagePlan PageEdits::withoutPages(int count, const QList<int>& pages) {
    PagePlan plan = PagePlan::keepAll(count);
    plan.removeAll(pages);
    return plan;
}

PageEdits::ImportSource PageEdits::importSource(const QString& source,
                                                bool uncompressedColour,
                                                const QString& scratchFile,
                                                TaskProgress* progress) {
    ImportSource out;
    auto reader = openWhole(source, &out.pageCount, &out.result);
    if (!reader)
        return out;
    out.file = source;
    bool needScratch = false;
    if (uncompressedColour) {
        for (int i = 0; i < out.pageCount && !needScratch; ++i) {
            PageInfo info;
            QString error;
            if (reader->pageInfo(i, &info, &error) && !info.isBitonal() && info.compression != 1)
                needScratch = true;
        }
    }
    if (!needScratch)
        return out;
    // One page at a time through the scratch file, so a long colour file never sits in memory.
    QFile::remove(scratchFile);
    TiffFileWriter writer(scratchFile);
    QString error;
    auto fail = [&](const QString& why) {
        writer.discard();
        out.result = PageResult::failed(why);
        return out;
    };
    if (!writer.open(&error))
        return fail(error);
    for (int i = 0; i < out.pageCount; ++i) {
        if (progress && progress->isCancelled()) {
            writer.discard();
            out.result = PageResult::wasCancelled();
            return out;
        }
        RawPage raw, page;
        if (!reader->rawPage(i, &raw, &error))
            return fail(error);
        if (!raw.info.isBitonal() && raw.info.compression != 1) {
            PageImage image;
            if (!PageCodec::decode(raw, &image, &error) || !PageCodec::encode(image, kCompressNone, &page, &error))
                return fail(QStringLiteral("Page %1 of %2: %3").arg(i + 1).arg(source, error));
        } else if (!ImagingControl::writablePage(raw, &page, &error)) {
            return fail(QStringLiteral("Page %1 of %2: %3").arg(i + 1).arg(source, error));
        }
        if (!writer.addPage(page, &error))
            return fail(error);
        if (progress)
            progress->setValue(i + 1);
    }
    if (!writer.commit(&error))
        return fail(error);
    out.file = scratchFile;
    out.scratch = true;
    return out;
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

std::optional<PagePlan> PageEdits::movePlan(int total, int start, int count, int target, QString* error) {
    const QString refusal = moveRefusal(start, count, target, total);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return std::nullopt;
    }
    PagePlan plan = PagePlan::keepAll(total);
    if (!plan.move(start, count, target, error))
        return std::nullopt;
    return plan;
}

}  // namespace pagora
