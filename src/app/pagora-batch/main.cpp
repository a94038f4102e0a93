// SPDX-License-Identifier: GPL-3.0-or-later
// Headless work on batches: one subcommand per job.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "ProfileCommand.h"

namespace {

const char* kUsage =
    "Usage: pagora-batch COMMAND [arguments]\n"
    "\n"
    "Commands:\n"
    "  profile FILE.tif [options]   split a batch into documents and store them\n"
    "\n"
    "'pagora-batch COMMAND --help' describes a command.\n";

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
};

const Command kCommands[] = {
    {"profile", runProfileCommand},
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagora-batch"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const Command& command : kCommands)
        if (name == QLatin1String(command.name))
            return command.run(args);
    std::fprintf(stderr, "pagora-batch: unknown command '%s'\n%s", name.toLocal8Bit().constData(), kUsage);
    return 2;
}
