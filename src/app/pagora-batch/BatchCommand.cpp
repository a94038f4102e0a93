// SPDX-License-Identifier: GPL-3.0-or-later
// `pagora-batch batch VERB ...`: the site's batches without a window.
#include <QTextStream>
#include <cstdio>

#include "BatchCommands.h"
#include "BatchSite.h"

namespace pagora::batch {

namespace {

struct SubVerb {
    const char* name;
    int (*run)(QStringList& args, BatchSite& site, QTextStream& out, QTextStream& err);
    const char* usage;  // the arguments after the verb, then its description
};

// One row per verb.
const SubVerb kVerbs[] = {
    {"list", runBatchList,
     "[--type N] [--user ID] [--name PREFIX] [--sort CODE]\n"
     "      the batches the user may see, one line each: name, pages, date, time, scanned by,\n"
     "      QA user, profile user, in use by, QA'd, message (tab-separated). --type is the\n"
     "      batch list's search type (0 to 11; 6 to 11 for administrators), --user the chosen\n"
     "      user of types 6 to 9, --name the prefix of type 5, --sort the sort code (0 to 9,\n"
     "      100 to 109)"},
    {"create", runBatchCreate,
     "NAME --file PAGES.tif --pages N --qa USER --profile USER [--scan-user USER] [--message TEXT]\n"
     "      creates the batch as the batch window does: the same checks, the batch file\n"
     "      <NAME>.tif in the batch location (its pages copied as stored), then the record;\n"
     "      the scan user is the current user unless named"},
    {"show", runBatchShow, "NAME\n      the batch's record, one field a line"},
    {"delete", runBatchDelete,
     "NAME [--message TEXT]\n"
     "      deletes the batch as the batch list's Delete does: the record, then the batch\n"
     "      file, copied into the Deleted folder first (a failed copy keeps the file)"},
    {"unlock", runBatchUnlock, "NAME\n      unlocks a batch in use (administrators, or the user who has it open)"},
};

void usage(FILE* out) {
    QString text = QStringLiteral("Usage: pagora-batch batch VERB [ARGUMENTS] [SITE OPTIONS]\n\nVerbs:\n");
    for (const SubVerb& v : kVerbs)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(v.name), QString::fromUtf8(v.usage));
    text += QStringLiteral("\nSite options:\n") + QString::fromUtf8(batchSiteUsage()) +
            QStringLiteral("\nExit codes: 0 done, 1 failed (the reason on stderr), 2 wrong use.\n");
    std::fputs(text.toUtf8().constData(), out);
}

}  // namespace

int runBatchCommand(const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString verb = args.takeFirst();
    for (const SubVerb& v : kVerbs) {
        if (verb != QLatin1String(v.name))
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            usage(stdout);
            return 0;
        }
        QTextStream out(stdout);
        QTextStream err(stderr);
        BatchSite site;
        QString why;
        const int opened = openBatchSite(args, site, &why);
        if (opened != 0) {
            err << "pagora-batch batch " << verb << ": " << why << "\n";
            if (opened == 2)
                err << "Try 'pagora-batch batch --help'.\n";
            return opened;
        }
        const int code = v.run(args, site, out, err);
        out.flush();
        err.flush();
        return code;
    }
    std::fprintf(stderr, "pagora-batch batch: unknown verb '%s'\n\n", qPrintable(verb));
    usage(stderr);
    return 2;
}

}  // namespace pagora::batch
