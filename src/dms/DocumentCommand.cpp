// SPDX-License-Identifier: GPL-3.0-or-later
#include "dms/DocumentCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include "db/RelayWire.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayCommand.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/SqlTranslator.h"
#include "dms/DocumentLibrary.h"
#include "imaging/ImagingControl.h"
#include "startup/ShellHelpers.h"

namespace pagora {

namespace {

const char* kUsage =
    "Usage: pagora-relay [--home DIR] document COMMAND --library NAME ...\n"
    "\n"
    "The documents of a library whose store folder was given to 'init --store'.\n"
    "\n"
    "  add [--kind POWERDOCS|DOCSOPEN] [--name TEXT] [--author ID] [--type TYPE] [--comment TEXT] FILE.tif\n"
    "      File an existing TIFF as a new document; prints its number, version and store file.\n"
    "      --kind names its store file as that DMS does (POWERDOCS: DOC-#number-Vversion-.TIF).\n"
    "      The author is the logged-on user unless --author names another; the name is the\n"
    "      file's name unless --name gives one.\n"
    "  list [--number N]\n"
    "      One line per version: number, version, status, store file (tab-separated).\n"
    "  rights --number N [--user ID | --group GROUP] [--rights N | --revoke] [--status N]\n"
    "      Grant a user's or group's rights on the document (a sum of 1 view profile,\n"
    "      2 edit profile, 4 view, 8 retrieve, 16 edit, 32 copy, 64 delete, 128 control\n"
    "      access), take them away with --revoke, or set the document's status\n"
    "      (0: not to be edited).\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong use.\n";

CommandArgs parse(const QStringList& arguments) {
    static const QStringList withValue = {
        QStringLiteral("home"),   QStringLiteral("library"), QStringLiteral("kind"),    QStringLiteral("name"),
        QStringLiteral("author"), QStringLiteral("type"),    QStringLiteral("comment"), QStringLiteral("number"),
        QStringLiteral("user"),   QStringLiteral("group"),   QStringLiteral("rights"),  QStringLiteral("status")};
    static const QStringList flags = {QStringLiteral("help"), QStringLiteral("revoke")};
    return parseCommandArgs(arguments, withValue, flags, false);
}

// Statements run straight on the library's database, translated as the relay does.
StatementRunner directStatements(LibraryDatabase& db) {
    return [&db](const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
        const SqlTranslation t = SqlTranslator(db.backend()).translate(statement);
        if (!t.ok) {
            if (error)
                *error = t.error;
            rows = columns = -1;
            return false;
        }
        const LibraryDatabase::Result r = db.run(t.sql);
        if (!r.ok) {
            if (error)
                *error = r.error;
            rows = columns = -1;
            return false;
        }
        if (!r.hasRows) {
            columns = -1;
            grid.clear();
            return true;
        }
        const QByteArray reply = QByteArray::number(r.rows) + relaywire::kSeparator + QByteArray::number(r.columns) +
                                 relaywire::kSeparator + r.cells + relaywire::kTerminator;
        const relaywire::ParsedReply parsed = relaywire::parseRowReply(reply, grid);
        rows = parsed.rows;
        columns = parsed.columns;
        if (!parsed.ok && error)
            *error = parsed.error;
        return parsed.ok;
    };
}

std::optional<qint64> numberOption(const CommandArgs& a) {
    const QString t = a.value(QStringLiteral("number")).trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n <= 0 || t.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return n;
}

}  // namespace

bool isDocumentCommand(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--home")) {
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')))
            continue;
        return a == QLatin1String("document");
    }
    return false;
}

int runDocumentCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    auto wrongUse = [&](const QString& why) {
        err << "pagora-relay document: " << why << "\n" << kUsage;
        err.flush();
        return 2;
    };
    auto failWith = [&](const QString& why) {
        err << "pagora-relay document: " << why << "\n";
        err.flush();
        return 1;
    };
    const CommandArgs a = parse(arguments);
    if (!a.error.isEmpty())
        return wrongUse(a.error);
    const QString action = a.positional.value(1);
    if (a.has(QStringLiteral("help")) || action.isEmpty()) {
        if (action.isEmpty() && !a.has(QStringLiteral("help")))
            return wrongUse(QStringLiteral("give a command: add, list or rights"));
        out << kUsage;
        out.flush();
        return 0;
    }
    const QString name = a.value(QStringLiteral("library"));
    if (name.isEmpty())
        return wrongUse(QStringLiteral("give the library with --library NAME"));

    LibrarySetup setup;
    setup.library = name;
    setup.user = logonUserName();
    std::optional<qint64> number;
    QString file;
    int rights = -1;
    if (action == QLatin1String("add")) {
        if (a.positional.size() != 3)
            return wrongUse(QStringLiteral("give one TIFF file to add"));
        file = a.positional.at(2);
        const QString kind = a.has(QStringLiteral("kind")) ? a.value(QStringLiteral("kind")).trimmed().toUpper()
                                                           : QStringLiteral("POWERDOCS");
        if (kind != QLatin1String("POWERDOCS") && kind != QLatin1String("DOCSOPEN"))
            return wrongUse(QStringLiteral("--kind is POWERDOCS or DOCSOPEN, not \"%1\"").arg(kind));
        setup.dmsKind = kind;
    } else if (action == QLatin1String("list")) {
        if (a.positional.size() != 2)
            return wrongUse(QStringLiteral("list takes no file"));
        if (a.has(QStringLiteral("number")) && !(number = numberOption(a)))
            return wrongUse(QStringLiteral("--number takes a document number"));
    } else if (action == QLatin1String("rights")) {
        if (a.positional.size() != 2)
            return wrongUse(QStringLiteral("rights takes no file"));
        if (!(number = numberOption(a)))
            return wrongUse(QStringLiteral("give the document with --number N"));
        const bool who = a.has(QStringLiteral("user")) || a.has(QStringLiteral("group"));
        const bool what = a.has(QStringLiteral("rights")) || a.has(QStringLiteral("revoke"));
        if (a.has(QStringLiteral("user")) && a.has(QStringLiteral("group")))
            return wrongUse(QStringLiteral("give either --user or --group"));
        if (a.has(QStringLiteral("rights")) && a.has(QStringLiteral("revoke")))
            return wrongUse(QStringLiteral("give either --rights or --revoke"));
        if (who != what)
            return wrongUse(QStringLiteral("--user or --group goes with --rights N or --revoke"));
        if (!who && !a.has(QStringLiteral("status")))
            return wrongUse(QStringLiteral("give --user or --group with --rights or --revoke, or --status"));
        if (a.has(QStringLiteral("rights"))) {
            bool ok = false;
            rights = a.value(QStringLiteral("rights")).trimmed().toInt(&ok);
            if (!ok || rights < 0 || rights > 255)
                return wrongUse(QStringLiteral("--rights takes a value from 0 to 255"));
        }
        if (a.has(QStringLiteral("status"))) {
            bool ok = false;
            a.value(QStringLiteral("status")).trimmed().toInt(&ok);
            if (!ok)
                return wrongUse(QStringLiteral("--status takes a whole number"));
        }
    } else {
        return wrongUse(QStringLiteral("unknown document command %1").arg(action));
    }

    RelayConfig config(a.has(QStringLiteral("home")) ? a.value(QStringLiteral("home")) : defaultRelayHome());
    QString why;
    if (!config.load(&why))
        return failWith(why);
    const RelayLibrary* lib = config.library(name);
    if (!lib)
        return failWith(
            QStringLiteral("there is no library %1 in %2 (create it with init)").arg(name, config.iniPath()));
    auto db = LibraryDatabase::open(config, *lib, QStringLiteral("document"), &why);
    if (!db)
        return failWith(QStringLiteral("cannot open the database of %1: %2").arg(name, why));
    DocumentLibrary library(setup, directStatements(*db), nullptr);

    if (action == QLatin1String("add")) {
        if (!QFileInfo(file).isFile())
            return failWith(QStringLiteral("%1 is not a file").arg(file));
        if (ImagingControl::pageCount(file) < 1)
            return failWith(QStringLiteral("%1 is not a TIFF file with pages").arg(file));
        DmsProfileFields fields;
        fields.name =
            a.has(QStringLiteral("name")) ? a.value(QStringLiteral("name")) : QFileInfo(file).completeBaseName();
        fields.author = a.value(QStringLiteral("author"));
        fields.type = a.value(QStringLiteral("type"));
        fields.comment = a.value(QStringLiteral("comment"));
        const DmsFiling f = library.fileNewDocument(QFileInfo(file).absoluteFilePath(), fields);
        if (!f.filed())
            return failWith(f.error);
        out << f.document.number << '\t' << f.document.version << '\t' << QDir::toNativeSeparators(f.document.path)
            << '\n';
        out.flush();
        return 0;
    }
    if (action == QLatin1String("list")) {
        const auto list = library.documents(number.value_or(0), &why);
        if (!list)
            return failWith(why);
        for (const LibraryDocument& d : *list)
            out << d.number << '\t' << d.version << '\t' << d.status << '\t' << QDir::toNativeSeparators(d.path)
                << '\n';
        out.flush();
        if (number && list->empty())
            return failWith(QStringLiteral("Document %1 is not in the library.").arg(*number));
        return 0;
    }
    // rights
    if (a.has(QStringLiteral("user")) || a.has(QStringLiteral("group"))) {
        const bool group = a.has(QStringLiteral("group"));
        const QString who = a.value(group ? QStringLiteral("group") : QStringLiteral("user"));
        if (!library.setRights(*number, who, group, a.has(QStringLiteral("revoke")) ? -1 : rights, &why))
            return failWith(why);
        out << (a.has(QStringLiteral("revoke")) ? QStringLiteral("Rights of %1 on document %2 revoked.")
                                                : QStringLiteral("%1 holds rights %3 on document %2."))
                   .arg(who.trimmed())
                   .arg(*number)
                   .arg(rights)
            << '\n';
    }
    if (a.has(QStringLiteral("status"))) {
        if (!library.setStatus(*number, a.value(QStringLiteral("status")), &why))
            return failWith(why);
        out << QStringLiteral("Document %1 has status %2.")
                   .arg(*number)
                   .arg(a.value(QStringLiteral("status")).trimmed())
            << '\n';
    }
    out.flush();
    return 0;
}

}  // namespace pagora
