// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the batch window and saves what a person sees: a new batch, and the same
// batch filled in with its pages scanned, ready to save. Run under Xvfb by
// scripts/screenshot-batch-window. No site is needed: the users are set here.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "batches/frmBatch.h"
#include "batches/frmBatchCore.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/DmsIdentity.h"
#include "db/USERTABLE.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/WidgetUserInterface.h"
#include "support/SampleTiff.h"

using namespace pagora;

namespace {

void settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget& w, const QString& path) {
    settle();
    const QRect f = w.frameGeometry();
    const QPixmap shot = w.screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height());
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

class Identity final : public DmsIdentity {
  public:
    QString netUserID() const override { return QStringLiteral("SCAN1"); }
    QString currentLibrary() const override { return QStringLiteral("DOCS"); }
};

// The pages of a file, shown as the test scanner's.
class ShownScanner final : public BatchWindowScanner {
  public:
    explicit ShownScanner(const QString& file) : m_file(file) {}
    QString currentSource() override { return QStringLiteral("test:0"); }
    bool selectSource() override { return true; }
    ScanOutcome scan(ScanHost& host, bool direct, int pages) override { return m_file.scan(host, direct, pages); }

  private:
    FileBatchScanner m_file;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(outDir);
    QTemporaryDir dir;
    setSettingsStore(std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/Pagora.ini"), QStringList{},
                                                     std::make_unique<MemorySecretStore>()));
    Globals& G = g();
    G.gbBatchMode = true;
    G.gcProgramFolder = dir.path();
    G.gcCacheFolder = dir.path() + QStringLiteral("/Cache");
    G.gcWorkFile = G.gcCacheFolder + QStringLiteral("/Pagoratmp.tif");
    G.gcOutputFolder = dir.path() + QStringLiteral("/Batches");
    QDir().mkpath(G.gcCacheFolder);
    QDir().mkpath(G.gcOutputFolder);
    G.options.resetToDefaults(dir.path());
    // The users are set below: the relay the table classes would ask is not there, and the
    // stand-in user interface lets that pass without a message window.
    Identity identity;
    USERTABLE users(identity);
    users.moScanUsers.add(QStringLiteral("SCAN1"), QStringLiteral("Sam Scan|SCAN1"));
    users.moScanUsers.add(QStringLiteral("QA1"), QStringLiteral("Quinn Qa|QA1"));
    users.moProfileUsers.add(QStringLiteral("PROF1"), QStringLiteral("Pat Profile|PROF1"));
    users.moAdminUsers.add(QStringLiteral("ADMIN1"), QStringLiteral("Ann Admin|ADMIN1"));
    AUDITTABLE audit(users);
    BATCHTABLE batches(users, audit);
    WidgetUserInterface widgetUi;
    setUserInterface(&widgetUi);

    const QString pages = dir.path() + QStringLiteral("/pages.tif");
    QList<test::SamplePage> sample;
    for (int i = 1; i <= 3; ++i)
        sample << test::SamplePage{850, 1100, 100, 100, 1, i, {}};
    test::writeSampleTiff(pages, sample);
    ShownScanner scanner(pages);

    frmBatchCore::Services services;
    services.scanner = &scanner;
    frmBatchCore core(users, batches, services);
    frmBatch window(core);
    core.load();
    core.NewBatchMode();
    window.showPlaced();
    int failures = !shoot(window, outDir + QStringLiteral("/batch-window-new.png"));

    core.setText(BatchCtl::TxtName, QStringLiteral("invoices07"));
    core.setText(BatchCtl::TxtCount, QStringLiteral("3"));
    core.selectUser(BatchCtl::CboQAUser, QStringLiteral("QA1"));
    core.selectUser(BatchCtl::CboUser, QStringLiteral("PROF1"));
    core.setText(BatchCtl::TxtMessage, QStringLiteral("July supplier invoices, second delivery."));
    core.click(BatchCtl::CmdScanDelete);
    failures += !shoot(window, outDir + QStringLiteral("/batch-window-scanned.png"));
    core.unload();
    return failures == 0 ? 0 : 1;
}
