// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "startup/CommandLine.h"

using namespace pagora;

TEST(CommandLine, TheStartupTable) {
    struct Case {
        const char* line;
        CommandKind kind;
        const char* file;
        bool singleInstanceTest;
    } cases[] = {
        {"", CommandKind::StandAlone, "", false},
        {"   ", CommandKind::StandAlone, "", false},
        {"NODOCS", CommandKind::StandAlone, "", false},
        {"nodocs", CommandKind::StandAlone, "", false},
        {"-NODOCS", CommandKind::StandAlone, "", true},
        {"-nodocs", CommandKind::StandAlone, "", true},
        {"DEBUG", CommandKind::Debug, "", false},
        {"-DEBUG", CommandKind::Debug, "", true},
        {"BATCH", CommandKind::Batch, "", true},
        {"-BATCH", CommandKind::Batch, "", false},
        {"NOBATCH", CommandKind::Batch, "", false},
        {"EDIT /dms/doc 1.tif", CommandKind::Edit, "/dms/doc 1.tif", false},
        {"edit \"/dms/My Doc.tif\"", CommandKind::Edit, "/dms/My Doc.tif", false},
        {"/srv/BATCHES/a.tif", CommandKind::DmsFile, "/srv/BATCHES/a.tif", false},
        {"/home/ann/credit.tif", CommandKind::DmsFile, "/home/ann/credit.tif", false},  // "creDIT"
        {"/scans/Letter.tif", CommandKind::SingleFile, "/scans/Letter.tif", false},
        {"\"/scans/with space.tif\"", CommandKind::SingleFile, "/scans/with space.tif", false},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parseCommandLine(c.line);
        EXPECT_EQ(cl.kind, c.kind) << c.line;
        EXPECT_EQ(cl.fileName, QString(c.file)) << c.line;
        EXPECT_EQ(cl.singleInstanceTest, c.singleInstanceTest) << c.line;
    }
}

TEST(CommandLine, PrintCommands) {
    QString file;
    EXPECT_TRUE(isPrintCommand("[PRINT(\"/scans/a.tif\")]", &file));
    EXPECT_EQ(file, "/scans/a.tif");
    EXPECT_TRUE(isPrintCommand("[print(\"/x/Y.TIF\")]", &file));
    EXPECT_EQ(file, "/x/Y.TIF");
    EXPECT_TRUE(isPrintCommand("[PRINT()]", &file));
    EXPECT_EQ(file, "");
    EXPECT_FALSE(isPrintCommand("[OPEN(\"/a.tif\")]", &file));
}
