// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "connectors/TrimWindowCore.h"

namespace pagora {

// The rules of frmTRIM ("Pagora - Profile into TRIM Captura 4.3", IntegrationType
// "TRIM43"): a login of the records store's users; a new record of the chosen record
// type in the chosen container, with the OCR text in a field or as a separate related
// record; or the file attached to a paper record found by a search.
class frmTRIMCore final : public TrimWindowCore {
  public:
    using TrimWindowCore::TrimWindowCore;
    QString windowName() const override { return QStringLiteral("frmTRIM"); }
    QString caption() const override { return QStringLiteral("Pagora - Profile into TRIM Captura 4.3"); }
    bool context() const override { return false; }

    bool load() override;
    void profile() override;
    void chooseRecordType();  // "..." beside Record Type
    void chooseContainer();   // "..." beside Container

    QString RecordTypeTB;
    qint64 selectedRecordTypeUri = 0;
    QString Container;
    qint64 selectedContainerUri = 0;

  protected:
    bool attachTo(RecordInfo& record) override;
    MsgIcon checkedOutIcon() const override { return MsgIcon::Critical; }

  private:
    void catalogOneFile(const QString& path,
                        const QString& name,
                        const RecordTypeInfo& type,
                        qint64 container,
                        bool confirm);
    // The separate record that carries the OCR text, related to the record; its URI or 0.
    qint64 renditionRecord(qint64 related, qint64 type, qint64 container, QString* error);
};

}  // namespace pagora
