// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchModeProfileCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <optional>

#include "batches/BatchName.h"
#include "batches/BatchProfiling.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "db/AUDITTABLE.h"
#include "db/BATCHTABLE.h"
#include "db/DmsIdentity.h"
#include "db/RelayClient.h"
#include "db/USERTABLE.h"
#include "db/clsConfigTable.h"
#include "dms/DmsStartup.h"
#include "dms/DocumentLibrary.h"
#include "dms/LibraryConnection.h"
#include "dms/clsSecurity.h"
#include "folders/LeftoverBatches.h"
#include "folders/WorkFolders.h"
#include "imaging/ImagingControl.h"
#include "profiling/HeadlessProfilingHost.h"
#include "profiling/HeadlessRunUserInterface.h"
#include "profiling/ProfilingRun.h"
#include "settings/SecretStore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

// Returned by run, which prints it to out with exit status 0, when --help or -h is read before
// parse meets an argument it refuses; after a refused argument the loop stops, so the help flag is
// never seen.
QString BatchModeProfileCommand::usage() {
    return QStringLiteral(
        "Usage: pagora-batch profile --batch NAME [options]\n"
        "\n"
        "Profiles the batch NAME of the site into the document library, as the batch list's\n"
        "Profile button and the viewer's Profile command do: the batch is locked for you,\n"
        "split at its separator pages (or by your fixed page count), and every document is\n"
        "filed with the profile given here. Each document is written to the audit trail; the\n"
        "batch record and the batch file in the batch location keep the pages left, and go\n"
        "once every page is profiled. You must be the batch's profile user, in the profile\n"
        "group or an administrator, and the batch must be QA'd and not in use by anyone else.\n"
        "Prints one line per filed document: \"document\", its number, its store file and its\n"
        "page count, separated by tabs.\n"
        "\n"
        "Options:\n"
        "  --batch NAME        the batch to profile\n"
        "  --relay HOST[:PORT] the relay of the site (else the workstation's library set-up)\n"
        "  --library NAME      the library on that relay\n"
        "  --doc-name TEXT     the name in every document's profile (else the batch's name)\n"
        "  --doc-type TYPE     the document type (DOC unless given)\n"
        "  --author ID         the author (you unless given)\n"
        "  --comment TEXT      the profile's comment\n"
        "  --help              print this and exit\n"
        "Exit status: 0 every page profiled, 1 refused or stopped (the batch keeps the pages\n"
        "not profiled), 2 wrong arguments.\n");
}

// Matches "--batch" only as a whole argument, but anywhere in the list, so it also matches when
// "--batch" is the value of another option, as in "--comment --batch".
bool BatchModeProfileCommand::wanted(const QStringList& args) {
    return args.contains(QLatin1String("--batch"));
}

namespace {

// The parsed command line; an empty string means the option was not given, and fields is handed to
// BatchProfiling unchanged as the preset profile.
struct Arguments {
    QString batch;
    QString relay;
    QString library;
    DmsProfileFields fields;
    bool help = false;
};

// Returns "" on success or when help was asked for, else the message run prints before exiting
// with 2. The table ties each option to the string it fills, so a repeated option keeps its last
// value; for example "--batch ab1 --batch ab2" profiles AB2.
QString parse(const QStringList& args, Arguments* a) {
    const struct {
        const char* name;
        QString* target;
    } options[] = {{"--batch", &a->batch},           {"--relay", &a->relay},          {"--library", &a->library},
                   {"--doc-name", &a->fields.name},  {"--doc-type", &a->fields.type}, {"--author", &a->fields.author},
                   {"--comment", &a->fields.comment}};
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            a->help = true;
            continue;
        }
        bool taken = false;
        for (const auto& opt : options) {
            if (args[i] == QLatin1String(opt.name)) {
                // An option given as the last argument has no value, so ["--batch"] gives "--batch
                // needs a value".
                if (i + 1 >= args.size())
                    return QStringLiteral("%1 needs a value").arg(args[i]);
                *opt.target = args[++i];
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        // Any other dash word, including a misspelt option, stops parsing with the first one
        // found.
        if (args[i].startsWith(QLatin1Char('-')))
            return QStringLiteral("%1 does not go with --batch").arg(args[i]);
        // A bare word is never taken as a file or a batch; the batch is named only through
        // --batch.
        return QStringLiteral("a batch of the site is named with --batch alone, not a file (%1)").arg(args[i]);
    }
    // The checks below are skipped for help, so "--help" alone is accepted without a batch.
    if (a->help)
        return {};
    // Both or neither: a relay without a library, or the reverse, is refused.
    if (a->relay.isEmpty() != a->library.isEmpty())
        return QStringLiteral("--relay and --library go together");
    // Normalised before it is checked, so " ab1 " is checked and used as "AB1", and a name of
    // spaces alone becomes empty and is refused on the next line.
    a->batch = normaliseBatchName(a->batch);
    if (a->batch.isEmpty())
        return QStringLiteral("--batch needs a batch name");
    const QString problem = batchNameProblem(a->batch);
    if (!problem.isEmpty())
        return problem;
    return {};
}

// Only carriage returns become spaces: "\r\n" turns into one space and a lone "\r" into one space,
// while a lone "\n" is left in the text.
QString oneLine(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

}  // namespace

int BatchModeProfileCommand::run(const QStringList& args, QTextStream& out, QTextStream& err) {
    Arguments a;
    const QString wrong = parse(args, &a);
    // Help is tested before the parse result, but parse sets it only when it came before any
    // refused argument.
    if (a.help) {
        out << usage();
        out.flush();
        return 0;
    }
    // Every message goes to err with the command's prefix, flattened by oneLine and flushed at
    // once, so it is not lost if the process ends early.
    auto say = [&](const QString& line) {
        err << "pagora-batch profile: " << oneLine(line) << "\n";
        err.flush();
    };
    if (!wrong.isEmpty()) {
        say(wrong);
        err << "Try 'pagora-batch profile --help'.\n";
        err.flush();
        return 2;
    }
    // Every refusal after the arguments are accepted ends with exit status 1 through this.
    auto fail = [&](const QString& why) {
        say(why);
        return 1;
    };

    // The settings of the DMS modes, as the workstation's DMS start-up reads them.
    const QString relay = a.relay, library = a.library;
    // The DMS kind is read before resetGlobals and written back right after it, so the kind in
    // force before run survives the reset.
    const QString dmsKind = g().gcDMSKind;
    resetGlobals();
    Globals& G = g();
    G.gcDMSKind = dmsKind;
    G.gcProgramFolder = pagoraHomeFolder();
    // A settings store is made only when none is installed yet; its secrets are kept in memory
    // only.
    if (!hasSettingsStore())
        setSettingsStore(std::make_unique<SettingsStore>(SettingsStore::defaultUserIniPath(),
                                                         SettingsStore::defaultMachineIniPaths(),
                                                         std::make_unique<MemorySecretStore>()));
    SettingsStore& store = settingsStore();
    // The defaults are set first, so that a setting that fails to load keeps its default; each
    // such problem is reported on err but does not stop the run.
    G.options.resetToDefaults(G.gcProgramFolder);
    for (const QString& problem : G.options.load(store, RunModeForSettings::Dms, G.gcProgramFolder))
        say(problem + QStringLiteral(" (the default is used)"));
    // These three flags are forced whatever the loaded settings say.
    G.options.setFlag(QStringLiteral("UseBatchScanning"), true);
    G.options.setFlag(QStringLiteral("DontFindSeparators1"), false);
    G.options.setFlag(QStringLiteral("CreatePDF"), false);
    G.gbStandAlone = false;
    G.gbBatchMode = true;

    // The site: the relay, the database type and the shared configuration.
    if (!relay.isEmpty()) {
        G.gcRelayServer = relay;
        G.gcRelayLibrary = library;
    } else {
        // Without --relay, the relay and library come from the workstation's library set-up, and
        // an unreadable set-up stops the run.
        const LibraryConnection c = readLibraryConnection(G.gcDMSKind, G.gcProgramFolder);
        if (!c.ok())
            return fail(c.error);
        G.gcRelayServer = c.server;
        G.gcRelayLibrary = c.library;
    }
    // Prompts and messages raised during the run land in runUi.lastMessage, which is later used as
    // the reason a step failed.
    HeadlessRunUserInterface runUi(HeadlessRunUserInterface::InputBoxes::AsLastMessage);
    UserInterface& previousUi = ui();
    setUserInterface(&runUi);
    // Its destructor runs on every return below, putting the previous user interface back and
    // closing the relay connection.
    struct Restore {
        UserInterface& previous;
        ~Restore() {
            setUserInterface(&previous);
            relayClient().close();
        }
    } restore{previousUi};
    // The connection is closed before the probe, and the next line judges the connection the probe
    // leaves behind.
    relayClient().close();
    gxProbeDatabaseType();
    // The message shown during the probe, if there was one, is added after a colon.
    if (!relayClient().isConnected())
        return fail(QStringLiteral("the SQL relay server %1 could not be reached%2")
                        .arg(G.gcRelayServer,
                             runUi.lastMessage.isEmpty() ? QString() : QStringLiteral(": ") + runUi.lastMessage));
    clsConfigTable config;
    QString error;
    // Reading the shared configuration fills the site settings; the batch location checked next
    // must be a folder that exists as seen from this machine.
    if (!DmsStartup::readSharedConfiguration(config, &error))
        return fail(error);
    if (G.gcOutputFolder.isEmpty() || !QFileInfo(G.gcOutputFolder).isDir())
        return fail(QStringLiteral("the site's batch location (Batch_Location) %1 is not a folder here")
                        .arg(QDir::toNativeSeparators(G.gcOutputFolder)));

    // The user and the rules of the batch list's Profile button.
    USERTABLE users(dmsIdentity());
    users.Refresh();
    const QString me = users.CurrentUserID;
    const bool admin = users.moAdminUsers.contains(me);
    const bool profiler = users.moProfileUsers.contains(me);
    // A first gate: an administrator, a profile user or a scan user may go on; the profile-user
    // check further down narrows this.
    if (!admin && !profiler && !users.moScanUsers.contains(me))
        return fail(QStringLiteral(
            "You are not registered to use Pagora in Batch mode.  Please contact your DOCS administrator."));
    AUDITTABLE audit(users);
    BATCHTABLE batches(users, audit);
    const QString name = a.batch;
    if (!batches.BatchNameExists(name))
        return fail(QStringLiteral("there is no batch named %1 on the site").arg(name));
    batches.GetBatch(name);
    // A batch free of any user, or already held by this user (compared without case), passes; any
    // other holder refuses it.
    if (!batches.InUseBy.isEmpty() && batches.InUseBy.compare(me, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("This batch is currently locked by another user (%1 is in use by %2)")
                        .arg(name, batches.InUseBy));
    // Only the exact value "Y" counts as QA'd.
    if (batches.QA_COMPLETE != QLatin1String("Y"))
        return fail(QStringLiteral("batch %1 has not been QA'd yet").arg(name));
    // Both must hold: the batch is actioned to this user (compared without case) and this user is
    // a profiler or an administrator.
    if (batches.ProfileUser.compare(me, Qt::CaseInsensitive) != 0 || !(profiler || admin))
        return fail(QStringLiteral("batch %1 is actioned to %2 for profiling, not to you (%3)")
                        .arg(name, batches.ProfileUser.isEmpty() ? QStringLiteral("nobody") : batches.ProfileUser, me));

    // Profile takes the lock first.
    batches.LockBatch(name, me);
    // The lock was not granted, so the record is read again to name whoever holds it now.
    if (!batches.UserHasBatch) {
        batches.GetBatch(name);
        return fail(
            QStringLiteral("This batch is currently locked by another user (%1 is in use by %2)")
                .arg(name, batches.InUseBy.isEmpty() ? QStringLiteral("another workstation") : batches.InUseBy));
    }
    // From here on, each refusal gives the lock back before returning.
    auto release = [&] { batches.ReleaseBatch(name); };

    // A private working file, marked as in use like the workstation's.
    const QString cacheRoot = joinPath(G.gcProgramFolder, folder::Cache);
    QDir().mkpath(cacheRoot);
    // Qt replaces the XXXXXX with random characters, and the folder is removed with its contents
    // when work goes out of scope at the end of run.
    QTemporaryDir work(joinPath(cacheRoot, batchWorkFolderPrefix() + QStringLiteral("XXXXXX")));
    if (!work.isValid()) {
        release();
        return fail(QStringLiteral("cannot make a working folder in %1: %2")
                        .arg(QDir::toNativeSeparators(cacheRoot), work.errorString()));
    }
    // The cache folder and work file globals now point inside the private folder, so profiling
    // writes nothing into the shared batch location except through the hooks.
    G.gcCacheFolder = work.path();
    G.gcWorkFile = joinPath(work.path(), QStringLiteral("Pagoratmp.tif"));
    // The work file is marked as in use, as the workstation marks its own; when the mark cannot be
    // made, the lock is given back and the run stops.
    WorkFileOwner owner(G.gcWorkFile);
    QString markError;
    if (!owner.claim(&markError)) {
        release();
        return fail(markError);
    }
    // The batch file is "<NAME>.tif" in the batch location; a NAME free of path separators and
    // "..", as batchNameProblem demands, keeps it inside that folder.
    const QString batchFile = joinPath(G.gcOutputFolder, name + QStringLiteral(".tif"));
    if (!QFileInfo(batchFile).isFile()) {
        release();
        return fail(QStringLiteral("Unable to locate ") + QDir::toNativeSeparators(batchFile));
    }
    // Profiling works on a copy in the work file, not on the shared batch file itself.
    const PageResult copied = ImagingControl::compact(batchFile, G.gcWorkFile, {}, nullptr, SafeFile::Copy::Scratch);
    if (!copied.ok()) {
        release();
        return fail(QStringLiteral("Unable to locate ") + QDir::toNativeSeparators(batchFile) + QStringLiteral(" (") +
                    copied.error + QLatin1Char(')'));
    }

    // The document library of the site, filing with the profile given.
    LibrarySetup setup;
    setup.dmsKind = G.gcDMSKind;
    setup.user = me;
    setup.library = G.gcRelayLibrary;
    setup.oracle = G.gbOracle;
    // An empty or blank ProfileAppName leaves the library set-up's application as it is.
    const QString app = G.options.text(QStringLiteral("ProfileAppName")).trimmed().toUpper();
    if (!app.isEmpty())
        setup.application = app;
    DocumentLibrary documents(setup, relayStatements(), nullptr);
    // The hooks file each document in the library, audit it and update the batch record; the
    // preset is their profile, and the batch name is used when the preset's name is empty.
    BatchProfiling hooks(documents, batches, audit, users);
    hooks.setBatchName(name);
    hooks.setPreset(a.fields);

    // The host takes its separator rules from the options forced above and loads the work file for
    // the batch.
    HeadlessProfilingHost host(G.gcWorkFile, ui(), nullptr, SeparationSettings::fromOptions(G.options));
    host.setBatch(name);
    host.load();
    ProfilingRun::Options options;
    options.cautionAnswered = true;
    options.undoSnapshot = false;
    options.saveBaseNumber = ProfilingRun::Options::SaveNumber::Never;
    NamingState naming;
    const ProfilingSettings settings = ProfilingSettings::fromOptions(G.options);
    // The index of the next filed document to print, so that each document is printed once across
    // runs. For example, after a run that filed two, it prints entries 0 and 1 and listed becomes
    // 2; if the next run brings the total to 3, only entry 2 is printed.
    size_t listed = 0;
    auto listFiled = [&] {
        for (; listed < hooks.filed().size(); ++listed) {
            const DmsDocumentRef& d = hooks.filed()[listed];
            out << "document\t" << d.number << '\t' << QDir::toNativeSeparators(d.path) << '\t'
                << ImagingControl::pageCount(d.path) << '\n';
        }
        out.flush();
    };
    // One document per Profile command, as the viewer runs it, until the batch is gone.
    while (host.isOpen()) {
        // Cleared so that a message left by an earlier document is not taken as the reason this
        // one stopped.
        runUi.lastMessage.clear();
        // A new ProfilingRun for each document, while naming is shared by all of them; only the
        // DMS hooks are given as services.
        ProfilingRun run(host, naming, ui(), ProfilingServices{nullptr, nullptr, nullptr, nullptr, &hooks}, settings,
                         options);
        const ProfilingRun::Report report = run.run();
        // Documents are printed even when the run then stops, so the output lists everything
        // already filed.
        listFiled();
        // After a finished document the loop tests the host again; once it is closed (the batch is
        // gone) the command ends with 0.
        if (report.end == ProfilingRun::End::DocumentDone)
            continue;
        // Stopped: the batch keeps the pages not profiled and is given back.
        if (host.isOpen())
            release();
        // A message captured by runUi wins over the report's own message, and a fixed text is used
        // when both are empty.
        QString reason = runUi.lastMessage.isEmpty() ? report.message : runUi.lastMessage;
        if (reason.isEmpty())
            reason = QStringLiteral("profiling stopped");
        // The library's own error is added only when the run failed while filing with the library.
        if (report.end == ProfilingRun::End::Failed && hooks.lastFiling().result == kDmsFailed &&
            !hooks.lastFiling().error.isEmpty())
            reason += QStringLiteral(" (") + hooks.lastFiling().error + QLatin1Char(')');
        say(reason);
        // A closed host means no pages are left, so the page count is read only while the batch is
        // still open.
        const int left = host.isOpen() ? ImagingControl::pageCount(G.gcWorkFile) : 0;
        // One document gives "1 document", and three give "3 documents".
        say(QStringLiteral("%1 of batch %2 filed; %3 page(s) left in the batch.")
                .arg(hooks.filed().size() == 1 ? QStringLiteral("1 document")
                                               : QStringLiteral("%1 documents").arg(hooks.filed().size()),
                     name)
                .arg(left));
        return 1;
    }
    // Also reached without printing anything when the host is not open after load.
    return 0;
}

}  // namespace pagora
