// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

class QTextStream;

namespace pagora {

// pagora-batch profile --batch NAME: profiles a batch of the site into the document
// library as the batch list's Profile and the viewer's Profile command would, without
// a window. The batch is locked for the current user, every document is filed with
// the preset profile, each step is written to the audit trail, and the batch record
// and batch file follow the pages left; the last document takes them away.
class BatchModeProfileCommand {
  public:
    static QString usage();
    // True when the arguments ask for a batch of the site (--batch).
    static bool wanted(const QStringList& args);
    // Exit status: 0 every page profiled, 1 refused or stopped (the reason on err),
    // 2 wrong arguments. Each filed document adds "document", its number, its store
    // file and its page count, tab-separated, to out.
    static int run(const QStringList& args, QTextStream& out, QTextStream& err);
};

}  // namespace pagora
