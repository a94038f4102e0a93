// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/relay/RecordsCommand.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "db/relay/LibraryDatabase.h"
#include "db/relay/RecordsSchema.h"
#include "db/relay/RelayCommand.h"
#include "db/relay/RelayConfig.h"

namespace pagora {

namespace {

// Printed after every wrong-use message and alone for --help, so it must keep matching the checks
// runRecordsCommand makes on actions and options.
const char* kUsage =
    "Usage: pagora-relay [--home DIR] records COMMAND --library NAME ...\n"
    "\n"
    "The records store of a library (its tables are made by 'init').\n"
    "\n"
    "  add-type --name TYPE [--description TEXT]\n"
    "      Add a record type; prints its number.\n"
    "  list [--types | --users]\n"
    "      The records (number, record number, type, title, electronic, document, renditions,\n"
    "      container; tab-separated), or the record types, or the store's users.\n"
    "  user --user-id ID [--disable | --enable]\n"
    "      Set the user's password, read as one line from standard input (the user is added\n"
    "      when new), or disable or enable the user. Only a salted hash of the password is kept.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong use.\n";

// Prepares the statement and binds the values in order to its ? placeholders before executing it.
// A failed prepare also fails the whole call. On failure the driver's error text, trimmed, goes to
// *error when given. On success the query sits before its first row, so callers read rows with
// q.next().
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok && error)
        *error = q.lastError().text().trimmed();
    return ok;
}

}  // namespace

// Stops at the first word that does not start with '-', and only that word is compared. Just the
// word after --home is skipped as its value. Example: {"--home", "records", "list"} takes
// "records" as the home folder and then compares "list", giving false.
bool isRecordsCommand(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home")) {
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')))
            continue;
        return a == QLatin1String("records");
    }
    return false;
}

// Every argument check comes before the configuration is loaded or the database is opened, so
// wrong use (exit 2, with the usage text) never touches a library. Exit 1 covers failures after
// the arguments were accepted.
int runRecordsCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    auto wrongUse = [&](const QString& why) {
        err << "pagora-relay records: " << why << "\n" << kUsage;
        err.flush();
        return 2;
    };
    auto failWith = [&](const QString& why) {
        err << "pagora-relay records: " << why << "\n";
        err.flush();
        return 1;
    };
    static const QStringList withValue = {QStringLiteral("home"), QStringLiteral("library"), QStringLiteral("name"),
                                          QStringLiteral("description"), QStringLiteral("user-id")};
    static const QStringList flags = {QStringLiteral("help"), QStringLiteral("types"), QStringLiteral("users"),
                                      QStringLiteral("disable"), QStringLiteral("enable")};
    const CommandArgs a = parseCommandArgs(arguments, withValue, flags, false);
    if (!a.error.isEmpty())
        return wrongUse(a.error);
    // Position 0 is the command word "records" itself, and QList::value gives an empty string when
    // there is no second word.
    const QString action = a.positional.value(1);
    // Checked before the action, so "records --help" with no command still prints the usage and
    // returns 0.
    if (a.has(QStringLiteral("help"))) {
        out << kUsage;
        out.flush();
        return 0;
    }
    if (action.isEmpty())
        return wrongUse(QStringLiteral("give a command: add-type, list or user"));
    // Exactly two positional words are allowed: "records" and the action. The first extra word is
    // named in the message.
    if (a.positional.size() != 2)
        return wrongUse(QStringLiteral("unexpected %1").arg(a.positional.value(2)));
    const QString name = a.value(QStringLiteral("library"));
    if (name.isEmpty())
        return wrongUse(QStringLiteral("give the library with --library NAME"));

    // Stays empty unless "user" is given without --disable or --enable. Its emptiness later
    // chooses between the enable/disable branch and the set-password branch.
    QString password;
    if (action == QLatin1String("add-type")) {
        if (a.value(QStringLiteral("name")).trimmed().isEmpty())
            return wrongUse(QStringLiteral("give the record type with --name TYPE"));
    } else if (action == QLatin1String("list")) {
        if (a.has(QStringLiteral("types")) && a.has(QStringLiteral("users")))
            return wrongUse(QStringLiteral("give either --types or --users"));
    } else if (action == QLatin1String("user")) {
        if (a.value(QStringLiteral("user-id")).trimmed().isEmpty())
            return wrongUse(QStringLiteral("give the user with --user-id ID"));
        if (a.has(QStringLiteral("disable")) && a.has(QStringLiteral("enable")))
            return wrongUse(QStringLiteral("give either --disable or --enable"));
        // std::getline drops the '\n', and the '\r' chop handles CRLF input. An empty line or end
        // of input is wrong use, so an empty password is never hashed or stored.
        if (!a.has(QStringLiteral("disable")) && !a.has(QStringLiteral("enable"))) {
            std::string line;
            std::getline(std::cin, line);
            password = QString::fromStdString(line);
            if (password.endsWith(QLatin1Char('\r')))
                password.chop(1);
            if (password.isEmpty())
                return wrongUse(QStringLiteral("give the password as one line on standard input"));
        }
    } else {
        return wrongUse(QStringLiteral("unknown records command %1").arg(action));
    }

    // --home overrides the default relay home. The library must already be listed in that
    // configuration.
    RelayConfig config(a.has(QStringLiteral("home")) ? a.value(QStringLiteral("home")) : defaultRelayHome());
    QString why;
    if (!config.load(&why))
        return failWith(why);
    const RelayLibrary* lib = config.library(name);
    if (!lib)
        return failWith(
            QStringLiteral("there is no library %1 in %2 (create it with init)").arg(name, config.iniPath()));
    // LibraryDatabase needs a connection name that is unique per thread. This command opens only
    // the one.
    auto db = LibraryDatabase::open(config, *lib, QStringLiteral("records"), &why);
    if (!db)
        return failWith(QStringLiteral("cannot open the database of %1: %2").arg(name, why));
    QSqlQuery q(db->database());

    if (action == QLatin1String("add-type")) {
        const QString type = a.value(QStringLiteral("name")).trimmed();
        if (!run(q, QStringLiteral("INSERT INTO DOCSADM.PA_REC_TYPES (NAME, DESCRIPTION) VALUES (?, ?)"),
                 {type, a.value(QStringLiteral("description"))}, &why))
            return failWith(QStringLiteral("the record type %1 could not be added: %2").arg(type, why));
        // The new type's SYSTEM_ID is read back by selecting on its name. If no row comes back,
        // failWith prints whatever why holds.
        if (!run(q, QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PA_REC_TYPES WHERE NAME = ?"), {type}, &why) ||
            !q.next())
            return failWith(why);
        out << q.value(0).toLongLong() << '\t' << type << '\n';
        out.flush();
        return 0;
    }
    if (action == QLatin1String("list")) {
        if (a.has(QStringLiteral("types"))) {
            if (!run(q, QStringLiteral("SELECT SYSTEM_ID, NAME, DESCRIPTION FROM DOCSADM.PA_REC_TYPES ORDER BY NAME"),
                     {}, &why))
                return failWith(why);
            // One line per type: number, name and description, tab-separated and ordered by name.
            while (q.next())
                out << q.value(0).toLongLong() << '\t' << q.value(1).toString() << '\t' << q.value(2).toString()
                    << '\n';
        } else if (a.has(QStringLiteral("users"))) {
            if (!run(q, QStringLiteral("SELECT USER_ID, DISABLED FROM DOCSADM.PA_REC_USERS ORDER BY USER_ID"), {},
                     &why))
                return failWith(why);
            // A DISABLED value of exactly "Y" prints "disabled". Any other value, NULL included,
            // prints "enabled".
            while (q.next())
                out << q.value(0).toString() << '\t'
                    << (q.value(1).toString() == QLatin1String("Y") ? "disabled" : "enabled") << '\n';
        } else {
            // The LEFT JOIN keeps records whose TYPE_ID matches no type, printing an empty type
            // name. The subquery counts the renditions of each record, giving 0 when it has none.
            // A nonzero ELECTRONIC prints "electronic", otherwise "paper". A NULL CONTAINER_ID
            // prints as 0, because a null QVariant converts to 0.
            if (!run(q,
                     QStringLiteral("SELECT r.SYSTEM_ID, r.REC_NUMBER, t.NAME, r.TITLE, r.ELECTRONIC, r.DOC_PATH, "
                                    "(SELECT COUNT(*) FROM DOCSADM.PA_REC_RENDITIONS n WHERE n.RECORD_ID = "
                                    "r.SYSTEM_ID), r.CONTAINER_ID FROM DOCSADM.PA_RECORDS r LEFT JOIN "
                                    "DOCSADM.PA_REC_TYPES t ON t.SYSTEM_ID = r.TYPE_ID ORDER BY r.SYSTEM_ID"),
                     {}, &why))
                return failWith(why);
            while (q.next())
                out << q.value(0).toLongLong() << '\t' << q.value(1).toString() << '\t' << q.value(2).toString() << '\t'
                    << q.value(3).toString() << '\t' << (q.value(4).toInt() ? "electronic" : "paper") << '\t'
                    << q.value(5).toString() << '\t' << q.value(6).toLongLong() << '\t' << q.value(7).toLongLong()
                    << '\n';
        }
        out.flush();
        return 0;
    }
    // user
    const QString user = a.value(QStringLiteral("user-id")).trimmed();
    // An empty password here means --disable or --enable was given, since the earlier checks
    // require one of them or a non-empty password. With --enable the value stored is "N".
    if (password.isEmpty()) {
        const bool disable = a.has(QStringLiteral("disable"));
        if (!run(q, QStringLiteral("UPDATE DOCSADM.PA_REC_USERS SET DISABLED = ? WHERE USER_ID = ?"),
                 {disable ? QStringLiteral("Y") : QStringLiteral("N"), user}, &why))
            return failWith(why);
        // An UPDATE naming an unknown user changes no rows. That is reported as a failure, because
        // this branch never adds a user.
        if (q.numRowsAffected() < 1)
            return failWith(QStringLiteral("%1 is not a user of the records store").arg(user));
        out << QStringLiteral("%1 %2.").arg(user, disable ? QStringLiteral("disabled") : QStringLiteral("enabled"))
            << '\n';
        out.flush();
        return 0;
    }
    // Hashes into the "pbkdf2-sha256$..." form described in RecordsSchema.h, then overwrites this
    // QString's characters with spaces. An empty result means hashing failed, and nothing is
    // written.
    const QString hash = records::hashPassword(password);
    password.fill(QLatin1Char(' '));
    if (hash.isEmpty())
        return failWith(QStringLiteral("the password could not be hashed"));
    // Upsert keyed on USER_ID. A new user starts with DISABLED 'N'. An existing user keeps its
    // DISABLED state and only its PASSWORD_HASH is replaced, so resetting a disabled user's
    // password leaves that user disabled.
    if (!run(q,
             QStringLiteral("INSERT INTO DOCSADM.PA_REC_USERS (USER_ID, PASSWORD_HASH, DISABLED) VALUES (?, ?, 'N') "
                            "ON CONFLICT (USER_ID) DO UPDATE SET PASSWORD_HASH = excluded.PASSWORD_HASH"),
             {user, hash}, &why))
        return failWith(QStringLiteral("the password of %1 could not be set: %2").arg(user, why));
    out << QStringLiteral("The password of %1 is set.").arg(user) << '\n';
    out.flush();
    return 0;
}

}  // namespace pagora
