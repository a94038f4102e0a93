// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportCommand.h"

#include <QDateTime>
#include <QTextStream>
#include <cstdio>

#include "BatchSite.h"
#include "db/USERTABLE.h"
#include "reports/BandPainter.h"
#include "reports/ReportContent.h"
#include "startup/Globals.h"

using namespace pagora;

namespace {

const char* kUsage =
    "Usage: pagora-batch report audit [--from DATE --to DATE] [--batch NAME] [--user ID] [--action ACTION]\n"
    "                               --pdf OUT.pdf [site options]\n"
    "       pagora-batch report statistics [--from DATE --to DATE] [--user ID] --pdf OUT.pdf [site options]\n"
    "\n"
    "Writes the audit report (the audit records chosen, oldest first) or the statistics report\n"
    "(each user's actions counted, with totals) of the site's audit trail to a PDF file, as the\n"
    "batch list's Reports menu prints them. Only administrators may.\n"
    "\n"
    "  --from DATE, --to DATE  the date range, both days included (YYYY-MM-DD or DD/MM/YYYY)\n"
    "  --batch NAME            one batch (audit report)\n"
    "  --user ID               one user\n"
    "  --action ACTION         one action (audit report): CREATED BATCH, MODIFIED BATCH,\n"
    "                          DELETED BATCH, QA'D BATCH, PROFILED BATCH, CHANGED BATCH NAME,\n"
    "                          UNLOCKED BATCH, or its code\n"
    "  --pdf OUT.pdf           the file to write (required)\n";

// Tries the formats in order and returns the first valid reading, so a slash date is read day
// first. An empty or unmatched text gives an invalid date.
QDate parseDate(const QString& text) {
    for (const char* format : {"yyyy-MM-dd", "dd/MM/yyyy", "d/M/yyyy", "yyyy.M.d"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// Prints the reason to stderr and returns the given exit code unchanged, so that a caller can
// write "return fail(...)".
int fail(int code, const QString& reason) {
    std::fprintf(stderr, "pagora-batch report: %s\n", qPrintable(reason));
    return code;
}

}  // namespace

int runReportCommand(const QStringList& arguments) {
    QStringList args = arguments;
    // --help or -h anywhere in the arguments prints both usages and exits 0, before the report
    // kind is checked.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        std::fputs(batch::batchSiteUsage(), stdout);
        return 0;
    }
    if (args.isEmpty())
        return fail(2, QStringLiteral("audit or statistics?\n\n") + QString::fromLatin1(kUsage));
    // The first argument must be the report kind; it is removed, so the loop below sees only
    // options.
    const QString kind = args.takeFirst();
    const bool audit = kind == QLatin1String("audit");
    if (!audit && kind != QLatin1String("statistics"))
        return fail(2, QStringLiteral("unknown report '%1' (audit or statistics)").arg(kind));

    QString from, to, batchName, user, action, pdf;
    QStringList siteArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* target = a == QLatin1String("--from")     ? &from
                          : a == QLatin1String("--to")     ? &to
                          : a == QLatin1String("--batch")  ? &batchName
                          : a == QLatin1String("--user")   ? &user
                          : a == QLatin1String("--action") ? &action
                          : a == QLatin1String("--pdf")    ? &pdf
                                                           : nullptr;
        if (!target) {
            // Site options are collected rather than parsed here, so openBatchSite checks them. A
            // trailing --relay or --library is passed alone, so openBatchSite reports the missing
            // value.
            if (a == QLatin1String("--relay") || a == QLatin1String("--library")) {
                siteArgs << a;
                if (i + 1 < args.size())
                    siteArgs << args[++i];
                continue;
            }
            return fail(2, QStringLiteral("unknown option '%1'").arg(a));
        }
        if (i + 1 >= args.size())
            return fail(2, QStringLiteral("%1 needs a value").arg(a));
        *target = args[++i];
    }
    if (pdf.isEmpty())
        return fail(2, QStringLiteral("--pdf OUT.pdf is required"));
    if (!audit && (!batchName.isEmpty() || !action.isEmpty()))
        return fail(2, QStringLiteral("--batch and --action belong to the audit report"));
    // Either both dates or neither; when neither is given, the dates are not used at all.
    if (from.isEmpty() != to.isEmpty())
        return fail(2, QStringLiteral("--from and --to go together"));
    const QDate start = parseDate(from), end = parseDate(to);
    const bool useDates = !from.isEmpty();
    if (useDates && (!start.isValid() || !end.isValid()))
        return fail(2, QStringLiteral("a date is YYYY-MM-DD or DD/MM/YYYY"));
    // Compares whole days, so equal start and end dates select that one day.
    if (useDates && end < start)
        return fail(2, QStringLiteral("End Date cannot be earlier than Start Date!"));
    // The action text is mapped to its code for both reports; anything the mapping calls
    // kNoSuchAction is wrong use.
    const int code = auditActionCode(action);
    if (code == kNoSuchAction)
        return fail(2, QStringLiteral("unknown action '%1'").arg(action));
    // Batch names longer than 12 characters are refused before any database work.
    if (batchName.size() > 12)
        return fail(2, QStringLiteral("a batch name has at most 12 characters"));

    batch::BatchSite site;
    QString error;
    // openBatchSite's own code (1 or 2) becomes the exit code with its reason.
    if (const int opened = batch::openBatchSite(siteArgs, site, &error); opened != 0)
        return fail(opened, error);
    // Stricter than opening the site, which also admits profile and scan users: only the admin set
    // may write reports.
    if (!site.users->moAdminUsers.contains(site.users->CurrentUserID))
        return fail(1, QStringLiteral("%1 is not an administrator: only administrators print reports")
                           .arg(site.users->CurrentUserID));

    std::unique_ptr<ReportContent> report;
    bool loaded = false;
    int rows = 0;
    // The two reports count their rows differently: the audit report counts the query's rows, and
    // the statistics report counts its summary lines.
    if (audit) {
        AuditCriteria c;
        c.useDates = useDates;
        c.startDate = start;
        c.endDate = end;
        c.batchName = batchName;
        c.userId = user;
        c.action = code;
        auto r = std::make_unique<AuditReport>(c, g().gbOracle);
        loaded = r->load();
        error = r->query().error();
        rows = r->query().rows();
        report = std::move(r);
    } else {
        StatisticsCriteria c;
        c.useDates = useDates;
        c.startDate = start;
        c.endDate = end;
        c.userId = user;
        auto r = std::make_unique<StatisticsReport>(c, g().gbOracle);
        loaded = r->load();
        error = r->query().error();
        rows = int(r->lines().size());
        report = std::move(r);
    }
    // A failed load reports the query's error text, which was taken before the report was moved
    // into report.
    if (!loaded)
        return fail(1, QStringLiteral("the report could not be read from the database: ") + error);
    BandPainter painter(*report);
    // The current time is passed to the painter together with the output path.
    if (!painter.writePdf(pdf, QDateTime::currentDateTime(), &error))
        return fail(1, error);
    QTextStream out(stdout);
    // Prints the PDF path, the row count and the pages painted, separated by tabs.
    out << pdf << '\t' << rows << '\t' << painter.pagesPainted() << Qt::endl;
    return 0;
}
