// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageEdits.h"

#include <QFile>
#include <vector>

#include "common/TaskProgress.h"
#include "imaging/BitonalCounter.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageCodec.h"
#include "imaging/PagePlan.h"
#include "imaging/PageVisits.h"
#include "imaging/PageWhiteness.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

namespace pagora {

namespace {

// Opens a file for a whole-file edit: readable, with pages, and an intact page chain.
std::unique_ptr<TiffReader> openWhole(const QString& file, int* count, PageResult* result) {
    // Checks in a fixed order: the file opens, its page chain is intact, and it has pages. The
    // count is read before the damage test, so the message names the last page reached before the
    // damage.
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

BlankPageScan PageEdits::findBlankPages(const PageSource& source,
                                        const WhiteThreshold& threshold,
                                        TaskProgress* progress,
                                        int threads) {
    BlankPageScan scan;
    // Refused before any page is read, so a damaged file never produces a partial list.
    if (source.damaged()) {
        scan.result = PageResult::failed(source.damageText());
        return scan;
    }
    const int n = source.pageCount();
    if (n == 0) {
        scan.result = PageResult::failed(QStringLiteral("%1 has no pages").arg(source.path()));
        return scan;
    }
    scan.pageCount = n;
    // One flag per page, indexed by page - 1. Each thread writes only the flag of the page it
    // visits, and the ascending list is built after the visit, whatever order the threads finished
    // in.
    std::vector<char> blank(size_t(n), 0);
    scan.result = PageVisits::visit(
        source,
        [&](const VisitedPage& page) {
            // A page that cannot be read is not blank.
            if (page.readable)
                blank[size_t(page.page - 1)] = PageWhiteness::isBlank(page.raw, threshold) ? 1 : 0;
            return true;
        },
        progress, threads);
    // On failure or cancel the scan keeps its page count but lists no blank pages.
    if (!scan.result.ok())
        return scan;
    for (int i = 0; i < n; ++i)
        if (blank[size_t(i)])
            scan.blankPages << i + 1;
    return scan;
}

// Starts from a plan that keeps every page and drops the listed ones. Their order does not matter.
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
    // A scratch copy is needed only when uncompressed colour is asked for and some non-bitonal
    // page has a TIFF compression other than 1 (none). A page whose directory cannot be read does
    // not count. When no copy is needed, the file itself is returned.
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
    // Every failure discards the partial scratch file. The returned copy still names the source
    // file, with the failed result.
    auto fail = [&](const QString& why) {
        writer.discard();
        out.result = PageResult::failed(why);
        return out;
    };
    if (!writer.open(&error))
        return fail(error);
    for (int i = 0; i < out.pageCount; ++i) {
        // Cancel is checked before each page, so at most one page's work runs after a cancel.
        if (progress && progress->isCancelled()) {
            writer.discard();
            out.result = PageResult::wasCancelled();
            return out;
        }
        RawPage raw, page;
        if (!reader->rawPage(i, &raw, &error))
            return fail(error);
        // Only compressed grey or colour pages are decoded and encoded again without compression.
        // Bitonal and uncompressed pages go through writablePage as stored.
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
    // The result points at the scratch file only after commit succeeded.
    out.file = scratchFile;
    out.scratch = true;
    return out;
}

// Rules are tested in order, and the first broken one is reported. For example, with start 3,
// count 2 and total 10: 3 + 2 = 5 ≤ 11 passes. Target 4 lies inside pages 3..4 and is refused.
// Target 5 is allowed. Target 11 moves the run to the end, and 12 is refused. The sum is taken in
// 64 bits so a huge count cannot wrap.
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

// The refusal text is copied only when error is given. A move that passes the checks can still
// fail inside the plan, which then reports through error itself.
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
