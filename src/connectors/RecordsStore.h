// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

#include "connectors/RecordsSystem.h"
#include "dms/clsSecurity.h"

namespace pagora {

class RelayClient;

// Where the records store lives: TRIMDatabase is "LIBRARY" (a library on the
// workstation's relay server) or "HOST[:PORT]/LIBRARY".
struct RecordsDatabase {
    QString server;
    QString library;
    bool ok() const { return !library.isEmpty(); }
};
RecordsDatabase parseRecordsDatabase(const QString& text, const QString& defaultServer);

// Pagora's records store on the document library's site database: record types,
// records, attributes, relations and renditions in the PA_REC tables, reached through
// statements only; the records' files in the folder "records" of the library's store
// folder, written by the workstation (a temporary name, then a rename). A record's
// document and renditions are in place before the record says it has them, and a
// record whose files could not be written is taken away again.
class RecordsStore final : public RecordsSystem {
  public:
    // The user is written as the author of new records.
    RecordsStore(QString library, QString user, StatementRunner run);
    // A store reached through its own connection to the relay named by the database.
    static std::unique_ptr<RecordsStore> overRelay(const RecordsDatabase& database, const QString& user);
    ~RecordsStore() override;

    bool connect(const QString& login, const QString& password) override;
    Opened open() override;
    QString lastError() const override { return m_error; }

    std::optional<std::vector<RecordTypeInfo>> recordTypes() override;
    std::optional<RecordTypeInfo> recordType(qint64 uri) override;
    std::optional<RecordInfo> lookup(qint64 uri) override;
    std::optional<std::vector<RecordInfo>> search(const QString& text) override;

    std::optional<RecordInfo> createRecord(const RecordDraft& draft, const QString& documentFile) override;
    bool setDocument(qint64 uri, const QString& file, const QString& note, const RecordUpdate& update) override;
    QString fetchDocument(qint64 uri, const QString& folder) override;

    std::optional<QString> attribute(qint64 uri, const QString& name) override;
    std::optional<std::vector<RenditionInfo>> renditions(qint64 uri) override;
    std::optional<std::vector<qint64>> related(qint64 uri) override;
    bool removeRecord(qint64 uri) override;

    // The folder the records' files go to ("" and lastError() when it cannot be reached).
    QString recordsFolder();

  private:
    bool exec(const QString& statement);
    std::optional<std::vector<QStringList>> rows(const QString& statement);
    bool fail(const QString& why);
    // Copies a file into the records folder as `name`; the full path or "".
    QString writeFile(const QString& file, const QString& name);
    bool applyUpdate(qint64 uri, const RecordUpdate& update, QStringList* written);
    std::optional<RecordInfo> recordFromRow(const QStringList& row);

    QString m_library;
    QString m_user;
    StatementRunner m_run;
    std::unique_ptr<RelayClient> m_client;
    QString m_folder;
    QString m_error;
};

}  // namespace pagora
