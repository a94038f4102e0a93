// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/RecordsLogin.h"

#include "db/SqlText.h"

namespace pagora::records {

QString loginStatement(const QString& user, const QString& password) {
    return QStringLiteral("SELECT %RECORDSLOGIN% '%1' '%2'").arg(sqlText(user), sqlText(password));
}

QString loginRefusedText() {
    return QStringLiteral("The records store did not accept this login name and password.");
}

}  // namespace pagora::records
