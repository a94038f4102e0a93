// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

namespace pagora {

class DocumentLibrary;
class UserInterface;

// Where this workstation finds its document library.
struct LibraryConnection {
    QString server;   // the relay server, "host" or "host:port" (gcRelayServer)
    QString library;  // the library's name on the relay (gcRelayLibrary)
    QString user;     // the current DMS user id
    QString error;    // set when server or library cannot be found: the message that ends start-up
    bool ok() const { return error.isEmpty(); }
};

// The workstation's library set-up, read as the DMS start-up reads it:
// - relay server: PowerDOCS: the machine-wide value "Primary Server" under
//   "Software\Hummingbird\Clusters"; DOCS Open: key "server" of section RELIX in
//   relix.ini in the Pagora home folder (no relix.ini: "Unable to determine relix.ini
//   location"). Empty: "Unable to determine RELIX Server's IP address".
// - library: the workstation's DMS setting (section "DMS", key "Library"), then
//   the alias of that name in section RELIX of relix.ini when the file has one.
//   Empty: "Unable to determine your current DOCS library".
// - user: dmsUserId().
LibraryConnection readLibraryConnection(const QString& dmsKind, const QString& homeFolder);

// The alias of a library in section RELIX of a relix.ini ("" file or key: the name itself).
QString relixAlias(const QString& relixIni, const QString& library);

// The current DMS user: the logged-on user, in capitals. Only the machine-wide values
// may name another (value "DMS User" under "SOFTWARE\Tamsel\Pagora"): a per-user
// setting cannot make one user act as another.
QString dmsUserId();

// The library of this workstation over the program's relay connection (gbRunSQL),
// with the profile form shown through `ui` (nullptr: headless filing).
std::unique_ptr<DocumentLibrary> workstationLibrary(const QString& dmsKind, UserInterface* ui);

// Registers the profiling run's connectors "POWERDOCS40" and "DOCSOPEN39X" over
// workstationLibrary(kind, &ui()).
void registerDmsConnectors();

}  // namespace pagora
