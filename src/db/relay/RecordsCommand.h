// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

namespace pagora {

// pagora-relay's records store commands (all arguments, "records" among them):
//   [--home DIR] records add-type --library NAME --name TYPE [--description TEXT]
//   [--home DIR] records list --library NAME [--types | --users]
//   [--home DIR] records user --library NAME --user-id ID [--disable | --enable]
// "user" without --disable or --enable sets the user's password, read as one line from
// standard input (never from the command line); only its salted hash is kept.
// Returns 0 done, 1 failed, 2 wrong use.
int runRecordsCommand(const QStringList& arguments);

// True when the command line's command word is "records".
bool isRecordsCommand(const QStringList& arguments);

}  // namespace pagora
