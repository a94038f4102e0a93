// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/BatchProfileCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <optional>

#include "common/Paths.h"
#include "common/UserInterface.h"
#include "folders/WorkFolders.h"
#include "profiling/BarcodeReader.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/ProfilingRun.h"
#include "settings/SecretStore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/ImagingControl.h"

namespace pagora {

QString BatchProfileCommand::usage() {
    return QStringLiteral(
        "Usage: pagora-batch profile FILE.tif [options]\n"
        "\n"
        "Splits a batch TIFF into documents and stores them as the workstation's automatic\n"
        "profiling run does, with your settings. FILE.tif itself is never changed.\n"
        "Prints one line per stored document: its full path, a tab and its page count.\n"
        "\n"
        "Options (each overrides a setting for this run only):\n"
        "  --output DIR        store the documents in DIR (DefOutputDirectory)\n"
        "  --separators        split at separator pages\n"
        "  --pct-white N       separator threshold in percent white, e.g. 10 or 99.5 (PctWhite)\n"
        "  --black             separators are black sheets: at most N % white\n"
        "  --white             separators are white sheets: at least N % white\n"
        "  --fixed N           split every N pages\n"
        "  --barcode           split where a page carries a barcode\n"
        "  --pdf               make a PDF of every document too (CreatePDF)\n"
        "  --pdf-output DIR    put the PDFs in DIR (DefPDFOutputDirectory)\n"
        "  --base-name TEXT    documents are named TEXT + number + .tif (ImageBaseFileName)\n"
        "  --base-number N     number of the first document (ImageBaseNumber; not saved)\n"
        "  --fill-zeros N      write the number with at least N digits (ImageBaseNumberFillZeros)\n"
        "  --help              print this and exit\n"
        "\n"
        "Without --base-number the next number is saved in the settings, as the workstation does.\n"
        "Existing documents are never replaced: the run stops and says so instead.\n"
        "Exit status: 0 all documents stored, 1 profiling stopped or failed, 2 wrong arguments.\n");
}

namespace {

struct Overrides {
    QString file;
    QString output;
    std::optional<double> pctWhite;
    std::optional<bool> blackSheet;
    bool separators = false;
    std::optional<int> fixed;
    bool barcode = false;
    bool pdf = false;
    QString pdfOutput;
    std::optional<QString> baseName;
    std::optional<qint64> baseNumber;
    std::optional<int> fillZeros;
    bool help = false;
};

// Parses the arguments after "profile"; an error text when they are wrong.
QString parse(const QStringList& args, Overrides* o) {
    auto value = [&](int& i, const QString& name, QString* out) -> QString {
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(name);
        *out = args[++i];
        return {};
    };
    auto number = [](const QString& text, double* out) {
        bool ok = false;
        *out = text.toDouble(&ok);
        return ok && std::isfinite(*out);
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        QString v, e;
        double d = 0;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o->help = true;
        } else if (a == QLatin1String("--output")) {
            if (!(e = value(i, a, &o->output)).isEmpty())
                return e;
        } else if (a == QLatin1String("--separators")) {
            o->separators = true;
        } else if (a == QLatin1String("--pct-white")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            if (!number(v, &d) || d < 0 || d > 100)
                return QStringLiteral("--pct-white takes a percentage from 0 to 100, not \"%1\"").arg(v);
            o->pctWhite = d;
        } else if (a == QLatin1String("--black") || a == QLatin1String("--white")) {
            o->blackSheet = a == QLatin1String("--black");
        } else if (a == QLatin1String("--fixed")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 1)
                return QStringLiteral("--fixed takes a page count of 1 or more, not \"%1\"").arg(v);
            o->fixed = n;
        } else if (a == QLatin1String("--barcode")) {
            o->barcode = true;
        } else if (a == QLatin1String("--pdf")) {
            o->pdf = true;
        } else if (a == QLatin1String("--pdf-output")) {
            if (!(e = value(i, a, &o->pdfOutput)).isEmpty())
                return e;
        } else if (a == QLatin1String("--base-name")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            o->baseName = v;
        } else if (a == QLatin1String("--base-number")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok || n < 0)
                return QStringLiteral("--base-number takes a whole number of 0 or more, not \"%1\"").arg(v);
            o->baseNumber = n;
        } else if (a == QLatin1String("--fill-zeros")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 0 || n > 18)
                return QStringLiteral("--fill-zeros takes a digit count from 0 to 18, not \"%1\"").arg(v);
            o->fillZeros = n;
        } else if (a.startsWith(QLatin1String("-"))) {
            return QStringLiteral("unknown option %1").arg(a);
        } else if (o->file.isEmpty()) {
            o->file = a;
        } else {
            return QStringLiteral("one batch file at a time (%1 and %2 given)").arg(o->file, a);
        }
    }
    if (o->help)
        return {};
    if (o->file.isEmpty())
        return QStringLiteral("no batch file given");
    const int methods = int(o->separators) + int(o->fixed.has_value()) + int(o->barcode);
    if (methods > 1)
        return QStringLiteral("choose one of --separators, --fixed N and --barcode");
    if ((o->pctWhite || o->blackSheet) && (o->fixed || o->barcode))
        return QStringLiteral("--pct-white, --black and --white go with separator pages");
    return {};
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

}  // namespace

int BatchProfileCommand::run(const QStringList& args, QTextStream& out, QTextStream& err) {
    Overrides o;
    const QString wrong = parse(args, &o);
    if (o.help) {
        out << usage();
        out.flush();
        return 0;
    }
    if (!wrong.isEmpty()) {
        err << "pagora-batch profile: " << wrong << "\n"
            << "Try 'pagora-batch profile --help'.\n";
        err.flush();
        return 2;
    }
    auto fail = [&](const QString& why) {
        err << "pagora-batch profile: " << why << "\n";
        err.flush();
        return 1;
    };

    const QString input = absolute(o.file);
    if (!QFileInfo(input).isFile())
        return fail(QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(input)));
    if (ImagingControl::pageCount(input) == 0)
        return fail(QStringLiteral("%1 is not a TIFF file with pages").arg(QDir::toNativeSeparators(input)));

    // The user's settings, read as the workstation reads them in stand-alone mode.
    resetGlobals();
    Globals& G = g();
    G.gcProgramFolder = pagoraHomeFolder();
    if (!hasSettingsStore())
        setSettingsStore(std::make_unique<SettingsStore>(SettingsStore::defaultUserIniPath(),
                                                         SettingsStore::defaultMachineIniPaths(),
                                                         std::make_unique<MemorySecretStore>()));
    SettingsStore& store = settingsStore();
    G.options.resetToDefaults(G.gcProgramFolder);
    for (const QString& problem : G.options.load(store, RunModeForSettings::StandAlone, G.gcProgramFolder))
        err << "pagora-batch profile: " << problem << " (the default is used)\n";
    for (const QString& key : {QStringLiteral("AddAuditStamp"), QStringLiteral("ForceQA")}) {
        const QString machine = store.readMachineValue(QStringLiteral("SOFTWARE\\Tamsel\\Pagora"), key);
        if (!machine.isEmpty())
            G.options.set(key, machine);
    }
    G.gbStandAlone = true;
    G.gcSessionMarker = QStringLiteral("<pagora-batch>");
    G.options.setFlag(QStringLiteral("DontFindSeparators1"), false);
    G.gcDeletedFolder = joinPath(G.gcProgramFolder, folder::Deleted);
    G.options.set(QStringLiteral("DeleteDirectory"), G.gcDeletedFolder);
    G.gcInputFolder = toPlatformPath(G.options.text(QStringLiteral("DefInputDirectory")));
    G.gbSecureTIF = G.options.flag(QStringLiteral("UseSecureTIFFormat"));

    // The run of this command.
    G.options.setFlag(QStringLiteral("UseAutoNaming"), true);
    G.options.setFlag(QStringLiteral("UseAutoProfiling"), true);
    G.options.setFlag(QStringLiteral("UseBatchScanning"), true);
    if (o.separators || o.pctWhite || o.blackSheet) {
        G.options.setFlag(QStringLiteral("UseFixedPageCount"), false);
        G.options.set(QStringLiteral("FixedPageCount"), QStringLiteral("0"));
    }
    if (o.pctWhite) {
        const qint64 hundredths = std::llround(*o.pctWhite * 100);
        G.options.set(QStringLiteral("PctWhite"), QString::number(hundredths));
        G.options.setFlag(QStringLiteral("UseBlackSeparator"), hundredths <= 4999);
    }
    if (o.blackSheet)
        G.options.setFlag(QStringLiteral("UseBlackSeparator"), *o.blackSheet);
    if (o.fixed) {
        G.options.setFlag(QStringLiteral("UseFixedPageCount"), true);
        G.options.set(QStringLiteral("FixedPageCount"), QString::number(*o.fixed));
    }
    if (o.barcode) {
        G.options.setFlag(QStringLiteral("UseFixedPageCount"), true);
        G.options.set(QStringLiteral("FixedPageCount"), QStringLiteral("-1"));
    }
    if (!o.output.isEmpty())
        G.options.set(QStringLiteral("DefOutputDirectory"), absolute(o.output));
    if (o.pdf)
        G.options.setFlag(QStringLiteral("CreatePDF"), true);
    if (!o.pdfOutput.isEmpty())
        G.options.set(QStringLiteral("DefPDFOutputDirectory"), absolute(o.pdfOutput));
    if (o.baseName)
        G.options.set(QStringLiteral("ImageBaseFileName"), *o.baseName);
    if (o.baseNumber)
        G.options.set(QStringLiteral("ImageBaseNumber"), QString::number(*o.baseNumber));
    if (o.fillZeros)
        G.options.set(QStringLiteral("ImageBaseNumberFillZeros"), QString::number(*o.fillZeros));
    G.gcOutputFolder = toPlatformPath(G.options.text(QStringLiteral("DefOutputDirectory")));

    // A private working file, so a workstation running beside this command keeps its own.
    const QString cacheRoot = joinPath(G.gcProgramFolder, folder::Cache);
    QDir().mkpath(cacheRoot);
    QTemporaryDir work(joinPath(cacheRoot, QStringLiteral("pagora-batch-XXXXXX")));
    if (!work.isValid())
        return fail(QStringLiteral("cannot make a working folder in %1: %2")
                        .arg(QDir::toNativeSeparators(cacheRoot), work.errorString()));
    G.gcCacheFolder = work.path();
    G.gcWorkFile = joinPath(work.path(), QStringLiteral("Pagoratmp.tif"));
    const PageResult copied = ImagingControl::compact(input, G.gcWorkFile);
    if (!copied.ok())
        return fail(copied.error);

    auto barcodes = createBarcodeReader();
    HeadlessProfilingHost host(G.gcWorkFile, ui(), barcodes.get(), SeparationSettings::fromOptions(G.options));
    host.load();

    ProfilingRun::Options options;
    // The settings get the next number once, when the run ends (or stops).
    options.saveBaseNumber =
        o.baseNumber ? ProfilingRun::Options::SaveNumber::Never : ProfilingRun::Options::SaveNumber::AtEnd;
    options.cautionAnswered = true;  // the command line chose the split
    options.undoSnapshot = false;
    options.onStored = [&](const StoredDocument& doc) {
        out << QDir::toNativeSeparators(doc.path) << '\t' << doc.pages << '\n';
        out.flush();
    };
    NamingState naming;
    ProfilingRun run(host, naming, ui(), ProfilingServices{}, ProfilingSettings::fromOptions(G.options), options);
    const ProfilingRun::Report report = run.run();
    if (report.end != ProfilingRun::End::BatchDone && report.end != ProfilingRun::End::DocumentDone)
        return fail(report.message.isEmpty() ? QStringLiteral("profiling stopped") : report.message);
    // Pages that begin no document (a batch split by barcodes whose next page carries none) stay behind.
    const int left = host.isOpen() ? ImagingControl::pageCount(G.gcWorkFile) : 0;
    if (left > 0)
        return fail(QStringLiteral("%1 of the batch's pages %2 not profiled: no document begins on the first of them")
                        .arg(left)
                        .arg(left == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    return 0;
}

}  // namespace pagora
