// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QLocale>

#include "annotation/LayerNames.h"

using namespace pagora;

TEST(LayerNames, BuiltAndReadBack) {
    // The system may write dates with "." or "-": the name always has "/".
    const QLocale before;
    // The German locale writes dates with dots, so building the names under it shows that the date
    // part keeps its slashes whatever the system locale is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2026, 11, 12), QTime(9, 14, 3));
    // The tail built with false carries the time (09:14:03 here); the tail built with true carries
    // the user id instead.
    const QString standAlone = makeLayerName("<20261112091000>", 2, when, layerNameTail(false, when, "Ann Example"));
    const QString dms = makeLayerName("<20261112091000>", 3, when, layerNameTail(true, when, "Ann Example"));
    // The old default locale comes back before any check runs, so a failed expectation never
    // leaves German in force for later tests.
    QLocale::setDefault(before);
    EXPECT_EQ(standAlone, "<20261112091000>[2] 12/11/26 | 09:14:03");
    EXPECT_EQ(dms, "<20261112091000>[3] 12/11/26 | Ann Example");

    const LayerNameParts p = parseLayerName(dms);
    EXPECT_EQ(p.marker, "<20261112091000>");
    EXPECT_EQ(p.number, "3");
    EXPECT_EQ(p.numberValue(), 3);
    EXPECT_EQ(p.date, "12/11/26");
    EXPECT_EQ(p.userId, "Ann Example");
    EXPECT_TRUE(p.listed());

    struct Case {
        const char* name;
        const char* marker;
        const char* number;
        const char* date;
        const char* user;
        bool listed;
    } cases[] = {
        {" <m1> [ 7 ] 01/02/03 | x ", "<m1>", "7", "01/02/03", "x ", true},
        {"<m1>[1] 01/02/03", "<m1>", "1", "01/02/03", "", true},
        {"Layer 1", "", "", "", "", false},
        {"<m1> no number", "<m1>", "", "", "", false},
        {"[4] 01/02/03 | y", "", "4", "01/02/03", "y", false},
    };
    // Parsing trims the spaces around and inside the brackets but keeps the user's trailing space
    // ("x "). Each case missing the marker or the number is not listed, while a missing user is
    // allowed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerNameParts q = parseLayerName(c.name);
        EXPECT_EQ(q.marker, c.marker);
        EXPECT_EQ(q.number, c.number);
        EXPECT_EQ(q.date, c.date);
        EXPECT_EQ(q.userId, c.user);
        EXPECT_EQ(q.listed(), c.listed);
    }
    // The name's marker is compared with the one given. A name with no marker does not match an
    // empty marker.
    EXPECT_TRUE(isOwnLayerName(dms, "<20261112091000>"));
    EXPECT_FALSE(isOwnLayerName(dms, "<20261112091001>"));
    EXPECT_FALSE(isOwnLayerName("Layer 1", ""));
}
