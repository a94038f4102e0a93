// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DmsStartup.h"

#include <QDir>
#include <QFileInfo>

#include "common/Log.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "db/AUDITTABLE.h"
#include "db/DmsIdentity.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "dms/LibraryConnection.h"
#include "folders/WorkFolders.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

EditDocumentAccess::~EditDocumentAccess() = default;
DmsSession::~DmsSession() = default;

DmsSession& dmsSession() {
    static DmsSession session;
    return session;
}

void resetDmsSession() {
    DmsSession& s = dmsSession();
    s.audit.reset();
    s.users.reset();
    s.config.reset();
}

namespace {

// "" stays "", the value "-1" of an empty row too.
QString storedText(const QString& value) {
    return value == QLatin1String("-1") ? QString() : value;
}

// The user and library the library connection named, for the table classes.
class ConnectionIdentity final : public DmsIdentity {
  public:
    ConnectionIdentity(QString user, QString library) : m_user(std::move(user)), m_library(std::move(library)) {}
    QString netUserID() const override { return m_user; }
    QString currentLibrary() const override { return m_library; }

  private:
    QString m_user;
    QString m_library;
};

}  // namespace

DmsStartup::DmsStartup(EditDocumentAccess* documents) : m_documents(documents) {}

bool DmsStartup::readSharedConfiguration(clsConfigTable& config, QString* error) {
    Globals& G = g();
    auto read = [&](const char* setting, QString* value) {
        QString why;
        *value = config.gxGetValue(QString::fromLatin1(setting), &why);
        if (why.isEmpty())
            return true;
        if (error)
            *error = QStringLiteral("The shared setting %1 could not be read: %2").arg(QLatin1String(setting), why);
        return false;
    };
    QString location, rotateOther, newVersion, secure, perUser;
    if (!read("Batch_Location", &location) || !read("Show_RotateOther", &rotateOther) ||
        !read("Edit_SaveNewVersion", &newVersion) || !read("UseSecureTIFFormat", &secure) ||
        !read("PerUserSubDirs", &perUser))
        return false;
    G.gcOutputFolder = clsConfigTable::batchLocationFromStored(storedText(location));
    G.gbShowRotateOther = rotateOther != QLatin1String("FALSE");
    G.gbEditSaveNewVersion = newVersion != QLatin1String("FALSE");
    G.gbSecureTIF = secure == QLatin1String("TRUE");
    G.gbPerUserSubDirs = perUser == QLatin1String("TRUE");
    return true;
}

QStringList DmsStartup::configure(const CommandLine&, SettingsStore& store) {
    Globals& G = g();
    resetDmsSession();

    // The settings of the DMS modes; the machine-wide values of the two locked options win
    // when they are not empty, but nothing is locked in these modes.
    const QStringList errors = G.options.load(store, RunModeForSettings::Dms, G.gcProgramFolder);
    if (!errors.isEmpty())
        return {errors.join(QStringLiteral("\r\n")), notConfiguredText()};
    for (const QString& key : {QStringLiteral("AddAuditStamp"), QStringLiteral("ForceQA")}) {
        const QString machine = store.readMachineValue(StartupSequence::machineKeyPath(), key);
        if (!machine.isEmpty())
            G.options.set(key, machine);
    }
    G.options.setFlag(QStringLiteral("UseBatchScanning"), true);
    G.options.setFlag(QStringLiteral("DontFindSeparators1"), false);
    G.options.setFlag(QStringLiteral("CreatePDF"), false);
    G.gbAuditStampLocked = false;
    G.gbForceQALocked = false;
    G.gcInputFolder = toPlatformPath(G.options.text(QStringLiteral("DefInputDirectory")));

    // The relay server, the library and the user.
    const LibraryConnection connection = readLibraryConnection(G.gcDMSKind, G.gcProgramFolder);
    if (!connection.ok())
        return {connection.error};
    G.gcRelayServer = connection.server;
    G.gcRelayLibrary = connection.library;
    setDmsIdentity(std::make_unique<ConnectionIdentity>(connection.user, connection.library));
    logLine(LogKind::Info, QStringLiteral("start-up: relay %1, library %2").arg(G.gcRelayServer, G.gcRelayLibrary));

    // The database type, then the site's shared configuration. The relay client tells
    // the user itself when it cannot connect.
    relayClient().close();
    gxProbeDatabaseType();
    if (!relayClient().isConnected())
        return {QStringLiteral("The SQL relay server %1 could not be reached.").arg(G.gcRelayServer),
                notConfiguredText()};
    auto config = std::make_unique<clsConfigTable>();
    QString error;
    if (!readSharedConfiguration(*config, &error))
        return {error, notConfiguredText()};
    dmsSession().config = std::move(config);

    // The folders: one of each per user when the site says so.
    const QString cache = joinPath(G.gcProgramFolder, folder::Cache);
    const QString deleted = joinPath(G.gcProgramFolder, folder::Deleted);
    G.gcCacheFolder = G.gbPerUserSubDirs ? joinPath(cache, G.gcWindowsUser) : cache;
    G.gcDeletedFolder = G.gbPerUserSubDirs ? joinPath(deleted, G.gcWindowsUser) : deleted;
    G.options.set(QStringLiteral("DeleteDirectory"), G.gcDeletedFolder);
    return {};
}

bool DmsStartup::libraryAgain() {
    const LibraryConnection connection = readLibraryConnection(g().gcDMSKind, g().gcProgramFolder);
    if (connection.library.isEmpty())
        return false;
    g().gcRelayLibrary = connection.library;
    return true;
}

QStringList DmsStartup::enterMode(const CommandLine& cl, SettingsStore&) {
    if (cl.kind == CommandKind::Batch) {
        // The library is determined again, as batch mode does before it loads its users.
        if (!libraryAgain())
            return {libraryText()};
        return batchModeSetUp();
    }
    if (cl.kind == CommandKind::Edit)
        return editModeSetUp(cl);
    return otherFileSetUp(cl);
}

QStringList DmsStartup::batchModeSetUp() {
    g().gbBatchMode = true;
    auto users = std::make_unique<USERTABLE>();
    users->Refresh();
    const QString me = users->CurrentUserID;
    const bool registered =
        users->moAdminUsers.contains(me) || users->moProfileUsers.contains(me) || users->moScanUsers.contains(me);
    // Layer names carry the user's full name in batch mode as in edit mode.
    g().gcUserFullName = users->GetFull_Name(users->GetUserIndex(me));
    dmsSession().users = std::move(users);
    if (!registered) {
        ui().setBusy(false);
        return {notRegisteredForBatchText()};
    }
    logLine(LogKind::Info, QStringLiteral("start-up: batch mode for %1").arg(me));
    return {};
}

bool DmsStartup::currentUserMayEdit() {
    auto users = std::make_unique<USERTABLE>();
    users->gxJustGetCurrentUserInfo();
    const QString me = users->CurrentUserID;
    const bool registered =
        users->moAdminUsers.contains(me) || users->moScanUsers.contains(me) || users->moViewUsers.contains(me);
    g().gcUserFullName = users->GetFull_Name(users->GetUserIndex(me));
    dmsSession().users = std::move(users);
    return registered;
}

QStringList DmsStartup::editModeSetUp(const CommandLine& cl) {
    Globals& G = g();
    G.gbEditMode = true;
    const QString file = cl.fileName.trimmed();
    if (file.isEmpty() || !gbFileExists(file))
        return {invalidEditFileText()};
    if (!libraryAgain())
        return {libraryText()};
    if (!currentUserMayEdit())
        return {notRegisteredForEditText()};

    G.gcSessionMarker = makeSessionMarker();
    DmsSession& session = dmsSession();
    session.audit = std::make_unique<AUDITTABLE>(*session.users);
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (m_documents) {
        const EditDocumentAccess::Access access = m_documents->openForEdit(absolute, *session.users);
        G.gbReadOnlyDocument = !access.editable;
        G.gcDocumentNumber = access.number;
        G.gcDocumentVersion = access.version;
    } else {
        // Without the document library nothing can be saved back: the document is only shown.
        G.gbReadOnlyDocument = true;
    }
    G.gcTargetFile = absolute;
    logLine(LogKind::Info,
            QStringLiteral("start-up: edit mode on %1 (%2)")
                .arg(absolute, G.gbReadOnlyDocument ? QStringLiteral("read-only") : QStringLiteral("editable")));
    return {};
}

QStringList DmsStartup::otherFileSetUp(const CommandLine& cl) {
    // A line that begins with EDIT but holds no blank is a file name without the role check.
    if (cl.upper.startsWith(QLatin1String("EDIT")))
        return {};
    const QString file = cl.fileName.trimmed();
    if (file.isEmpty() || !gbFileExists(file))
        return {invalidDmsFileText()};
    if (!currentUserMayEdit())
        return {notRegisteredForEditText()};
    g().gcTargetFile = QFileInfo(file).absoluteFilePath();
    return {};
}

}  // namespace pagora
