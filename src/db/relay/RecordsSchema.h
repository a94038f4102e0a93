// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/RecordsLogin.h"

class QSqlDatabase;

namespace pagora {

class LibraryDatabase;

// The records store's tables in a library's database: record types, records (title,
// date, notes, container, the electronic document's store file), their attributes,
// relations and renditions, and the store's own users. The users' passwords are kept
// as salted PBKDF2-SHA256 hashes, checked by the relay and never sent to a workstation.
namespace records {

// Creates what is missing (called by the relay's init with the library's other tables).
bool createSchema(QSqlDatabase& db, bool postgres, QString* error);

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in base 64) for a new password.
QString hashPassword(const QString& password);
// Whether the password gives the stored hash (constant time in the comparison).
bool verifyPassword(const QString& password, const QString& stored);

// The workstation's login statement (db/RecordsLogin.h), answered by the relay itself:
// one row "OK" when the user may log in, else an error.
bool isLoginStatement(const QString& statement);
// The statement as the relay's log shows it: the password left out.
QString loggedLoginStatement(const QString& statement);
// The reply to a login statement, checked against the library's database.
QByteArray answerLogin(const QString& statement, LibraryDatabase& db, QString* outcome);

// Statements naming the users' table: no workstation reads or writes it.
bool namesUserTable(const QString& statement);

}  // namespace records
}  // namespace pagora
