// SPDX-License-Identifier: GPL-3.0-or-later
// The DMS branch of start-up against a real relay: the failure messages, the shared
// configuration read back, the per-user folders and the edit-mode checks.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <cerrno>
#include <functional>
#include <map>

#include "RelayTestSupport.h"
#include "app/pagora/EditModeLink.h"
#include "db/AUDITTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "dms/DmsStartup.h"
#include "dms/DocumentLibrary.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "imaging/SecuredTif.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "startup/StartupSequence.h"
#include "support/SampleTiff.h"
#include "viewer/PageCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmMain.h"

using namespace pagora;
using namespace pagora::test;
using pagora::test::SamplePage;

namespace {

// The library's answer for the edit-mode document, scripted.
class ScriptedAccess final : public EditDocumentAccess {
  public:
    // Exercises start-up's DMS branch through StartupSequence against a relay, once on SQLite and
    // once on Postgres. It checks the critical messages shown, the globals filled, and the files
    // and versions in the library store. DmsStart writes a workstation's machine-wide ini and
    // library setting, then runs one start-up per command line after resetting globals and the DMS
    // session. ScriptedAccess returns a preset edit-access answer and records what it was asked.
    // EditMode adds a real DocumentLibrary that files a three-page sample, opens it in a frmMain
    // viewer through EditModeDocument and EditModeLink, and drives save, save-as, close and
    // failure paths.
    Access answer;
    QString askedFile;
    QString askedUser;
    // Keeps the file and the user ID it was called with, so tests can check what start-up asked
    // the library, and returns answer unchanged.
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
        // Stops here when the relay base class skipped the test or failed to set up, since
        // m_server and m_home would then be unusable.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A workstation of the site: the relay and the user in the machine-wide values, the library its own.
        m_primary = m_server;
        setUser(QStringLiteral("SCAN1"));
        m_document = m_home->path(QStringLiteral("store/DOC-#1234-V2-letter.tif"));
        m_home->writeFile(m_document, "II*\0");
    }
    // The DMS session is reset before the relay case tears down, so nothing in it outlives the
    // relay connection.
    void TearDown() override {
        resetDmsSession();
        RelayCase::TearDown();
    }
    void writeSite() {
        // Rewrites the whole machine-wide file on each call, so changes to m_primary, m_user or
        // m_machineExtra take effect only when writeSite or setUser runs next. An empty m_primary
        // writes an empty Primary Server value.
        m_home->writeFile(m_home->machineIni(),
                          ("[Software\\Hummingbird\\Clusters]\nPrimary Server=" + m_primary +
                           "\n[SOFTWARE\\Tamsel\\Pagora]\nDMS User=" + m_user + "\n" + m_machineExtra)
                              .toUtf8());
        m_home->store().save("DMS", "Library", m_library);
    }
    // Passing an empty library stores an empty library setting, which the "no library" case relies
    // on.
    void setUser(const QString& user, const QString& library = RelaySite::library()) {
        m_user = user;
        m_library = library;
        writeSite();
    }
    void config(const char* setting, const QString& value) {
        // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on
        // running.
        clsConfigTable table;
        ASSERT_TRUE(table.gxSetValue(QString::fromLatin1(setting), value));
    }
    StartupOutcome start(const QString& line, const QString& kind = QStringLiteral("POWERDOCS")) {
        (*m_ui)->clear();
        resetGlobals();
        resetDmsSession();
        // The library's own access object from openAs wins. Otherwise ScriptedAccess is used when
        // m_withAccess is set, and with neither, start-up gets no library access at all.
        DmsStartup dms(m_library_access ? m_library_access : m_withAccess ? &m_access : nullptr);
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
            // Every message shown on these paths must be critical; a non-critical one fails the
            // test but is still returned.
            EXPECT_EQ(m.icon, MsgIcon::Critical) << m.text.toStdString();
            texts << m.text;
        }
        return texts;
    }

    QString m_primary;  // the relay server the machine-wide values name
    QString m_user;
    QString m_library;
    QString m_machineExtra;  // further lines of the machine-wide values
    QString m_document;
    ScriptedAccess m_access;
    bool m_withAccess = true;
    EditDocumentAccess* m_library_access = nullptr;  // the library's own, when set
};

TEST_P(DmsStart, EachFailureEndsTheProgramWithItsMessage) {
    const QString missing = m_home->path(QStringLiteral("store/DOC-#9-V1-gone.tif"));
    // A file name with BATCH in it goes through the DMS set-up.
    const QString batchFolderFile = m_home->path(QStringLiteral("BATCHES/present.tif"));
    m_home->writeFile(batchFolderFile, "II*\0");
    // The not-configured text follows the specific message when a setting is malformed or the
    // relay cannot be reached.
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
         [&] {
             m_primary.clear();
             writeSite();
         },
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
         [&] {
             m_primary = "127.0.0.1:1";
             writeSite();
         },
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
        {"batch mode, user only in the view group",
         [&] { setUser(QStringLiteral("VIEW1")); },
         "BATCH",
         "POWERDOCS",
         {DmsStartup::notRegisteredForBatchText()}},
        {"batch mode, disabled administrator",
         [&] { setUser(QStringLiteral("DISADM")); },
         "NOBATCH",
         "POWERDOCS",
         {DmsStartup::notRegisteredForBatchText()}},
        {"batch mode without a relay server",
         [&] {
             m_primary.clear();
             writeSite();
         },
         "NOBATCH",
         "POWERDOCS",
         {DmsStartup::relayAddressText()}},
    };
    // Each case starts from a working site (auto-naming "1", the real relay, SCAN1) before its own
    // change. For example, "no relay server" clears m_primary, and the next case gets it back
    // here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_home->store().save("Settings", "UseAutoNaming", "1");
        m_primary = m_server;
        setUser(QStringLiteral("SCAN1"));
        c.arrange();
        const StartupOutcome out = start(c.line, c.kind);
        EXPECT_NE(out.exitCode, 0);
        EXPECT_EQ(out.firstWindow, FirstWindow::None);
        const QStringList texts = shown();
        ASSERT_EQ(texts.size(), c.messages.size()) << texts.join(" | ").toStdString();
        for (int i = 0; i < texts.size(); ++i) {
            const QString& want = c.messages[i];
            // A trailing '*' turns the expectation into a prefix match. "Unable to establish SQL
            // connection*" accepts any text beginning with those words; chopped(1) removes the
            // star before comparing.
            if (want.endsWith('*'))
                EXPECT_TRUE(texts[i].startsWith(want.chopped(1))) << texts[i].toStdString();
            else
                EXPECT_EQ(texts[i], want);
        }
        // Whatever the failure, edit mode must not be left on together with a zero exit code.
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
    // With nothing stored, rotate-other and new-version are on, and secure TIFF and per-user
    // folders are off. Only the exact uppercase words change a value, so "false" keeps
    // rotate-other on and "True" keeps secure TIFF off.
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
        // The shared configuration table is emptied before each case, so only that case's values
        // are stored.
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
    // Input \\server\share (written in C++ as "\\\\server\\share") is expected as
    // \\\\server\\share, that is four leading backslashes and two before share; every backslash in
    // the C++ literal is doubled once more.
    relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
    config("Batch_Location", "\\\\server\\share");
    EXPECT_EQ(relayRows("SELECT VALUE FROM DOCSADM.PA_CONFIG WHERE SETTING = 'Batch_Location'", &rows).cell(0, 0),
              "\\\\\\\\server\\\\share");
}

TEST_P(DmsStart, BatchModeOpensTheBatchListForTheWorkingGroups) {
    // Administrators, profile and scan users start batch mode (a profile-only user too);
    // viewers and disabled people were refused above.
    for (const char* user : {"ADMIN1", "PROF1", "SCAN1", "BOTH1", "mixed"}) {
        SCOPED_TRACE(user);
        setUser(QString::fromLatin1(user));
        const StartupOutcome out = start("BATCH");
        ASSERT_EQ(out.exitCode, 0) << shown().join(" | ").toStdString();
        EXPECT_EQ(out.firstWindow, FirstWindow::BatchList);
        EXPECT_TRUE(g().gbBatchMode);
        // These users start with the full user table loaded; the checks below look for members of
        // the profile and scan groups.
        ASSERT_TRUE(dmsSession().users);
        // The full load: the batch list's user lists need every working group's members.
        EXPECT_TRUE(dmsSession().users->moProfileUsers.contains("PROF1"));
        EXPECT_TRUE(dmsSession().users->moScanUsers.contains("QA1"));
        EXPECT_TRUE(shown().isEmpty());
    }
    // Layer names carry the full name of the user batch mode started for.
    setUser("ADMIN1");
    ASSERT_EQ(start("BATCH").exitCode, 0);
    EXPECT_EQ(g().gcUserFullName, "Ann Admin");
}

TEST_P(DmsStart, PerUserFoldersWhenTheSiteAsksForThem) {
    const QString user = logonUserName();
    // Each pass clears the configuration first, so the shared pass really runs with per-user
    // folders off.
    for (bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "per user" : "shared");
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
        if (perUser)
            config("PerUserSubDirs", "TRUE");
        // A working file left by an earlier run in the folder this run uses goes.
        const QString cache = perUser ? m_home->path("Cache/") + user : m_home->path("Cache");
        m_home->writeFile(cache + "/Pagoratmp.tif", "");
        ASSERT_EQ(start("EDIT " + m_document).exitCode, 0) << shown().join(" | ").toStdString();
        const Globals& G = g();
        const QString deleted = perUser ? m_home->path("Deleted/") + user : m_home->path("Deleted");
        EXPECT_EQ(G.gcCacheFolder, cache);
        EXPECT_EQ(G.gcDeletedFolder, deleted);
        // The DeleteDirectory option must agree with the deleted-folder global, per user or
        // shared.
        EXPECT_EQ(G.options.text("DeleteDirectory"), deleted);
        EXPECT_EQ(G.gcWorkFile, cache + "/Pagoratmp.tif");
        EXPECT_TRUE(QFileInfo(cache).isDir());
        EXPECT_TRUE(QFileInfo(deleted).isDir());
        // The leftover working file written before start-up must be gone afterwards.
        EXPECT_FALSE(QFileInfo::exists(G.gcWorkFile));
    }
}

TEST_P(DmsStart, EditModeOpensTheDocumentWithItsAccess) {
    // The user store asks for PDF, separators and ForceQA, and turns batch scanning off. The
    // assertions below show that the DMS modes override these values.
    m_home->store().save("Settings", "CreatePDF", "1");
    m_home->store().save("Settings", "DontFindSeparators1", "1");
    m_home->store().save("Settings", "UseBatchScanning", "0");
    m_home->store().save("Settings", "ForceQA", "1");
    // These lines reach the machine-wide file only when setUser rewrites it at the start of each
    // case.
    m_machineExtra = "ForceQA=0\nAddAuditStamp=\n";
    struct Case {
        const char* user;
        bool withAccess;
        bool editable;
        bool readOnly;
        const char* fullName;  // what names the user's annotation layers
    };
    // ADMIN1 with a not-editable answer ends up read-only. SCAN1 without the library is read-only
    // too, even though its answer says editable, because no access object is asked.
    for (const Case& c :
         {Case{"SCAN1", true, true, false, "Sam Scan"}, Case{"VIEW1", true, true, false, "Val View"},
          Case{"ADMIN1", true, false, true, "Ann Admin"}, Case{"SCAN1", false, true, true, "Sam Scan"}}) {
        SCOPED_TRACE(std::string(c.user) + (c.withAccess ? "" : " without the library") +
                     (c.editable ? " editable" : " not editable"));
        setUser(QString::fromLatin1(c.user));
        m_withAccess = c.withAccess;
        // The answer's fields are whether the document is editable, its number and its version.
        // The number and version reappear in the globals only when the access object is used.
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
        // The session marker starts with '<'; only that first character is checked.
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
        EXPECT_EQ(G.gcUserFullName, QString::fromLatin1(c.fullName));
        EXPECT_TRUE(shown().isEmpty());
    }
}

TEST_P(DmsStart, RelixAliasesNameTheLibraryOnTheRelay) {
    // The workstation's library is known to the relay under another name.
    setUser(QStringLiteral("SCAN1"), QStringLiteral("Legal Docs"));
    // relix.ini maps the workstation's library name to the name the relay knows it by.
    m_home->writeFile(m_home->path("relix.ini"), "[RELIX]\nLegal Docs=" + RelaySite::library().toUtf8() + "\n");
    ASSERT_EQ(start("EDIT " + m_document).exitCode, 0) << shown().join(" | ").toStdString();
    EXPECT_EQ(g().gcRelayLibrary, RelaySite::library());

    // DOCS Open: the relay server comes from relix.ini too.
    m_primary.clear();
    writeSite();
    m_home->writeFile(m_home->path("relix.ini"),
                      "[RELIX]\nserver=" + m_server.toUtf8() + "\nLegal Docs=" + RelaySite::library().toUtf8() + "\n");
    ASSERT_EQ(start("EDIT " + m_document, "DOCSOPEN").exitCode, 0) << shown().join(" | ").toStdString();
    EXPECT_EQ(g().gcRelayServer, m_server);
    EXPECT_EQ(g().gcRelayLibrary, RelaySite::library());
}

// Edit mode end to end: a document of the library opened in the viewer, saved back,
// as a new version, or not at all.
class EditMode : public DmsStart {
  protected:
    void SetUp() override {
        DmsStart::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A store deep in a shared folder: paths far beyond 144 characters work throughout.
        m_storeFolder = m_home->path("library/" + QString("shared-document-store-").repeated(4) + "/" +
                                     QString("records-department-").repeated(4));
        // The store folder plus a typical store file name must exceed 144 characters, or the
        // long-path claim would go untested.
        ASSERT_GT(m_storeFolder.size() + QStringLiteral("/DOC-#1-V1-.TIF").size(), 144);
        ASSERT_TRUE(QDir().mkpath(m_storeFolder));
        const QString letter = m_home->path("in/letter.tif");
        QDir().mkpath(m_home->path("in"));
        QList<SamplePage> pages;
        for (int n = 1; n <= 3; ++n)
            pages << SamplePage{850, 1100, 100, 100, 1, n, {}};
        ASSERT_TRUE(writeSampleTiff(letter, pages));
        // An administrator files the three-page sample, which gives version 1 of a real document
        // in the long store folder.
        DocumentLibrary admin(setupFor("ADMIN1"), relayStatements(), nullptr);
        const DmsFiling filed =
            admin.fileNewDocument(letter, {"Letter", "ADMIN1", "ADMIN1", "LETTER", "PAGORA", QString()});
        ASSERT_TRUE(filed.filed()) << filed.error.toStdString();
        m_doc = filed.document;
        // Both users get the rights values the read-only test also uses for them, and m_original
        // keeps version 1's bytes to show that failed or refused saves leave it alone.
        rights("SCAN1", 31);
        rights("VIEW1", 5);
        m_original = bytes(m_doc.path);
    }
    void TearDown() override {
        // The global viewer link is cleared before its objects go. The viewer is reset before the
        // commands it was built with, and the edit document before the library it was built on.
        setIoFaultHook(nullptr);
        viewerLinks().dms = nullptr;
        m_viewer.reset();
        m_commands.reset();
        m_edit.reset();
        m_library.reset();
        DmsStart::TearDown();
    }
    LibrarySetup setupFor(const QString& user) const {
        // Every library connection, including the administrator's, goes through the same library
        // name, store folder and suite parameter.
        LibrarySetup s;
        s.user = user;
        s.library = RelaySite::library();
        s.storeFolder = m_storeFolder;
        s.oracle = GetParam().oracle;
        return s;
    }
    void rights(const QString& user, int value) {
        DocumentLibrary admin(setupFor("ADMIN1"), relayStatements(), nullptr);
        QString error;
        ASSERT_TRUE(admin.setRights(m_doc.number, user, false, value, &error)) << error.toStdString();
    }
    void status(const QString& value) {
        DocumentLibrary admin(setupFor("ADMIN1"), relayStatements(), nullptr);
        QString error;
        ASSERT_TRUE(admin.setStatus(m_doc.number, value, &error)) << error.toStdString();
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The versions the library holds: version -> store file.
    std::map<int, QString> versions() {
        // Returns an ordered map, so rbegin() is always the newest version. Store paths are
        // rebuilt from the store folder and each entry's file name. On failure, the EXPECT records
        // it and the map comes back empty.
        DocumentLibrary admin(setupFor("ADMIN1"), relayStatements(), nullptr);
        QString error;
        const auto list = admin.documents(m_doc.number, &error);
        EXPECT_TRUE(list) << error.toStdString();
        std::map<int, QString> v;
        for (const LibraryDocument& d : list.value_or(std::vector<LibraryDocument>{}))
            v[d.version] = QDir(m_storeFolder).filePath(QFileInfo(d.path).fileName());
        return v;
    }
    // Starts the workstation as the user on the document, with the viewer open on it.
    void openAs(const QString& user) {
        setUser(user);
        // The previous viewer and commands are dropped first, so a second openAs in one test
        // starts on a fresh window.
        m_viewer.reset();
        m_commands.reset();
        m_library = std::make_unique<DocumentLibrary>(setupFor(user), relayStatements(), nullptr);
        m_edit = std::make_unique<EditModeDocument>(*m_library);
        // Pointing start() at this EditModeDocument makes start-up ask the real library for the
        // user's access, not the scripted answer.
        m_library_access = m_edit.get();
        const StartupOutcome out = start("EDIT " + m_doc.path);
        ASSERT_EQ(out.exitCode, 0) << shown().join(" | ").toStdString();
        m_link = std::make_unique<EditModeLink>(*m_edit);
        viewerLinks().dms = m_link.get();
        m_commands = std::make_unique<PageCommands>();
        m_viewer = std::make_unique<frmMain>(nullptr, nullptr, m_commands.get());
        m_commands->attach(m_viewer->core());
        // The viewer's scan-user and administrator flags come from the user table start-up loaded;
        // they decide whether page edits are offered.
        const USERTABLE& users = *dmsSession().users;
        core().isScanUser = users.moScanUsers.contains(users.CurrentUserID);
        core().isAdministrator = users.moAdminUsers.contains(users.CurrentUserID);
        core().load();
        ASSERT_TRUE(core().hasFile());
        (*m_ui)->clear();
    }
    ViewerCore& core() { return m_viewer->core(); }
    // Runs a save or close command and lets the window close as it asks (it closes the
    // relay connection; the next statement connects again).
    void run(Ctl command) {
        core().trigger(command);
        // Processing twice also lets events posted while the first batch ran be handled before the
        // test checks the outcome.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Turns the first page, as the user would before saving.
    void editFirstPage() {
        core().trigger(Ctl::BtnRotateLeft);
        // A rotation has to mark the store as changed or modified, or the save commands that
        // follow would have nothing to write.
        ASSERT_TRUE(core().store().mbChanged() || core().store().mbModified());
    }
    static QSize firstPageSize(const QString& file) {
        PageInfo info;
        QString error;
        // An unreadable file gives an empty size, which never equals a real page size in the
        // comparisons.
        if (!ImagingControl::pageInfo(file, 1, &info, &error))
            return {};
        return QSize(int(info.width), int(info.height));
    }

    QString m_storeFolder;
    DmsDocumentRef m_doc;
    QByteArray m_original;
    std::unique_ptr<DocumentLibrary> m_library;
    std::unique_ptr<EditModeDocument> m_edit;
    std::unique_ptr<EditModeLink> m_link;
    std::unique_ptr<PageCommands> m_commands;
    std::unique_ptr<frmMain> m_viewer;
};

TEST_P(EditMode, SaveWritesThePagesBackOrAsANewVersion) {
    for (bool newVersion : {false, true}) {
        SCOPED_TRACE(newVersion ? "new version" : "saved back");
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
        // Storing nothing leaves new versions on, since that is the default, so only the "saved
        // back" pass has to store FALSE.
        if (!newVersion)
            config("Edit_SaveNewVersion", "FALSE");
        const std::map<int, QString> before = versions();
        const QString current = before.rbegin()->second;
        const QByteArray currentBytes = bytes(current);
        // A quarter turn swaps width and height, so a first page of 850 by 1100 should read back
        // as 1100 by 850.
        const QSize turned = firstPageSize(current).transposed();
        openAs("SCAN1");
        EXPECT_EQ(g().gcDocumentNumber, QString::number(m_doc.number));
        // The name panel shows "File: " followed by the number and the newest version, for example
        // File: 1234.2.
        EXPECT_EQ(core().store().namePanelText(),
                  "File: " + QString::number(m_doc.number) + "." + QString::number(before.rbegin()->first));
        EXPECT_FALSE(g().gbReadOnlyDocument);
        editFirstPage();
        EXPECT_TRUE(core().controls().enabled(Ctl::Save));
        QSignalSpy closing(&core(), &ViewerCore::closeRequested);
        run(Ctl::Save);
        EXPECT_TRUE((*m_ui)->messages.isEmpty()) << shown().join(" | ").toStdString();
        EXPECT_TRUE(m_edit->saved());
        EXPECT_EQ(closing.count(), 1);  // a saved document closes the viewer

        const std::map<int, QString> after = versions();
        const QString written = after.rbegin()->second;
        if (newVersion) {
            ASSERT_EQ(after.size(), before.size() + 1);
            // With new versions on, the file of the previous newest version keeps its bytes. Saved
            // back, the version list stays the same but that file's bytes change.
            EXPECT_EQ(bytes(current), currentBytes);  // the version before stays as it was
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(bytes(current), currentBytes);
        }
        EXPECT_EQ(ImagingControl::pageCount(written), 3);
        EXPECT_EQ(firstPageSize(written), turned);  // the turned page
    }
}

TEST_P(EditMode, SaveAsIsAlwaysANewVersion) {
    // Even with saving back configured, Save As leaves version 1 untouched and adds version 2
    // holding the turned page.
    config("Edit_SaveNewVersion", "FALSE");
    openAs("SCAN1");
    editFirstPage();
    run(Ctl::SaveAs);
    EXPECT_TRUE((*m_ui)->messages.isEmpty()) << shown().join(" | ").toStdString();
    const std::map<int, QString> after = versions();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(bytes(after.at(1)), m_original);
    EXPECT_EQ(firstPageSize(after.at(2)), QSize(1100, 850));
}

TEST_P(EditMode, ClosingWithoutSavingLeavesTheLibraryAsItWas) {
    openAs("SCAN1");
    editFirstPage();
    (*m_ui)->queueAnswer(MsgAnswer::No);
    EXPECT_TRUE(core().closeViewer());
    EXPECT_TRUE((*m_ui)->saw("Do you want to save the changes you made?"));
    EXPECT_FALSE(m_edit->saved());
    EXPECT_EQ(versions().size(), 1u);
    EXPECT_EQ(bytes(m_doc.path), m_original);
}

TEST_P(EditMode, TheSecuredCopyGoesIntoTheLibrary) {
    config("UseSecureTIFFormat", "TRUE");
    config("Edit_SaveNewVersion", "FALSE");
    openAs("SCAN1");
    EXPECT_TRUE(g().gbSecureTIF);
    editFirstPage();
    run(Ctl::Save);
    EXPECT_TRUE((*m_ui)->messages.isEmpty()) << shown().join(" | ").toStdString();
    // The secured copy is made in the shared cache folder, and the library receives exactly those
    // bytes.
    const QString copy = m_home->path("Cache/NEW DOCUMENT.TIF");
    EXPECT_TRUE(bytes(copy).startsWith(SecuredTif::prefix()));
    const QByteArray stored = bytes(m_doc.path);
    EXPECT_TRUE(stored.startsWith(SecuredTif::prefix()));
    EXPECT_EQ(stored, bytes(copy));
    // Opened again, the secured document shows its pages.
    openAs("SCAN1");
    EXPECT_EQ(core().store().pageCount(), 3);
}

TEST_P(EditMode, ReadOnlyWithoutTheEditRightOrAnEditableStatus) {
    struct Case {
        const char* name;
        const char* user;
        int rights;
        QString status;
        bool edits;  // the menus let the user change pages (scan users and administrators)
    };
    // Rights value 5 gives view only, and status "0" makes even full rights read-only. In each
    // case Save is disabled, but Save As stays, and the library must refuse it with two messages.
    for (const Case& c : {Case{"view right only", "VIEW1", 5, "1", false}, Case{"status 0", "SCAN1", 31, "0", true},
                          Case{"a scan user with the view right only", "SCAN1", 5, "1", true}}) {
        SCOPED_TRACE(c.name);
        rights(c.user, c.rights);
        status(c.status);
        openAs(c.user);
        EXPECT_TRUE(g().gbReadOnlyDocument);
        EXPECT_TRUE(core().store().mbReadOnly());
        EXPECT_FALSE(core().controls().enabled(Ctl::Save));
        // Save As stays within reach (a viewer gets it at once, a scan user after an edit):
        // the library refuses the write, and nothing changes.
        if (c.edits)
            editFirstPage();
        ASSERT_TRUE(core().controls().enabled(Ctl::SaveAs));
        run(Ctl::SaveAs);
        const QStringList texts = shown();
        // The first message names the document number and says it is unchanged; the second is the
        // generic save-version failure.
        ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts[0].contains(QString::number(m_doc.number))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains("unchanged")) << texts[0].toStdString();
        EXPECT_EQ(texts[1], "Unable to save version.");
        EXPECT_TRUE(core().hasFile());
        EXPECT_FALSE(m_edit->saved());
        EXPECT_EQ(versions().size(), 1u);
        EXPECT_EQ(bytes(m_doc.path), m_original);
    }
}

TEST_P(EditMode, AFailedWriteLeavesTheDocumentAndSaysSo) {
    for (bool newVersion : {false, true}) {
        SCOPED_TRACE(newVersion ? "new version" : "saved back");
        relayExec(QStringLiteral("DELETE FROM DOCSADM.PA_CONFIG"));
        if (!newVersion)
            config("Edit_SaveNewVersion", "FALSE");
        openAs("SCAN1");
        editFirstPage();
        // The store cannot be written (a full disk on the shared folder).
        const QString store = m_storeFolder;
        // Every I/O step on a path under the store folder fails with ENOSPC; other paths get 0,
        // meaning no fault.
        setIoFaultHook([store](IoStep, const QString& path, uint64_t) { return path.startsWith(store) ? ENOSPC : 0; });
        run(Ctl::Save);
        // Cleared as soon as the save returns, so only that save meets the fault.
        setIoFaultHook(nullptr);
        const QStringList texts = shown();
        ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts[0].contains("store")) << texts[0].toStdString();
        EXPECT_EQ(texts[1], "Unable to save document.");
        EXPECT_EQ(versions().size(), 1u);
        EXPECT_EQ(bytes(m_doc.path), m_original);
        // Only the original document file may remain in the store folder, hidden files included,
        // so no half-written temporary copy survives.
        EXPECT_EQ(QDir(m_storeFolder).entryList(QDir::Files | QDir::Hidden).size(), 1);  // nothing left behind
        // The viewer keeps the document with the change, to try again.
        EXPECT_TRUE(core().hasFile());
        // The viewer's working file still holds the turned page, 1100 by 850, so the user can save
        // again.
        EXPECT_EQ(firstPageSize(core().store().mcFileName()), QSize(1100, 850));
    }
}

// Each fixture runs once per relay back end, and relayParamName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Sqlite, EditMode, ::testing::Values(RelayParam{Backend::Sqlite, false}), relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres, EditMode, ::testing::Values(RelayParam{Backend::Postgres, true}), relayParamName);

INSTANTIATE_TEST_SUITE_P(Sqlite, DmsStart, ::testing::Values(RelayParam{Backend::Sqlite, false}), relayParamName);
INSTANTIATE_TEST_SUITE_P(Postgres, DmsStart, ::testing::Values(RelayParam{Backend::Postgres, true}), relayParamName);

}  // namespace
