// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringList>

#include "dms/DocumentStatus.h"
#include "dms/clsSecurity.h"

using namespace pagora;

TEST(DocumentStatus, EditableByTheRuleOfEachKind) {
    struct Case {
        const char* kind;
        const char* status;
        bool editable;
    };
    const Case cases[] = {
        {"POWERDOCS", "0", false}, {"POWERDOCS", "1", true}, {"POWERDOCS", "3", true}, {"POWERDOCS", "", true},
        {"POWERDOCS", " 0", true}, {"powerdocs", "2", true}, {"DOCSOPEN", "1", true},  {"DOCSOPEN", " 1 ", true},
        {"DOCSOPEN", "1\t", true}, {"DOCSOPEN", "0", false}, {"DOCSOPEN", "3", false}, {"DOCSOPEN", "", false},
        {"NONE", "1", false},      {"", "1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusAllowsEditing(QString::fromLatin1(c.kind), QString::fromLatin1(c.status)), c.editable)
            << c.kind << " \"" << c.status << "\"";
}

TEST(DocumentStatus, UnreadableStatusWarnsOnlyForTheTwoKinds) {
    QStringList warnings;
    auto warn = [&](const QString& text) { warnings << text; };
    EXPECT_FALSE(gbDocumentEditable(QStringLiteral("POWERDOCS"), std::nullopt, warn));
    EXPECT_FALSE(gbDocumentEditable(QStringLiteral("DOCSOPEN"), std::nullopt, warn));
    EXPECT_FALSE(gbDocumentEditable(QStringLiteral("OTHER"), std::nullopt, warn));
    EXPECT_EQ(warnings, QStringList({statusFailedMessage(), statusFailedMessage()}));
    EXPECT_EQ(statusFailedMessage(), QStringLiteral("Failed to get document status.  You do not have edit rights."));
    EXPECT_TRUE(gbDocumentEditable(QStringLiteral("POWERDOCS"), QStringLiteral("1"), warn));
}

TEST(Security, FlagsFromAccessRightsValues) {
    struct Case {
        const char* value;
        int flags;
    };
    const Case cases[] = {
        {"0", 0},      {"1", 1},   {"31", 31}, {"16", 16}, {"255", 255}, {"256", 255},
        {"1000", 255}, {"abc", 0}, {"", 0},    {"-5", 0},  {"4.5", 0},   {" 64 ", 64},
    };
    for (const Case& c : cases) {
        clsSecurity s;
        s.setFrom(QString::fromLatin1(c.value));
        EXPECT_EQ(s.value(), c.flags) << c.value;
    }
    clsSecurity s;
    s.setFrom(QStringLiteral("31"));
    EXPECT_TRUE(s.mbViewProfileRights && s.mbEditProfileRights && s.mbViewDocumentRights &&
                s.mbRetrieveDocumentRights && s.mbEditDocumentRights);
    EXPECT_FALSE(s.mbCopyRights || s.mbDeleteRights || s.mbControlAccessRights);
}

TEST(Security, GroupRightsOnlyAddToTheUsersOwn) {
    clsSecurity s;
    s.setFrom(QStringLiteral("4"));
    s.addFrom(QStringLiteral("64"));
    EXPECT_EQ(s.value(), 68);
    EXPECT_FALSE(s.mbEditDocumentRights);
    s.setFrom(QStringLiteral("16"));  // the own entry sets and clears
    EXPECT_EQ(s.value(), 16);
}
