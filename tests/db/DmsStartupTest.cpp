// SPDX-License-Identifier: GPL-3.0-or-later
// The DMS branch of start-up against a real relay: the failure messages, the shared
// configuration read back, the per-user folders and the edit-mode checks.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

#include "RelayTestSupport.h"
#include "db/AUDITTABLE.h"
#include "dms/DmsStartup.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "startup/StartupSequence.h"

using namespace pagora;
using namespace pagora::test;

namespace {

// The library's answer for the edit-mode document, scripted.
class ScriptedAccess final : public EditDocumentAccess {
  public:
    Access answer;
    QString askedFile;
    QString askedUser;
    Access openForEdit(const QString& file, const USERTABLE& users) override {
        askedFile = file;
        askedUser = users.CurrentUserID;
        return answer;
    }
};

class DmsStart : public RelayCase {
  protected:
    void SetUp() override {
        RelayCase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A workstation of the site: the relay in the machine-wide values, the library its own.
        machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\nPrimary Server=") + m_server + '\n');
        setUser(QStringLiteral("SCAN1"));
        m_document = m_home->path(QStringLiteral("store/DOC-#1234-V2-letter.tif"));
        m_home->writeFile(m_document, "II*\0");
    }
    void TearDown() override {
        resetDmsSession();
        RelayCase::TearDown();
    }
    void machineValues(const QString& text) { m_home->writeFile(m_home->machineIni(), text.toUtf8()); }
    void setUser(const QString& user, const QString& library = RelaySite::library()) {
        setDmsIdentity(std::make_unique<FixedIdentity>(user, library));
    }
    void config(const char* setting, const QString& value) {
        clsConfigTable table;
        ASSERT_TRUE(table.gxSetValue(QString::fromLatin1(setting), value));
    }
    StartupOutcome start(const QString& line, const QString& kind = QStringLiteral("POWERDOCS")) {
        (*m_ui)->clear();
        resetGlobals();
        resetDmsSession();
        DmsStartup dms(m_withAccess ? &m_access : nullptr);
        StartupSequence::Options opt;
        opt.programFolder = m_home->home();
        opt.commandLine = line;
        opt.waitMs = 0;
        opt.dms = &dms;
        opt.dmsKind = kind;
        const StartupOutcome out = StartupSequence(opt).run();
        // The sequence reads the relay from the globals it fills; tests go on with the site's.
        useRelay(m_server, RelaySite::library());
        return out;
    }
    QStringList shown() {
        QStringList texts;
        for (const auto& m : (*m_ui)->messages) {
            EXPECT_EQ(m.icon, MsgIcon::Critical) << m.text.toStdString();
            texts << m.text;
        }
        return texts;
    }

    QString m_document;
    ScriptedAccess m_access;
    bool m_withAccess = true;
};

TEST_P(DmsStart, EachFailureEndsTheProgramWithItsMessage) {
    const QString missing = m_home->path(QStringLiteral("store/DOC-#9-V1-gone.tif"));
    // A file name with BATCH in it goes through the DMS set-up.
    const QString batchFolderFile = m_home->path(QStringLiteral("BATCHES/present.tif"));
    m_home->writeFile(batchFolderFile, "II*\0");
    const QString notConfigured = DmsStartup::notConfiguredText();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString line;
        QString kind;
        QStringList messages;  // in the order shown; a "*" ending matches the start of the text
    };
    const QList<Case> cases = {
        {"DOCS Open folder unknown", [] {}, "EDIT " + m_document, "DOCSOPEN", {DmsStartup::relixLocationText()}},
        {"no relay server",
         [&] { machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\nPrimary Server=\n")); },
         "EDIT " + m_document,
         "POWERDOCS",
         {DmsStartup::relayAddressText()}},
        {"no library",
         [&] { setUser(QStringLiteral("SCAN1"), QString()); },
         "EDIT " + m_document,
         "POWERDOCS",
         {DmsStartup::libraryText()}},
        {"malformed setting",
         [&] { m_home->store().save("Settings", "UseAutoNaming", "sometimes"); },
         "EDIT " + m_document,
         "POWERDOCS",
         {"The setting \"UseAutoNaming\" holds \"sometimes\"*", notConfigured}},
        {"relay does not answer",
         [&] { machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\nPrimary Server=127.0.0.1:1\n")); },
         "EDIT " + m_document,
         "POWERDOCS",
         {"Unable to establish SQL connection*", "The SQL relay server 127.0.0.1:1 could not be reached.",
          notConfigured}},
        {"edit file missing", [] {}, "EDIT " + missing, "POWERDOCS", {DmsStartup::invalidEditFileText()}},
        {"edit user only in the profile group",
         [&] { setUser(QStringLiteral("PROF1")); },
         "EDIT " + m_document,
         "POWERDOCS",
         {DmsStartup::notRegisteredForEditText()}},
        {"disabled administrator",
         [&] { setUser(QStringLiteral("DISADM")); },
         "EDIT " + m_document,
         "POWERDOCS",
         {DmsStartup::notRegisteredForEditText()}},
        {"other DMS file name missing",
         [] {},
         m_home->path("BATCHES/gone.tif"),
         "POWERDOCS",
         {DmsStartup::invalidDmsFileText()}},
        {"other DMS file, user only in the profile group",
         [&] { setUser(QStringLiteral("PROF1")); },
         batchFolderFile,
         "POWERDOCS",
         {DmsStartup::notRegisteredForEditText()}},
        {"EDIT without a blank is a file name",
         [] {},
         "EDIT" + missing,
         "POWERDOCS",
         {"Invalid file name: EDIT" + missing}},
        {"batch mode after the common checks",
         [] {},
         "BATCH",
         "POWERDOCS",
         {StartupSequence::batchModeUnavailableText()}},
        {"batch mode without a relay server",
         [&] { machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\n")); },
         "NOBATCH",
         "POWERDOCS",
         {DmsStartup::relayAddressText()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_home->store().save("Settings", "UseAutoNaming", "1");
        machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\nPrimary Server=") + m_server + '\n');
        setUser(QStringLiteral("SCAN1"));
        c.arrange();
        const StartupOutcome out = start(c.line, c.kind);
        EXPECT_NE(out.exitCode, 0);
        EXPECT_EQ(out.firstWindow, FirstWindow::None);
        const QStringList texts = shown();
        ASSERT_EQ(texts.size(), c.messages.size()) << texts.join(" | ").toStdString();
        for (int i = 0; i < texts.size(); ++i) {
            const QString& want = c.messages[i];
            if (want.endsWith('*'))
                EXPECT_TRUE(texts[i].startsWith(want.chopped(1))) << texts[i].toStdString();
            else
                EXPECT_EQ(texts[i], want);
        }
        EXPECT_FALSE(g().gbEditMode && !out.exitCode);
    }
}

TEST_P(DmsStart, SharedConfigurationIsReadBack) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, QString>> stored;
        QString output;
        bool rotateOther, newVersion, secure, perUser;
    };
    const QList<Case> cases = {
        {"nothing stored", {}, "", true, true, false, false},
        {"every value set",
         {{"Show_RotateOther", "FALSE"},
          {"Edit_SaveNewVersion", "FALSE"},
          {"UseSecureTIFFormat", "TRUE"},
          {"PerUserSubDirs", "TRUE"}},
         "",
         false,
         false,
         true,
         true},
        {"only the exact words count",
         {{"Show_RotateOther", "false"},
          {"Edit_SaveNewVersion", ""},
          {"UseSecureTIFFormat", "True"},
          {"PerUserSubDirs", "yes"}},
         "",
         true,
         true,
         false,
         false},
        {"a UNC batch location",
         {{"Batch_Location", "\\\\server\\share\\batches"}},
         "\\\\server\\share\\batches",
         true,
         true,
         false,
         false},
        {"a drive batch location",
         {{"Batch_Location", "C:\\Scans\\Batches"}},
         "C:\\Scans\\Batches",
         true,
         true,
         false,
         false},
        {"a Linux batch location",
         {{"Batch_Location", "/srv/pagora/batches"}},
         "/srv/pagora/batches",
         true,
         true,
         false,
         false},
        {"an empty batch location", {{"Batch_Location", ""}}, "", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
        for (const auto& [setting, value] : c.stored)
            config(setting, value);
        const StartupOutcome out = start("EDIT " + m_document);
        ASSERT_EQ(out.exitCode, 0) << shown().join(" | ").toStdString();
        const Globals& G = g();
        EXPECT_EQ(G.gcOutputFolder, c.output);
        EXPECT_EQ(G.gbShowRotateOther, c.rotateOther);
        EXPECT_EQ(G.gbEditSaveNewVersion, c.newVersion);
        EXPECT_EQ(G.gbSecureTIF, c.secure);
        EXPECT_EQ(G.gbPerUserSubDirs, c.perUser);
    }
    // The stored form of the UNC path has every backslash doubled.
    int rows = 0;
    relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
    config("Batch_Location", "\\\\server\\share");
    EXPECT_EQ(relayRows("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'Batch_Location'", &rows).cell(0, 0),
              "\\\\\\\\server\\\\share");
}

TEST_P(DmsStart, PerUserFoldersWhenTheSiteAsksForThem) {
    const QString user = logonUserName();
    for (bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "per user" : "shared");
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
        if (perUser)
            config("PerUserSubDirs", "TRUE");
        // A working file left by an earlier run in the folder this run uses goes.
        const QString cache = perUser ? m_home->path("Cache/") + user : m_home->path("Cache");
        m_home->writeFile(cache + "/Pagoratmp.tif", "old");
        ASSERT_EQ(start("EDIT " + m_document).exitCode, 0) << shown().join(" | ").toStdString();
        const Globals& G = g();
        const QString deleted = perUser ? m_home->path("Deleted/") + user : m_home->path("Deleted");
        EXPECT_EQ(G.gcCacheFolder, cache);
        EXPECT_EQ(G.gcDeletedFolder, deleted);
        EXPECT_EQ(G.options.text("DeleteDirectory"), deleted);
        EXPECT_EQ(G.gcWorkFile, cache + "/Pagoratmp.tif");
        EXPECT_TRUE(QFileInfo(cache).isDir());
        EXPECT_TRUE(QFileInfo(deleted).isDir());
        EXPECT_FALSE(QFileInfo::exists(G.gcWorkFile));
    }
}

TEST_P(DmsStart, EditModeOpensTheDocumentWithItsAccess) {
    m_home->store().save("Settings", "CreatePDF", "1");
    m_home->store().save("Settings", "DontFindSeparators1", "1");
    m_home->store().save("Settings", "UseBatchScanning", "0");
    m_home->store().save("Settings", "ForceQA", "1");
    machineValues(QStringLiteral("[Software\\Hummingbird\\Clusters]\nPrimary Server=") + m_server +
                  "\n[SOFTWARE\\Tamsel\\Pagora]\nForceQA=0\nAddAuditStamp=\n");
    struct Case {
        const char* user;
        bool withAccess;
        bool editable;
        bool readOnly;
    };
    for (const Case& c : {Case{"SCAN1", true, true, false}, Case{"VIEW1", true, true, false},
                          Case{"ADMIN1", true, false, true}, Case{"SCAN1", false, true, true}}) {
        SCOPED_TRACE(std::string(c.user) + (c.withAccess ? "" : " without the library") +
                     (c.editable ? " editable" : " not editable"));
        setUser(QString::fromLatin1(c.user));
        m_withAccess = c.withAccess;
        m_access.answer = {c.editable, QStringLiteral("1234"), QStringLiteral("2")};
        // The name as the library gives it, in double quotes and with blanks.
        const StartupOutcome out = start("EDIT \"" + m_document + "\"");
        ASSERT_EQ(out.exitCode, 0) << shown().join(" | ").toStdString();
        EXPECT_EQ(out.firstWindow, FirstWindow::Viewer);
        const Globals& G = g();
        EXPECT_TRUE(G.gbEditMode);
        EXPECT_FALSE(G.gbBatchMode || G.gbStandAlone || G.gbSingleFileMode);
        EXPECT_EQ(G.gcTargetFile, m_document);
        EXPECT_EQ(G.gbReadOnlyDocument, c.readOnly);
        EXPECT_EQ(G.gcRelayServer, m_server);
        EXPECT_EQ(G.gcRelayLibrary, RelaySite::library());
        EXPECT_TRUE(G.gcSessionMarker.startsWith('<'));
        if (c.withAccess) {
            EXPECT_EQ(m_access.askedFile, m_document);
            EXPECT_EQ(m_access.askedUser, QString::fromLatin1(c.user));
            EXPECT_EQ(G.gcDocumentNumber, "1234");
            EXPECT_EQ(G.gcDocumentVersion, "2");
        }
        // The options of the DMS modes.
        EXPECT_TRUE(G.options.flag("UseBatchScanning"));
        EXPECT_FALSE(G.options.flag("DontFindSeparators1"));
        EXPECT_FALSE(G.options.flag("CreatePDF"));
        EXPECT_FALSE(G.options.flag("ForceQA"));  // the machine-wide value wins
        EXPECT_FALSE(G.gbForceQALocked || G.gbAuditStampLocked);
        ASSERT_TRUE(dmsSession().users && dmsSession().audit && dmsSession().config);
        EXPECT_EQ(dmsSession().users->CurrentUserID, QString::fromLatin1(c.user));
        EXPECT_TRUE(shown().isEmpty());
    }
}

TEST_P(DmsStart, RelixAliasesNameTheLibraryOnTheRelay) {
    // The workstation's library is known to the relay under another name.
    setUser(QStringLiteral("SCAN1"), QStringLiteral("Legal Docs"));
    m_home->writeFile(m_home->path("relix.ini"), "[RELIX]\nLegal Docs=" + RelaySite::library().toUtf8() + "\n");
    ASSERT_EQ(start("EDIT " + m_document).exitCode, 0) << shown().join(" | ").toStdString();
    EXPECT_EQ(g().gcRelayLibrary, RelaySite::library());

    // DOCS Open: the relay and the aliases come from relix.ini in its own folder.
    const QString docsOpen = m_home->path("docsopen");
    m_home->writeFile(docsOpen + "/relix.ini",
                      "[RELIX]\nserver=" + m_server.toUtf8() + "\nLegal Docs=" + RelaySite::library().toUtf8() + "\n");
    machineValues("[Docs Open]\nlocation=" + docsOpen + "\n");
    ASSERT_EQ(start("EDIT " + m_document, "DOCSOPEN").exitCode, 0) << shown().join(" | ").toStdString();
    EXPECT_EQ(g().gcRelayServer, m_server);
    EXPECT_EQ(g().gcRelayLibrary, RelaySite::library());
}

INSTANTIATE_TEST_SUITE_P(Sqlite, DmsStart, ::testing::Values(RelayParam{Backend::Sqlite, false}), relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres, DmsStart, ::testing::Values(RelayParam{Backend::Postgres, true}), relayParamName);

}  // namespace
