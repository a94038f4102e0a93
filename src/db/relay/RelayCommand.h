// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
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
//   query --server HOST[:PORT] --library NAME [--timeout SECONDS] STATEMENT
// Returns the exit code. serve runs until SIGINT or SIGTERM.
int runRelayCommand(const QStringList& arguments);

// The default home folder: $PAGORA_RELAY_HOME, else $XDG_DATA_HOME/Pagora/relay.
QString defaultRelayHome();

}  // namespace pagora
