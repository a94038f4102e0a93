// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "profiling/ProfilingServices.h"

class QTextStream;

namespace pagora {

// Connectors without a window (`pagora-batch profile --integration TYPE`).
//
// What a connector's window would ask comes from the settings in force (g().options, passwords
// from the keyring through settingsStore()) and from the connector's own options on the command
// line. A connector area registers one HeadlessConnectorKind (see connectors/HeadlessConnectorTable);
// the profile command takes the kind's options out of its arguments, and the run asks the kind for
// its connector at the first hand-over, once the run's settings are loaded.

// One option of a kind on the command line.
struct HeadlessOption {
    QString name;       // "--to"
    QString valueName;  // "ADDRESS"; empty for a switch
    QString help;       // one line for --help
};

// The answers given on the command line for one run.
struct HeadlessAnswers {
    QString integrationType;          // upper case, as given to --integration
    QHash<QString, QString> options;  // by option name; a switch given maps to ""

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const { return options.value(name, fallback); }
    // The option when given, else the setting of that key in force (g().options), trimmed.
    QString valueOrSetting(const QString& name, const QString& settingKey) const;
};

class HeadlessConnectorKind {
  public:
    virtual ~HeadlessConnectorKind();
    // The IntegrationTypes it serves ("TRIM43", "TRIM50", ...).
    virtual QStringList integrationTypes() const = 0;
    // The heading of its part of --help ("Filing into the web repository (--integration DOCUSHARE30):").
    virtual QString title() const = 0;
    virtual std::vector<HeadlessOption> options() const { return {}; }
    // The connector for a run; nullptr with *error set when the answers do not do. Called at the
    // first hand-over (g().options then holds the run's settings) and again after a failure.
    virtual std::shared_ptr<ProfilingConnector> make(const HeadlessAnswers& answers, QString* error) = 0;
    // After the run: a line on out for each document handed over, and on err why the last one failed.
    virtual void report(QTextStream& out, QTextStream& err) {
        (void)out;
        (void)err;
    }
};

namespace headlessConnectors {
void add(std::shared_ptr<HeadlessConnectorKind> kind);
// The kind serving an IntegrationType (matched without regard to case); nullptr when none does.
std::shared_ptr<HeadlessConnectorKind> find(const QString& integrationType);
std::vector<std::shared_ptr<HeadlessConnectorKind>> all();
void clear();

// Takes the options of every registered kind out of args into answers (the value of
// --integration stays in args for the run). An error text when an option lacks its value.
QString takeOptions(QStringList& args, HeadlessAnswers* answers);
// The registered kinds' parts of --help.
QString usage();
// Puts a connector for answers.integrationType into the run's connector table: a stand-in that
// asks the kind for the real connector at the first hand-over. Returns the kind, or nullptr when
// no kind serves that type.
std::shared_ptr<HeadlessConnectorKind> install(const HeadlessAnswers& answers);
}  // namespace headlessConnectors

}  // namespace pagora
