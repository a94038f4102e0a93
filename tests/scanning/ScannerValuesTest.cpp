// SPDX-License-Identifier: GPL-3.0-or-later
// Values sent to scanners: brightness and contrast scales, scan frames, and how
// SANE options are read and chosen.
#include <gtest/gtest.h>

#include "scanning/SaneOptions.h"
#include "scanning/ScannerSetup.h"

using namespace pagora;

namespace {

// Builds a Range reading with only its two ends set; every other field keeps its default.
CapReading range(double lo, double hi) {
    CapReading r;
    r.kind = CapKind::Range;
    r.minimum = lo;
    r.maximum = hi;
    return r;
}

}  // namespace

TEST(BrightnessScale, HalfRangeRoundsHalvesToEven) {
    // Half of the span, with .5 going to the even neighbour: 255 / 2 = 127.5 gives 128, and 253 /
    // 2 = 126.5 gives 126.
    EXPECT_EQ(halfRangeOf(range(0, 255)), 128);  // 127.5
    EXPECT_EQ(halfRangeOf(range(0, 253)), 126);  // 126.5
    EXPECT_EQ(halfRangeOf(range(-100, 100)), 100);
    EXPECT_EQ(halfRangeOf(range(-1000, 1000)), 1000);
    CapReading list;
    list.kind = CapKind::List;
    list.items = {-3, -2, -1, 0, 1, 2, 3};
    // For a list the span runs from the smallest item to the largest: (3 − (−3)) / 2 = 3.
    EXPECT_EQ(halfRangeOf(list), 3);
    EXPECT_EQ(lowEndOf(list), -3);
    // This reading carries a value but no span, so there is no half-range to take.
    CapReading single;
    single.value = 5;
    EXPECT_EQ(halfRangeOf(single), std::nullopt);  // the previous half-range is kept
}

// The operator's 1..255 (128 neutral) lands around the middle of the device's
// own span, whatever its ends: a 0..255 device gets 128 for neutral, not 0.
TEST(BrightnessScale, OperatorValueOnDeviceScale) {
    struct Case {
        double lo, hi;
        int operatorValue;
        double sent;
    };
    // Across these cases the neutral 128 always lands on the low end plus the half-range (0..255
    // gives 0 + 128, 0..100 gives 50, −100..100 gives 0), and 255 lands on the top end or one
    // below it.
    const Case cases[] = {
        {-1000, 1000, 255, 999}, {-1000, 1000, 128, 0}, {-1000, 1000, 1, -999},  // the classic example
        {-100, 100, 255, 99},    {-100, 100, 128, 0},   {-100, 100, 1, -99},    {-100, 100, 192, 49},
        {0, 255, 255, 255},      {0, 255, 128, 128},    {0, 255, 1, 1},         {0, 255, 64, 65},
        {0, 100, 128, 50},       {0, 100, 255, 99},
    };
    for (const Case& c : cases) {
        const CapReading r = range(c.lo, c.hi);
        // The half-range is dereferenced without a check, which holds only because every reading
        // built here is a Range.
        EXPECT_EQ(scannerScaleValue(c.operatorValue, *halfRangeOf(r), lowEndOf(r)), c.sent)
            << c.lo << ".." << c.hi << " value " << c.operatorValue;
    }
}

TEST(ScanFrame, LayoutRules) {
    struct Case {
        LayoutInput in;
        QRectF frame;
    };
    // The argument order is width, height, landscape, feeder, centring, glass width, then custom,
    // which defaults to false.
    auto in = [](double w, double h, bool landscape, bool feeder, bool centring, double glass, bool custom = false) {
        LayoutInput l;
        l.width = w;
        l.height = h;
        l.landscape = landscape;
        l.feeder = feeder;
        l.centring = centring;
        l.glassWidth = glass;
        l.custom = custom;
        return l;
    };
    // The rectangle is built from corners, so the third and fourth numbers are the right and
    // bottom edges, not a width and height.
    auto rect = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
    // In these cases a feeder frame is 0.02 narrower than the page: centring 8.26 in on 8.5 in of
    // glass moves it (8.5 − 8.26) / 2 = 0.12 in and ends it at 0.12 + 8.26 − 0.02 = 8.36. A page
    // as wide as the glass, or an unknown glass, gets 0.01 instead, except for custom sizes. A
    // landscape 4 × 6 custom page is 6 wide, giving (10 − 6) / 2 = 2 on a 10 in glass.
    const Case cases[] = {
        {in(8.26, 11.69, false, false, false, 0), rect(0, 0, 8.26, 11.69)},           // A4 on the glass
        {in(8.26, 11.69, true, false, false, 0), rect(0, 0, 11.69, 8.26)},            // turned
        {in(8.26, 11.69, false, true, true, 8.5), rect(0.12, 0, 8.36, 11.69)},        // centred in the feeder
        {in(8.26, 11.69, false, true, false, 8.5), rect(0, 0, 8.24, 11.69)},          // feeder, not centred
        {in(8.5, 14, false, true, true, 8.5), rect(0.01, 0, 8.5 + 0.01 - 0.02, 14)},  // as wide as the glass
        {in(8.26, 11.69, false, true, true, 0), rect(0.01, 0, 8.25, 11.69)},          // glass unknown
        {in(4, 6, true, true, true, 0, true), rect(0, 0, 5.98, 4)},                   // custom landscape, glass unknown
        {in(4, 6, true, true, true, 10, true), rect(2, 0, 7.98, 4)},
    };
    // Edges are compared within a tolerance because sums such as 8.26 − 0.02 are not exact in
    // binary floating point.
    for (const Case& c : cases) {
        const QRectF f = imageLayoutFor(c.in);
        EXPECT_NEAR(f.left(), c.frame.left(), 1e-9);
        EXPECT_NEAR(f.top(), c.frame.top(), 1e-9);
        EXPECT_NEAR(f.right(), c.frame.right(), 1e-9);
        EXPECT_NEAR(f.bottom(), c.frame.bottom(), 1e-9);
    }
}

TEST(SaneOptionMapping, SourcesAndModes) {
    using sane::SourceKind;
    EXPECT_EQ(sane::classifySource(QStringLiteral("Flatbed")), SourceKind::Flatbed);
    EXPECT_EQ(sane::classifySource(QStringLiteral("Automatic Document Feeder")), SourceKind::Feeder);
    EXPECT_EQ(sane::classifySource(QStringLiteral("ADF Front")), SourceKind::Feeder);
    EXPECT_EQ(sane::classifySource(QStringLiteral("ADF Back")), SourceKind::FeederBack);
    EXPECT_EQ(sane::classifySource(QStringLiteral("ADF Duplex")), SourceKind::FeederDuplex);
    // A source name that is neither a flatbed nor a feeder is Other.
    EXPECT_EQ(sane::classifySource(QStringLiteral("Transparency Adapter")), SourceKind::Other);

    // pickSource takes the device's source names, then whether a feeder is wanted, then whether
    // duplex is wanted.
    const QStringList fujitsu{"Flatbed", "ADF Front", "ADF Back", "ADF Duplex"};
    EXPECT_EQ(sane::pickSource(fujitsu, false, false), QStringLiteral("Flatbed"));
    EXPECT_EQ(sane::pickSource(fujitsu, true, false), QStringLiteral("ADF Front"));
    EXPECT_EQ(sane::pickSource(fujitsu, true, true), QStringLiteral("ADF Duplex"));
    const QStringList testBackend{"Flatbed", "Automatic Document Feeder"};
    // When duplex is asked for on a feeder with no duplex source, no source is picked; the plain
    // feeder is not used in its place.
    EXPECT_EQ(sane::pickSource(testBackend, true, true), std::nullopt);  // no duplex: not another source
    // A flatbed request on a device with only a feeder gives no source.
    EXPECT_EQ(sane::pickSource(QStringList{"ADF Front"}, false, false), std::nullopt);

    EXPECT_EQ(sane::pixelTypeOfMode(QStringLiteral("Lineart")), 0);
    EXPECT_EQ(sane::pixelTypeOfMode(QStringLiteral("Gray")), 1);
    EXPECT_EQ(sane::pixelTypeOfMode(QStringLiteral("Color")), 2);
    // A mode outside Lineart, Gray and Color has no pixel type.
    EXPECT_EQ(sane::pixelTypeOfMode(QStringLiteral("Infrared")), std::nullopt);
}

TEST(SaneOptionMapping, NumericDescriptors) {
    // A SANE_Range holds the minimum, the maximum and the step, in that order.
    SANE_Range byteRange{0, 255, 1};
    SANE_Option_Descriptor intRange{};
    intRange.type = SANE_TYPE_INT;
    intRange.size = sizeof(SANE_Word);
    intRange.constraint_type = SANE_CONSTRAINT_RANGE;
    intRange.constraint.range = &byteRange;
    const CapReading r = sane::readingFromDescriptor(intRange, 128);
    EXPECT_EQ(r.kind, CapKind::Range);
    EXPECT_EQ(r.minimum, 0);
    EXPECT_EQ(r.maximum, 255);
    // Values outside the range are clamped to its nearer end.
    EXPECT_EQ(sane::constrainValue(intRange, 300), 255);
    EXPECT_EQ(sane::constrainValue(intRange, -1), 0);

    // A percentage in fixed point, in steps of 0.5.
    SANE_Range percent{SANE_FIX(-100), SANE_FIX(100), SANE_FIX(0.5)};
    SANE_Option_Descriptor fixed{};
    fixed.type = SANE_TYPE_FIXED;
    fixed.size = sizeof(SANE_Word);
    fixed.constraint_type = SANE_CONSTRAINT_RANGE;
    fixed.constraint.range = &percent;
    const CapReading f = sane::readingFromDescriptor(fixed, 0);
    // The fixed-point ends are turned back into plain numbers for the reading.
    EXPECT_EQ(f.minimum, -100);
    EXPECT_EQ(f.maximum, 100);
    EXPECT_EQ(halfRangeOf(f), 100);
    // 12.3 lies between the steps 12.0 and 12.5 and is nearer 12.5.
    EXPECT_DOUBLE_EQ(sane::constrainValue(fixed, 12.3), 12.5);

    // Resolutions as a list: the nearest one the device has.
    SANE_Word dpis[] = {4, 75, 150, 300, 600};
    SANE_Option_Descriptor list{};
    list.type = SANE_TYPE_INT;
    list.size = sizeof(SANE_Word);
    list.constraint_type = SANE_CONSTRAINT_WORD_LIST;
    list.constraint.word_list = dpis;
    EXPECT_EQ(sane::readingFromDescriptor(list, 150).items, (QVector<double>{75, 150, 300, 600}));
    // 200 is 50 from 150 and 100 from 300, so 150 is chosen; 400 is 100 from 300 and 200 from 600,
    // so 300 is chosen.
    EXPECT_EQ(sane::constrainValue(list, 200), 150);
    EXPECT_EQ(sane::constrainValue(list, 400), 300);
}
