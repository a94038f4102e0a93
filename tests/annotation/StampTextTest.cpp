// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "annotation/StampText.h"
#include "settings/SettingsStore.h"
#include "support/TestHome.h"

using namespace pagora;

namespace {
const QDateTime kFifthOfMarch(QDate(2027, 3, 5), QTime(14, 7, 9));
}

TEST(StampText, TokensAreFilledInFromTheClock) {
    EXPECT_EQ(fillStampTokens("Received %D%", kFifthOfMarch), "Received 5/3/2027");
    EXPECT_EQ(fillStampTokens("%d%|%t%|%T%", kFifthOfMarch), "5/3/2027|14:07:09  5/3/2027|14:07:09  5/3/2027");
    EXPECT_EQ(fillStampTokens("At %T%", QDateTime(QDate(2027, 12, 25), QTime(9, 5, 0))), "At 09:05:00  25/12/2027");
    EXPECT_EQ(fillStampTokens("100% sure", kFifthOfMarch), "100% sure");

    // Typing Received, pressing the time-and-date button and confirming keeps the tokens; the
    // stamp placed later reads the time of that moment.
    const QString stored = placeholdersToTokens("Received " + kDateTimePlaceholder);
    EXPECT_EQ(stored, "Received %t% ");
    EXPECT_EQ(fillStampTokens(stored, kFifthOfMarch), "Received 14:07:09  5/3/2027 ");
    EXPECT_EQ(placeholdersToTokens("On <dd/mm/yyyy>"), "On %d%");
}

TEST(StampText, MenuCaptions) {
    EXPECT_EQ(stampMenuCaption("Approved"), "Approved");
    EXPECT_EQ(stampMenuCaption(QString(30, 'x')), QString(25, 'x') + "...");
    EXPECT_EQ(stampMenuCaption(QString(25, 'x')), QString(25, 'x'));
    EXPECT_EQ(stampMenuCaption("Line one\r\nline 2"), "Line one...line 2");
    EXPECT_EQ(stampMenuCaption("Paid %D%"), "Paid <dd/mm/yyyy>");
    // The placeholder counts towards the 25 characters.
    EXPECT_EQ(stampMenuCaption("Received %t%"), "Received <hh:mm:ss dd/mm/...");
}

// The recent list: place 1 the newest; a text already listed moves up from its last place.
TEST(StampText, RecentListUpdates) {
    const QStringList full{"a", "b", "c", "d", "e", "f", "g", "h"};
    struct Case {
        QStringList before;
        QString text;
        QStringList after;
    } cases[] = {
        {{}, "a", {"a", "", "", "", "", "", "", ""}},
        {full, "c", {"c", "a", "b", "d", "e", "f", "g", "h"}},      // from place 3: 1 and 2 move down
        {full, "new", {"new", "a", "b", "c", "d", "e", "f", "g"}},  // a ninth text pushes h out
        {full, "a", full},
        {full, "h", {"h", "a", "b", "c", "d", "e", "f", "g"}},
        {{"x", "y", "x", "", "", "", "", ""}, "x", {"x", "x", "y", "", "", "", "", ""}},  // the last place wins
        {{"x", "", "", "", "", "", "", ""}, "", {"", "x", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(',').toStdString() + " + " + c.text.toStdString());
        EXPECT_EQ(withRecentStampText(c.before, c.text), c.after);
    }

    pagora::test::TestHome home;
    writeRecentStampTexts(home.store(), full);
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text1"), "a");
    EXPECT_EQ(home.store().get("Settings", "StampTool_Text8"), "h");
    EXPECT_EQ(readRecentStampTexts(home.store()), full);
}
