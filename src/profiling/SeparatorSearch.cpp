// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/SeparatorSearch.h"

#include <tiffio.h>
#include <QThread>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/Log.h"
#include "common/TaskProgress.h"
#include "imaging/G4RunCounter.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"
#include "settings/GeneralSettings.h"

namespace pagora {

bool SeparatorRule::isSeparator(int64_t white, int64_t total) const {
    if (total <= 0)
        return false;
    return blackSheet ? white * 10000 <= pctWhite * total : white * 10000 >= pctWhite * total;
}

int64_t SeparatorRule::whiteLimit(int64_t total) const {
    // white * 10000 <= pctWhite * total
    if (pctWhite < 0)
        return -1;
    return (pctWhite * total) / 10000;
}

int64_t SeparatorRule::blackLimit(int64_t total) const {
    // white * 10000 >= pctWhite * total, with white = total - black:
    // black * 10000 <= (10000 - pctWhite) * total
    const int64_t share = 10000 - pctWhite;
    if (share < 0)
        return -1;
    return (share * total) / 10000;
}

SeparatorRule SeparatorRule::fromSettings(const GeneralSettings& options) {
    SeparatorRule rule;
    rule.pctWhite = std::llround(options.number(QStringLiteral("PctWhite")));
    rule.blackSheet = options.flag(QStringLiteral("UseBlackSeparator"));
    return rule;
}

namespace {

bool isPlainG4(const RawPage& page) {
    const PageInfo& info = page.info;
    return page.passThrough && info.compression == tiff::CcittG4 && info.isBitonal() && !info.tiled &&
           (info.photometric == tiff::MinIsWhite || info.photometric == tiff::MinIsBlack) &&
           page.chunks.size() == info.expectedChunks() && !page.chunks.empty();
}

// Counts from the coded runs; false when the data is not plain G4 after all.
bool countFromRuns(const RawPage& page, const SeparatorRule& rule, bool exact, PageTest* test) {
    const PageInfo& info = page.info;
    const bool zerosAreWhite = info.photometric == tiff::MinIsWhite;
    const int64_t total = test->total;
    int64_t maxWhite = -1, maxBlack = -1;
    if (!exact) {
        if (rule.blackSheet) {
            maxWhite = rule.whiteLimit(total);
            if (maxWhite < 0)
                return test->separator = false, test->measured = true, true;
        } else {
            maxBlack = rule.blackLimit(total);
            if (maxBlack < 0)
                return test->separator = false, test->measured = true, true;
        }
    }
    const uint32_t rowsPerStrip =
        info.rowsPerStrip == 0 || info.rowsPerStrip > info.height ? info.height : info.rowsPerStrip;
    int64_t white = 0, black = 0;
    QByteArray strip;
    uint32_t rowsLeft = info.height;
    for (size_t s = 0; s < page.chunks.size() && rowsLeft > 0; ++s) {
        if (!page.readChunk(s, &strip))
            return false;
        if (info.fillOrder == 2)
            TIFFReverseBits(reinterpret_cast<uint8_t*>(strip.data()), tmsize_t(strip.size()));
        const uint32_t rows = std::min(rowsPerStrip, rowsLeft);
        const int64_t leftWhite = maxWhite < 0 ? -1 : maxWhite - white;
        const int64_t leftBlack = maxBlack < 0 ? -1 : maxBlack - black;
        const auto r =
            G4RunCounter::count(reinterpret_cast<const uint8_t*>(strip.constData()), size_t(strip.size()), info.width,
                                rows, zerosAreWhite ? leftWhite : leftBlack, zerosAreWhite ? leftBlack : leftWhite);
        if (!r.ok)
            return false;
        white += zerosAreWhite ? r.zeros : r.ones;
        black += zerosAreWhite ? r.ones : r.zeros;
        rowsLeft -= r.rows;
        if ((maxWhite >= 0 && white > maxWhite) || (maxBlack >= 0 && black > maxBlack)) {
            // The answer is certain: too much white for a black sheet, too much black for a white one.
            test->measured = true;
            test->white = white;
            test->exact = rowsLeft == 0;
            test->separator = false;
            return true;
        }
    }
    if (rowsLeft != 0)
        return false;
    test->measured = true;
    test->exact = true;
    test->white = white;
    test->separator = rule.isSeparator(white, total);
    return true;
}

}  // namespace

PageTest SeparatorSearch::testPage(const RawPage& page, const SeparatorRule& rule, bool exact) {
    PageTest test;
    const PageInfo& info = page.info;
    test.total = int64_t(info.width) * int64_t(info.height);
    const bool palette = info.photometric == tiff::Palette;
    if (!info.isBitonal() && !palette) {
        test.measured = true;  // grey or colour: never a separator
        return test;
    }
    if (!palette && isPlainG4(page)) {
        test.bitonal = true;
        if (test.total <= 0)
            return test.measured = true, test;
        if (countFromRuns(page, rule, exact, &test))
            return test;
        test = PageTest{};
        test.total = int64_t(info.width) * int64_t(info.height);
    }
    // Any other bitonal page (and G4 data the run counter refuses) is decoded.
    PageImage image;
    if (!PageCodec::decode(page, &image, &test.error))
        return test;
    test.measured = true;
    test.bitonal = image.isBitonal();
    test.total = int64_t(image.width()) * int64_t(image.height());
    if (!test.bitonal || test.total <= 0)
        return test;
    test.white = image.countPixels(qRgb(255, 255, 255));
    test.exact = true;
    test.separator = rule.isSeparator(test.white, test.total);
    return test;
}

SeparatorSearch::Outcome SeparatorSearch::run(const QString& path,
                                              const SeparatorRule& rule,
                                              TaskProgress* progress,
                                              int threads) {
    Outcome outcome;
    auto reader = TiffReader::open(path, &outcome.error);
    if (!reader)
        return outcome;
    const int n = reader->pageCount();  // walks the chain once; the reader is only read from here on
    outcome.pageCount = n;
    outcome.ok = true;
    if (n == 0)
        return outcome;
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    threads = std::min(threads, n);

    std::vector<uint8_t> state(size_t(n), 0);  // 0 not a separator, 1 separator, 2 unreadable
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    auto work = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= n)
                return;
            RawPage raw;
            QString error;
            if (!reader->rawPage(i, &raw, &error)) {
                state[size_t(i)] = 2;
                logLine(LogKind::Warning,
                        QStringLiteral("separator search: page %1 of %2: %3").arg(i + 1).arg(path, error));
            } else {
                const PageTest test = testPage(raw, rule);
                if (!test.measured) {
                    state[size_t(i)] = 2;
                    logLine(LogKind::Warning,
                            QStringLiteral("separator search: page %1 of %2: %3").arg(i + 1).arg(path, test.error));
                } else {
                    state[size_t(i)] = test.separator ? 1 : 0;
                }
            }
            const int d = done.fetch_add(1) + 1;
            if (progress)
                progress->setValue(d);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    for (int i = 0; i < n; ++i) {
        if (state[size_t(i)] == 1)
            outcome.separators.append(i + 1);
        else if (state[size_t(i)] == 2)
            outcome.unreadable.append(i + 1);
    }
    return outcome;
}

}  // namespace pagora
