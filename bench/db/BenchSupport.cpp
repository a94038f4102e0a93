// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "db/RelayClient.h"
#include "db/relay/LibraryDatabase.h"
#include "db/relay/RelayAdmin.h"
#include "db/relay/RelayConfig.h"
#include "startup/Globals.h"

namespace pagora::bench {

// Leaves an existing PAGORA_BIN as it is; otherwise it builds the path from the bench program's
// own path. For example, build/bench/relay_search_bench gives build/bench/../bin, which cleanPath
// turns into build/bin.
void findRelayProgram(const QString& benchProgram) {
    if (!qEnvironmentVariableIsEmpty("PAGORA_BIN"))
        return;
    const QString bin = QFileInfo(benchProgram).absoluteDir().absoluteFilePath(QStringLiteral("../bin"));
    qputenv("PAGORA_BIN", QDir::cleanPath(bin).toLocal8Bit());
}

// Each entry of people must hold at least three strings: user id, full name and group. The users
// are added before the transaction begins, so they stay in the library even when work fails. Every
// failing step returns false with error set.
bool populate(const test::RelaySite& site,
              const QList<QStringList>& people,
              const std::function<bool(LibraryDatabase&)>& work,
              QString* error) {
    RelayConfig config(site.home());
    if (!config.load(error))
        return false;
    const RelayLibrary* lib = config.library(test::RelaySite::library());
    if (!lib) {
        *error = QStringLiteral("no library");
        return false;
    }
    // Opens the library's database directly from the site's config, under the connection name
    // "bench-populate". No relay is involved.
    auto db = LibraryDatabase::open(config, *lib, QStringLiteral("bench-populate"), error);
    if (!db)
        return false;
    RelayAdmin admin(*db);
    for (const QStringList& p : people) {
        if (!admin.addUser(p.at(0), p.at(1), {p.at(2)}, {}, error))
            return false;
    }
    QSqlDatabase sql = db->database();
    sql.transaction();
    // Only the work runs inside the transaction. A false from work rolls it back. Otherwise the
    // result is whatever the commit reports.
    if (!work(*db)) {
        sql.rollback();
        return false;
    }
    return sql.commit();
}

// Sets the global server and library before closing the client, so the next statement connects to
// the new pair. The probe comes last so that it runs against that server.
void connectClient(const QString& server, const QString& library) {
    g().gcRelayServer = server;
    g().gcRelayLibrary = library;
    relayClient().close();
    // The reply timeout is 120000 ms, which is two minutes.
    relayClient().setReplyTimeout(120000);
    gxProbeDatabaseType();
}

// Times each run with a nanosecond clock and stores the result in milliseconds. It then sorts the
// times and returns the middle one. With an even count, the upper of the two middle values is
// taken: four runs return index 2.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void printFigure(const QString& name, double value, double baseline, double target, int decimals) {
    // A zero baseline gives a ratio of 0 instead of dividing by zero. For example, a value of 30
    // against a baseline of 20 prints a ratio of 1.50. Flushing puts each figure out at once.
    const double ratio = baseline != 0 ? value / baseline : 0;
    std::printf("%s %.*f %.*f %.2f %.2f\n", qPrintable(name), decimals, value, decimals, baseline, ratio, target);
    std::fflush(stdout);
}

QString backendName(test::Backend backend) {
    // Any backend other than Sqlite is named "postgres". These names are what --backend is
    // compared with.
    return backend == test::Backend::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

}  // namespace pagora::bench
