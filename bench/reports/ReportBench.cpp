// SPDX-License-Identifier: GPL-3.0-or-later
// The audit report of 50,000 audit records: its statement through the relay, the report and
// its PDF file, against the same statement (translated) run directly on the backend with the
// rows written to a text file. Target: at most 3 times.
//   report_bench [--rows N] [--runs N] [--backend sqlite|postgres]   (PostgreSQL: PAGORA_PG_STATE
//   names the running test server)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "BenchSupport.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/SqlTranslator.h"
#include "reports/BandPainter.h"
#include "reports/ReportContent.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::bench;
using test::Backend;
using test::RelaySite;

namespace {

// Reads every person's SYSTEM_ID in id order, then inserts count audit rows through one prepared
// statement; the first failing insert stops the fill and leaves its error in *error.
bool addAudit(LibraryDatabase& db, int count, QString* error) {
    QSqlQuery ids(db.database());
    QList<qint64> people;
    if (!ids.exec(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE ORDER BY SYSTEM_ID"))) {
        *error = QStringLiteral("no people");
        return false;
    }
    while (ids.next())
        people << ids.value(0).toLongLong();
    QSqlQuery q(db.database());
    // The six placeholders are bound by position with addBindValue, so the bind calls below must
    // follow the column order of this statement.
    q.prepare(
        QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE, USER_ID, ACTION, BATCH_ID, ACTIVITY_DATE, "
                       "ACTIVITY_TIME) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDateTime first(QDate(2006, 1, 2), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        // Each record is 97 seconds after the one before it, so i = 3 falls at 08:04:51 on the
        // first day.
        const QDateTime at = first.addSecs(qint64(i) * 97);
        // Because 7 and 8 share no factor, every run of eight consecutive rows holds each action
        // from 0 to 7 exactly once; for example, i = 4 gives 28 % 8 = 4.
        const int action = (i * 7) % 8;
        // Forty consecutive rows share one batch name, numbered i / 40 and zero-padded to five
        // digits, so i = 85 gives INV00002.
        const QString batch = QStringLiteral("INV%1").arg(i / 40, 5, 10, QLatin1Char('0'));
        // Only actions 4 and 3 carry a message. For i = 4 it reads "4 pages remaining" with
        // document number 100004; every other action stores an empty message.
        q.addBindValue(action == 4 ? QStringLiteral("6 pages have been profiled.  %1 pages remaining.  "
                                                    "Document number is:  %2")
                                         .arg(i % 30)
                                         .arg(100000 + i)
                       : action == 3 ? batch + QStringLiteral(" has been QA'd.  Current page count:  24")
                                     : QString());
        // The rows cycle through the people in id order, so with eight people, row 9 goes to the
        // second id again.
        q.addBindValue(people.at(i % people.size()));
        q.addBindValue(action);
        q.addBindValue(batch);
        // ACTIVITY_DATE keeps the full date and time, while ACTIVITY_TIME keeps only the time of
        // day.
        q.addBindValue(at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        q.addBindValue(at.toString(QStringLiteral("hh:mm:ss")));
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

}  // namespace

// For each selected backend, fills a library, then, for each dialect, times the report through the
// relay against the translated statement run directly, and prints the median pair as one figure.
int main(int argc, char** argv) {
    // The PDF's fonts need Qt's graphical part; the offscreen platform gives it without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    findRelayProgram(QCoreApplication::applicationFilePath());
    const QStringList args = QCoreApplication::arguments();
    // Returns the argument after the flag as an int. A flag given last or followed by a non-number
    // yields 0, since toInt of an empty or invalid string is 0.
    auto option = [&](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 ? args.value(at + 1).toInt() : fallback;
    };
    const int rows = option("--rows", 50000);
    const int runs = option("--runs", 3);
    const qsizetype backendAt = args.indexOf(QStringLiteral("--backend"));
    // Without --backend, both backends run; with it, only the one whose backendName matches.
    const QString only = backendAt >= 0 ? args.value(backendAt + 1) : QString();
    int failures = 0;
    QTemporaryDir out;

    for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        if (!only.isEmpty() && only != backendName(backend))
            continue;
        QString why;
        auto site = RelaySite::create(backend, &why);
        // A backend that cannot be set up is skipped with its reason and does not count as a
        // failure.
        if (!site) {
            std::fprintf(stderr, "report_bench: %s skipped: %s\n", qPrintable(backendName(backend)), qPrintable(why));
            continue;
        }
        QList<QStringList> people;
        // Eight people, where USER1 alone gets PAGORA_ADMIN, so addAudit spreads the rows over
        // eight ids.
        for (int i = 1; i <= 8; ++i)
            people << QStringList{QStringLiteral("USER%1").arg(i), QStringLiteral("Person Number %1").arg(i),
                                  i == 1 ? QStringLiteral("PAGORA_ADMIN") : QStringLiteral("PAGORA_SCAN")};
        // A library that cannot be filled ends the whole program with 1 instead of skipping the
        // backend.
        if (!populate(
                *site, people, [&](LibraryDatabase& db) { return addAudit(db, rows, &why); }, &why)) {
            std::fprintf(stderr, "report_bench: cannot fill the library: %s\n", qPrintable(why));
            return 1;
        }
        RelayConfig config(site->home());
        config.load(&why);
        // A second connection straight to the backend, outside the relay, that the baseline
        // queries.
        auto direct =
            LibraryDatabase::open(config, *config.library(RelaySite::library()), QStringLiteral("direct"), &why);
        const SqlBackend sqlBackend = backend == Backend::Sqlite ? SqlBackend::SQLite : SqlBackend::PostgreSQL;

        // Each dialect gets its own relay server started with --dialect. The client and identity
        // are set again before each report run.
        for (bool oracle : {true, false}) {
            const QString server = site->serve(
                {QStringLiteral("--dialect"), oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver")}, &why);
            if (server.isEmpty()) {
                std::fprintf(stderr, "report_bench: %s\n", qPrintable(why));
                return 1;
            }
            connectClient(server, RelaySite::library());
            setDmsIdentity(std::make_unique<FixedIdentity>(QStringLiteral("USER1"), RelaySite::library()));
            const AuditCriteria everything;
            // The baseline runs the same statement after translation to the backend's SQL, so both
            // sides return the same rows.
            const SqlTranslation translated = SqlTranslator(sqlBackend).translate(auditStatement(everything, oracle));
            const QString pdf = out.filePath(QStringLiteral("audit.pdf"));
            const QString text = out.filePath(QStringLiteral("audit.txt"));

            int reportRows = 0, pages = 0;
            double loadMs = 0;
            // Only r.load() is in loadMs, so the printed relay time is that of the last run. Row
            // and page counts are set only after a successful load.
            auto report = [&] {
                AuditReport r(everything, oracle);
                QElapsedTimer loading;
                loading.start();
                const bool loaded = r.load();
                loadMs = double(loading.nsecsElapsed()) / 1e6;
                if (!loaded) {
                    std::fprintf(stderr, "report_bench: %s\n", qPrintable(r.query().error()));
                    return;
                }
                BandPainter painter(r);
                QString error;
                if (!painter.writePdf(pdf, QDateTime::currentDateTime(), &error))
                    std::fprintf(stderr, "report_bench: %s\n", qPrintable(error));
                reportRows = r.query().rows();
                pages = painter.pagesPainted();
            };
            int directRows = 0;
            // The rows are read forward only and written tab-separated, one line each; directRows
            // counts them for the check below.
            auto onBackend = [&] {
                QSqlQuery q(direct->database());
                q.setForwardOnly(true);
                q.exec(translated.sql);
                QFile file(text);
                file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                QTextStream s(&file);
                const int columns = q.record().count();
                int n = 0;
                while (q.next()) {
                    for (int c = 0; c < columns; ++c)
                        s << (c ? "\t" : "") << q.value(c).toString();
                    s << '\n';
                    ++n;
                }
                s.flush();
                directRows = n;
            };
            QList<double> reportTimes, directTimes;
            // Report and baseline runs alternate, so both meet the same machine load.
            for (int i = 0; i < runs; ++i) {
                reportTimes << medianMs(1, report);
                directTimes << medianMs(1, onBackend);
            }
            // Sorting puts the median at index runs / 2; with the default of 3 runs, that is index
            // 1.
            std::sort(reportTimes.begin(), reportTimes.end());
            std::sort(directTimes.begin(), directTimes.end());
            // The row counts come from the last run of each side, and a mismatch is counted but
            // the figure is still printed.
            if (reportRows != rows || directRows != rows) {
                std::fprintf(stderr, "report_bench: %d rows in the report, %d direct, %d expected\n", reportRows,
                             directRows, rows);
                ++failures;
            }
            std::fprintf(stderr,
                         "report_bench: %d rows, %d pages, PDF %lld bytes; the statement through the relay "
                         "took %.0f ms of the last run\n",
                         reportRows, pages, qlonglong(QFile(pdf).size()), loadMs);
            // The figure name carries the rows in thousands, so 50000 rows give "audit_50k",
            // followed by the backend and dialect. The value is the report median, the baseline is
            // the direct median, and the target is 3.0.
            printFigure(QStringLiteral("reports.audit_%1k_pdf_%2_%3_ms")
                            .arg(rows / 1000)
                            .arg(backendName(backend), oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver")),
                        reportTimes.at(runs / 2), directTimes.at(runs / 2), 3.0, 0);
        }
    }
    // The program exits with 1 if any backend and dialect pair returned the wrong number of rows.
    return failures ? 1 : 0;
}
