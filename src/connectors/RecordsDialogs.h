// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "connectors/RecordsSystem.h"

namespace pagora {

class UserInterface;

// The records system's own dialogs that the records windows open: the record type
// chooser, the search dialog, picking one record of a search, and the profile
// (property) dialog of a new record.
class RecordsDialogs {
  public:
    virtual ~RecordsDialogs();
    // The type chosen, or nothing when the user cancelled.
    virtual std::optional<RecordTypeInfo> chooseRecordType(const std::vector<RecordTypeInfo>& types) = 0;
    // The search asked for (its text), or nothing when the user cancelled.
    virtual std::optional<QString> editSearch() = 0;
    // The URI of the record picked from the results, 0 when none.
    virtual qint64 pickRecord(const std::vector<RecordInfo>& results) = 0;
    // The new record's profile before it is saved; the user may change its title and
    // notes. False: cancelled.
    virtual bool confirmProfile(RecordDraft& draft, const QString& file, const QString& typeName) = 0;
};

// The dialogs as Pagora's own windows (frmRecordTypes, frmRecordSearch, frmRecordProperties).
class WindowRecordsDialogs final : public RecordsDialogs {
  public:
    explicit WindowRecordsDialogs(UserInterface& ui) : m_ui(ui) {}
    std::optional<RecordTypeInfo> chooseRecordType(const std::vector<RecordTypeInfo>& types) override;
    std::optional<QString> editSearch() override;
    qint64 pickRecord(const std::vector<RecordInfo>& results) override;
    bool confirmProfile(RecordDraft& draft, const QString& file, const QString& typeName) override;

  private:
    UserInterface& m_ui;
};

// Answers without a screen, from the settings: the record type named recordType
// (the only one when the store has one), no search, the profile as it stands.
class HeadlessRecordsDialogs final : public RecordsDialogs {
  public:
    explicit HeadlessRecordsDialogs(QString recordType) : m_recordType(std::move(recordType)) {}
    std::optional<RecordTypeInfo> chooseRecordType(const std::vector<RecordTypeInfo>& types) override;
    std::optional<QString> editSearch() override { return std::nullopt; }
    qint64 pickRecord(const std::vector<RecordInfo>&) override { return 0; }
    bool confirmProfile(RecordDraft&, const QString&, const QString&) override { return true; }

  private:
    QString m_recordType;
};

}  // namespace pagora
