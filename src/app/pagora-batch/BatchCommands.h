// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

class QTextStream;

namespace pagora::batch {

// The subcommands of pagora-batch. Each takes the arguments after its name and
// returns the process exit code: 0 done, 1 the work failed (what could be kept
// was kept), 2 wrong arguments or set-up.
int runScanCommand(const QStringList& args);
// `batch VERB ...`: the site's batches (BatchCommand.cpp dispatches to the verbs).
int runBatchCommand(const QStringList& args);

// The verbs of `batch`, each over the opened site with the arguments after the verb
// (the site options taken out). Same exit codes.
struct BatchSite;
int runBatchList(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);
int runBatchShow(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);
int runBatchDelete(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);
int runBatchUnlock(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);
int runBatchCreate(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);

}  // namespace pagora::batch
