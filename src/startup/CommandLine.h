// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

namespace pagora {

// What a command line asks for, by the start-up table.
enum class CommandKind {
    StandAlone,  // "NODOCS" (or empty)
    Debug,       // "DEBUG": stand-alone with the scanner questions
    Batch,       // "BATCH" or "NOBATCH"
    Edit,        // "EDIT " + file
    DmsFile,     // other text that contains EDIT or BATCH: DMS set-up, then the text is a file name
    SingleFile,  // any other text: a file name
};

struct CommandLine {
    CommandKind kind = CommandKind::StandAlone;
    QString upper;     // the whole line in upper case, trimmed, one leading "-" dropped
    QString fileName;  // Edit, DmsFile, SingleFile: the file, quotes removed, case kept
    bool singleInstanceTest = false;

    bool isStandAlone() const { return kind == CommandKind::StandAlone || kind == CommandKind::Debug; }
    bool isDms() const {
        return kind == CommandKind::Batch || kind == CommandKind::Edit || kind == CommandKind::DmsFile;
    }
};

// The arguments after the program name, joined with blanks as one command line.
QString joinArguments(const QStringList& args);
CommandLine parseCommandLine(const QString& raw);
QString commandKindName(CommandKind kind);

// A print request among the inter-process commands: the text between the first
// two double quotes of a command that contains "[PRINT(" (upper case), else nullopt.
bool isPrintCommand(const QString& command, QString* file);

}  // namespace pagora
