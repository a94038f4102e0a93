// SPDX-License-Identifier: GPL-3.0-or-later
// The batch list's search over 10,000 batches: through the relay (client, wire,
// translation, backend, reply) against the same translated query run directly
// on the backend in this process, and the batch list's refresh and header sort over
// the same 10,000 batches against that query. Target: at most 2 times.
//   relay_search_bench [--rows N] [--runs N] [--backend sqlite|postgres]   (PostgreSQL: PAGORA_PG_STATE names the
//   running test server)
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>

#include "BenchSupport.h"
#include "batches/frmProcessingCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/RelayWire.h"
#include "db/USERTABLE.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayConfig.h"
#include "db/relay/SqlTranslator.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::bench;
using test::Backend;
using test::RelaySite;

namespace {

// The batch list opens nothing here: only its search and sort are timed.
class NoWindows final : public BatchListActions {
  public:
    // Every action does nothing, and openInViewer reports that nothing was opened.
    void unloadViewer() override {}
    bool openInViewer(const ViewerRequest&) override { return false; }
    void openNewBatch() override {}
    void openBatchForEdit(const QString&, bool) override {}
};

// Reads every PEOPLE system id in ascending order, then inserts count batches through one prepared
// statement, binding new values on each pass. For example, i = 0 gives QA_COMPLETE Y (0 % 3),
// QA_USER 0 (0 % 17), USERTO and USERFROM the second and third ids, INUSEBY the fourth id (0 % 11)
// and 1 page.
bool addBatches(LibraryDatabase& db, int count, QString* error) {
    QSqlQuery ids(db.database());
    QList<qint64> people;
    if (!ids.exec(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE ORDER BY SYSTEM_ID"))) {
        *error = QStringLiteral("no people");
        return false;
    }
    while (ids.next())
        people << ids.value(0).toLongLong();
    QSqlQuery q(db.database());
    q.prepare(
        QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, QA_COMPLETE, QA_USER, USERTO, USERFROM, INUSEBY, "
                       "PAGES, MESSAGE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        // The names are padded to six digits, so i = 42 gives B000042.
        q.addBindValue(QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(i % 3 == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        q.addBindValue(i % 17 == 0 ? 0 : people.at(i % people.size()));
        q.addBindValue(people.at((i + 1) % people.size()));
        q.addBindValue(people.at((i + 2) % people.size()));
        q.addBindValue(i % 11 == 0 ? people.at((i + 3) % people.size()) : 0);
        // Page counts cycle from 1 to 400: i = 399 gives 400, and i = 400 gives 1 again.
        q.addBindValue(1 + i % 400);
        q.addBindValue(QStringLiteral("Batch %1 from the morning post, please check the invoices").arg(i));
        // On failure, error holds the statement text.
        if (!q.exec()) {
            *error = q.lastQuery();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    findRelayProgram(QCoreApplication::applicationFilePath());
    const QStringList args = QCoreApplication::arguments();
    // Defaults to 10000 rows and 15 runs. A flag given without a value reads as 0.
    const int rows = args.contains(QStringLiteral("--rows"))
                         ? args.value(args.indexOf(QStringLiteral("--rows")) + 1).toInt()
                         : 10000;
    const int runs =
        args.contains(QStringLiteral("--runs")) ? args.value(args.indexOf(QStringLiteral("--runs")) + 1).toInt() : 15;
    int failures = 0;

    // --secure: a secured site (TLS, login, the statement check); the figures end in "_tls".
    const bool secure = args.contains(QStringLiteral("--secure"));
    const QString tls = secure ? QStringLiteral("_tls") : QString();
    // With --backend, only the named backend runs. A value matching neither "sqlite" nor
    // "postgres" skips both.
    const QString only = args.contains(QStringLiteral("--backend"))
                             ? args.value(args.indexOf(QStringLiteral("--backend")) + 1)
                             : QString();
    for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        if (!only.isEmpty() && only != backendName(backend))
            continue;
        QString why;
        auto site = secure ? RelaySite::createSecured(backend, &why) : RelaySite::create(backend, &why);
        if (!site) {
            std::fprintf(stderr, "relay_search_bench: %s skipped: %s\n", qPrintable(backendName(backend)),
                         qPrintable(why));
            continue;
        }
        QList<QStringList> people;
        // USER1 is the administrator and the other eleven users are scanners. USER1 is the
        // identity used below, so the timed search is an administrator's.
        for (int i = 1; i <= 12; ++i)
            people << QStringList{QStringLiteral("USER%1").arg(i), QStringLiteral("Person Number %1").arg(i),
                                  i == 1 ? QStringLiteral("PAGORA_ADMIN") : QStringLiteral("PAGORA_SCAN")};
        if (secure)  // the user this machine logs in as
            people << QStringList{relayLoginUser(), QStringLiteral("Bench Operator"), QStringLiteral("PAGORA_ADMIN")};
        // The batches are inserted in populate's single transaction. A failure ends the program
        // with 1.
        if (!populate(
                *site, people, [&](LibraryDatabase& db) { return addBatches(db, rows, &why); }, &why)) {
            std::fprintf(stderr, "relay_search_bench: cannot fill the library: %s\n", qPrintable(why));
            return 1;
        }
        // A second direct connection, named "direct", supplies the in-process baselines.
        RelayConfig config(site->home());
        config.load(&why);
        auto direct =
            LibraryDatabase::open(config, *config.library(RelaySite::library()), QStringLiteral("direct"), &why);
        // The translator's dialect is chosen to match the backend, so the direct query is the same
        // SQL that the backend runs for the relay.
        const SqlBackend sqlBackend = backend == Backend::Sqlite ? SqlBackend::SQLite : SqlBackend::PostgreSQL;
        if (secure) {
            // In secure mode the enrolment is set on the relay client before either dialect's
            // server is served and connected.
            const auto enrolment = site->enrol(QStringLiteral("BENCH"), &why);
            if (!enrolment) {
                std::fprintf(stderr, "relay_search_bench: %s\n", qPrintable(why));
                return 1;
            }
            relayClient().setEnrolment(enrolment);
        }

        // Each backend is measured twice, with the relay started in the oracle dialect and then in
        // the sqlserver dialect. The figure names record which.
        for (bool oracle : {true, false}) {
            const QString server = site->serve(
                {QStringLiteral("--dialect"), oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver")}, &why);
            if (server.isEmpty()) {
                std::fprintf(stderr, "relay_search_bench: %s\n", qPrintable(why));
                return 1;
            }
            connectClient(server, RelaySite::library());
            // The identity and the tables are rebuilt for each server after connectClient, so they
            // read through the new relay.
            setDmsIdentity(std::make_unique<FixedIdentity>(QStringLiteral("USER1"), RelaySite::library()));
            USERTABLE users;
            users.Refresh();
            AUDITTABLE audit(users);
            BATCHTABLE batches(users, audit);
            const QString statement = batches.searchStatement();  // an administrator's "All available batches"
            // Translated once, outside the timed parts, so onBackend times only execution and
            // reading.
            const SqlTranslation translated = SqlTranslator(sqlBackend).translate(statement);

            int relayRows = 0;
            // Both sides read every cell as text, as the batch list does.
            auto throughRelay = [&] {
                SqlGrid grid;
                int r = 0, c = 0;
                gbRunSQL(statement, grid, r, c);
                qsizetype bytes = 0;
                for (int row = 0; row < r; ++row) {
                    for (int col = 0; col < c; ++col)
                        bytes += grid.cell(row, col).size();
                }
                // The row count is kept only when some cell had text. An all-empty result records
                // -1, which then fails the row check below.
                relayRows = bytes > 0 ? r : -1;
            };
            int directRows = 0;
            auto onBackend = [&] {
                QSqlQuery q(direct->database());
                // Forward-only reading, as the loop below visits each row once.
                q.setForwardOnly(true);
                q.exec(translated.sql);
                const int columns = q.record().count();
                int n = 0;
                qsizetype bytes = 0;
                while (q.next()) {
                    for (int c = 0; c < columns; ++c)
                        bytes += q.value(c).toString().size();
                    ++n;
                }
                directRows = bytes > 0 ? n : -1;
            };
            // With PAGORA_BENCH_DETAIL set, the relay's cost is split into the raw socket
            // exchange, reply parsing and a native run. These are printed on stderr only, not as
            // figures.
            if (qEnvironmentVariableIsSet("PAGORA_BENCH_DETAIL")) {
                QTcpSocket raw;
                // The port is the part of the server string after the colon.
                raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.section(QLatin1Char(':'), 1).toUInt()));
                raw.waitForConnected();
                QByteArray reply;
                const double rawMs = medianMs(3, [&] {
                    reply.clear();
                    raw.write(relaywire::statementLine(RelaySite::library(), statement));
                    // Reads until the reply ends with the end marker, or until 30 s pass with no
                    // data.
                    while (!reply.endsWith("EOT__EOT") && raw.waitForReadyRead(30000))
                        reply += raw.readAll();
                });
                SqlGrid grid;
                // Parses the last reply captured by the raw exchange above.
                const double parseMs = medianMs(5, [&] { relaywire::parseRowReply(reply, grid); });
                const double nativeMs = medianMs(5, [&] { direct->run(translated.sql); });
                std::fprintf(stderr,
                             "detail: raw exchange %.1f ms for %lld bytes, parse %.1f ms, native run here %.1f ms\n",
                             rawMs, qlonglong(reply.size()), parseMs, nativeMs);
            }
            throughRelay();  // warm both paths
            onBackend();
            // Alternate the two, so that both meet the same load on a shared machine.
            QList<double> relayTimes, directTimes;
            // Each medianMs(1, …) is a single timed run. Sorting and taking index runs / 2 gives
            // the median: with 15 runs, that is index 7.
            for (int i = 0; i < runs; ++i) {
                relayTimes << medianMs(1, throughRelay);
                directTimes << medianMs(1, onBackend);
            }
            std::sort(relayTimes.begin(), relayTimes.end());
            std::sort(directTimes.begin(), directTimes.end());
            const double relayMs = relayTimes.at(runs / 2);
            const double directMs = directTimes.at(runs / 2);
            // The row check uses the counts left by the last run of each path.
            if (relayRows != rows || directRows != rows) {
                std::fprintf(stderr, "relay_search_bench: %d rows through the relay, %d direct, %d expected\n",
                             relayRows, directRows, rows);
                ++failures;
            }
            // The ratio is relay time over direct time, checked against the target of 2.0.
            printFigure(
                QStringLiteral("db.batch_search_%1k_%2_%3%4_ms")
                    .arg(rows / 1000)
                    .arg(backendName(backend), oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver"), tls),
                relayMs, directMs, 2.0);
            // One small statement as the workstations send most of theirs (a setting read), in
            // microseconds: with --secure it carries TLS and the statement check.
            {
                const QString small = QStringLiteral(
                    "SELECT DOCSADM.PA_CONFIG.VALUE,DOCSADM.PA_CONFIG.SETTING FROM DOCSADM.PA_CONFIG "
                    "WHERE DOCSADM.PA_CONFIG.SETTING='Batch Location'");
                // The direct side runs the translated form of the same statement.
                const QString smallSql = SqlTranslator(sqlBackend).translate(small).sql;
                auto smallRelay = [&] {
                    SqlGrid grid;
                    int r = 0, c = 0;
                    if (!gbRunSQL(small, grid, r, c))
                        ++failures;
                };
                auto smallDirect = [&] { direct->run(smallSql); };
                // One run to warm up, then 401 timed runs. With an odd count, index 200 is the
                // exact median. Multiplying milliseconds by 1000 gives microseconds.
                smallRelay();
                const double relayUs = 1000.0 * medianMs(401, smallRelay);
                const double directUs = 1000.0 * medianMs(401, smallDirect);
                // A target of 0.0 is printed with this figure.
                printFigure(QStringLiteral("db.small_statement_%1_%2%3_us")
                                .arg(backendName(backend),
                                     oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver"), tls),
                            relayUs, directUs, 0.0);
            }

            // The batch list itself: its refresh (the search, the sort, the rows with the selected
            // batch found again) and a click on the Pages header (searched and sorted again), each
            // against the same query run directly on the backend.
            NoWindows noWindows;
            frmProcessingCore list(users, noWindows, ui());
            // The list must load and show one row per batch that was inserted.
            if (!list.load() || list.rowCount() != rows) {
                std::fprintf(stderr, "relay_search_bench: the batch list shows %d rows, %d expected\n", list.rowCount(),
                             rows);
                ++failures;
            }
            // The middle row is selected and its name recorded. The check after the loop can then
            // confirm that refresh and sort keep the same batch selected, even if its row has
            // moved.
            list.selectRow(rows / 2);
            const QString selected = list.cell(rows / 2, frmProcessingCore::ColName);
            QList<double> refreshTimes, sortTimes, baseTimes;
            // Refresh, baseline and sort are interleaved within each run. One baseline set serves
            // both the refresh figure and the sort figure.
            for (int i = 0; i < runs; ++i) {
                refreshTimes << medianMs(1, [&] { list.RefreshBatchList(false); });
                baseTimes << medianMs(1, onBackend);
                sortTimes << medianMs(1, [&] { list.sortByColumn(frmProcessingCore::ColPages); });
            }
            if (list.rowCount() != rows || list.currentRow() < 0 ||
                list.cell(list.currentRow(), frmProcessingCore::ColName) != selected) {
                std::fprintf(stderr, "relay_search_bench: the batch list lost its rows or its selected batch\n");
                ++failures;
            }
            std::sort(refreshTimes.begin(), refreshTimes.end());
            std::sort(sortTimes.begin(), sortTimes.end());
            std::sort(baseTimes.begin(), baseTimes.end());
            // For example, 10000 rows on sqlite in the oracle dialect without --secure give
            // "10k_sqlite_oracle_ms".
            const QString suffix =
                QStringLiteral("%1k_%2_%3%4_ms")
                    .arg(rows / 1000)
                    .arg(backendName(backend), oracle ? QStringLiteral("oracle") : QStringLiteral("sqlserver"), tls);
            printFigure(QStringLiteral("db.batch_list_refresh_") + suffix, refreshTimes.at(runs / 2),
                        baseTimes.at(runs / 2), 2.0);
            printFigure(QStringLiteral("db.batch_list_sort_") + suffix, sortTimes.at(runs / 2), baseTimes.at(runs / 2),
                        2.0);

            // The client is closed before this server stops. The next dialect gets a newly served
            // relay.
            relayClient().close();
            site->stop(server);
            // Where the relay's time goes: the server's own share is in its log.
            QFile log(site->home() + QStringLiteral("/relay.log"));
            if (log.open(QIODevice::ReadOnly)) {
                QList<double> serverMs;
                for (const QByteArray& line : log.readAll().split('\n')) {
                    // Keeps log lines for a SELECT that returned the full row count. The server's
                    // time is the token just before "ms". The check ms > 0 ensures such a token
                    // exists.
                    if (line.contains(" rows: SELECT ") && line.contains(QByteArray::number(rows) + " rows")) {
                        const QList<QByteArray> parts = line.split(' ');
                        const qsizetype ms = parts.indexOf("ms");
                        if (ms > 0)
                            serverMs << parts.at(ms - 1).toDouble();
                    }
                }
                std::sort(serverMs.begin(), serverMs.end());
                if (!serverMs.isEmpty())
                    std::fprintf(stderr, "relay_search_bench: server side (query and reply) median %.1f ms\n",
                                 serverMs.at(serverMs.size() / 2));
                // The log is removed so the next dialect's pass reads only its own lines.
                log.remove();
            }
        }
        // The direct connection is closed before the next backend's site is created.
        direct.reset();
    }
    // Any row or selection mismatch, or a failed small statement, makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
