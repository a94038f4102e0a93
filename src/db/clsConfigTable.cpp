// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/clsConfigTable.h"

#include "db/RelayClient.h"
#include "db/SqlText.h"
#include "startup/Globals.h"

namespace pagora {

QString clsConfigTable::gxGetValue(const QString& setting, QString* error) {
    const QString sql = QStringLiteral("SELECT DOCSADM.PA_CONFIG.VALUE,DOCSADM.PA_CONFIG.SETTING ") +
                        QStringLiteral("FROM DOCSADM.PA_CONFIG WHERE DOCSADM.PA_CONFIG.SETTING='") + sqlText(setting) +
                        QLatin1Char('\'');
    SqlGrid grid;
    int rows = 0, columns = 0;
    gbRunSQL(sql, grid, rows, columns, error);
    if (rows > 0)
        Value = grid.cell(0, 0).isEmpty() ? QStringLiteral("-1") : grid.cell(0, 0);
    else
        Value.clear();
    return Value;
}

bool clsConfigTable::gxSetValue(const QString& setting, const QString& value) {
    QString stored = value;
    if (setting.toUpper() == QLatin1String("BATCH_LOCATION"))
        stored.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    QString sql;
    if (!gxGetValue(setting).isEmpty()) {
        sql = QStringLiteral("UPDATE DOCSADM.PA_CONFIG SET VALUE='") + sqlText(stored) +
              QStringLiteral("' WHERE SETTING = '") + sqlText(setting) + QLatin1Char('\'');
    } else if (g().gbOracle) {
        sql = QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG VALUES('") + sqlText(setting) + QStringLiteral("','") +
              sqlText(stored) + QStringLiteral("')");
    } else {
        sql = QStringLiteral("INSERT INTO DOCSADM.PA_CONFIG VALUES(0,null,'") + sqlText(setting) +
              QStringLiteral("','") + sqlText(stored) + QStringLiteral("')");
    }
    SqlGrid grid;
    int rows = 0, columns = 0;
    const bool ok = gbRunSQL(sql, grid, rows, columns);
    Setting = setting;
    Value = value;
    return ok;
}

QString clsConfigTable::batchLocationFromStored(const QString& stored) {
    QString path = stored;
    path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (path.startsWith(QLatin1Char('\\')) && !path.startsWith(QLatin1String("\\\\")))
        path.prepend(QLatin1Char('\\'));
    return path;
}

}  // namespace pagora
