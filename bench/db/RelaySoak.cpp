// SPDX-License-Identifier: GPL-3.0-or-later
// Soak run of pagora-relay (not part of the tests): simulated workstations on one
// relay, on loopback, for a while, with mixed statements, batch locks (two
// workstations for each user) and garbage. Checks that the relay stays up, that
// every well-formed statement is answered without an error, that garbage gets
// error replies, and that no batch ever has two workstations that believe they
// hold it. Prints the relay's memory (RSS) at the start, its largest and at the end.
//   relay_soak [--backend sqlite|postgres] [--seconds N] [--workstations N] [--max-statements N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "db/relay/LibraryDatabase.h"

using namespace pagora;
using namespace pagora::bench;
using test::Backend;
using test::RelaySite;

namespace {

QString argValue(const QStringList& args, const char* name, const QString& fallback = {}) {
    const qsizetype i = args.indexOf(QString::fromLatin1(name));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// Reads the VmRSS line of /proc/<pid>/status and returns its first number, which is in kB. For
// "VmRSS:\t  51200 kB", mid(6) leaves "\t  51200 kB", trimming gives "51200 kB", and the first
// space-separated field gives 51200. It returns -1 when the file cannot be opened, as when the
// process has ended, or when no VmRSS line is present.
qint64 rssKB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The number of contended batches, SOAK0 to SOAK3. It is kept small so that workstations often try
// for the same batch. soak() inserts them after FILL0 to FILL49, and lockCycle() picks among them.
constexpr int kLockBatches = 4;

// All workstation threads share these counters. The plain counters are atomics. The holders map
// may only be read or changed while holdersMutex is held.
struct Totals {
    std::atomic<qint64> statements{0};     // well-formed, sent
    std::atomic<qint64> answered{0};       // well-formed, answered without an error
    std::atomic<qint64> refused{0};        // well-formed, answered with an error
    std::atomic<qint64> unanswered{0};     // no reply within a minute
    std::atomic<qint64> garbage{0};        // garbage sent
    std::atomic<qint64> garbageErrors{0};  // ... answered with an error reply
    // Counts lock cycles whose ownership check replied with a line starting "1||".
    std::atomic<qint64> locksTaken{0};
    // Incremented once at the start of every lockCycle(), whether or not the take succeeds.
    std::atomic<qint64> lockAttempts{0};
    // Counts the times a workstation recorded a batch that another workstation number already held
    // in holders.
    std::atomic<qint64> twoHolders{0};
    // Counts deliberate drops made by reconnect(). It does not count the reconnects that
    // exchange() makes after losing the connection.
    std::atomic<qint64> reconnects{0};
    std::mutex holdersMutex;
    std::map<int, int> holders;  // batch -> workstation
};

// One simulated client. It runs on its own thread and owns its socket and random generator. It
// shares only Totals with the other workstations.
class Workstation {
  public:
    // The generator is seeded with number*7919, so each workstation replays the same sequence on
    // every run, and no two workstations share one. For example, ws1 gets seed 7919 and ws2 gets
    // 15838.
    Workstation(int number, QString systemId, QString server, Totals& totals)
        : m_number(number),
          m_systemId(std::move(systemId)),
          m_server(std::move(server)),
          m_totals(totals),
          m_rng(quint32(number * 7919)) {}

    // Every loop pass counts toward maxStatements, whatever kind of action it takes. The mix is
    // 50% statements (pick 0-49), 35% lock cycles (50-84), 11% garbage (85-95) and 4% reconnects
    // (96-99).
    void run(qint64 deadlineMs, qint64 maxStatements, const QElapsedTimer& clock) {
        connect();
        qint64 sent = 0;
        while (clock.elapsed() < deadlineMs && sent < maxStatements) {
            ++sent;
            const int pick = int(m_rng.bounded(100));
            if (pick < 50)
                statement();
            else if (pick < 85)
                lockCycle();
            else if (pick < 96)
                garbage();
            else
                reconnect();
        }
        // The socket is destroyed on this thread, the one that created and used it.
        m_socket.reset();
    }

  private:
    // m_server is "host:port", split at the first colon. A failed connect is not handled here,
    // because exchange() reconnects whenever the socket is not connected.
    void connect() {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(m_server.section(QLatin1Char(':'), 0, 0),
                                quint16(m_server.section(QLatin1Char(':'), 1).toUInt()));
        m_socket->waitForConnected(10000);
    }
    // The relay sees this client drop and come back in the middle of the run.
    void reconnect() {
        m_socket->disconnectFromHost();
        connect();
        ++m_totals.reconnects;
    }
    // Sends one line and reads its reply ("" when none came within a minute).
    QByteArray exchange(const QByteArray& line) {
        // Connects again first if an earlier failure or reconnect left the socket unconnected.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            connect();
        m_socket->write(line);
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        // Reads until the reply contains the terminator "EOT__EOT". It waits in 200 ms steps, so a
        // closed connection ends the wait at once rather than after the full minute.
        while (!reply.contains("EOT__EOT") && t.elapsed() < 60000) {
            // It waits only when nothing is buffered. After a wait succeeds, the next pass reads
            // what arrived.
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(200)) {
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            reply += m_socket->readAll();
        }
        // A partial reply without the terminator is dropped, so callers see it the same as no
        // reply.
        return reply.contains("EOT__EOT") ? reply : QByteArray();
    }
    // A well-formed statement: its reply, or "" when it failed (counted).
    QByteArray run(const QString& sql) {
        // Statements go to the relay prefixed with "TESTLIB:" and ended by CRLF. Lock-cycle
        // statements are counted here too.
        ++m_totals.statements;
        const QByteArray reply = exchange("TESTLIB:" + sql.toUtf8() + "\r\n");
        if (reply.isEmpty()) {
            ++m_totals.unanswered;
            std::fprintf(stderr, "ws%d: no reply to %s\n", m_number, qPrintable(sql.left(80)));
        } else if (reply.startsWith("ERROR||")) {
            ++m_totals.refused;
            std::fprintf(stderr, "ws%d: %s -> %s\n", m_number, qPrintable(sql.left(80)), reply.left(160).constData());
            return {};
        } else {
            ++m_totals.answered;
        }
        return reply;
    }
    void statement() {
        // Picks one of the FILL0 to FILL49 batches for the audit, update and count kinds. Each of
        // the six kinds is equally likely.
        const int batch = int(m_rng.bounded(50));
        switch (m_rng.bounded(6)) {
            case 0:
                run(QStringLiteral(
                    "SELECT USER_ID, FULL_NAME FROM DOCSADM.PEOPLE WHERE DISABLED = 'N' ORDER BY USER_ID"));
                break;
            case 1:
                // The batch list's search in the Oracle form.
                run(QStringLiteral(
                    "SELECT to_char(DOCSADM.PA_BATCH.CREATED, 'HH24:MI:SS'),to_char(DOCSADM.PA_BATCH.CREATED, "
                    "'DD/MM/YYYY'),DOCSADM.PA_BATCH.QA_COMPLETE,DOCSADM.PA_BATCH.QA_USER,QA_USER00.FULL_NAME,"
                    "DOCSADM.PA_BATCH.PAGES,DOCSADM.PA_BATCH.NAME,INUSEBY03.USER_ID FROM DOCSADM.PA_BATCH,"
                    "DOCSADM.PEOPLE QA_USER00,DOCSADM.PEOPLE INUSEBY03 WHERE "
                    "DOCSADM.PA_BATCH.QA_USER=QA_USER00.SYSTEM_ID(+) AND "
                    "DOCSADM.PA_BATCH.INUSEBY=INUSEBY03.SYSTEM_ID(+) and ( docsadm.pa_batch.name like 'FILL%' )"));
                break;
            case 2:
                // The workstation's PEOPLE SYSTEM_ID goes in as USER_ID, unquoted. The two
                // workstations that share a user write rows with the same id.
                run(QStringLiteral("INSERT INTO DOCSADM.PA_AUDIT (MESSAGE, USER_ID, ACTION, BATCH_ID) VALUES "
                                   "('Pages = %1|soak', %2, 1, 'FILL%3')")
                        .arg(m_rng.bounded(500))
                        .arg(m_systemId)
                        .arg(batch));
                break;
            case 3:
                run(QStringLiteral(
                        "UPDATE DOCSADM.PA_BATCH SET PAGES=%1,MESSAGE='changed by ws %2' WHERE NAME='FILL%3'")
                        .arg(m_rng.bounded(500))
                        .arg(m_number)
                        .arg(batch));
                break;
            case 4:
                run(QStringLiteral("SELECT count(*) FROM DOCSADM.PA_AUDIT WHERE BATCH_ID = 'FILL%1'").arg(batch));
                break;
            default:
                run(QStringLiteral("SELECT %DATABASETYPE%"));
        }
    }
    // The lock as the workstation takes it: take where free, then ask who holds it.
    void lockCycle() {
        // Picks one of the SOAK batches. Picking from so few makes it likely that two workstations
        // go for the same batch at once.
        const int batch = int(m_rng.bounded(kLockBatches));
        const QString name = QStringLiteral("SOAK%1").arg(batch);
        ++m_totals.lockAttempts;
        // The take succeeds only when INUSEBY is 0. If another workstation already holds the
        // batch, this UPDATE leaves it untouched.
        run(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET INUSEBY=%1 WHERE NAME='%2' AND INUSEBY=0")
                .arg(m_systemId, name));
        const QByteArray test =
            run(QStringLiteral("SELECT DOCSADM.PA_BATCH.INUSEBY,DOCSADM.PA_BATCH.NAME FROM DOCSADM.PA_BATCH "
                               "WHERE DOCSADM.PA_BATCH.INUSEBY=%1 AND DOCSADM.PA_BATCH.NAME='%2'")
                    .arg(m_systemId, name));
        // Only a reply that starts with "1||" counts as holding the batch. No reply, an error or
        // any other reply ends the cycle without releasing anything.
        if (!test.startsWith("1||"))
            return;
        ++m_totals.locksTaken;
        {
            // The entry is recorded under the mutex. An entry that is already there means another
            // workstation believes it holds the same batch at the same time.
            std::lock_guard<std::mutex> lock(m_totals.holdersMutex);
            auto it = m_totals.holders.find(batch);
            if (it != m_totals.holders.end()) {
                ++m_totals.twoHolders;
                std::fprintf(stderr, "ws%d and ws%d both hold %s\n", m_number, it->second, qPrintable(name));
            }
            m_totals.holders[batch] = m_number;
        }
        // Work on it for a moment.
        run(QStringLiteral("SELECT PAGES, MESSAGE FROM DOCSADM.PA_BATCH WHERE NAME='%1'").arg(name));
        QThread::msleep(m_rng.bounded(20));
        {
            std::lock_guard<std::mutex> lock(m_totals.holdersMutex);
            // The entry is removed before the release UPDATE. Otherwise a workstation could take
            // the freed batch and record itself before this erase, and be wrongly counted as a
            // second holder.
            m_totals.holders.erase(batch);
        }
        // Releases the batch only while this system id still holds it. It also resets PAGES,
        // MESSAGE and QA_COMPLETE, and rewrites NAME to its own value. PAGES and MESSAGE go back
        // to the values soak() inserted.
        run(QStringLiteral("UPDATE DOCSADM.PA_BATCH SET QA_COMPLETE='N',PAGES=3,MESSAGE='x',INUSEBY=0,NAME='%1' "
                           "WHERE name ='%1' AND INUSEBY=%2")
                .arg(name, m_systemId));
    }
    void garbage() {
        ++m_totals.garbage;
        QByteArray line;
        switch (m_rng.bounded(5)) {
            case 0: {  // random bytes on one line
                // Sends 1 to 2000 random bytes. CR and LF become 'x' so the relay receives exactly
                // one line, and quotes become 'x' as well.
                line.resize(1 + m_rng.bounded(2000));
                for (char& c : line) {
                    c = char(m_rng.bounded(256));
                    if (c == '\'' || c == '\r' || c == '\n')
                        c = 'x';
                }
                break;
            }
            case 1:
                line = "TESTLIB:SELECT 'a quote that is never closed FROM DOCSADM.PEOPLE";
                break;
            case 2:
                // Sends a single SELECT nested inside 30,000 levels of parentheses, 60,001
                // characters after "SELECT ".
                line = "TESTLIB:SELECT " + QByteArray(30000, '(') + "1" + QByteArray(30000, ')');
                break;
            case 3:
                line = "TESTLIB:SELECT NAME FROM DOCSADM.PA_BATCH WHERE PAGES > 'many' OR (";
                break;
            default:
                // Sends a line with a library prefix other than TESTLIB.
                line = "NOSUCHLIB:DELETE FROM DOCSADM.PA_BATCH";
        }
        const QByteArray reply = exchange(line + "\r\n");
        // Any reply that does not start with "ERROR||" is logged and left out of garbageErrors.
        // That includes no reply at all, which then fails the final check.
        if (reply.startsWith("ERROR||"))
            ++m_totals.garbageErrors;
        else
            std::fprintf(stderr, "ws%d: garbage answered with %s\n", m_number, reply.left(80).constData());
    }

    // The 1-based workstation number. It appears in log lines and is stored in Totals::holders.
    int m_number;
    // The PEOPLE SYSTEM_ID this workstation acts as. Two workstations share each id.
    QString m_systemId;
    QString m_server;
    Totals& m_totals;
    QRandomGenerator m_rng;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Builds a relay site for one backend and fills it with users and batches. It then starts the
// relay, runs the workstation threads and samples the relay's RSS once a second. After the threads
// finish, it checks over a fresh connection that the relay still serves and no batch is left
// locked. It prints the figures and returns true only when every check passed.
bool soak(Backend backend, int workstations, int seconds, qint64 maxStatements) {
    const QString name = backendName(backend);
    QString why;
    auto site = RelaySite::create(backend, &why);
    if (!site) {
        std::fprintf(stderr, "relay_soak: %s cannot run: %s\n", qPrintable(name), qPrintable(why));
        return false;
    }
    // This rounds up, so 5 workstations give 3 users.
    const int users = (workstations + 1) / 2;  // two workstations for each user
    QList<QStringList> people;
    for (int u = 1; u <= users; ++u)
        people << QStringList{QStringLiteral("SOAK%1").arg(u), QStringLiteral("Soak User %1").arg(u),
                              QStringLiteral("PAGORA_SCAN")};
    QStringList systemIds;
    // The callback inserts 54 batches, FILL0 to FILL49 and then SOAK0 to SOAK3. Each gets PAGES 3
    // and MESSAGE 'x'. It then collects the SOAK users' system ids in ascending order. Any failed
    // query makes populate fail.
    const bool filled = populate(
        *site, people,
        [&](LibraryDatabase& db) {
            QSqlQuery q(db.database());
            for (int b = 0; b < 50 + kLockBatches; ++b) {
                const QString batch = b < 50 ? QStringLiteral("FILL%1").arg(b) : QStringLiteral("SOAK%1").arg(b - 50);
                if (!q.exec(QStringLiteral("INSERT INTO DOCSADM.PA_BATCH (NAME, PAGES, MESSAGE) VALUES ('%1', 3, 'x')")
                                .arg(batch)))
                    return false;
            }
            if (!q.exec(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PEOPLE WHERE USER_ID LIKE 'SOAK%' ORDER BY "
                                       "SYSTEM_ID")))
                return false;
            while (q.next())
                systemIds << q.value(0).toString();
            return true;
        },
        &why);
    const QString server = filled ? site->serve({}, &why) : QString();
    // Setup fails if the relay did not start, or if the number of SOAK system ids found differs
    // from the number of users created.
    if (server.isEmpty() || systemIds.size() != users) {
        std::fprintf(stderr, "relay_soak: %s: %s\n", qPrintable(name), qPrintable(why));
        return false;
    }
    const qint64 pid = site->processId(server);
    const qint64 rssStart = rssKB(pid);
    // rssAfterWarmUp stays -1 when the run ends within the first 30 seconds.
    qint64 rssMax = rssStart, rssAfterWarmUp = -1;

    Totals totals;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(seconds) * 1000;
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Workstation>> stations;
    for (int w = 0; w < workstations; ++w) {
        // Workstation w acts as user w % users. With 5 workstations and 3 users, that gives users
        // 0,1,2,0,1, so the last user gets only one workstation.
        stations.push_back(std::make_unique<Workstation>(w + 1, systemIds.at(w % users), server, totals));
        threads.emplace_back([&, w] { stations.at(size_t(w))->run(deadline, maxStatements, clock); });
    }
    // Samples RSS once a second until 2 s past the deadline, leaving time for final exchanges. It
    // stops early if the relay's status file is gone.
    while (clock.elapsed() < deadline + 2000) {
        QThread::msleep(1000);
        const qint64 rss = rssKB(pid);
        rssMax = qMax(rssMax, rss);
        if (rssAfterWarmUp < 0 && clock.elapsed() > 30000)
            rssAfterWarmUp = rss;
        if (rss < 0)
            break;  // the relay is gone
        // This total also counts the statements inside lock cycles, so it can reach the cap before
        // the workstations have finished.
        if (totals.statements.load() >= maxStatements * workstations)
            break;
    }
    // Each thread stops at the deadline or its cap. A thread can still be waiting up to a minute
    // on its last exchange.
    for (std::thread& t : threads)
        t.join();
    const qint64 seconds_ = clock.elapsed() / 1000;
    const qint64 rssEnd = rssKB(pid);
    // The relay counts as up only if it still has a process id and its RSS can still be read.
    const bool up = site->processId(server) != 0 && rssEnd > 0;

    // Still serving, and no batch is left locked.
    QTcpSocket check;
    check.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.section(QLatin1Char(':'), 1).toUInt()));
    QByteArray last;
    if (check.waitForConnected(5000)) {
        check.write("TESTLIB:SELECT count(*) FROM DOCSADM.PA_BATCH WHERE INUSEBY <> 0\r\n");
        while (!last.contains("EOT__EOT") && check.waitForReadyRead(10000))
            last += check.readAll();
    }
    // The exact reply expected for a count of zero. A locked batch, an error, no reply or a
    // partial reply all fail this check.
    const bool serving = last == "1||1||0||EOT__EOT";

    std::printf("relay soak %s: %d workstations, %lld s\n", qPrintable(name), workstations, seconds_);
    std::printf("  well-formed statements %lld: answered %lld, refused %lld, unanswered %lld\n",
                totals.statements.load(), totals.answered.load(), totals.refused.load(), totals.unanswered.load());
    std::printf("  garbage lines %lld: error replies %lld; reconnects %lld\n", totals.garbage.load(),
                totals.garbageErrors.load(), totals.reconnects.load());
    std::printf("  lock attempts %lld: taken %lld, two holders at once %lld\n", totals.lockAttempts.load(),
                totals.locksTaken.load(), totals.twoHolders.load());
    std::printf("  relay RSS: start %lld KB, after 30 s %lld KB, largest %lld KB, end %lld KB\n", rssStart,
                rssAfterWarmUp, rssMax, rssEnd);
    std::printf("  relay up at the end: %s; serving with no batch left locked: %s\n", up ? "yes" : "NO",
                serving ? "yes" : qPrintable(QStringLiteral("NO (%1)").arg(QString::fromUtf8(last))));
    std::fflush(stdout);
    // Passing also needs every garbage line to have drawn an error reply.
    return up && serving && totals.unanswered == 0 && totals.refused == 0 && totals.twoHolders == 0 &&
           totals.garbageErrors == totals.garbage;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    findRelayProgram(QCoreApplication::applicationFilePath());
    const int seconds = argValue(args, "--seconds", QStringLiteral("300")).toInt();
    const int workstations = argValue(args, "--workstations", QStringLiteral("20")).toInt();
    const qint64 maxStatements = argValue(args, "--max-statements", QStringLiteral("200000")).toLongLong();
    const QString only = argValue(args, "--backend");
    // Counts of zero or less, or an unknown backend name, print the usage and exit with 2.
    if (seconds <= 0 || workstations <= 0 || maxStatements <= 0 ||
        (!only.isEmpty() && only != QLatin1String("sqlite") && only != QLatin1String("postgres"))) {
        std::fprintf(stderr,
                     "usage: relay_soak [--backend sqlite|postgres] [--seconds N] [--workstations N] "
                     "[--max-statements N]\n");
        return 2;
    }
    bool ok = true;
    // Soaks each backend in turn, or only the one named. ok is tested after calling soak(), so one
    // failing backend does not skip the other.
    for (Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        if (!only.isEmpty() &&
            only != (backend == Backend::Sqlite ? QLatin1String("sqlite") : QLatin1String("postgres")))
            continue;
        ok = soak(backend, workstations, seconds, maxStatements) && ok;
    }
    return ok ? 0 : 1;
}
