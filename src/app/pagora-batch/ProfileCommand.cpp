// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileCommand.h"

#include <QDir>
#include <QTextStream>
#include <cstdio>

#include "batches/BatchModeProfileCommand.h"
#include "connectors/HeadlessConnectorTable.h"
#include "dms/DmsProfilingConnector.h"
#include "dms/DocumentLibrary.h"
#include "dms/LibraryConnection.h"
#include "profiling/BatchProfileCommand.h"
#include "profiling/HeadlessConnectors.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace {

const char* kLibraryUsage =
    "\n"
    "Filing into the document library (--integration POWERDOCS40 or DOCSOPEN39X):\n"
    "  --relay HOST[:PORT] the relay of the library (else the workstation's library set-up)\n"
    "  --library NAME      the library on that relay\n"
    "  --doc-name TEXT     the name in every document's profile (else the document's file name)\n"
    "  --doc-type TYPE     the document type (DOC unless given)\n"
    "  --author ID         the author (the logged-on user unless given)\n"
    "  --comment TEXT      the profile's comment\n"
    "Each filed document adds a line: \"document\", a tab, its number, a tab, its store file.\n"
    "\n"
    "A batch of the site (batch mode): pagora-batch profile --batch NAME --help\n";

// The library's hand-over settings: the relay and library override the workstation's set-up, and
// the fields fill each filed document's profile.
struct LibraryOptions {
    QString relay;
    QString library;
    pagora::DmsProfileFields fields;
};

// Takes the library's options out of the arguments; an error text when one lacks its value.
QString takeLibraryOptions(QStringList& args, LibraryOptions* o) {
    // Each library option maps to the string it fills; the loop below is driven entirely by this
    // table.
    const struct {
        const char* name;
        QString* target;
    } options[] = {{"--relay", &o->relay},          {"--library", &o->library},      {"--doc-name", &o->fields.name},
                   {"--doc-type", &o->fields.type}, {"--author", &o->fields.author}, {"--comment", &o->fields.comment}};
    QStringList rest;
    // Matched options and their values are removed, and everything else stays in order for the
    // later parsers. An option given as the last argument returns an error text at once and leaves
    // args unchanged.
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool taken = false;
        for (const auto& opt : options) {
            if (args[i] == QLatin1String(opt.name)) {
                if (i + 1 >= args.size())
                    return QStringLiteral("%1 needs a value").arg(args[i]);
                *opt.target = args[++i];
                taken = true;
                break;
            }
        }
        if (!taken)
            rest << args[i];
    }
    args = rest;
    // As in the site options, the relay and library are accepted only together.
    if (o->relay.isEmpty() != o->library.isEmpty())
        return QStringLiteral("--relay and --library go together");
    return {};
}

}  // namespace

// Batch-mode profiling is detected on the raw arguments and handed over whole before any option is
// taken. Otherwise the library and headless-connector options are taken out, the two
// document-library connectors and the headless connectors are registered, and the remaining
// arguments are run. The filed documents are reported afterwards.
int runProfileCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (pagora::BatchModeProfileCommand::wanted(arguments))
        return pagora::BatchModeProfileCommand::run(arguments, out, err);
    QStringList args = arguments;
    LibraryOptions library;
    QString wrong = takeLibraryOptions(args, &library);
    // The other connectors, headless: their answers come from the settings and their own options.
    pagora::registerHeadlessConnectors();
    pagora::HeadlessAnswers answers;
    // Headless options are only parsed when the library options were accepted, so at most one
    // error is reported, always as wrong use (2).
    if (wrong.isEmpty())
        wrong = pagora::headlessConnectors::takeOptions(args, &answers);
    if (!wrong.isEmpty()) {
        err << "pagora-batch profile: " << wrong << "\nTry 'pagora-batch profile --help'.\n";
        return 2;
    }
    // The document library's hand-over, headless: the profile takes the fields given here.
    std::vector<std::shared_ptr<pagora::DmsProfilingConnector>> dms;
    // One connector per library type. The factory lambda copies the library options, but holds err
    // by reference, so it can only write while this function's stream exists.
    for (const char* type : {"POWERDOCS40", "DOCSOPEN39X"}) {
        auto connector = std::make_shared<pagora::DmsProfilingConnector>(
            QString::fromLatin1(type),
            [library, &err](const QString& kind) -> std::unique_ptr<pagora::DmsConnector> {
                pagora::Globals& G = pagora::g();
                // Explicit --relay/--library set the globals directly. Otherwise the set-up for
                // the connector's kind is read, and on failure the message is flushed at once and
                // no connector is returned.
                if (!library.relay.isEmpty()) {
                    G.gcRelayServer = library.relay;
                    G.gcRelayLibrary = library.library;
                } else {
                    const pagora::LibraryConnection c = pagora::readLibraryConnection(kind, G.gcProgramFolder);
                    if (!c.ok()) {
                        err << "pagora-batch profile: " << c.error << "\n";
                        err.flush();
                        return nullptr;
                    }
                    G.gcRelayServer = c.server;
                    G.gcRelayLibrary = c.library;
                }
                return pagora::workstationLibrary(kind, nullptr);
            },
            library.fields);
        pagora::connectors::add(connector);
        dms.push_back(connector);
    }
    const auto headless = pagora::headlessConnectors::install(answers);
    // A connector without a window takes its password from the keyring, as the workstation does.
    if (headless && !pagora::hasSettingsStore())
        pagora::setSettingsStore(pagora::SettingsStore::openDefault());
    // The exit code is always that of BatchProfileCommand. The filing lines and the last-filing
    // message below only add output.
    const int code = pagora::BatchProfileCommand::run(args, out, err);
    // In the help case the library and headless usage follow the command's own help, and no filing
    // report is printed.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out << kLibraryUsage << pagora::headlessConnectors::usage();
        out.flush();
        return code;
    }
    if (headless)
        headless->report(out, err);
    for (const auto& connector : dms) {
        for (const pagora::DmsDocumentRef& doc : connector->filed())
            out << "document\t" << doc.number << '\t' << QDir::toNativeSeparators(doc.path) << '\n';
        // A failed last filing is reported only when it has an error text, and it does not change
        // the exit code.
        if (connector->lastFiling().result == pagora::kDmsFailed && !connector->lastFiling().error.isEmpty())
            err << "pagora-batch profile: the last filing failed: " << connector->lastFiling().error << "\n";
    }
    out.flush();
    err.flush();
    return code;
}
