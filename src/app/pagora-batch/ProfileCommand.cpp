// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileCommand.h"

#include <QTextStream>
#include <cstdio>

#include "profiling/BatchProfileCommand.h"

int runProfileCommand(const QStringList& args) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    return pagora::BatchProfileCommand::run(args, out, err);
}
