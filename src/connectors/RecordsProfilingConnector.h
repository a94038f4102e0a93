// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>
#include <functional>
#include <memory>

#include "connectors/RecordsSystem.h"
#include "connectors/TrimWindowCore.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

class UserInterface;

// The profiling run's hand-over to the records store, for IntegrationType "TRIM43"
// (frmTRIM) or "TRIM50" (frmTRIM50). With a screen the window opens modally; the
// headless form answers it from the settings instead: Profile New Record with the
// record type (and container) last used, no confirmation.
class RecordsProfilingConnector final : public ProfilingConnector {
  public:
    enum class Form { Window, Headless };
    using StoreFactory = std::function<std::unique_ptr<RecordsSystem>(const TrimSettings&)>;

    // Without a factory the store is the one TRIMDatabase names, over the relay.
    RecordsProfilingConnector(QString integrationType, Form form, StoreFactory factory = {});
    // Changes the settings read for each hand-over (answers given on a command line).
    void setAdjustment(std::function<void(TrimSettings&)> adjust) { m_adjust = std::move(adjust); }

    QString integrationType() const override { return m_type; }
    int handOver(const HandOverFiles& files) override;
    QString documentNumber() const override { return m_number; }
    QString lastError() const override { return m_error; }
    // "record number<TAB>file" of every document filed by this connector.
    const QStringList& filed() const { return m_filed; }
    // The status rows of the last hand-over (file, status).
    const std::vector<TrimWindowCore::LogRow>& lastLog() const { return m_log; }

    // gcTRIMFile for a document: for "TIF" a copy of the document file named as the
    // stored file in the output folder (the stored file itself when it lies there), for "PDF" the PDF.
    static QString handOverFile(const HandOverFiles& files, QString* error);

  private:
    QString m_type;
    Form m_form;
    StoreFactory m_factory;
    QString m_number;
    QString m_error;
    QStringList m_filed;
    std::function<void(TrimSettings&)> m_adjust;
    std::vector<TrimWindowCore::LogRow> m_log;
};

// Registers the "TRIM43" and "TRIM50" connectors (connectors::add).
void registerRecordsConnectors(RecordsProfilingConnector::Form form);

class HeadlessConnectorKind;
// pagora-batch profile --integration TRIM43|TRIM50: the headless form, with
// --records-database and --record-type in place of the settings.
std::shared_ptr<HeadlessConnectorKind> headlessRecordsKind();

}  // namespace pagora
