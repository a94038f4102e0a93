// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ThumbnailStripModel.h"

#include <QSizeF>
#include <algorithm>
#include <cmath>

namespace pagora {

PageMarksView::~PageMarksView() = default;

int ThumbnailStripModel::normaliseTop(int top, int count) {
    if (top < 1)
        top = 1;
    if (top > count - 4)
        top = std::max(count - 4, 1);
    return top;
}

std::array<int, ThumbnailStripModel::kSlots> ThumbnailStripModel::slotPages(int top, int count) {
    std::array<int, kSlots> pages{};
    for (int i = 0; i < kSlots; ++i)
        pages[size_t(i)] = top + i <= count ? top + i : 0;
    return pages;
}

ThumbnailStripModel::ScrollBar ThumbnailStripModel::scrollBar(int top, int count) {
    ScrollBar s;
    if (count < 6) {
        s.visible = false;
        s.maximum = std::max(count, 1);
        s.value = 1;
        return s;
    }
    s.visible = true;
    s.maximum = count - 4;
    s.value = std::clamp(top, 1, s.maximum);
    return s;
}

ThumbnailStripModel::GotoPlan ThumbnailStripModel::planGoto(int page, bool useOffset, int currentTop, int count) {
    GotoPlan plan{normaliseTop(currentTop, count), page};
    if (count < 1)
        return {1, 0};
    if (page >= plan.top && page <= plan.top + kSlots - 1 && page <= count)
        return plan;  // already on screen
    const int last = maxTop(count);
    if (count <= kSlots) {
        // Everything is on screen: a page that is not must lie past the end.
        return {1, count};
    }
    if (page > count)
        return {last, count};
    if (page <= last) {
        // A page at the maximum top page is placed like one below it (the strip can show it either way).
        plan.top = useOffset ? std::max(page - 4, 1) : page;
        return plan;
    }
    // Past the maximum top page: offset false scrolls to the end; offset true puts the page at the bottom.
    plan.top = useOffset ? std::min(std::max(page - 4, 1), last) : last;
    return plan;
}

std::array<FrameColour, ThumbnailStripModel::kSlots> ThumbnailStripModel::stripColours(
    const std::array<int, kSlots>& pages,
    const StripColourContext& ctx,
    const PageMarksView& marks) {
    std::array<FrameColour, kSlots> colours{};
    colours.fill(FrameColour::Neutral);
    bool separatorMet = false;
    for (int i = 0; i < kSlots; ++i) {
        const int p = pages[size_t(i)];
        if (p < 1)
            continue;
        if (ctx.qa) {
            colours[size_t(i)] = marks.isQAd(p) ? FrameColour::Green : FrameColour::Neutral;
            continue;
        }
        if (!(ctx.batchScanning || (ctx.profilingBatch && !separatorMet)))
            continue;
        FrameColour c = FrameColour::Neutral;
        if (marks.isSelected(p) || (ctx.standAlone && !ctx.fixedPageCount))
            c = FrameColour::Yellow;
        if (marks.isSeparator(p)) {
            if (ctx.standAlone)
                c = ctx.batchScanning ? FrameColour::Red : FrameColour::Neutral;
            else
                c = (p == marks.firstSeparator() && ctx.batchScanning) ? FrameColour::Red : FrameColour::Neutral;
            separatorMet = true;
        }
        colours[size_t(i)] = c;
    }
    return colours;
}

std::array<FrameColour, ThumbnailStripModel::kSlots> ThumbnailStripModel::loadColours(
    const std::array<int, kSlots>& pages,
    const std::array<FrameColour, kSlots>& current,
    const StripColourContext& ctx,
    const PageMarksView& marks) {
    std::array<FrameColour, kSlots> colours = current;
    if (!ctx.batchScanning) {
        colours.fill(FrameColour::Neutral);
        return colours;
    }
    const int first = marks.firstSeparator();
    if (first >= 1) {
        QList<int> separators = marks.separatorPages();
        std::sort(separators.begin(), separators.end());
        for (int i = 0; i < kSlots; ++i) {
            const int p = pages[size_t(i)];
            if (p < 1)
                continue;
            if (p < first) {
                colours[size_t(i)] = FrameColour::Yellow;
            } else if (p == first) {
                colours[size_t(i)] = FrameColour::Red;
            } else {
                const auto q =
                    std::find_if(separators.cbegin(), separators.cend(), [&](int s) { return s > first && p <= s; });
                if (q == separators.cend())
                    continue;  // after the last separator: keeps its colour
                if (p < *q)
                    colours[size_t(i)] = ctx.standAlone ? FrameColour::Yellow : FrameColour::Neutral;
                else
                    colours[size_t(i)] = ctx.standAlone ? FrameColour::Red : FrameColour::Neutral;
            }
        }
        return colours;
    }
    if (ctx.fixedPageCount) {
        // The pages of the first document, counted by page number so that a strip that
        // does not start at page 1 colours the right pages.
        const int k = ctx.fixedCount == -1 ? marks.selectedCount() : ctx.fixedCount;
        for (int i = 0; i < kSlots; ++i) {
            const int p = pages[size_t(i)];
            if (p >= 1)
                colours[size_t(i)] = p <= k ? FrameColour::Yellow : FrameColour::Neutral;
        }
        return colours;
    }
    for (int i = 0; i < kSlots; ++i)
        if (pages[size_t(i)] >= 1)
            colours[size_t(i)] = FrameColour::Yellow;
    return colours;
}

QList<int> ThumbnailStripModel::initialSelection(int count,
                                                 int firstSeparator,
                                                 const SelectionContext& ctx,
                                                 const QList<int>& barcodeFirstDocument) {
    QList<int> pages;
    auto range = [&](int from, int to) {
        for (int p = from; p <= to; ++p)
            pages << p;
    };
    if (count < 1 || !(ctx.standAlone || ctx.profilingBatch))
        return pages;
    if (firstSeparator >= 1) {
        range(1, std::min(firstSeparator - 1, count));
        return pages;
    }
    if (!ctx.fixedPageCount) {
        range(1, count);
        return pages;
    }
    if (ctx.profilingBatch && !ctx.standAlone) {
        range(1, ctx.fixedCount > 0 ? std::min(ctx.fixedCount, count) : count);
        return pages;
    }
    if (ctx.fixedCount > count)
        range(1, count);
    else if (ctx.fixedCount == -1)
        pages = barcodeFirstDocument;
    else
        range(1, std::max(ctx.fixedCount, 0));
    return pages;
}

SlotGeometry ThumbnailStripModel::geometry(int slot, bool landscape, double hf, double wf) {
    static constexpr int kThumbTop[kSlots] = {360, 1690, 3025, 4360, 5700};
    static constexpr int kFrameTop[kSlots] = {310, 1655, 2990, 4320, 5650};
    static constexpr int kLabelTop[kSlots] = {840, 2160, 3480, 4800, 6120};
    // The landscape template (1215 x 855 at 600, 600) against slot 0 (855 x 1215 at 840, 360).
    static constexpr int kDx = 600 - 840, kDy = 600 - 360, kDw = 1215 - 855, kDh = 855 - 1215;
    slot = std::clamp(slot, 0, kSlots - 1);
    QRect thumb(840, kThumbTop[slot], 855, 1215);
    QRect frame(800, kFrameTop[slot], 925, 1295);
    if (landscape) {
        thumb = QRect(thumb.x() + kDx, thumb.y() + kDy, thumb.width() + kDw, thumb.height() + kDh);
        frame = QRect(frame.x() + kDx, frame.y() + kDy, frame.width() + kDw, frame.height() + kDh);
    }
    const QRect label(120, kLabelTop[slot], 600, 195);
    auto scale = [&](const QRect& r) {
        return QRect(int(std::lround(r.x() * wf)), int(std::lround(r.y() * hf)), int(std::lround(r.width() * wf)),
                     int(std::lround(r.height() * hf)));
    };
    return {scale(thumb), scale(frame), scale(label)};
}

}  // namespace pagora
