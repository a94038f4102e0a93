// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

namespace pagora::batch {

// The subcommands of pagora-batch. Each takes the arguments after its name and
// returns the process exit code: 0 done, 1 the work failed (what could be kept
// was kept), 2 wrong arguments or set-up.
int runScanCommand(const QStringList& args);

}  // namespace pagora::batch
