// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "connectors/TrimWindowCore.h"

namespace pagora {

// The rules of frmTRIM50 ("Pagora - Profile into TRIM Context 5.X", IntegrationType
// "TRIM50"): no login; the record type is chosen for every new record, which gets the
// OCR text in a field or as a rendition of its own; or the file attached to a paper record.
class frmTRIM50Core final : public TrimWindowCore {
  public:
    using TrimWindowCore::TrimWindowCore;
    QString windowName() const override { return QStringLiteral("frmTRIM50"); }
    QString caption() const override { return QStringLiteral("Pagora - Profile into TRIM Context 5.X"); }
    bool context() const override { return true; }

    bool load() override;
    void profile() override;

  protected:
    bool attachTo(RecordInfo& record) override;
    MsgIcon checkedOutIcon() const override { return MsgIcon::Exclamation; }

  private:
    void catalogOneFile(const QString& path, const QString& name);
    // The rendition and field texts of the rendition case (the same for a new and a paper record).
    void renditionCase(QString* notes, RecordDraft::Rendition* rendition, bool* targetIsNotes, QString* target);
};

}  // namespace pagora
