// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "dms/DmsConnector.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

// The profiling run's hand-over into the document library in stand-alone mode:
// IntegrationType "POWERDOCS40" files NEW DOCUMENT.TIF in the cache (a copy of the
// document), "DOCSOPEN39X" the document file itself. The result is the filing's:
// 1 filed, 2 cancelled on the profile form, 0 failed (nothing was filed and the
// pages stay in the batch).
class DmsProfilingConnector final : public ProfilingConnector {
  public:
    // Makes the library for a DMS kind ("POWERDOCS", "DOCSOPEN") when a document is
    // first handed over.
    using LibraryFactory = std::function<std::unique_ptr<DmsConnector>(const QString& dmsKind)>;

    DmsProfilingConnector(QString integrationType, LibraryFactory factory, DmsProfileFields preset = {});

    QString integrationType() const override { return m_type; }
    int handOver(const HandOverFiles& files) override;
    QString documentNumber() const override { return m_number; }
    QString lastError() const override { return m_last.filed() ? QString() : m_last.error; }

    // The last filing (its error when it failed).
    const DmsFiling& lastFiling() const { return m_last; }
    // Every document filed so far.
    const std::vector<DmsDocumentRef>& filed() const { return m_filed; }

    // "POWERDOCS40" -> "POWERDOCS", "DOCSOPEN39X" -> "DOCSOPEN", else "".
    static QString dmsKindOf(const QString& integrationType);

  private:
    QString m_type;
    LibraryFactory m_factory;
    DmsProfileFields m_preset;
    std::unique_ptr<DmsConnector> m_library;
    QString m_number;
    DmsFiling m_last;
    std::vector<DmsDocumentRef> m_filed;
};

}  // namespace pagora
