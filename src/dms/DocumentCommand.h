// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

namespace pagora {

// pagora-relay's document commands (all arguments, "document" among them):
//   [--home DIR] document add --library NAME [--kind POWERDOCS|DOCSOPEN] [--name TEXT]
//                [--author ID] [--type TYPE] [--comment TEXT] FILE.tif
//   [--home DIR] document list --library NAME [--number N]
//   [--home DIR] document rights --library NAME --number N
//                [--user ID | --group GROUP] [--rights N | --revoke] [--status N]
// The library's database is reached directly (as the relay does); the files go
// into the store folder that init --store recorded. Returns 0 done, 1 failed, 2 wrong use.
int runDocumentCommand(const QStringList& arguments);

// True when the command line's command word is "document".
bool isDocumentCommand(const QStringList& arguments);

}  // namespace pagora
