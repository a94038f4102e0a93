// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/CommandLine.h"

namespace pagora {

QString joinArguments(const QStringList& args) {
    // Arguments are joined with single blanks and no quoting. An empty list gives "".
    return args.join(QLatin1Char(' '));
}

QString commandKindName(CommandKind kind) {
    switch (kind) {
        case CommandKind::StandAlone:
            return QStringLiteral("stand-alone");
        case CommandKind::Debug:
            return QStringLiteral("debug");
        case CommandKind::Batch:
            return QStringLiteral("batch");
        case CommandKind::Edit:
            return QStringLiteral("edit");
        case CommandKind::DmsFile:
            return QStringLiteral("dms-file");
        case CommandKind::SingleFile:
            return QStringLiteral("single-file");
    }
    // This is reached only for a value outside the enumeration, and gives "".
    return {};
}

CommandLine parseCommandLine(const QString& raw) {
    CommandLine cl;
    const QString trimmed = raw.trimmed();
    const QString trimmedUpper = trimmed.toUpper();
    // The test uses the trimmed text as typed. Only "BATCH", "-NODOCS" and "-DEBUG" in any case
    // set it; an empty line, "NODOCS" and "-BATCH" do not.
    cl.singleInstanceTest = trimmedUpper == QLatin1String("BATCH") || trimmedUpper == QLatin1String("-NODOCS") ||
                            trimmedUpper == QLatin1String("-DEBUG");

    // The mode is decided on the upper-case text; the file name keeps its case
    // (file names on this system are case-sensitive).
    QString text = trimmed;
    if (text.isEmpty())
        text = QStringLiteral("NODOCS");
    // Only one dash is removed, so "--debug" becomes "-DEBUG" and then falls through to
    // SingleFile.
    if (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    cl.upper = text.toUpper();

    // All double quotes are removed, not only the outer ones, then one leading "EDIT " in any
    // case. Example: EDIT "/scan/a b.tif" gives /scan/a b.tif.
    auto fileFrom = [](QString t) {
        t.remove(QLatin1Char('"'));
        if (t.toUpper().startsWith(QLatin1String("EDIT ")))
            t.remove(0, 5);
        return t.trimmed();
    };

    // The order of these tests matters. Exact keywords come first, then the "EDIT " prefix, then
    // any EDIT or BATCH in the text: "EDITOR.TIF" becomes DmsFile with the file name "EDITOR.TIF".
    if (cl.upper == QLatin1String("NODOCS")) {
        cl.kind = CommandKind::StandAlone;
    } else if (cl.upper == QLatin1String("DEBUG")) {
        cl.kind = CommandKind::Debug;
    } else if (cl.upper == QLatin1String("BATCH") || cl.upper == QLatin1String("NOBATCH")) {
        cl.kind = CommandKind::Batch;
    } else if (cl.upper.startsWith(QLatin1String("EDIT "))) {
        cl.kind = CommandKind::Edit;
        cl.fileName = fileFrom(text);
    } else if (cl.upper.contains(QLatin1String("EDIT")) || cl.upper.contains(QLatin1String("BATCH"))) {
        cl.kind = CommandKind::DmsFile;
        // The file name comes from the text with its dash dropped: "-mybatch.tif" gives
        // "mybatch.tif".
        cl.fileName = fileFrom(text);
    } else {
        cl.kind = CommandKind::SingleFile;
        // The leading dash is part of the text only for the table's keywords; a file keeps its name.
        cl.fileName = fileFrom(trimmed);
    }
    return cl;
}

bool isPrintCommand(const QString& command, QString* file) {
    // The "[PRINT(" marker is matched in any case.
    if (!command.toUpper().contains(QLatin1String("[PRINT(")))
        return false;
    const int first = command.indexOf(QLatin1Char('"'));
    // For [PRINT("a.tif")] the file is a.tif. With no closing quote it runs to the end of the
    // command. With no quote at all the file is empty, but the result is still true.
    const int second = first < 0 ? -1 : command.indexOf(QLatin1Char('"'), first + 1);
    if (file)
        *file = first < 0 ? QString() : command.mid(first + 1, (second < 0 ? command.size() : second) - first - 1);
    return true;
}

}  // namespace pagora
