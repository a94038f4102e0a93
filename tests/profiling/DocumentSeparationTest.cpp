// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "imaging/ImagingControl.h"
#include "profiling/DocumentSeparation.h"
#include "profiling/ProfilingFixtures.h"
#include "support/FakeUserInterface.h"
#include "viewer/PageCollection.h"

using namespace pagora;
using namespace pagora::test;

namespace {

QList<int> range(int first, int last) {
    return PageCollection::range(first, last).items();
}

class SeparationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        batch = dir.filePath(QStringLiteral("batch.tif"));
    }
    // Search and first-document selection, as a reload in stand-alone mode does them.
    PageMarks load(const SeparationSettings& settings = {}) {
        PageMarks marks;
        DocumentSeparation::findSeparators(batch, marks, flags, settings, ui.fake);
        DocumentSeparation::selectFirstDocument(ImagingControl::pageCount(batch), marks, settings, {}, nullptr);
        return marks;
    }

    QTemporaryDir dir;
    QString batch;
    SeparatorSearchFlags flags;
    ScopedFakeUi ui;
};

}  // namespace

TEST_F(SeparationTest, SeparatorsOnPages4And9SelectTheFirstDocument) {
    ASSERT_TRUE(writeBatch(batch, 12, {4, 9}));
    const PageMarks marks = load();
    EXPECT_EQ(marks.separators, QList<int>({4, 9}));
    EXPECT_EQ(marks.separatorPage, 4);
    EXPECT_EQ(marks.selected, range(1, 3));
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(SeparationTest, FixedPageCountsSelectTheFirstPages) {
    ASSERT_TRUE(writeBatch(batch, 7, {3}));
    SeparationSettings fixed;
    fixed.fixedPageCount = true;
    struct Case {
        int count;
        QList<int> selected;
    };
    for (const Case& c : {Case{2, range(1, 2)}, Case{7, range(1, 7)}, Case{9, range(1, 7)}}) {
        fixed.fixedCount = c.count;
        const PageMarks marks = load(fixed);
        EXPECT_TRUE(marks.separators.isEmpty()) << "fixed counts search no separators";
        EXPECT_EQ(marks.selected, c.selected) << c.count;
    }
}

TEST_F(SeparationTest, AllSeparatorsAskToDeleteTheBatch) {
    ASSERT_TRUE(writeBatch(batch, 3, {1, 2, 3}));
    ui->queueAnswer(MsgAnswer::No);
    PageMarks marks = load();
    EXPECT_EQ(marks.separators, range(1, 3));
    EXPECT_TRUE(marks.selected.isEmpty());
    EXPECT_EQ(ui->last(), DocumentSeparation::allSeparatorsQuestion());
    EXPECT_FALSE(flags.batchEmptied);

    // The same pages again (a reload, a save): not asked a second time.
    ui->clear();
    load();
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_FALSE(flags.batchEmptied);

    // Other pages: asked again.
    ASSERT_TRUE(writeBatch(batch, 2, {1, 2}));
    ui->queueAnswer(MsgAnswer::Yes);
    load();
    EXPECT_EQ(ui->last(), DocumentSeparation::allSeparatorsQuestion());
    EXPECT_TRUE(flags.batchEmptied);
}

TEST_F(SeparationTest, SearchIsSkippedWhenTheRunKeepsTheMarksOrItIsSwitchedOff) {
    ASSERT_TRUE(writeBatch(batch, 5, {2}));
    PageMarks marks;
    marks.setSeparators({4});
    flags.keepPageMarks = true;
    DocumentSeparation::findSeparators(batch, marks, flags, {}, ui.fake);
    EXPECT_EQ(marks.separators, QList<int>({4}));

    flags.keepPageMarks = false;
    flags.skipSeparatorSearch = true;
    DocumentSeparation::findSeparators(batch, marks, flags, {}, ui.fake);
    EXPECT_EQ(marks.separators, QList<int>({4}));
    EXPECT_FALSE(flags.skipSeparatorSearch);

    SeparationSettings off;
    off.dontFindSeparators = true;
    marks = PageMarks{};
    marks.separators = {3};  // no first separator: the list is emptied
    DocumentSeparation::findSeparators(batch, marks, flags, off, ui.fake);
    EXPECT_TRUE(marks.separators.isEmpty());
}

TEST_F(SeparationTest, MakeReplacesEveryMarkAndClearJoinsThePageToTheDocument) {
    PageMarks marks;
    marks.setSeparators({3, 6, 9});
    marks.selectRange(1, 2);
    DocumentSeparation::makeSeparator(marks, 7);
    EXPECT_EQ(marks.separators, QList<int>({7}));
    EXPECT_EQ(marks.separatorPage, 7);
    EXPECT_EQ(marks.selected, range(1, 6));

    marks.setSeparators({3, 6});
    DocumentSeparation::clearSeparator(marks, 3);
    EXPECT_EQ(marks.separators, QList<int>({6}));
    EXPECT_EQ(marks.separatorPage, 6);
    EXPECT_EQ(marks.selected, range(1, 3));
}

TEST_F(SeparationTest, InsertSeparatorPutsTheSheetBeforeTheViewedPage) {
    ASSERT_TRUE(writeBatch(batch, 6, {}));
    const QString sheet = dir.filePath(QStringLiteral("def_sep.tif"));
    ASSERT_TRUE(writeBatch(sheet, 1, {1}));
    const QByteArray oldFifth = storedData(batch, 5);
    ASSERT_TRUE(DocumentSeparation::insertSeparator(batch, 5, sheet).ok());
    EXPECT_EQ(pagesIn(batch), 7);
    EXPECT_EQ(storedData(batch, 5), storedData(sheet, 1));
    EXPECT_EQ(storedData(batch, 6), oldFifth);
    // The reload searches again and finds it.
    EXPECT_EQ(load().separators, QList<int>({5}));

    const auto missing = DocumentSeparation::insertSeparator(batch, 1, dir.filePath(QStringLiteral("none.tif")));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(pagesIn(batch), 7);
}

// After a document, the separator and the back of the sheet leave with its pages
// and the marks left behind move up.
TEST_F(SeparationTest, AdvanceRemovesTheDocumentAndEverySeparatorPageThatFollows) {
    ASSERT_TRUE(writeBatch(batch, 12, {4, 5, 6, 10}));
    const QByteArray page7 = storedData(batch, 7);
    PageMarks marks = load();
    ASSERT_EQ(marks.selected, range(1, 3));
    bool keep = false;
    const auto advance = DocumentSeparation::advanceStandAlone(batch, marks, marks.selected, &keep);
    ASSERT_TRUE(advance.result.ok()) << advance.result.error.toStdString();
    EXPECT_TRUE(keep);
    EXPECT_EQ(advance.removedSeparators, 3);
    EXPECT_EQ(advance.removedPages, 3);
    EXPECT_EQ(advance.pagesLeft, 6);
    EXPECT_EQ(pagesIn(batch), 6);
    EXPECT_EQ(storedData(batch, 1), page7);
    EXPECT_EQ(marks.separators, QList<int>({4}));
    EXPECT_EQ(marks.selected, range(1, 3));
}
