// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "dms/DocPath2NumConverter.h"

using namespace pagora;

namespace {

struct PathCase {
    const char* kind;
    const char* path;
    bool found;
    qint64 number;
    const char* version;
    int docsOpenKind;
};

const PathCase kPathCases[] = {
    // PowerDOCS: "-#number-Vversion-", searched in capitals, only the file name counts.
    {"POWERDOCS", "/srv/store/DOC-#123-V2-.TIF", true, 123, "2", 0},
    {"POWERDOCS", "\\\\server\\share\\x-#7-v11-name.tif", true, 7, "11", 0},
    {"POWERDOCS", "/a-#9-V9-dir/DOC-#45-V1.TIF", true, 45, "1", 0},
    {"POWERDOCS", "DOC-#12-V3", true, 12, "3", 0},
    {"POWERDOCS", "DOC-#-V1-.TIF", false, 0, "", 0},
    {"POWERDOCS", "DOC-#12X-V1-.TIF", false, 0, "", 0},
    {"POWERDOCS", "DOC-#12.TIF", false, 0, "", 0},
    {"POWERDOCS", "987.TIF", false, 0, "", 0},
    // DOCS Open, kind 1 (numbered) and kind 2 (encoded, base 36 with the vowels as signs).
    {"DOCSOPEN", "C:\\DOCS\\987.TIF", true, 987, "", 1},
    {"DOCSOPEN", "/store/12.3.TIF", true, 12, "", 1},
    {"DOCSOPEN", "/store/1001!.TIF", true, 36, "01", 2},
    {"DOCSOPEN", "/store/@01!.tif", true, 10, "01", 2},
    {"DOCSOPEN", "/store/Z12B.TIF", true, 35, "12B", 2},
    {"DOCSOPEN", "/store/zq01!.tif", true, 35 * 36 + 26, "01", 2},
    {"DOCSOPEN", "/store/01!.TIF", false, 0, "", 0},         // no number in front of the version
    {"DOCSOPEN", "/store/NODOT", false, 0, "", 0},           // kind 2 without "."
    {"DOCSOPEN", "/store/12A.TIF", false, 0, "", 0},         // "A" is not between A and Z: numbered, not a number
    {"DOCSOPEN", "/store/zzzzzzz01!.TIF", false, 0, "", 0},  // more than 32 bits
    // Any other kind knows no paths.
    {"NONE", "/store/DOC-#1-V1-.TIF", false, 0, "", 0},
};

}  // namespace

TEST(DocPath, NumberAndVersionFromPathsOfEachKind) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        const auto r = DocPath2NumConverter::fromPath(QString::fromLatin1(c.kind), QString::fromLatin1(c.path));
        ASSERT_EQ(r.has_value(), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(r->number, c.number);
        EXPECT_EQ(r->version, QString::fromLatin1(c.version));
        EXPECT_EQ(r->kind, c.docsOpenKind);
    }
}

TEST(DocPath, Base36DigitsOfDocsOpen) {
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("10")), 36);
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("@")), 10);
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("z")), 35);
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("Z")), 35);
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("a")), 0);  // vowels are written as signs
    EXPECT_EQ(DocPath2NumConverter::base36Value(QStringLiteral("#$_%")), ((14 * 36 + 18) * 36 + 24) * 36 + 30);
}

TEST(DocPath, StoreNamesReadBackAsTheirNumberAndVersion) {
    for (const char* kind : {"POWERDOCS", "DOCSOPEN"}) {
        for (qint64 number : {1LL, 10LL, 14LL, 35LL, 36LL, 123456LL, 2147483647LL}) {
            for (int version : {1, 2, 10, 99}) {
                const QString name = DocPath2NumConverter::storeFileName(QString::fromLatin1(kind), number, version);
                SCOPED_TRACE(name.toStdString());
                const auto r = DocPath2NumConverter::fromPath(QString::fromLatin1(kind), QStringLiteral("/s/") + name);
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(r->number, number);
                EXPECT_EQ(r->versionNumber(), version);
            }
        }
    }
    EXPECT_TRUE(DocPath2NumConverter::storeFileName(QStringLiteral("DOCSOPEN"), 5, 100).isEmpty());
    EXPECT_TRUE(DocPath2NumConverter::storeFileName(QStringLiteral("NONE"), 5, 1).isEmpty());
}

TEST(DocPath, DocumentNumbersForStatementsAreDigitsOnly) {
    EXPECT_EQ(documentNumberText(QStringLiteral("00123")), QStringLiteral("00123"));
    for (const char* bad : {"", "12 ", "-1", "1;DROP TABLE X", "1 OR 1=1", "٣", "1234567890123456789", "0x10"})
        EXPECT_FALSE(documentNumberText(QString::fromUtf8(bad)).has_value()) << bad;
}
