// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "imaging/PageVisits.h"
#include "imaging/TiffReader.h"
#include "profiling/ProfilingFixtures.h"
#include "profiling/SeparatorSearch.h"

using namespace pagora;
using namespace pagora::test;

namespace {

RawPage rawPageOf(const QString& path, int page) {
    QString error;
    auto reader = TiffReader::open(path, &error);
    EXPECT_TRUE(reader) << error.toStdString();
    RawPage raw;
    EXPECT_TRUE(reader && reader->rawPage(page - 1, &raw, &error)) << error.toStdString();
    return raw;
}

}  // namespace

// The thresholds compare whole numbers: exactly on the threshold is a separator,
// one pixel more (black sheets) or less (white sheets) is not. Stopping the count
// early never changes the answer.
TEST(SeparatorRule, ThresholdBoundaries) {
    struct Case {
        int64_t white;
        int64_t pct;
        bool blackSheet;
        bool separator;
    };
    const Case cases[] = {
        {1000, 1000, true, true},  {1001, 1000, true, false},  {0, 1000, true, true},
        {9950, 9950, false, true}, {9949, 9950, false, false}, {10000, 9950, false, true},
        {0, 0, true, true},        {1, 0, true, false},        {10000, 10000, false, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "white " << c.white << " pct " << c.pct << " black " << c.blackSheet);
        const SeparatorRule rule{WhiteThreshold::hundredths(c.pct), c.blackSheet, QString()};
        EXPECT_EQ(rule.isSeparator(c.white, 10000), c.separator);
        for (const bool minIsBlack : {false, true}) {
            const QString path = dir.filePath(QStringLiteral("p%1-%2-%3.tif").arg(c.white).arg(c.pct).arg(minIsBlack));
            PixPtr page = pageWithWhite(100, 100, c.white);
            ASSERT_TRUE(writePages(path, {page.get()}, 200, 200, minIsBlack));
            const RawPage raw = rawPageOf(path, 1);
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, false).separator, c.separator) << minIsBlack;
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, true).separator, c.separator) << minIsBlack;
            EXPECT_EQ(SeparatorSearch::testPage(raw, rule, true).white, c.white) << minIsBlack;
        }
    }
}

TEST(SeparatorSearch, GreyAndColourPagesAreNeverSeparators) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.tif"));
    PixPtr grey = blackGreyPage(80, 60), colour = blackColourPage(80, 60), black = blackPage(80, 60),
           text = textPage(80, 60, 1);
    ASSERT_TRUE(writePages(path, {grey.get(), colour.get(), black.get(), text.get()}));
    const auto outcome = SeparatorSearch::run(*PageSource::open(path, nullptr), SeparatorRule{}, nullptr, 2);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.pageCount, 4);
    EXPECT_EQ(outcome.separators, QList<int>({3}));
    EXPECT_TRUE(outcome.unreadable.isEmpty());
}
