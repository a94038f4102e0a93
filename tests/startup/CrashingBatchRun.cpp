// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch profile that dies on the spot at a chosen file step, as a killed process or a
// power cut leaves it: no clean-up runs. PAGORA_CRASH_AT="step:n:pattern" ends the process
// (exit code 86) before the n-th step of that kind (create, write, sync, truncate, rename)
// whose path matches the regular expression.
#include <unistd.h>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

#include "imaging/SafeFile.h"
#include "profiling/BatchProfileCommand.h"

using namespace pagora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pagora"));
    const QStringList at = qEnvironmentVariable("PAGORA_CRASH_AT").split(QLatin1Char(':'));
    if (at.size() != 3) {
        std::fputs("PAGORA_CRASH_AT=step:n:pattern is needed\n", stderr);
        return 2;
    }
    const QStringList names{QStringLiteral("create"), QStringLiteral("write"), QStringLiteral("sync"),
                            QStringLiteral("truncate"), QStringLiteral("rename")};
    const IoStep step = IoStep(names.indexOf(at[0]));
    const int n = at[1].toInt();
    const QRegularExpression pattern(at[2]);
    int seen = 0;
    setIoFaultHook([=, &seen](IoStep s, const QString& path, uint64_t) {
        if (s == step && pattern.match(path).hasMatch() && ++seen == n) {
            std::fflush(stdout);
            ::_exit(86);
        }
        return 0;
    });
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("profile"))
        args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return BatchProfileCommand::run(args, out, err);
}
