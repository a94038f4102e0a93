// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch: the workstation's runs without a window, for stations driven by scripts.
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "AnnotateCommand.h"
#include "BatchCommands.h"
#include "ProfileCommand.h"
#include "SendCommand.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    const char* summary;
};

// One row per subcommand.
const Command kCommands[] = {
    {"scan", pagora::batch::runScanCommand, "scan pages into a TIFF file with a job type"},
    {"profile", runProfileCommand, "split a batch into documents and store them"},
    {"batch", pagora::batch::runBatchCommand, "create, list, show, delete and unlock the batches of a site"},
    {"annotate", runAnnotateCommand, "put a rubber stamp on a page"},
    {"flatten", runFlattenCommand, "copy a file with its annotations burnt in"},
    {"send", runSendCommand, "send files by e-mail with the stored SMTP settings"},
};

void usage(FILE* out) {
    std::fputs("Usage: pagora-batch COMMAND [OPTIONS] ...\n\nCommands:\n", out);
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fputs("\n'pagora-batch COMMAND --help' describes a command.\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    // The audit stamp draws its text with Qt's fonts, which need Qt's graphical part; the
    // offscreen platform gives it without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pagora"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    std::fprintf(stderr, "pagora-batch: unknown command '%s'\n\n", qPrintable(name));
    usage(stderr);
    return 2;
}
