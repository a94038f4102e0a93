// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMultiHash>
#include <QString>
#include <QStringList>

namespace pagora {

// pagora-relay's command line (arguments without the program name):
//   [--home DIR] init --library NAME [--postgres URL]
//   [--home DIR] user add --library NAME --user-id ID --full-name TEXT --group GROUP [--group ...] [--email ADDR]
//   [--home DIR] user disable|enable --library NAME --user-id ID
//   [--home DIR] user groups --library NAME --user-id ID --group GROUP [--group ...]
//   [--home DIR] user list --library NAME
//   [--home DIR] library list
//   [--home DIR] serve [--port N] [--listen ADDR] [--allow NETWORKS] [--dialect oracle|sqlserver]
//   [--home DIR] workstation add --library NAME --name WS [--kiosk-user ID]
//   [--home DIR] workstation list|revoke --library NAME [--name WS]
//   workstation enrol --code CODE
//   [--home DIR] query --library NAME [--timeout SECONDS] STATEMENT      (administrator's socket)
//   query --server HOST[:PORT] --library NAME [--timeout SECONDS] STATEMENT
// Returns the exit code. serve runs until SIGINT or SIGTERM.
int runRelayCommand(const QStringList& arguments);

// The default home folder: $PAGORA_RELAY_HOME, else $XDG_DATA_HOME/Pagora/relay.
QString defaultRelayHome();

// The words of an administration command: "--name value" or "--name=value" for the names in
// withValue, "--flag" for those in flags, "-h" for --help, everything else positional. An
// unknown option, a missing value or (unless repeatable) an option given twice sets error.
struct CommandArgs {
    QMultiHash<QString, QString> options;
    QStringList positional;
    QString error;

    QString value(const QString& name) const { return options.value(name); }
    bool has(const QString& name) const { return options.contains(name); }
    QStringList values(const QString& name) const;  // in the order given
};
class RelayConfig;
// pagora-relay workstation add|list|revoke (on the relay's machine).
int runWorkstationCommand(const RelayConfig& config, const CommandArgs& a);
// pagora-relay workstation enrol --code CODE (on the workstation).
int enrolThisWorkstation(const CommandArgs& a);

CommandArgs parseCommandArgs(const QStringList& arguments,
                             const QStringList& withValue,
                             const QStringList& flags,
                             bool repeatable);

}  // namespace pagora
