// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/AUDITTABLE.h"

#include "db/RelayClient.h"
#include "db/SqlText.h"
#include "db/USERTABLE.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

const QString AUDITTABLE::kNoUser = QStringLiteral("**NOUSER**");

// Seeds the "Audit Table Settings" section once. An existing InitReg key means the defaults were
// already written, so values edited later are kept. Without a settings store nothing is written.
AUDITTABLE::AUDITTABLE(const USERTABLE& users) : m_users(users) {
    if (!hasSettingsStore())
        return;
    SettingsStore& s = settingsStore();
    const QString section = QStringLiteral("Audit Table Settings");
    if (s.find(section, QStringLiteral("InitReg")))
        return;
    // InitReg comes last, so it is stored only after every layout key. The statements below use
    // fixed table and column names, not these keys.
    const char* keys[][2] = {{"Table Name", "DOCSADM.PA_AUDIT"},
                             {"System ID Column", "SYSTEM_ID"},
                             {"Action Column", "ACTION"},
                             {"User ID Column", "USER_ID.USER_ID"},
                             {"Message Column", "MESSAGE"},
                             {"Batch ID Column", "BATCH_ID"},
                             {"Activity Date Column", "ACTIVITY_DATE"},
                             {"Activity Time Column", "ACTIVITY_TIME"},
                             {"InitReg", "ABC"}};
    for (const auto& kv : keys)
        s.save(section, QString::fromLatin1(kv[0]), QString::fromLatin1(kv[1]));
}

bool AUDITTABLE::QuickAudit(const QString& batchName, int action, const QString& message, const QString& userId) {
    Batch_ID = batchName;
    Action = action;
    Message = message;
    // The marker is replaced by CurrentUserID; any other id, even an empty one, is used as given.
    User_ID = userId == kNoUser ? m_users.CurrentUserID : userId;
    return AuditAction();
}

bool AUDITTABLE::AuditAction() {
    // The value written to USER_ID is the user's system id found through USERTABLE, not the user
    // id text.
    const QString systemId = sqlNumber(m_users.GetSystem_ID(m_users.GetUserIndex(User_ID)));
    QString sql;
    // The Oracle statement leaves SYSTEM_ID out and stores date and time in one DATE column. The
    // other server gets SYSTEM_ID 0, GETDATE() as the date and, in ACTIVITY_TIME, an 8-character
    // hh:mm:ss string from CONVERT style 8.
    if (g().gbOracle) {
        sql =
            QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE,USER_ID,ACTION,BATCH_ID, ACTIVITY_DATE) VALUES ('") +
            sqlText(Message) + QStringLiteral("',") + systemId + QLatin1Char(',') + QString::number(Action) +
            QStringLiteral(",'") + sqlText(Batch_ID) +
            QStringLiteral("', TO_DATE(TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS'))");
    } else {
        sql = QStringLiteral(
                  "INSERT INTO DOCSADM.PA_AUDIT (MESSAGE,USER_ID,ACTION,BATCH_ID,SYSTEM_ID, ACTIVITY_DATE, "
                  "ACTIVITY_TIME) VALUES ('") +
              sqlText(Message) + QStringLiteral("',") + systemId + QLatin1Char(',') + QString::number(Action) +
              QStringLiteral(",'") + sqlText(Batch_ID) +
              QStringLiteral("',0, GETDATE(), CONVERT(CHAR(8),GETDATE(),8))");
    }
    SqlGrid grid;
    int rows = 0, columns = 0;
    return gbRunSQL(sql, grid, rows, columns);
}

QString AUDITTABLE::actionText(int action) {
    static const char* texts[] = {"CREATED BATCH",   "MODIFIED BATCH", "DELETED BATCH",
                                  "QA'D BATCH",      "PROFILED BATCH", "CHANGED BATCH NAME",
                                  "EDITED DOCUMENT", "UNLOCKED BATCH", "RELEASED BATCH"};
    // Codes outside 0..8, such as -1 or 9, give an empty string instead of indexing past the
    // table.
    return action >= 0 && action <= 8 ? QString::fromLatin1(texts[action]) : QString();
}

}  // namespace pagora
