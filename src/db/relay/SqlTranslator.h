// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

enum class SqlBackend { SQLite, PostgreSQL };

struct SqlTranslation {
    bool ok = false;
    QString sql;
    QString error;
};

// Turns the statements the workstation sends, written for the DMS's own
// database in either of its two forms, into SQL the backend runs:
// - old outer joins ("a.x*=b.y", "a.x=b.y(+)") become LEFT JOINs placed right
//   after the table they hang on (PostgreSQL refuses them anywhere else);
// - GETDATE(), SYSDATE, CONVERT(type, x, style), DATEDIFF(dd, a, b), TO_CHAR,
//   TO_DATE, MONTHS_BETWEEN, ISNULL, NVL and LEN get equivalents;
// - an INSERT without a column list into PA_CONFIG gets the columns its number
//   of values stands for, and a SYSTEM_ID of 0 or null is left to the database.
// Only SELECT, INSERT, UPDATE and DELETE are run, one statement at a time.
class SqlTranslator {
  public:
    explicit SqlTranslator(SqlBackend backend) : m_backend(backend) {}
    SqlTranslation translate(const QString& statement) const;

  private:
    SqlBackend m_backend;
};

}  // namespace pagora
