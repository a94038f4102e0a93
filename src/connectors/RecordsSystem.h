// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <vector>

namespace pagora {

struct RecordTypeInfo {
    qint64 uri = 0;
    QString name;
};

struct RecordInfo {
    qint64 uri = 0;
    QString number;  // the record's number, given by the store ("2026/000042")
    QString title;
    qint64 type = 0;
    qint64 container = 0;
    QString date;
    QString notes;
    bool electronic = false;
    QString checkedOutTo;  // "" when not checked out
    QString documentPath;  // the electronic document's file in the store
    QString documentNote;  // the text given with the document
};

struct RenditionInfo {
    int kind = 1;  // 1: OCR text
    QString path;
    QString description;
    QString notes;
};

// A record about to be saved: its fields, attributes, renditions and relations go in
// with its electronic document, all or nothing.
struct RecordDraft {
    qint64 type = 0;
    QString title;
    QString date;
    qint64 container = 0;
    QString notes;
    QList<QPair<QString, QString>> attributes;
    struct Rendition {
        QString file;
        int kind = 1;
        QString description;
        QString notes;
    };
    std::vector<Rendition> renditions;
    std::vector<qint64> relatedTo;
    QString author;
};

// Changes to an existing record (a paper record getting its document).
struct RecordUpdate {
    std::optional<QString> notes;
    QList<QPair<QString, QString>> attributes;
    std::vector<RecordDraft::Rendition> renditions;
    std::vector<qint64> relatedTo;
};

// What the records windows need of a records system: connecting, record types,
// records looked up and searched, new electronic records, documents set on paper
// records, notes, attributes, renditions and relations. Each call that fails says
// why in lastError() (empty after a call that succeeded).
class RecordsSystem {
  public:
    virtual ~RecordsSystem();

    // Connects with a login of the store's own users; false and lastError() on refusal.
    virtual bool connect(const QString& login, const QString& password) = 0;
    // Connects without a login: the records database named is found and answers.
    enum class Opened { Connected, NotListed, NotConnected };
    virtual Opened open() = 0;
    virtual QString lastError() const = 0;

    virtual std::optional<std::vector<RecordTypeInfo>> recordTypes() = 0;
    virtual std::optional<RecordTypeInfo> recordType(qint64 uri) = 0;
    virtual std::optional<RecordInfo> lookup(qint64 uri) = 0;
    // Records whose number or title holds the text (every record for ""), by number.
    virtual std::optional<std::vector<RecordInfo>> search(const QString& text) = 0;

    // A new electronic record with its document copied into the store.
    virtual std::optional<RecordInfo> createRecord(const RecordDraft& draft, const QString& documentFile) = 0;
    // Gives a record (a copy of) the file as its electronic document, then applies the update.
    virtual bool setDocument(qint64 uri, const QString& file, const QString& note, const RecordUpdate& update) = 0;
    // Copies the record's document into the folder; its path, or "" when it has none.
    virtual QString fetchDocument(qint64 uri, const QString& folder) = 0;

    virtual std::optional<QString> attribute(qint64 uri, const QString& name) = 0;
    virtual std::optional<std::vector<RenditionInfo>> renditions(qint64 uri) = 0;
    virtual std::optional<std::vector<qint64>> related(qint64 uri) = 0;
    // Takes a record away with its files (undoing a record whose companion failed).
    virtual bool removeRecord(qint64 uri) = 0;
};

}  // namespace pagora
