// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a statement line that a workstation could send.
// The translation for both backends must end in SQL or an error, never a crash,
// a stack overflow or a hang.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "db/relay/SqlTranslator.h"

using namespace pagora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024)
        return 0;
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (SqlBackend backend : {SqlBackend::SQLite, SqlBackend::PostgreSQL}) {
        const SqlTranslation t = SqlTranslator(backend).translate(statement);
        if (t.ok ? t.sql.isEmpty() : t.error.isEmpty())
            __builtin_trap();  // a result is SQL, a failure says why
    }
    return 0;
}
