// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchSite.h"

#include "BatchEnvironment.h"
#include "common/Paths.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "dms/DmsStartup.h"
#include "dms/LibraryConnection.h"
#include "folders/WorkFolders.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora::batch {

// The constructor and destructor are defined here, not in the header, because the header only
// forward-declares USERTABLE, AUDITTABLE and BATCHTABLE, and a std::unique_ptr member can only be
// destroyed where its type is complete.
BatchSite::BatchSite() = default;
BatchSite::~BatchSite() = default;

const char* batchSiteUsage() {
    return "  --relay HOST[:PORT]  the site's relay (else the workstation's library set-up)\n"
           "  --library NAME       the library on that relay\n"
           "The user is the workstation's DMS user (the logged-on user unless the machine-wide\n"
           "values name another).\n";
}

// Runs in a fixed order. It strips the site options, validates them, prepares the environment,
// falls back to the workstation's library set-up, fills the globals, reconnects the relay, reads
// the shared configuration, sets the deleted folder and loads the users. Only then does it build
// the tables, because the audit table needs the loaded users and the batch table needs both.
int openBatchSite(QStringList& args, BatchSite& site, QString* error) {
    QString relay, library;
    QStringList rest;
    // Arguments that are not site options are kept in their order in rest, which replaces args. A
    // site option given as the last argument, with no value after it, is wrong use (2).
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString* target = args[i] == QLatin1String("--relay")     ? &relay
                          : args[i] == QLatin1String("--library") ? &library
                                                                  : nullptr;
        if (!target) {
            rest << args[i];
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(args[i]);
            return 2;
        }
        *target = args[++i];
    }
    args = rest;
    // The two options must be given together or not at all; giving only one is refused before
    // anything is opened.
    if (relay.isEmpty() != library.isEmpty()) {
        *error = QStringLiteral("--relay and --library go together");
        return 2;
    }
    if (!prepareEnvironment(error))
        return 1;

    Globals& G = g();
    // With no options, the relay and library come from the workstation's set-up for G.gcDMSKind
    // under the program folder, and its error text is returned as is.
    if (relay.isEmpty()) {
        const LibraryConnection c = readLibraryConnection(G.gcDMSKind, G.gcProgramFolder);
        if (!c.ok()) {
            *error = c.error;
            return 1;
        }
        relay = c.server;
        library = c.library;
    }
    G.gcWindowsUser = logonUserName();
    G.gcRelayServer = relay;
    G.gcRelayLibrary = library;
    G.gbStandAlone = false;
    G.gbBatchMode = true;

    // Any earlier connection is closed first, so the probe below runs against the relay just
    // stored in the globals. Whether the relay was reached is judged only from isConnected
    // afterwards.
    relayClient().close();
    gxProbeDatabaseType();
    if (!relayClient().isConnected()) {
        *error = QStringLiteral("the SQL relay server %1 could not be reached").arg(relay);
        return 1;
    }
    clsConfigTable config;
    if (!DmsStartup::readSharedConfiguration(config, error))
        return 1;
    const QString deleted = joinPath(G.gcProgramFolder, folder::Deleted);
    // With per-user subfolders, the deleted folder is the program folder's Deleted folder joined
    // with the logged-on user's name; otherwise it is that Deleted folder itself.
    G.gcDeletedFolder = G.gbPerUserSubDirs ? joinPath(deleted, G.gcWindowsUser) : deleted;

    site.users = std::make_unique<USERTABLE>();
    site.users->Refresh();
    const USERTABLE& u = *site.users;
    // The current user must be in at least one of the admin, profile or scan sets; a user in none
    // of them cannot open the site.
    if (!u.moAdminUsers.contains(u.CurrentUserID) && !u.moProfileUsers.contains(u.CurrentUserID) &&
        !u.moScanUsers.contains(u.CurrentUserID)) {
        *error = QStringLiteral("%1 is not registered to use Pagora in Batch mode on library %2")
                     .arg(u.CurrentUserID, library);
        return 1;
    }
    site.audit = std::make_unique<AUDITTABLE>(*site.users);
    site.batches = std::make_unique<BATCHTABLE>(*site.users, *site.audit);
    return 0;
}

}  // namespace pagora::batch
