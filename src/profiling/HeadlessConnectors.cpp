// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/HeadlessConnectors.h"

#include <QTextStream>
#include <algorithm>
#include <mutex>

#include "startup/Globals.h"

namespace pagora {

HeadlessConnectorKind::~HeadlessConnectorKind() = default;

QString HeadlessAnswers::valueOrSetting(const QString& name, const QString& settingKey) const {
    if (options.contains(name))
        return options.value(name).trimmed();
    return g().options.text(settingKey).trimmed();
}

namespace headlessConnectors {
namespace {

std::mutex g_mutex;
std::vector<std::shared_ptr<HeadlessConnectorKind>>& kinds() {
    static std::vector<std::shared_ptr<HeadlessConnectorKind>> k;
    return k;
}

// Stands in the run's connector table for the kind's connector until the first hand-over.
class DeferredConnector final : public ProfilingConnector {
  public:
    DeferredConnector(std::shared_ptr<HeadlessConnectorKind> kind, HeadlessAnswers answers)
        : m_kind(std::move(kind)), m_answers(std::move(answers)) {}
    QString integrationType() const override { return m_answers.integrationType; }
    int handOver(const HandOverFiles& files) override {
        if (!m_real) {
            QString error;
            m_real = m_kind->make(m_answers, &error);
            if (!m_real) {
                m_error = error.isEmpty() ? QStringLiteral("the connector could not be set up") : error;
                return kHandOverFailed;
            }
        }
        m_error.clear();
        return m_real->handOver(files);
    }
    QString documentNumber() const override { return m_real ? m_real->documentNumber() : QString(); }
    QString lastError() const override { return m_real ? m_real->lastError() : m_error; }

  private:
    std::shared_ptr<HeadlessConnectorKind> m_kind;
    HeadlessAnswers m_answers;
    std::shared_ptr<ProfilingConnector> m_real;
    QString m_error;
};

}  // namespace

void add(std::shared_ptr<HeadlessConnectorKind> kind) {
    if (!kind)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    kinds().push_back(std::move(kind));
}

std::shared_ptr<HeadlessConnectorKind> find(const QString& integrationType) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& kind : kinds())
        for (const QString& type : kind->integrationTypes())
            if (type.compare(integrationType.trimmed(), Qt::CaseInsensitive) == 0)
                return kind;
    return nullptr;
}

std::vector<std::shared_ptr<HeadlessConnectorKind>> all() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return kinds();
}

void clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    kinds().clear();
}

QString takeOptions(QStringList& args, HeadlessAnswers* answers) {
    std::vector<HeadlessOption> known;
    for (const auto& kind : all())
        for (HeadlessOption& o : kind->options())
            known.push_back(std::move(o));
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--integration") && i + 1 < args.size())
            answers->integrationType = args[i + 1].trimmed().toUpper();
        auto it = std::find_if(known.begin(), known.end(), [&a](const HeadlessOption& o) { return o.name == a; });
        if (it == known.end()) {
            rest << a;
            continue;
        }
        if (it->valueName.isEmpty()) {
            answers->options.insert(a, QString());
            continue;
        }
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(a);
        answers->options.insert(a, args[++i]);
    }
    args = rest;
    return {};
}

QString usage() {
    QString text;
    QTextStream s(&text);
    for (const auto& kind : all()) {
        s << "\n" << kind->title() << "\n";
        for (const HeadlessOption& o : kind->options()) {
            const QString left = o.valueName.isEmpty() ? o.name : o.name + QLatin1Char(' ') + o.valueName;
            s << "  " << left.leftJustified(20) << ' ' << o.help << "\n";
        }
    }
    s.flush();
    return text;
}

std::shared_ptr<HeadlessConnectorKind> install(const HeadlessAnswers& answers) {
    auto kind = find(answers.integrationType);
    if (kind)
        connectors::add(std::make_shared<DeferredConnector>(kind, answers));
    return kind;
}

}  // namespace headlessConnectors
}  // namespace pagora
