// SPDX-License-Identifier: GPL-3.0-or-later
// pagora-batch scan FILE.tif: the scan run of the operator action window
// without a window, into a TIFF file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

#include "BatchCommands.h"
#include "BatchEnvironment.h"
#include "ConsoleUserInterface.h"
#include "scanning/JobTypeStore.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora::batch {

namespace {

const char* kScanUsage =
    "Usage: pagora-batch scan FILE.tif [OPTIONS]\n"
    "\n"
    "Scans pages into FILE.tif (created when missing) as the Scan button of the\n"
    "operator action window does, with a job type's scanner settings, on-the-fly\n"
    "clean-up and blank page removal. Prints one line per page as it lands.\n"
    "\n"
    "Options:\n"
    "  --device NAME        the scanner (a SANE device name; default: the job\n"
    "                       type's scanner, else the first one found)\n"
    "  --job-type NAME      the job type (default: _Default)\n"
    "  --source flatbed|feeder\n"
    "                       overrides the job type's feeder setting\n"
    "  --action append|insert|replace|delete\n"
    "                       what happens to FILE.tif (default: append)\n"
    "  --start N            first page to insert before, replace or delete\n"
    "  --pages N            pages to scan or delete (default: DefaultPagesToScan\n"
    "                       with the feeder, else 1)\n"
    "  --list-devices       print the scanners found and exit\n"
    "\n"
    "Exit status: 0 done; 1 the scanner or the file failed (the pages that landed\n"
    "are kept); 2 wrong arguments or set-up.\n";

int usageError(const QString& text) {
    std::fprintf(stderr, "pagora-batch scan: %s\n(see pagora-batch scan --help)\n", qPrintable(text));
    return 2;
}

// Shows the run on the console: each page as it lands, nothing else.
// Pages that blank page removal may still take out are listed only once it is done.
class ConsoleScanHost final : public ScanHost {
  public:
    ConsoleScanHost(QString file, bool exists, int pages, bool deferListing)
        : m_file(std::move(file)), m_exists(exists), m_lastPrinted(pages), m_defer(deferListing) {}
    bool showsImage() const override { return m_exists; }
    void pageScanned(int n) override { m_scanned = n; }
    void pagesLanded(int count) override {
        if (m_defer)
            return;
        // Pages that queued up land together: each is listed.
        while (m_lastPrinted < count)
            std::printf("%s page %d\n", qPrintable(m_file), ++m_lastPrinted);
        std::fflush(stdout);
        m_printed = true;
    }
    void scanFinished(const ScanOutcome&) override {}
    int scanned() const { return m_scanned; }
    bool printedPages() const { return m_printed; }

  private:
    QString m_file;
    bool m_exists;
    int m_lastPrinted;
    bool m_defer;
    int m_scanned = 0;
    bool m_printed = false;
};

bool positiveNumber(const QString& text, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v <= 0)
        return false;
    *out = v;
    return true;
}

}  // namespace

int runScanCommand(const QStringList& args) {
    QString file, device, jobType = JobTypeStore::kDefaultName, source, action = QStringLiteral("append");
    int start = 0, pages = 0;
    bool listDevices = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        auto value = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kScanUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--list-devices")) {
            listDevices = true;
        } else if (a == QLatin1String("--device")) {
            if (!value(&device))
                return usageError(QStringLiteral("--device needs a name"));
        } else if (a == QLatin1String("--job-type")) {
            if (!value(&jobType))
                return usageError(QStringLiteral("--job-type needs a name"));
        } else if (a == QLatin1String("--source")) {
            if (!value(&source) || (source != QLatin1String("flatbed") && source != QLatin1String("feeder")))
                return usageError(QStringLiteral("--source is flatbed or feeder"));
        } else if (a == QLatin1String("--action")) {
            if (!value(&action) || !QStringList{"append", "insert", "replace", "delete"}.contains(action))
                return usageError(QStringLiteral("--action is append, insert, replace or delete"));
        } else if (a == QLatin1String("--start")) {
            if (!value(&v) || !positiveNumber(v, &start))
                return usageError(QStringLiteral("--start needs a page number above 0"));
        } else if (a == QLatin1String("--pages")) {
            if (!value(&v) || !positiveNumber(v, &pages) || pages > 9999)
                return usageError(QStringLiteral("--pages needs a number from 1 to 9999"));
        } else if (a.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option ") + a);
        } else if (file.isEmpty()) {
            file = a;
        } else {
            return usageError(QStringLiteral("one file only"));
        }
    }

    // A file size limit makes a write fail with an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    ConsoleUserInterface console;
    setUserInterface(&console);
    struct Restore {
        ~Restore() { setUserInterface(nullptr); }
    } restore;
    QString error;
    if (!prepareEnvironment(&error)) {
        std::fprintf(stderr, "pagora-batch scan: %s\n", qPrintable(error));
        return 2;
    }

    ScannerComponent& scanner = scannerComponent();
    if (!scanner.openSourceManager(&error)) {
        std::fprintf(stderr, "pagora-batch scan: %s\n", qPrintable(error));
        return 2;
    }
    if (listDevices) {
        for (const ScannerSourceInfo& s : scanner.sources())
            std::printf("%s\t%s\t%s\n", qPrintable(s.name), qPrintable(s.description()), qPrintable(s.type));
        return 0;
    }
    if (file.isEmpty())
        return usageError(QStringLiteral("no file given"));
    const ScanOption option = action == QLatin1String("insert")    ? ScanOption::Insert
                              : action == QLatin1String("replace") ? ScanOption::Replace
                              : action == QLatin1String("delete")  ? ScanOption::Delete
                                                                   : ScanOption::Append;
    if ((option == ScanOption::Insert || option == ScanOption::Replace || option == ScanOption::Delete) && start == 0)
        return usageError(QStringLiteral("--action %1 needs --start").arg(action));

    // The file: an existing one must be a TIFF with pages; it is changed in place.
    const QString path = QFileInfo(file).absoluteFilePath();
    const bool exists = QFileInfo::exists(path);
    if (exists && scanFilePageCount(path) <= 0) {
        std::fprintf(stderr, "pagora-batch scan: %s is not a TIFF file with pages; it is left alone\n",
                     qPrintable(path));
        return 2;
    }
    if (!exists && option != ScanOption::Append)
        return usageError(QStringLiteral("%1 does not exist").arg(path));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isWritable()) {
        std::fprintf(stderr, "pagora-batch scan: the folder of %s cannot be written\n", qPrintable(path));
        return 2;
    }
    g().gcWorkFile = path;

    // The job type.
    JobTypeStore store(settingsStore());
    if (jobType != JobTypeStore::kDefaultName && !store.settingNames().contains(jobType)) {
        std::fprintf(stderr, "pagora-batch scan: there is no job type '%s' (job types: _Default;%s)\n",
                     qPrintable(jobType), qPrintable(store.settingNames().join(QLatin1Char(';'))));
        return 2;
    }

    ScanRequest request;
    if (option != ScanOption::Delete) {
        // The scanner: named, the job type's, or the first one.
        if (device.isEmpty()) {
            device = store.value(jobType, QStringLiteral("Scanner"));
            if (device == QLatin1String("NONE") || device.isEmpty())
                device = scanner.sources().isEmpty() ? QString() : scanner.sources().first().name;
        }
        if (device.isEmpty()) {
            std::fprintf(stderr, "pagora-batch scan: no scanner was found\n");
            return 2;
        }
        if (selectSourceByName(device) != SelectResult::Selected) {
            QStringList names;
            for (const ScannerSourceInfo& s : scanner.sources())
                names << s.name;
            std::fprintf(stderr, "pagora-batch scan: no scanner is named '%s' (found: %s)\n", qPrintable(device),
                         names.isEmpty() ? "none" : qPrintable(names.join(QStringLiteral(", "))));
            return 2;
        }
        if (!detectCapabilities()) {
            std::fprintf(stderr, "pagora-batch scan: the scanner %s could not be opened\n", qPrintable(device));
            return 1;
        }
        request = scanRequestForJobType(store, jobType, scanState().caps);
        if (source == QLatin1String("feeder")) {
            if (!scanState().caps.feederPresent) {
                std::fprintf(stderr, "pagora-batch scan: %s has no document feeder\n", qPrintable(device));
                return 2;
            }
            request.negotiation.feeder = true;
        } else if (source == QLatin1String("flatbed")) {
            request.negotiation.feeder = false;
        }
    }
    request.option = option;
    const int defaultPages = g().options.integer(QStringLiteral("DefaultPagesToScan"));
    if (pages == 0)
        pages = request.negotiation.feeder && option != ScanOption::Delete ? std::max(1, defaultPages) : 1;
    request.pagesText = request.negotiation.pagesToScan = QString::number(pages);
    request.startingText = start > 0 ? QString::number(start) : QString();
    request.currFileName = path;

    ConsoleScanHost host(path, exists, exists ? scanFilePageCount(path) : 0, request.cleanup.deleteBlankPages);
    const ScanOutcome o = runScan(request, host);
    // The undo copy is the workstation's; a script has its own file.
    QFile::remove(path + QLatin1Char('~'));

    if (option == ScanOption::Delete) {
        if (o.kind != ScanOutcome::Finished)
            return 1;
        std::printf("%s: %d pages deleted, %d left\n", qPrintable(path), o.pagesLanded, o.pageCount);
        return 0;
    }
    // Pages that went into a side file first, or that waited for blank page
    // removal, are listed once they are in: what the file holds now.
    const int kept = o.pagesLanded - o.blankPagesDeleted;
    if (!host.printedPages())
        for (int p = o.startPage; kept > 0 && p < o.startPage + kept; ++p)
            std::printf("%s page %d\n", qPrintable(path), p);
    std::fflush(stdout);
    switch (o.kind) {
        case ScanOutcome::Finished:
            if (o.pageCount == 0) {
                std::fprintf(stderr,
                             "pagora-batch scan: %d pages scanned, all blank and deleted; no page is left, so %s "
                             "was not kept\n",
                             o.pagesLanded, qPrintable(path));
                return 0;
            }
            std::fprintf(stderr, "pagora-batch scan: %d pages scanned, %d blank pages deleted, %d pages in %s\n",
                         o.pagesLanded, o.blankPagesDeleted, o.pageCount, qPrintable(path));
            return 0;
        case ScanOutcome::Interrupted:
            std::fprintf(stderr, "pagora-batch scan: the scan stopped: %s (%s)\n",
                         qPrintable(QString(o.message).replace(QLatin1Char('\n'), QLatin1Char(' '))),
                         qPrintable(o.pageCount > 0 ? QStringLiteral("%1 pages in %2").arg(o.pageCount).arg(path)
                                                    : QStringLiteral("%1 was not written").arg(path)));
            return 1;
        case ScanOutcome::Restored:
            std::fprintf(stderr, "pagora-batch scan: %s; %s is as it was\n", qPrintable(o.message), qPrintable(path));
            return 1;
        case ScanOutcome::Cancelled:
            std::fprintf(stderr, "pagora-batch scan: cancelled; nothing was scanned\n");
            return 1;
        case ScanOutcome::Failed:
            std::fprintf(stderr, "pagora-batch scan: nothing was scanned%s%s\n", o.message.isEmpty() ? "" : ": ",
                         qPrintable(o.message));
            return 1;
    }
    return 1;
}

}  // namespace pagora::batch
