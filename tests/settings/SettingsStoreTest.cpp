// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <QFile>

#include "settings/GeneralSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"
#include "support/TestHome.h"

using namespace pagora;
using pagora::test::TestHome;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so the contains checks after it fail instead of
    // throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SettingsStore, KeysAndSectionsMatchWithoutRegardToCase) {
    TestHome home;
    SettingsStore& s = home.store();
    // The section and key spellings differ in case from one call to the next.
    ASSERT_TRUE(s.save("Settings", "DeleteAftersave", "1"));
    ASSERT_TRUE(s.save("settings", "ImageBaseFilename", "Scan_"));
    ASSERT_TRUE(s.save("Settings", "DOCUSHAREServerURL", "http://dms/"));
    EXPECT_EQ(s.get("Settings", "DeleteAfterSave"), "1");
    EXPECT_EQ(s.get("SETTINGS", "ImageBaseFileName"), "Scan_");
    EXPECT_EQ(s.get("Settings", "DOCUSHAREServerUrl"), "http://dms/");
    // One key, not two: the second write replaces the first.
    ASSERT_TRUE(s.save("Settings", "deleteaftersave", "0"));
    EXPECT_EQ(s.get("Settings", "DeleteAfterSave"), "0");
    EXPECT_EQ(s.keys("Settings").filter("deleteaftersave", Qt::CaseInsensitive).size(), 1);
    // The spelling first written is the one in the file.
    EXPECT_TRUE(readAll(home.userIni()).contains("DeleteAftersave=0"));
    // A missing key returns the default passed in.
    EXPECT_EQ(s.get("Settings", "Missing", "dflt"), "dflt");
}

TEST(SettingsStore, ValuesRoundTripThroughTheFile) {
    TestHome home;
    // The values cover the parts of an ini line that a writer has to carry through: emptiness,
    // surrounding spaces, CR LF, quotes, backslashes, '=' and ';', and non-ASCII text.
    const QString values[] = {"plain",
                              "",
                              "  leading and trailing  ",
                              "line one\r\nline two",
                              "\"quoted\"",
                              "C:\\Pagora\\Output",
                              "\\\\server\\share\\",
                              "a=b;c",
                              "ünïcode"};
    int n = 0;
    for (const QString& v : values)
        ASSERT_TRUE(home.store().save("Settings", QString("Key%1").arg(n++), v));
    // A fresh store reads the same file.
    SettingsStore again(home.userIni(), {}, nullptr);
    n = 0;
    for (const QString& v : values)
        EXPECT_EQ(again.get("Settings", QString("Key%1").arg(n++)), v);
}

TEST(SettingsStore, FlagsReadFromTrueFalseAndNumbers) {
    struct Case {
        const char* text;
        std::optional<bool> flag;
    } cases[] = {{"True", true},     {"true", true},       {"TRUE", true},       {"1", true},    {"-1", true},
                 {"False", false},   {"false", false},     {"0", false},         {" 0 ", false}, {"yes", std::nullopt},
                 {"", std::nullopt}, {"1x", std::nullopt}, {"0x1", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(parseFlag(c.text), c.flag) << c.text;

    TestHome home;
    home.store().save("Settings", "A", "True");
    home.store().save("Settings", "B", "1");
    home.store().save("Settings", "C", "0");
    home.store().save("Settings", "D", "False");
    home.store().save("Settings", "E", "maybe");
    EXPECT_TRUE(home.store().getFlag("Settings", "A", false));
    EXPECT_TRUE(home.store().getFlag("Settings", "B", false));
    EXPECT_FALSE(home.store().getFlag("Settings", "C", true));
    EXPECT_FALSE(home.store().getFlag("Settings", "D", true));
    EXPECT_TRUE(home.store().getFlag("Settings", "E", true));  // malformed: the default
}

TEST(SettingsStore, AnotherProcessesWriteIsSeen) {
    TestHome home;
    // Two stores on one file, standing in for two processes.
    SettingsStore a(home.userIni(), {}, nullptr);
    SettingsStore b(home.userIni(), {}, nullptr);
    a.save("Settings", "ImageBaseNumber", "7");
    EXPECT_EQ(b.get("Settings", "ImageBaseNumber"), "7");
    // After b writes, a still finds its own key and also b's new one, so b's save kept the key
    // that a wrote.
    b.save("Settings", "Other", "x");
    EXPECT_EQ(a.get("Settings", "ImageBaseNumber"), "7");
    EXPECT_EQ(a.get("Settings", "Other"), "x");
}

TEST(SettingsStore, PasswordsGoToTheKeyringNeverToTheFile) {
    TestHome home;
    // The password values are read back through the store under any case of key, yet they never
    // appear in the ini file.
    for (const char* key : {"SMTPPassword", "TRIMPasswd", "DOCUSHAREPasswd"}) {
        ASSERT_TRUE(home.store().save("Settings", key, "s3cret-value"));
        EXPECT_EQ(home.store().get("Settings", key), "s3cret-value");
        EXPECT_EQ(home.store().get("Settings", QString(key).toUpper()), "s3cret-value");
    }
    home.store().save("Settings", "SMTPHost", "mail.example");
    const QByteArray file = readAll(home.userIni());
    EXPECT_TRUE(file.contains("SMTPHost"));
    EXPECT_FALSE(file.contains("s3cret"));
    // No key spelt with "passw" is written at all, not even with an empty value.
    EXPECT_FALSE(file.toLower().contains("passw"));
}

TEST(SettingsStore, MachineWideValuesAreCleanedAndMissingIsEmpty) {
    TestHome home;
    // The section name carries backslashes, and the AddAuditStamp value starts with a space and
    // has a tab in the middle.
    home.writeFile(home.machineIni(), "[SOFTWARE\\Tamsel\\Pagora]\nForceQA=1\nAddAuditStamp= yes\tno\n");
    EXPECT_EQ(home.store().readMachineValue("SOFTWARE\\Tamsel\\Pagora", "ForceQA"), "1");
    EXPECT_EQ(home.store().readMachineValue("software\\tamsel\\pagora", "forceqa"), "1");
    // The leading space is dropped and the text from the tab onward is cut away.
    EXPECT_EQ(home.store().readMachineValue("SOFTWARE\\Tamsel\\Pagora", "AddAuditStamp"), "yes");
    EXPECT_EQ(home.store().readMachineValue("SOFTWARE\\Tamsel\\Pagora", "Nothing"), "");
    // Both a missing key and a missing section give an empty string.
    EXPECT_EQ(home.store().readMachineValue("SOFTWARE\\Other", "ForceQA"), "");
}

TEST(SettingsStore, UnreadableLinesAreSkippedNotFatal) {
    TestHome home;
    // The file has text before any section, a line with no key name, a line with no '=' and
    // control bytes, and the key between them is still read.
    home.writeFile(home.userIni(), "garbage before any section\n[Settings]\nPctWhite=1000\n=novalue\njunk\n\x01\x02\n");
    EXPECT_EQ(home.store().get("Settings", "PctWhite"), "1000");
    IniFile ini(home.userIni());
    // The count is a lower bound so the test does not depend on how many of the bad lines are
    // counted.
    EXPECT_GE(ini.malformedLines().size(), 3);
}

TEST(GeneralSettings, DefaultsAndModesFollowTheKeyTable) {
    TestHome home;
    GeneralSettings opts;
    // Folder defaults are built under the root folder passed in.
    opts.resetToDefaults("/pg");
    EXPECT_EQ(opts.text("DefOutputDirectory"), "/pg/Output");
    EXPECT_EQ(opts.text("DeleteDirectory"), "/pg/Deleted");
    EXPECT_EQ(opts.number("PctWhite"), 1000);
    EXPECT_TRUE(opts.flag("UseAutoNaming"));
    EXPECT_FALSE(opts.flag("Hide Splash Screen"));
    EXPECT_EQ(opts.text("IntegrationType"), "NONE");

    // ImageBaseFileName is read in stand-alone mode only.
    home.store().save("Settings", "ImageBaseFilename", "Doc_");
    // The lowercase key name still matches DeleteAfterSave.
    home.store().save("Settings", "deleteaftersave", "True");
    // load returns the problems it found, so an empty list means every stored value was read.
    EXPECT_TRUE(opts.load(home.store(), RunModeForSettings::StandAlone, "/pg").isEmpty());
    EXPECT_EQ(opts.text("ImageBaseFileName"), "Doc_");
    EXPECT_TRUE(opts.flag("DeleteAfterSave"));
    opts.load(home.store(), RunModeForSettings::Dms, "/pg");
    // In DMS mode the stored name is ignored and the default comes back, even though the previous
    // load had read Doc_.
    EXPECT_EQ(opts.text("ImageBaseFileName"), "Image_");
    EXPECT_TRUE(opts.flag("DeleteAfterSave"));
    opts.load(home.store(), RunModeForSettings::SingleFile, "/pg");
    // In single-file mode DeleteAfterSave is false, although True is stored.
    EXPECT_FALSE(opts.flag("DeleteAfterSave"));
}

TEST(GeneralSettings, MalformedFlagOrNumberIsReportedAndKeepsItsDefault) {
    TestHome home;
    home.store().save("Settings", "UseAutoNaming", "perhaps");
    home.store().save("Settings", "PctWhite", "ten");
    home.store().save("Settings", "FitToWindow", "1");
    GeneralSettings opts;
    const QStringList errors = opts.load(home.store(), RunModeForSettings::StandAlone, "/pg");
    // Only the two malformed values are reported; the good FitToWindow value adds no error.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.join(' ').contains("UseAutoNaming"));
    EXPECT_TRUE(errors.join(' ').contains("PctWhite"));
    EXPECT_TRUE(opts.flag("UseAutoNaming"));
    EXPECT_EQ(opts.number("PctWhite"), 1000);
    EXPECT_TRUE(opts.flag("FitToWindow"));
}

TEST(SettingsStore, FirstUseDefaultsAreWrittenOnce) {
    TestHome home;
    const QList<QPair<QString, QString>> defaults = {{"Table Name", "PA_BATCH"}, {"Batch Name", "BATCH_NAME"}};
    // The first call writes the defaults together with an InitReg key and returns true.
    EXPECT_TRUE(applyFirstUseDefaults(home.store(), "Batch Table Settings", defaults));
    EXPECT_EQ(home.store().get("Batch Table Settings", "InitReg"), "ABC");
    EXPECT_EQ(home.store().get("batch table settings", "table name"), "PA_BATCH");
    // A value the administrator changed afterwards stays.
    home.store().save("Batch Table Settings", "Table Name", "MY_BATCH");
    // The second call finds InitReg present, returns false and writes nothing, so the
    // administrator's value is kept.
    EXPECT_FALSE(applyFirstUseDefaults(home.store(), "Batch Table Settings", defaults));
    EXPECT_EQ(home.store().get("Batch Table Settings", "Table Name"), "MY_BATCH");
}
