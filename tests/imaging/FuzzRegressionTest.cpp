// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that once broke the page engine (found by fuzz/TiffPageFuzzer), kept in
// tests/data/fuzz: each must open, load and copy to a result or a clear error.
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "imaging/ImagingControl.h"
#include "support/TestData.h"

using namespace pagora;

TEST(FuzzRegression, EveryKeptInputEndsInAResultOrAnError) {
    const QDir inputs(test::testDataPath(QStringLiteral("fuzz")));
    const QStringList files = inputs.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir scratch;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = inputs.filePath(name);
        const int pages = ImagingControl::pageCount(file);
        for (int i = 1; i <= std::min(pages, 4); ++i) {
            PageImage image;
            QString error;
            if (!ImagingControl::loadPage(file, i, &image, &error)) {
                EXPECT_FALSE(error.isEmpty());
            } else {
                EXPECT_FALSE(image.toQImage().isNull());
            }
        }
        const PageResult copy = ImagingControl::compact(file, scratch.filePath(QStringLiteral("copy.tif")));
        EXPECT_TRUE(copy.ok() || !copy.error.isEmpty());
        if (copy.ok()) {
            EXPECT_EQ(ImagingControl::pageCount(scratch.filePath(QStringLiteral("copy.tif"))), pages);
        }
    }
}
