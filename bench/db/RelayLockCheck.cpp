// SPDX-License-Identifier: GPL-3.0-or-later
// Ten workstations (separate processes) try to lock the same batch at once
// through pagora-relay, a hundred rounds: exactly one holder every round and no
// failed statement. For comparison the same run with the lock written as a
// check followed by an update.
//   relay_lock_check [--workstations N] [--rounds N]
//   relay_lock_check --worker --server HOST:PORT --library NAME --user ID [--check-then-update]
#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <cstdio>
#include <iostream>
#include <string>

#include "BenchSupport.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/relay/LibraryDatabase.h"
#include "startup/Globals.h"

using namespace pagora;
using namespace pagora::bench;
using test::Backend;
using test::RelaySite;

namespace {

// The one batch that every workstation contends for. The parent clears its INUSEBY before each
// round and reads it back by this name afterwards.
const QString kBatch = QStringLiteral("LOCKME");

// Returns the word that follows the flag. It returns an empty string when the flag is absent or is
// the last word. For example, {"--rounds", "5"} asked for "--rounds" gives "5".
QString argValue(const QStringList& args, const char* name) {
    const qsizetype i = args.indexOf(QString::fromLatin1(name));
    return i >= 0 ? args.value(i + 1) : QString();
}

// One workstation: waits for "go" on stdin, tries the lock, answers "<held> <failed statements>".
int worker(const QStringList& args) {
    const QString user = argValue(args, "--user");
    const bool checkThenUpdate = args.contains(QStringLiteral("--check-then-update"));
    connectClient(argValue(args, "--server"), argValue(args, "--library"));
    setDmsIdentity(std::make_unique<FixedIdentity>(user, argValue(args, "--library")));
    // The user table is refreshed before the audit and batch tables are built on it. All three
    // then read through the relay that connectClient has just selected.
    USERTABLE users;
    users.Refresh();
    AUDITTABLE audit(users);
    BATCHTABLE batches(users, audit);
    // The system id printed here is what the parent compares with the INUSEBY value it reads back
    // after each round.
    std::printf("ready %s\n", qPrintable(users.GetSystem_ID(users.GetUserIndex(user))));
    std::fflush(stdout);
    std::string line;
    // Each round waits for one line on stdin. The loop ends when stdin closes, or when any line
    // other than "go" arrives. The parent ends workers by closing their input.
    while (std::getline(std::cin, line) && line == "go") {
        // Failed statements are counted as the change in the client's running counter, so only
        // this attempt's failures are reported.
        const int failedBefore = relayClient().failedStatements();
        bool held;
        if (checkThenUpdate) {
            // The lock as first written: look, then write.
            if (!batches.BatchIsLocked(kBatch, BATCHTABLE::kNoUser)) {
                // Nothing holds the batch between the check above and this update. Several
                // workstations can therefore pass the check in the same round, and each then
                // writes its own InUseBy.
                batches.GetBatch(kBatch);
                batches.InUseBy = user;
                batches.Update(kBatch, true);
            }
            // The held flag comes from a second BatchIsLocked call for this user, not from the
            // update's result.
            held = batches.BatchIsLocked(kBatch, user);
        } else {
            // The lock is taken by a single LockBatch call, and its result is reported as is.
            held = batches.LockBatch(kBatch, user);
        }
        // Prints one reply per "go" in the form "<held> <failed>". For example, "1 0" means the
        // lock is held and no statement failed.
        std::printf("%d %d\n", held ? 1 : 0, relayClient().failedStatements() - failedBefore);
        std::fflush(stdout);
    }
    return 0;
}

// Per-run tallies. oneHolder and wrong split the rounds between them. failures adds failed resets,
// missing replies and the failed statements each worker reports. ok is set only after every worker
// has said ready.
struct RunResult {
    int oneHolder = 0;
    int wrong = 0;
    int failures = 0;
    bool ok = false;
};

// Starts the workstations as copies of this same program in worker mode, then waits for every
// ready line. Each round then clears the lock, sends "go" to all of them, collects one reply from
// each in order and reads back the record. The processes are shut down whether or not they became
// ready.
RunResult runRounds(const QString& server, int workstations, int rounds, bool checkThenUpdate) {
    RunResult result;
    QList<QProcess*> procs;
    QStringList systemIds;
    for (int w = 1; w <= workstations; ++w) {
        auto* p = new QProcess;
        // arg(w, 2, 10, '0') gives WS01 up to WS10 for ten workstations. These match the people
        // that main adds.
        QStringList a{QStringLiteral("--worker"),
                      QStringLiteral("--server"),
                      server,
                      QStringLiteral("--library"),
                      RelaySite::library(),
                      QStringLiteral("--user"),
                      QStringLiteral("WS%1").arg(w, 2, 10, QLatin1Char('0'))};
        if (checkThenUpdate)
            a << QStringLiteral("--check-then-update");
        // Worker stderr is forwarded to this console, while stdout stays on the pipe that carries
        // the ready lines and replies.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithThisProcess(*p);
        p->start(QCoreApplication::applicationFilePath(), a);
        procs << p;
    }
    // Waits up to 30 s for each chunk until a whole line has arrived. It returns an empty string
    // on a timeout, and the round counts that as a failure.
    auto readLine = [](QProcess* p) {
        while (!p->canReadLine()) {
            if (!p->waitForReadyRead(30000))
                return QString();
        }
        return QString::fromUtf8(p->readLine()).trimmed();
    };
    bool ready = true;
    for (QProcess* p : procs) {
        const QString line = readLine(p);
        // One missing or malformed ready line marks the whole run as not ready. systemIds still
        // gets an entry for every process, so index i keeps lining up with procs.
        ready = ready && line.startsWith(QLatin1String("ready "));
        systemIds << line.section(QLatin1Char(' '), 1);
    }
    if (ready) {
        for (int r = 0; r < rounds; ++r) {
            SqlGrid grid;
            int rows = 0, columns = 0;
            // The reset goes through the relay from this process, so every round starts from the
            // same record. A failed reset counts as a failure.
            if (!gbRunSQL(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=0 WHERE NAME='%1'").arg(kBatch), grid,
                          rows, columns))
                ++result.failures;
            for (QProcess* p : procs)
                p->write("go\n");
            int holders = 0;
            QString holderId;
            for (int i = 0; i < procs.size(); ++i) {
                const QString line = readLine(procs.at(i));
                if (line.isEmpty()) {
                    ++result.failures;
                    continue;
                }
                // The first field is "1" when the worker believes it holds the batch. The second
                // field is its count of failed statements.
                if (line.section(QLatin1Char(' '), 0, 0) == QLatin1String("1")) {
                    ++holders;
                    holderId = systemIds.at(i);
                }
                result.failures += line.section(QLatin1Char(' '), 1, 1).toInt();
            }
            // Clears the count and the grid so that the read-back is not mixed with the reset's
            // result.
            rows = 0;
            grid = SqlGrid();
            gbRunSQL(QStringLiteral("SELECT INUSEBY FROM DOCSADM.PA_BATCH WHERE NAME='%1'").arg(kBatch), grid, rows,
                     columns);
            // Right: exactly one workstation believes it holds the batch, and the record names it.
            if (holders == 1 && grid.cell(0, 0) == holderId)
                ++result.oneHolder;
            else
                ++result.wrong;
        }
        result.ok = true;
    }
    // Closing stdin ends each worker's loop. A worker still running after 10 s is killed. The
    // processes have no parent object, so each is deleted here.
    for (QProcess* p : procs) {
        p->closeWriteChannel();
        if (!p->waitForFinished(10000))
            p->kill();
        delete p;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--worker")))
        return worker(args);
    findRelayProgram(QCoreApplication::applicationFilePath());
    // Defaults to 10 workstations and 100 rounds when the flags are absent.
    const int workstations = argValue(args, "--workstations").isEmpty() ? 10 : argValue(args, "--workstations").toInt();
    const int rounds = argValue(args, "--rounds").isEmpty() ? 100 : argValue(args, "--rounds").toInt();
    bool allGood = true;

    // A backend whose site cannot be created is skipped with a message and leaves the exit code
    // alone. A site that cannot be filled or served ends the program with 1.
    for (Backend backend : {Backend::Postgres, Backend::Sqlite}) {
        QString why;
        auto site = RelaySite::create(backend, &why);
        if (!site) {
            std::fprintf(stderr, "relay_lock_check: %s skipped: %s\n", qPrintable(backendName(backend)),
                         qPrintable(why));
            continue;
        }
        QList<QStringList> people;
        // The same user ids that runRounds hands to its workers, all in one group.
        for (int w = 1; w <= workstations; ++w)
            people << QStringList{QStringLiteral("WS%1").arg(w, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("Workstation %1").arg(w), QStringLiteral("PAGORA_SCAN")};
        const bool filled = populate(
            *site, people,
            [&](LibraryDatabase& db) {
                QSqlQuery q(db.database());
                // Inserts the single contended batch, with WS01's system id as its QA, to and from
                // user.
                return q.exec(
                    QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES, MESSAGE, QA_USER, USERTO, USERFROM) "
                                   "SELECT '%1', 3, 'x', SYSTEM_ID, SYSTEM_ID, SYSTEM_ID FROM DOCSADM.PEOPLE "
                                   "WHERE USER_ID = 'WS01'")
                        .arg(kBatch));
            },
            &why);
        // The relay is served only when the fill succeeded. Otherwise server stays empty, and why
        // still holds populate's error.
        const QString server = filled ? site->serve({}, &why) : QString();
        if (server.isEmpty()) {
            std::fprintf(stderr, "relay_lock_check: %s\n", qPrintable(why));
            return 1;
        }
        // This process connects too, because it runs the reset and the read-back through gbRunSQL.
        connectClient(server, RelaySite::library());
        const QString name = backendName(backend);
        const RunResult locked = runRounds(server, workstations, rounds, false);
        // The baseline is the number of rounds, so the ratio is the share of rounds with exactly
        // one holder. For example, 98 of 100 prints 0.98 against the target of 1.00.
        printFigure(QStringLiteral("db.lock_%1ws_%2rounds_one_holder_%3").arg(workstations).arg(rounds).arg(name),
                    locked.oneHolder, rounds, 1.0, 0);
        // Statements sent: three for each lock (take, read, check) and two for the round.
        printFigure(QStringLiteral("db.lock_%1ws_failed_statements_%2").arg(workstations).arg(name), locked.failures,
                    rounds * (workstations * 3 + 2), 0.0, 0);
        // The same server gets a fresh set of workers, this time using check-then-update.
        const RunResult naive = runRounds(server, workstations, rounds, true);
        printFigure(QStringLiteral("db.lock_check_then_update_wrong_rounds_%1").arg(name), naive.wrong, rounds, 0.0, 0);
        if (naive.failures > 0)
            std::fprintf(stderr, "relay_lock_check: %d statements failed in the check-then-update run\n",
                         naive.failures);
        // Only the single-call lock run decides the exit code. The check-then-update run is only
        // reported.
        allGood = allGood && locked.ok && locked.oneHolder == rounds && locked.failures == 0;
        relayClient().close();
    }
    return allGood ? 0 : 1;
}
