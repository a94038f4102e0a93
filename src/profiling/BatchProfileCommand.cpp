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
#include "folders/LeftoverBatches.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "imaging/PagePlan.h"
#include "imaging/SafeFile.h"
#include "profiling/BarcodeReader.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/HeadlessRunUserInterface.h"
#include "profiling/ProfilingRun.h"
#include "profiling/SeparatorSearch.h"
#include "settings/SecretStore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

QString BatchProfileCommand::usage() {
    return QStringLiteral(
        "Usage: pagora-batch profile FILE.tif [options]\n"
        "\n"
        "Splits a batch TIFF into documents and stores them as the workstation's automatic\n"
        "profiling run does, with your settings. FILE.tif itself is never changed.\n"
        "Prints one line per file written: its full path, a tab and its page count\n"
        "(each document, then its PDF copy when one is made).\n"
        "\n"
        "Options (each overrides a setting for this run only):\n"
        "  --output DIR        store the documents in DIR (DefOutputDirectory)\n"
        "  --separators        split at black or white separator pages\n"
        "  --pct-white N       separator threshold in percent white, e.g. 10 or 99.5 (PctWhite)\n"
        "  --black             separators are black sheets: at most N % white\n"
        "  --white             separators are white sheets: at least N % white\n"
        "                      (without --pct-white: your PctWhite when it is for that kind\n"
        "                      of sheet, else 10 for black and 99.5 for white sheets)\n"
        "  --fixed N           split every N pages\n"
        "  --patch [TYPE]      split at patch-code sheets of TYPE: 1, 2, 3, 4, 6 or T (T when\n"
        "                      none is given); the sheets are removed like separator pages\n"
        "                      (PatchSeparator)\n"
        "  --barcode           split where a page carries a barcode\n"
        "  --barcode-type NAME the barcode's type, e.g. \"CODE 128\", \"INDUSTRY 2 OF 5\",\n"
        "                      \"PATCH CODE\" or UNKNOWN for any (BarcodeType; with --barcode)\n"
        "  --location A|T|M|B  where the barcode is: anywhere, top, middle or bottom third\n"
        "                      of the page (BarcodeLocation; with --barcode)\n"
        "  --bfn on|off        name documents after their barcode, or by number\n"
        "                      (UseBarcodeAsFileName)\n"
        "  --pdf               make a PDF of every document too (CreatePDF)\n"
        "  --pdf-output DIR    put the PDFs in DIR (DefPDFOutputDirectory)\n"
        "  --base-name TEXT    documents are named TEXT + number + .tif (ImageBaseFileName)\n"
        "  --base-number N     number of the first document (ImageBaseNumber; not saved)\n"
        "  --fill-zeros N      write the number with at least N digits (ImageBaseNumberFillZeros)\n"
        "  --first-page N      leave out the pages before page N of FILE.tif (to go on after a stop)\n"
        "  --integration TYPE  hand every document over as IntegrationType TYPE does (NONE: none)\n"
        "  --help              print this and exit\n"
        "\n"
        "Without --base-number the next number is saved in the settings, as the workstation does.\n"
        "Existing documents and PDFs are never replaced: the run stops and says so instead.\n"
        "A threshold that makes every page a separator is refused.\n"
        "When the run stops, the reason, the files written so far and the way to go on are\n"
        "printed on stderr.\n"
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
    std::optional<QString> patch;
    std::optional<QString> barcodeType;
    std::optional<QString> location;
    std::optional<bool> bfn;
    bool pdf = false;
    QString pdfOutput;
    std::optional<QString> baseName;
    std::optional<qint64> baseNumber;
    std::optional<int> fillZeros;
    int firstPage = 1;
    std::optional<QString> integration;
    bool help = false;
};

// The white-sheet threshold when --white comes without --pct-white: a sheet of paper
// scanned white still carries some specks, and a page of text is far below it.
constexpr qint64 kWhiteSheetPctWhite = 9950;
// The black-sheet threshold when --black comes without --pct-white (the PctWhite default).
constexpr qint64 kBlackSheetPctWhite = 1000;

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
        } else if (a == QLatin1String("--patch")) {
            // The type is optional: a following argument that is one is taken.
            o->patch = QStringLiteral("T");
            if (i + 1 < args.size() && !SeparatorRule::patchTypeOf(args[i + 1]).isEmpty())
                o->patch = SeparatorRule::patchTypeOf(args[++i]);
            else if (i + 1 < args.size() && args[i + 1].size() == 1 && !args[i + 1].startsWith(QLatin1Char('-')))
                return QStringLiteral("--patch takes a patch type of 1, 2, 3, 4, 6 or T, not \"%1\"").arg(args[i + 1]);
        } else if (a == QLatin1String("--barcode-type")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            const QString name = v.trimmed().toUpper();
            if (!barcodeTypeCode(name))
                return QStringLiteral("--barcode-type takes one of %1, not \"%2\"")
                    .arg(barcodeTypeNames().join(QStringLiteral(", ")), v);
            o->barcodeType = name;
        } else if (a == QLatin1String("--location")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            const QString where = v.trimmed().toUpper();
            if (!barcodeRegion(where, 1, 1))
                return QStringLiteral("--location takes A, T, M or B, not \"%1\"").arg(v);
            o->location = where;
        } else if (a == QLatin1String("--bfn")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            const QString onOff = v.trimmed().toLower();
            if (onOff != QLatin1String("on") && onOff != QLatin1String("off"))
                return QStringLiteral("--bfn takes on or off, not \"%1\"").arg(v);
            o->bfn = onOff == QLatin1String("on");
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
        } else if (a == QLatin1String("--first-page")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 1)
                return QStringLiteral("--first-page takes a page number of 1 or more, not \"%1\"").arg(v);
            o->firstPage = n;
        } else if (a == QLatin1String("--integration")) {
            if (!(e = value(i, a, &v)).isEmpty())
                return e;
            v = v.trimmed().toUpper();
            if (v != QLatin1String("NONE") && !connectors::find(v))
                return QStringLiteral(
                           "--integration takes NONE or an IntegrationType this program hands documents "
                           "to, not \"%1\"")
                    .arg(v);
            o->integration = v;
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
    const int methods = int(o->separators) + int(o->fixed.has_value()) + int(o->barcode) + int(o->patch.has_value());
    if (methods > 1)
        return QStringLiteral("choose one of --separators, --patch, --fixed N and --barcode");
    if ((o->pctWhite || o->blackSheet) && (o->fixed || o->barcode || o->patch))
        return QStringLiteral("--pct-white, --black and --white go with separator pages");
    if ((o->barcodeType || o->location) && !o->barcode)
        return QStringLiteral("--barcode-type and --location go with --barcode");
    return {};
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString pageWord(qint64 n) {
    return n == 1 ? QStringLiteral("page") : QStringLiteral("pages");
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
    auto say = [&](const QString& line) {
        err << "pagora-batch profile: " << line << "\n";
        err.flush();
    };
    auto fail = [&](const QString& why) {
        say(why);
        return 1;
    };

    const QString input = absolute(o.file);
    if (!QFileInfo(input).isFile())
        return fail(QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(input)));
    const int inputPages = ImagingControl::pageCount(input);
    if (inputPages == 0)
        return fail(QStringLiteral("%1 is not a TIFF file with pages").arg(QDir::toNativeSeparators(input)));
    if (o.firstPage > inputPages) {
        say(QStringLiteral("--first-page %1: %2 has %3 %4")
                .arg(o.firstPage)
                .arg(QDir::toNativeSeparators(input))
                .arg(inputPages)
                .arg(pageWord(inputPages)));
        return 2;
    }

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
        say(problem + QStringLiteral(" (the default is used)"));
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
        G.options.set(QStringLiteral("PatchSeparator"), QString());
    }
    if (o.pctWhite) {
        const qint64 hundredths = std::llround(*o.pctWhite * 100);
        G.options.set(QStringLiteral("PctWhite"), QString::number(hundredths));
        G.options.setFlag(QStringLiteral("UseBlackSeparator"), hundredths <= 4999);
    } else if (o.blackSheet) {
        // The kind of sheet without a threshold: the stored threshold when it is one for that
        // kind (above 49.99 % for white sheets, as the settings window decides), else the default.
        const WhiteThreshold stored = SeparatorRule::fromSettings(G.options).threshold;
        if (*o.blackSheet != (stored.partsPerMillion() <= WhiteThreshold::hundredths(4999).partsPerMillion()))
            G.options.set(QStringLiteral("PctWhite"),
                          QString::number(*o.blackSheet ? kBlackSheetPctWhite : kWhiteSheetPctWhite));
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
    if (o.barcodeType)
        G.options.set(QStringLiteral("BarcodeType"), *o.barcodeType);
    if (o.location)
        G.options.set(QStringLiteral("BarcodeLocation"), *o.location);
    if (o.bfn)
        G.options.setFlag(QStringLiteral("UseBarcodeAsFileName"), *o.bfn);
    if (o.patch) {
        G.options.setFlag(QStringLiteral("UseFixedPageCount"), false);
        G.options.set(QStringLiteral("FixedPageCount"), QStringLiteral("0"));
        G.options.set(QStringLiteral("PatchSeparator"), *o.patch);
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
    if (o.integration)
        G.options.set(QStringLiteral("IntegrationType"), *o.integration);
    G.gcOutputFolder = toPlatformPath(G.options.text(QStringLiteral("DefOutputDirectory")));

    // A private working file, so a workstation running beside this command keeps its own.
    // Its lock tells the workstation's start-up whether this run is still going: a run that
    // was killed leaves the folder behind for the workstation to offer back.
    const QString cacheRoot = joinPath(G.gcProgramFolder, folder::Cache);
    QDir().mkpath(cacheRoot);
    QTemporaryDir work(joinPath(cacheRoot, batchWorkFolderPrefix() + QStringLiteral("XXXXXX")));
    if (!work.isValid())
        return fail(QStringLiteral("cannot make a working folder in %1: %2")
                        .arg(QDir::toNativeSeparators(cacheRoot), work.errorString()));
    G.gcCacheFolder = work.path();
    G.gcWorkFile = joinPath(work.path(), QStringLiteral("Pagoratmp.tif"));
    WorkFileOwner owner(G.gcWorkFile);
    QString markError;
    if (!owner.claim(&markError))
        return fail(QStringLiteral("cannot mark the working folder %1 as in use: %2")
                        .arg(QDir::toNativeSeparators(work.path()), markError));
    PagePlan pages;
    for (int p = o.firstPage; p <= inputPages; ++p)
        pages.append(PlannedPage::existing(p));
    // The batch stays where it is: its working copy need not be flushed before the run.
    const PageResult copied = o.firstPage == 1
                                  ? ImagingControl::compact(input, G.gcWorkFile, {}, nullptr, SafeFile::Copy::Scratch)
                                  : ImagingControl::writePlan(pages, input, G.gcWorkFile);
    if (!copied.ok())
        return fail(copied.error);
    const int batchPages = inputPages - o.firstPage + 1;

    HeadlessRunUserInterface runUi(HeadlessRunUserInterface::InputBoxes::KeptApart);
    UserInterface& previousUi = ui();
    setUserInterface(&runUi);
    struct Restore {
        UserInterface& previous;
        ~Restore() { setUserInterface(&previous); }
    } restore{previousUi};

    auto barcodes = createBarcodeReader();
    const SeparationSettings separation = SeparationSettings::fromOptions(G.options);
    HeadlessProfilingHost host(G.gcWorkFile, ui(), barcodes.get(), separation);
    host.load();
    // A threshold every page passes makes no documents: say which threshold it was.
    if (separation.separatorMethod() && batchPages > 0 && host.marks().separators.size() == batchPages) {
        const SeparatorRule& rule = separation.rule;
        if (rule.byPatch()) {
            say(QStringLiteral("every page of %1 carries patch code %2; nothing was profiled.")
                    .arg(QDir::toNativeSeparators(input), rule.patchType));
            return 1;
        }
        say(QStringLiteral("every page of %1 is a separator at the threshold of %2 white (%3); nothing was "
                           "profiled. Choose a threshold that tells the separator sheets from the pages with "
                           "--pct-white N%4.")
                .arg(QDir::toNativeSeparators(input), rule.threshold.percentText(),
                     rule.blackSheet ? QStringLiteral("black sheets: a page with at most that much white")
                                     : QStringLiteral("white sheets: a page with at least that much white"),
                     rule.blackSheet ? QStringLiteral(", or --white for white sheets")
                                     : QStringLiteral(", or --black for black sheets")));
        return o.pctWhite || o.blackSheet ? 2 : 1;
    }

    ProfilingRun::Options options;
    // The settings get the next number once, when the run ends (or stops).
    options.saveBaseNumber =
        o.baseNumber ? ProfilingRun::Options::SaveNumber::Never : ProfilingRun::Options::SaveNumber::AtEnd;
    options.cautionAnswered = true;  // the command line chose the split
    options.undoSnapshot = false;
    auto list = [&](const StoredDocument& doc) {
        out << QDir::toNativeSeparators(doc.path) << '\t' << doc.pages << '\n';
        if (!doc.pdf.isEmpty())
            out << QDir::toNativeSeparators(doc.pdf) << '\t' << doc.pages << '\n';
        out.flush();
    };
    options.onStored = list;
    NamingState naming;
    const ProfilingSettings settings = ProfilingSettings::fromOptions(G.options);
    ProfilingRun run(host, naming, ui(), ProfilingServices{}, settings, options);
    const ProfilingRun::Report report = run.run();
    // Pages of the batch not profiled: the run always takes the documents from the front.
    const int left = host.isOpen() ? ImagingControl::pageCount(G.gcWorkFile) : 0;
    const int firstLeft = o.firstPage + batchPages - left;
    if (report.end == ProfilingRun::End::BatchDone || report.end == ProfilingRun::End::DocumentDone) {
        // Pages that begin no document (a batch split by barcodes whose next page carries none) stay behind.
        if (left == 0)
            return 0;
        return fail(QStringLiteral("%1 of the batch's pages %2 not profiled: no document begins on the first of "
                                   "them (page %3 of %4)")
                        .arg(left)
                        .arg(left == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                        .arg(firstLeft)
                        .arg(QDir::toNativeSeparators(input)));
    }

    // Stopped: why, what was written, and how to go on.
    for (const StoredDocument& doc : report.kept)
        list(doc);
    QString reason = runUi.lastMessage;
    if (!runUi.unansweredInput.isEmpty() && reason.isEmpty())
        reason = QStringLiteral(
                     "the barcode of the document on page %1 of %2 could not be read, and pagora-batch "
                     "cannot ask for its value (\"%3\")")
                     .arg(firstLeft)
                     .arg(QDir::toNativeSeparators(input), runUi.unansweredInput);
    if (reason.isEmpty())
        reason = report.message.isEmpty() ? QStringLiteral("profiling stopped") : report.message;
    say(QString(reason)
            .replace(QLatin1String("\r\n"), QLatin1String(" "))
            .replace(QLatin1Char('\r'), QLatin1Char(' ')));
    const qint64 stored = qint64(report.documents.size());
    say(QStringLiteral("%1 %2 stored before the stop%3; %4 %5 of %6 (from page %7) %8 not profiled.")
            .arg(stored)
            .arg(stored == 1 ? QStringLiteral("document was") : QStringLiteral("documents were"))
            .arg(stored > 0 ? QStringLiteral(" (listed on stdout)") : QString())
            .arg(left)
            .arg(pageWord(left))
            .arg(QDir::toNativeSeparators(input))
            .arg(firstLeft)
            .arg(left == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    for (const StoredDocument& doc : report.kept)
        say(QStringLiteral("%1 was stored, but its pages were not profiled: move it away before you go on.")
                .arg(QDir::toNativeSeparators(doc.path)));
    QString fix;
    if (reason.startsWith(QLatin1String("Unable to properly access your PDF output directory")) ||
        reason.startsWith(QLatin1String("The PDF copy of")))
        fix = QStringLiteral("give a PDF folder that can be written with --pdf-output DIR");
    else if (reason.startsWith(QLatin1String("Unable to properly access your output directory")))
        fix = QStringLiteral("give an output folder that exists with --output DIR");
    else if (reason.startsWith(QLatin1String("Existing images starting at")) ||
             reason.startsWith(QLatin1String("An existing image was found at")))
        fix = QStringLiteral("move the existing documents away, or start at another number with --base-number N");
    else if (!runUi.unansweredInput.isEmpty())
        fix = QStringLiteral(
            "name the documents by number (UseBarcodeAsFileName off in the settings) or make "
            "the barcode readable");
    else
        fix = QStringLiteral("remove the cause above");
    QString again = QStringLiteral("--first-page %1").arg(firstLeft);
    if (o.baseNumber)
        again += QStringLiteral(" --base-number %1").arg(settings.naming.baseNumber + report.documentsDone);
    say(QStringLiteral("To go on: %1; then run the command again with %2.").arg(fix, again));
    return 1;
}

}  // namespace pagora
