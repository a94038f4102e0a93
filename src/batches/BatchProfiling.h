// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "dms/DmsConnector.h"
#include "profiling/ProfilingServices.h"

namespace pagora {

class AUDITTABLE;
class BATCHTABLE;
class USERTABLE;

// The DMS side of profiling a batch in batch mode: each document is filed in the
// document library (its profile form, or the preset fields without a screen), the
// profiled pages are written to the audit trail, and the batch record follows the
// pages left (or goes with the last of them). The batch list is told to refresh.
class BatchProfiling final : public DmsHooks {
  public:
    BatchProfiling(DmsConnector& library, BATCHTABLE& batches, AUDITTABLE& audit, const USERTABLE& users);

    // The fields the profile form opens with; an empty name becomes the batch's name.
    void setPreset(const DmsProfileFields& preset) { m_preset = preset; }
    void setBatchName(const QString& name) { m_batchName = name; }
    // The batch open in the viewer, asked for at each document (instead of a fixed name).
    std::function<QString()> batchNameSource;
    // RefreshBatchList and lxUpdateCurrentRow of the batch list, when there is one.
    std::function<void()> onRefreshBatchList;
    std::function<void()> onUpdateCurrentRow;

    Saved profile(const QString& documentFile, const QString& newDocumentFile) override;
    bool completeSave(const Saved& saved, const QString& documentFile, QString* error) override;
    void closeDocument(const Saved& saved) override;
    void auditProfiled(const QString& batchName, const QString& message) override;
    bool updateBatchRecord(const QString& batchName, int pages) override;
    void deleteBatchRecord(const QString& batchName, const QString& remark) override;
    void refreshBatchList() override;

    // Every document filed so far, and the last filing (its error when it failed).
    const std::vector<DmsDocumentRef>& filed() const { return m_filed; }
    const DmsFiling& lastFiling() const { return m_last; }

  private:
    DmsConnector& m_library;
    BATCHTABLE& m_batches;
    AUDITTABLE& m_audit;
    const USERTABLE& m_users;
    DmsProfileFields m_preset;
    QString m_batchName;
    DmsFiling m_last;
    std::vector<DmsDocumentRef> m_filed;
};

}  // namespace pagora
