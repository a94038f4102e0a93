// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom arithmetic, the "Other" zoom box, and the thumbnail strip's arithmetic and colour rules.
#include <gtest/gtest.h>

#include <QSet>

#include "support/FakeUserInterface.h"
#include "viewer/ThumbnailStripModel.h"
#include "viewer/ZoomModel.h"
#include "viewer/frmInputZoomCore.h"

using namespace pagora;
using Strip = ThumbnailStripModel;

TEST(Zoom, StepsInAndOut) {
    struct Case {
        double from;
        double in;
        double out;
    };
    const Case cases[] = {{100, 150, 100 / 1.5},    {900, 1350, 600}, {1200, 1000, 800},
                          {1000, 1500, 1000 / 1.5}, {1.2, 1.8, 1.0},  {1.0, 1.5, 1.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomModel::zoomInPercent(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(ZoomModel::zoomOutPercent(c.from), c.out) << c.from;
    }
}

TEST(Zoom, PresetsFitsDragAndTheStartingPercentage) {
    ZoomModel z;
    z.reset(ZoomEntry::FitWindow, 0.2);
    EXPECT_DOUBLE_EQ(z.currentPercent(), 20.0);  // nothing applied yet: the factor in force
    ASSERT_TRUE(z.applyPercent(30.0));
    EXPECT_EQ(z.checked(), ZoomEntry::Other);
    EXPECT_DOUBLE_EQ(z.currentPercent(), 30.0);
    z.setPreset(ZoomEntry::Z66);
    EXPECT_DOUBLE_EQ(z.factor(), 0.66);
    EXPECT_DOUBLE_EQ(z.currentPercent(), 66.0);  // a preset is the percentage in force from now on
    EXPECT_EQ(ZoomModel::panelText(0.66), "Zoom factor: 66.00%");
    EXPECT_EQ(ZoomModel::panelText(0.125), "Zoom factor: 12.50%");
    // An A4 page (2480 x 3508) in a 600 x 400 view.
    EXPECT_NEAR(ZoomModel::fitFactor({2480, 3508}, {600, 400}, FitMode::Window), 400.0 / 3508, 1e-12);
    EXPECT_NEAR(ZoomModel::fitFactor({2480, 3508}, {600, 400}, FitMode::Width), 600.0 / 2480, 1e-12);
    // The dragged rectangle takes the space of the whole view.
    EXPECT_DOUBLE_EQ(ZoomModel::dragFactor(0.5, {100, 50}, {600, 400}), 0.5 * 6);
    EXPECT_DOUBLE_EQ(ZoomModel::dragFactor(0.5, {0.5, 50}, {600, 400}), 0.5);
    // Factors outside what the view can show are read back at its limits.
    EXPECT_DOUBLE_EQ(ZoomModel::readBack(100.0), ZoomModel::kMaxFactor);
}

TEST(Zoom, OtherZoomBoxRules) {
    test::ScopedFakeUi ui;
    EXPECT_TRUE(OtherZoomInput::acceptsKey('5', "12"));
    EXPECT_TRUE(OtherZoomInput::acceptsKey('.', "12"));
    EXPECT_FALSE(OtherZoomInput::acceptsKey('.', "1.2"));
    EXPECT_FALSE(OtherZoomInput::acceptsKey('a', "12"));
    EXPECT_FALSE(OtherZoomInput::acceptsKey('-', ""));
    EXPECT_EQ(OtherZoomInput::maxLength("123"), 5);
    EXPECT_EQ(OtherZoomInput::maxLength("12.3"), 8);
    EXPECT_EQ(OtherZoomInput::initialText(150), "150");
    EXPECT_EQ(OtherZoomInput::initialText(100.0 / 3), "33.33");

    frmInputZoomCore dialog(100);
    EXPECT_EQ(dialog.text(), "100");
    EXPECT_EQ(dialog.setText("12.345"), "100");  // three decimals: refused, the previous text returns
    EXPECT_EQ(ui->last(), "No more than two decimal places are allowed.");
    EXPECT_EQ(dialog.setText("."), ".");
    EXPECT_EQ(ui->last(), "Invalid number, please re-enter.");
    EXPECT_FALSE(dialog.okEnabled());
    dialog.setText("5001");
    EXPECT_TRUE(dialog.okEnabled());
    EXPECT_FALSE(dialog.ok());
    EXPECT_EQ(ui->last(), "Value must be between 1 and 5000");
    dialog.setText("0.5");
    EXPECT_FALSE(dialog.ok());
    dialog.setText("250.5%");  // a trailing "%" stays and is ignored
    ASSERT_TRUE(dialog.ok());
    EXPECT_DOUBLE_EQ(*dialog.result(), 250.5);
}

TEST(Strip, TopPageSlotsAndScrollBar) {
    EXPECT_EQ(Strip::normaliseTop(8, 10), 6);
    EXPECT_EQ(Strip::normaliseTop(3, 4), 1);
    EXPECT_EQ(Strip::normaliseTop(0, 10), 1);
    EXPECT_EQ(Strip::slotPages(1, 3), (std::array<int, 5>{1, 2, 3, 0, 0}));
    EXPECT_EQ(Strip::slotPages(6, 10), (std::array<int, 5>{6, 7, 8, 9, 10}));
    const auto five = Strip::scrollBar(1, 5);
    EXPECT_FALSE(five.visible);
    const auto six = Strip::scrollBar(2, 6);
    EXPECT_TRUE(six.visible);
    EXPECT_EQ(six.maximum, 2);
    EXPECT_EQ(six.minimum, 1);
    EXPECT_EQ(six.largeChange, 5);
    EXPECT_EQ(six.value, 2);
}

TEST(Strip, GotoPlacesThePage) {
    struct Case {
        int page;
        bool offset;
        int top;
        int count;
        int wantTop;
        int wantPage;
    };
    const Case cases[] = {
        {3, false, 1, 10, 1, 3},     // on screen: nothing moves
        {6, false, 1, 10, 6, 6},     // Next from the bottom slot: the new page at the top
        {5, true, 6, 10, 1, 5},      // Previous from the top slot: the new page at the bottom
        {9, true, 1, 20, 5, 9},      // offset: the page at the bottom
        {3, true, 8, 20, 1, 3},      // offset below page 5: the strip starts at 1
        {25, false, 1, 20, 16, 20},  // past the last page: the end of the strip, the last page
        {18, false, 1, 20, 16, 18},  // above the maximum top page: the end
        {18, true, 1, 20, 14, 18},   // above the maximum top page with offset: the page at the bottom
        {16, false, 1, 20, 16, 16},  // at the maximum top page
        {7, false, 1, 5, 1, 5},      // five pages or fewer: the last page
    };
    for (const Case& c : cases) {
        const auto plan = Strip::planGoto(c.page, c.offset, c.top, c.count);
        EXPECT_EQ(plan.top, c.wantTop) << c.page << " " << c.offset << " " << c.top;
        EXPECT_EQ(plan.page, c.wantPage) << c.page;
        // Whatever the plan, the page it shows is on the strip.
        EXPECT_GE(plan.page, plan.top);
        EXPECT_LE(plan.page, plan.top + 4);
    }
}

namespace {
struct Marks : PageMarksView {
    QSet<int> selected, qad;
    QList<int> separators;
    bool isSelected(int p) const override { return selected.contains(p); }
    bool isSeparator(int p) const override { return separators.contains(p); }
    bool isQAd(int p) const override { return qad.contains(p); }
    int firstSeparator() const override { return separators.isEmpty() ? 0 : separators.first(); }
    QList<int> separatorPages() const override { return separators; }
    int selectedCount() const override { return int(selected.size()); }
};
using C = FrameColour;
constexpr C N = C::Neutral, Y = C::Yellow, R = C::Red, G = C::Green;
}  // namespace

TEST(Strip, StripColourRule) {
    Marks m;
    m.selected = {1, 2};
    m.separators = {3, 5};
    m.qad = {2, 4};
    const std::array<int, 5> pages{1, 2, 3, 4, 5};
    struct Case {
        StripColourContext ctx;
        std::array<C, 5> want;
    };
    StripColourContext qa;
    qa.qa = true;
    qa.batchScanning = true;
    StripColourContext standAloneBatch;
    standAloneBatch.standAlone = true;
    standAloneBatch.batchScanning = true;
    StripColourContext standAloneFixed = standAloneBatch;
    standAloneFixed.fixedPageCount = true;
    StripColourContext profilingNoBatchScan;
    profilingNoBatchScan.profilingBatch = true;
    StripColourContext batchScanning;
    batchScanning.batchScanning = true;
    StripColourContext nothing;
    const Case cases[] = {
        {qa, {N, G, N, G, N}},
        {standAloneBatch, {Y, Y, R, Y, R}},  // unselected pages yellow without a fixed page count
        {standAloneFixed, {Y, Y, R, N, R}},
        {batchScanning, {Y, Y, R, N, N}},         // batch mode: only the first separator is red
        {profilingNoBatchScan, {Y, Y, N, N, N}},  // without batch scanning the strip stops colouring at a separator
        {nothing, {N, N, N, N, N}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strip::stripColours(pages, c.ctx, m), c.want);
}

TEST(Strip, LoadColourRule) {
    Marks m;
    const std::array<int, 5> pages{1, 2, 3, 4, 5};
    const std::array<C, 5> before{N, N, N, N, G};
    StripColourContext sa;
    sa.standAlone = true;
    sa.batchScanning = true;
    m.separators = {2, 4};
    EXPECT_EQ(Strip::loadColours(pages, before, sa, m), (std::array<C, 5>{Y, R, Y, R, G}));
    StripColourContext batch = sa;
    batch.standAlone = false;
    EXPECT_EQ(Strip::loadColours(pages, before, batch, m), (std::array<C, 5>{Y, R, N, N, G}));
    m.separators.clear();
    sa.fixedPageCount = true;
    sa.fixedCount = 2;
    EXPECT_EQ(Strip::loadColours(pages, before, sa, m), (std::array<C, 5>{Y, Y, N, N, N}));
    // Colours follow page numbers when the strip does not start at page 1.
    EXPECT_EQ(Strip::loadColours({2, 3, 4, 5, 6}, before, sa, m), (std::array<C, 5>{Y, N, N, N, N}));
    sa.fixedCount = -1;  // documents by barcode: the selected pages
    m.selected = {1, 2, 3};
    EXPECT_EQ(Strip::loadColours(pages, before, sa, m), (std::array<C, 5>{Y, Y, Y, N, N}));
    sa.fixedPageCount = false;
    EXPECT_EQ(Strip::loadColours(pages, before, sa, m), (std::array<C, 5>{Y, Y, Y, Y, Y}));
    sa.batchScanning = false;
    EXPECT_EQ(Strip::loadColours(pages, before, sa, m), (std::array<C, 5>{N, N, N, N, N}));
}

TEST(Strip, InitialSelection) {
    using SC = Strip::SelectionContext;
    auto pages = [](int from, int to) {
        QList<int> l;
        for (int p = from; p <= to; ++p)
            l << p;
        return l;
    };
    const SC sa{true, false, false, 0};
    EXPECT_EQ(Strip::initialSelection(10, 4, sa, {}), pages(1, 3));
    EXPECT_EQ(Strip::initialSelection(10, 0, sa, {}), pages(1, 10));
    const SC fixed3{true, false, true, 3};
    EXPECT_EQ(Strip::initialSelection(10, 0, fixed3, {}), pages(1, 3));
    EXPECT_EQ(Strip::initialSelection(2, 0, fixed3, {}), pages(1, 2));
    const SC barcodes{true, false, true, -1};
    EXPECT_EQ(Strip::initialSelection(10, 0, barcodes, {1, 2, 3, 4}), pages(1, 4));
    const SC profiling{false, true, false, 0};
    EXPECT_EQ(Strip::initialSelection(10, 1, profiling, {}), QList<int>{});
    EXPECT_EQ(Strip::initialSelection(10, 0, profiling, {}), pages(1, 10));
    EXPECT_TRUE(Strip::initialSelection(10, 0, SC{}, {}).isEmpty());  // QA, viewing, edit: nothing
}

TEST(Strip, SlotGeometryPortraitLandscapeAndScale) {
    const SlotGeometry s0 = Strip::geometry(0, false);
    EXPECT_EQ(s0.thumb, QRect(840, 360, 855, 1215));
    EXPECT_EQ(s0.frame, QRect(800, 310, 925, 1295));
    const SlotGeometry l2 = Strip::geometry(2, true);
    // 360 wider and lower, 240 left and down.
    EXPECT_EQ(l2.thumb, QRect(600, 3025 + 240, 1215, 855));
    EXPECT_EQ(l2.frame, QRect(560, 2990 + 240, 1285, 935));
    EXPECT_EQ(Strip::geometry(4, false).label.top(), 6120);
    const SlotGeometry big = Strip::geometry(1, false, 2.0, 1.5);
    EXPECT_EQ(big.thumb, QRect(1260, 3380, 1283, 2430));
    EXPECT_TRUE(Strip::isLandscape({1169, 827}));
    // A 204 x 98 dpi fax page is portrait once its rows are stretched.
    EXPECT_FALSE(Strip::isLandscape({1728, 1143 * 204.0 / 98.0}));
}
