// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DmsConnector.h"

#include "db/RelayClient.h"
#include "dms/clsSecurity.h"

namespace pagora {

DmsConnector::~DmsConnector() = default;

DmsResult dmsResultFromCode(int code) {
    if (code == kDmsFiled)
        return kDmsFiled;
    if (code == kDmsCancelled)
        return kDmsCancelled;
    return kDmsFailed;
}

StatementRunner relayStatements() {
    return [](const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
        return gbRunSQL(statement, grid, rows, columns, error);
    };
}

}  // namespace pagora
