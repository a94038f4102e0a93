// SPDX-License-Identifier: GPL-3.0-or-later
// The verbs list, show, delete and unlock of `pagora-batch batch`.
#include <QTextStream>

#include "BatchCommands.h"
#include "BatchSite.h"

namespace pagora::batch {

int runBatchList(QStringList&, BatchSite&, QTextStream&, QTextStream& err) {
    err << "pagora-batch batch list: not built yet\n";
    return 1;
}
int runBatchShow(QStringList&, BatchSite&, QTextStream&, QTextStream& err) {
    err << "pagora-batch batch show: not built yet\n";
    return 1;
}
int runBatchDelete(QStringList&, BatchSite&, QTextStream&, QTextStream& err) {
    err << "pagora-batch batch delete: not built yet\n";
    return 1;
}
int runBatchUnlock(QStringList&, BatchSite&, QTextStream&, QTextStream& err) {
    err << "pagora-batch batch unlock: not built yet\n";
    return 1;
}

}  // namespace pagora::batch
