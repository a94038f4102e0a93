// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QRect>
#include <array>

namespace pagora {

// The colours of a thumbnail's frame.
enum class FrameColour { Neutral, Yellow, Red, Green };

// What the strip reads of the page marks (selected pages, separators, pages looked at in QA).
class PageMarksView {
  public:
    virtual ~PageMarksView();
    virtual bool isSelected(int page) const = 0;
    virtual bool isSeparator(int page) const = 0;
    virtual bool isQAd(int page) const = 0;
    virtual int firstSeparator() const = 0;         // mnSeparatorPage; below 1: none
    virtual QList<int> separatorPages() const = 0;  // in their order
    virtual int selectedCount() const = 0;
};

// The settings and flags the colour rules read.
struct StripColourContext {
    bool qa = false;              // mbQA
    bool batchScanning = false;   // UseBatchScanning
    bool profilingBatch = false;  // a batch is being profiled (mcBatchName set and mbProfile)
    bool standAlone = false;
    bool fixedPageCount = false;  // UseFixedPageCount
    int fixedCount = 0;           // FixedPageCount (-1: documents by barcode)
};

// The geometry of the five slots (twips at the window's minimum size, scaled by the window).
struct SlotGeometry {
    QRect thumb;
    QRect frame;
    QRect label;
};

// The thumbnail strip's arithmetic: which pages the five slots hold, the scroll
// bar, where lxGotoPage puts the strip, the frame colours, the initial selection.
class ThumbnailStripModel {
  public:
    static constexpr int kSlots = 5;

    // A top page past the last full strip moves back: t > n - 4 → max(n - 4, 1).
    static int normaliseTop(int top, int count);
    static int maxTop(int count) { return count > 4 ? count - 4 : 1; }
    // The pages in slots 0..4 for a top page (0 for an empty slot).
    static std::array<int, kSlots> slotPages(int top, int count);

    struct ScrollBar {
        bool visible = false;
        int minimum = 1;
        int maximum = 1;
        int largeChange = 5;
        int value = 1;
    };
    static ScrollBar scrollBar(int top, int count);

    // lxGotoPage: where the strip goes for a page that is not in it, and which page is then shown.
    struct GotoPlan {
        int top = 1;
        int page = 1;
    };
    static GotoPlan planGoto(int page, bool useOffset, int currentTop, int count);

    // Previous/Next availability for the viewed page.
    static bool previousEnabled(int viewed, int count) { return viewed > 1 && count >= 2; }
    static bool nextEnabled(int viewed, int count) { return viewed < count && count >= 2; }

    // The colour rule of every strip load (pages of the slots, 0 for empty ones).
    static std::array<FrameColour, kSlots> stripColours(const std::array<int, kSlots>& pages,
                                                        const StripColourContext& ctx,
                                                        const PageMarksView& marks);
    // The colour rule applied after a load when profiling a batch or in stand-alone mode.
    static std::array<FrameColour, kSlots> loadColours(const std::array<int, kSlots>& pages,
                                                       const std::array<FrameColour, kSlots>& current,
                                                       const StripColourContext& ctx,
                                                       const PageMarksView& marks);

    // The pages the load selects (stand-alone or a batch being profiled). barcodeFirstDocument is
    // consulted for FixedPageCount "-1" in stand-alone mode and gives the pages it selects.
    struct SelectionContext {
        bool standAlone = false;
        bool profilingBatch = false;
        bool fixedPageCount = false;
        int fixedCount = 0;
    };
    static QList<int> initialSelection(int count,
                                       int firstSeparator,
                                       const SelectionContext& ctx,
                                       const QList<int>& barcodeFirstDocument);

    // Slot geometry for scale factors hf (heights, tops) and wf (widths, lefts).
    static SlotGeometry geometry(int slot, bool landscape, double hf = 1.0, double wf = 1.0);
    // A page shows in a landscape slot when its display width exceeds its height.
    static bool isLandscape(QSizeF displaySize) { return displaySize.width() > displaySize.height(); }
};

}  // namespace pagora
