// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/RecordsStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "common/Log.h"
#include "db/RecordsLogin.h"
#include "db/RelayClient.h"
#include "db/SqlGrid.h"
#include "db/SqlText.h"
#include "dms/DocumentLibrary.h"
#include "imaging/SafeFile.h"

namespace pagora {

RecordsSystem::~RecordsSystem() = default;

namespace {

// Every text value placed in the statements below goes through sqlText and is then wrapped in
// single quotes, so callers pass the raw value.
QString quoted(const QString& value) {
    return QLatin1Char('\'') + sqlText(value) + QLatin1Char('\'');
}

QString num(qint64 n) {
    return QString::number(n);
}

// The eleven columns in the order recordFromRow reads them by index. A statement built from this
// appends its own WHERE clause after the trailing space.
const char* kRecordColumns =
    "SELECT SYSTEM_ID, REC_NUMBER, TITLE, TYPE_ID, CONTAINER_ID, REC_DATE, NOTES, ELECTRONIC, CHECKED_OUT_TO, "
    "DOC_PATH, DOC_NOTE FROM DOCSADM.PA_RECORDS ";

// The upper-cased suffix used in stored file names: "scan.pdf" gives "PDF", and a file without a
// suffix gives "BIN".
QString suffixOf(const QString& file) {
    const QString s = QFileInfo(file).suffix().toUpper();
    return s.isEmpty() ? QStringLiteral("BIN") : s;
}

// Eight upper-case hex digits from a fresh UUID, used to keep a record's stored file names apart
// from each other.
QString uniquePart() {
    return QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

}  // namespace

// Splits at the last slash, so "host:5000/LIB" gives server "host:5000" and library "LIB". Text
// without a slash is the library alone, on the default server. Empty text leaves the library
// empty, which RecordsDatabase::ok() reports as false.
RecordsDatabase parseRecordsDatabase(const QString& text, const QString& defaultServer) {
    RecordsDatabase d;
    const QString t = text.trimmed();
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        d.server = defaultServer.trimmed();
        d.library = t;
    } else {
        d.server = t.left(slash).trimmed();
        d.library = t.mid(slash + 1).trimmed();
    }
    return d;
}

// The user is trimmed and upper-cased once here (" clerk " becomes "CLERK"), the same way
// createRecord upper-cases a draft's own author.
RecordsStore::RecordsStore(QString library, QString user, StatementRunner run)
    : m_library(std::move(library)), m_user(user.trimmed().toUpper()), m_run(std::move(run)) {}

RecordsStore::~RecordsStore() = default;

// The runner captures only a raw pointer to the client. The store then takes ownership of the
// client in m_client, so that pointer stays valid for as long as the store and its runner exist.
std::unique_ptr<RecordsStore> RecordsStore::overRelay(const RecordsDatabase& database, const QString& user) {
    auto client = std::make_unique<RelayClient>();
    client->setServer(database.server);
    client->setLibrary(database.library);
    RelayClient* c = client.get();
    auto store = std::make_unique<RecordsStore>(
        database.library, user, [c](const QString& statement, SqlGrid& grid, int& rows, int& columns, QString* error) {
            return c->run(statement, grid, rows, columns, error);
        });
    store->m_client = std::move(client);
    return store;
}

// Keeps the reason for lastError(), logs it with the library name, and returns false so callers
// can write "return fail(...)".
bool RecordsStore::fail(const QString& why) {
    m_error = why;
    logLine(LogKind::Error, QStringLiteral("records store %1: %2").arg(m_library, why));
    return false;
}

// Runs a statement whose rows are not wanted. A missing runner, or a failure that gives no text,
// still leaves a message in lastError().
bool RecordsStore::exec(const QString& statement) {
    SqlGrid grid;
    int rows = 0;
    int columns = 0;
    QString why;
    if (m_run && m_run(statement, grid, rows, columns, &why))
        return true;
    return fail(why.isEmpty() ? QStringLiteral("The records store did not answer.") : why);
}

// Copies the runner's grid into one string list per row, and treats a negative row count as a
// failed answer. A success does not clear m_error, so the public callers clear it themselves.
std::optional<std::vector<QStringList>> RecordsStore::rows(const QString& statement) {
    SqlGrid grid;
    int count = 0;
    int columns = 0;
    QString why;
    if (!m_run || !m_run(statement, grid, count, columns, &why) || count < 0) {
        fail(why.isEmpty() ? QStringLiteral("The records store did not answer.") : why);
        return std::nullopt;
    }
    std::vector<QStringList> out;
    out.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << grid.cell(r, c);
        out.push_back(std::move(row));
    }
    return out;
}

// The login must be answered with a first cell of "OK". Even then the connection only counts once
// the records folder can be reached; if it cannot, recordsFolder() sets lastError().
bool RecordsStore::connect(const QString& login, const QString& password) {
    m_error.clear();
    const auto r = rows(records::loginStatement(login.trimmed(), password));
    if (!r)
        return false;
    if (r->empty() || r->front().value(0) != QLatin1String("OK"))
        return fail(records::loginRefusedText());
    return !recordsFolder().isEmpty();
}

// Probes the store by counting record types; the count itself is not used, only whether the
// statement ran.
RecordsSystem::Opened RecordsStore::open() {
    m_error.clear();
    SqlGrid grid;
    int count = 0;
    int columns = 0;
    QString why;
    if (m_run && m_run(QStringLiteral("SELECT COUNT(*) FROM DOCSADM.PA_REC_TYPES"), grid, count, columns, &why) &&
        count >= 0)
        return recordsFolder().isEmpty() ? Opened::NotConnected : Opened::Connected;
    fail(why.isEmpty() ? QStringLiteral("The records store did not answer.") : why);
    // The relay answered, but knows no such library or it has no records store.
    return why.startsWith(QLatin1String("Unknown library")) || why.contains(QLatin1String("PA_REC_TYPES"))
               ? Opened::NotListed
               : Opened::NotConnected;
}

// The folder is derived once from the document library's store folder and cached in m_folder.
// Later calls skip that lookup but still check that the cached folder is a reachable directory, so
// a folder that vanishes fails on every call, not just the first.
QString RecordsStore::recordsFolder() {
    if (m_folder.isEmpty()) {
        LibrarySetup setup;
        setup.library = m_library;
        DocumentLibrary library(setup, m_run, nullptr);
        QString why;
        const QString store = library.storeFolder(&why);
        if (store.isEmpty()) {
            fail(why);
            return {};
        }
        const QString folder = QDir(store).filePath(QStringLiteral("records"));
        // mkpath also succeeds when the folder exists already, so this fails only when it cannot
        // be created.
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("The records folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)));
            return {};
        }
        m_folder = folder;
    }
    if (!QFileInfo(m_folder).isDir()) {
        fail(QStringLiteral("The records folder %1 cannot be reached.").arg(QDir::toNativeSeparators(m_folder)));
        return {};
    }
    return m_folder;
}

// An existing target is refused rather than overwritten, so a name collision fails the caller
// instead of replacing another record's file.
QString RecordsStore::writeFile(const QString& file, const QString& name) {
    const QString folder = recordsFolder();
    if (folder.isEmpty())
        return {};
    const QString target = QDir(folder).filePath(name);
    QString why;
    if (QFileInfo::exists(target)) {
        fail(QStringLiteral("%1 is in the records store already.").arg(QDir::toNativeSeparators(target)));
        return {};
    }
    if (!SafeFile::copyFile(file, 0, target, {}, &why)) {
        fail(QStringLiteral("%1 could not be written into the records store: %2")
                 .arg(QDir::toNativeSeparators(file), why));
        return {};
    }
    return target;
}

// Rows come back ordered by name. An empty list is a success, not a failure.
std::optional<std::vector<RecordTypeInfo>> RecordsStore::recordTypes() {
    const auto r = rows(QStringLiteral("SELECT SYSTEM_ID, NAME FROM DOCSADM.PA_REC_TYPES ORDER BY NAME"));
    if (!r)
        return std::nullopt;
    std::vector<RecordTypeInfo> types;
    for (const QStringList& row : *r)
        types.push_back({row.value(0).toLongLong(), row.value(1)});
    m_error.clear();
    return types;
}

std::optional<RecordTypeInfo> RecordsStore::recordType(qint64 uri) {
    const auto r =
        rows(QStringLiteral("SELECT SYSTEM_ID, NAME FROM DOCSADM.PA_REC_TYPES WHERE SYSTEM_ID = ") + num(uri));
    if (!r)
        return std::nullopt;
    // A non-positive uri is reported as unknown even if the query returned a row.
    if (r->empty() || uri <= 0) {
        fail(QStringLiteral("There is no record type %1.").arg(uri));
        return std::nullopt;
    }
    m_error.clear();
    return RecordTypeInfo{r->front().value(0).toLongLong(), r->front().value(1)};
}

// Maps a row read with kRecordColumns by position. DOC_PATH holds a bare file name; it becomes a
// full path in the records folder only when m_folder is already known, which is why lookup and
// search call recordsFolder() first. ELECTRONIC counts as set for any non-zero number.
std::optional<RecordInfo> RecordsStore::recordFromRow(const QStringList& row) {
    RecordInfo i;
    i.uri = row.value(0).toLongLong();
    i.number = row.value(1);
    i.title = row.value(2);
    i.type = row.value(3).toLongLong();
    i.container = row.value(4).toLongLong();
    i.date = row.value(5);
    i.notes = row.value(6);
    i.electronic = row.value(7).toInt() != 0;
    i.checkedOutTo = row.value(8).trimmed();
    i.documentPath =
        row.value(9).isEmpty() || m_folder.isEmpty() ? row.value(9) : QDir(m_folder).filePath(row.value(9));
    i.documentNote = row.value(10);
    return i;
}

std::optional<RecordInfo> RecordsStore::lookup(qint64 uri) {
    // Called only to fill m_folder so recordFromRow can build full document paths. Any error it
    // sets is cleared again once the query succeeds.
    recordsFolder();
    const auto r = rows(QString::fromLatin1(kRecordColumns) + QStringLiteral("WHERE SYSTEM_ID = ") + num(uri) +
                        QStringLiteral(" AND PA_CLAIM IS NULL"));
    if (!r)
        return std::nullopt;
    if (r->empty() || uri <= 0) {
        fail(QStringLiteral("There is no record %1 in the records store.").arg(uri));
        return std::nullopt;
    }
    m_error.clear();
    return recordFromRow(r->front());
}

std::optional<std::vector<RecordInfo>> RecordsStore::search(const QString& text) {
    recordsFolder();
    // Only records no longer claimed by a createRecord in progress are listed.
    QString where = QStringLiteral("WHERE PA_CLAIM IS NULL");
    const QString t = text.trimmed().toUpper();
    // Blank text leaves just the claim filter, so every finished record is listed. Otherwise the
    // match ignores case: "tax" finds titles or numbers containing "TAX".
    if (!t.isEmpty()) {
        QString pattern = sqlText(t);
        where += QStringLiteral(" AND (UPPER(TITLE) LIKE '%%1%' OR UPPER(REC_NUMBER) LIKE '%%1%')").arg(pattern);
    }
    const auto r = rows(QString::fromLatin1(kRecordColumns) + where + QStringLiteral(" ORDER BY SYSTEM_ID"));
    if (!r)
        return std::nullopt;
    std::vector<RecordInfo> out;
    out.reserve(r->size());
    for (const QStringList& row : *r)
        out.push_back(*recordFromRow(row));
    m_error.clear();
    return out;
}

// Applies attributes, then renditions, then relations, stopping at the first failed statement or
// file. Each attribute is deleted and inserted again, so one name keeps one row holding the last
// value. Each rendition file's path is added to written before its row is inserted, so a caller
// that undoes the work can also remove files whose rows never went in. The update's notes are not
// used here.
bool RecordsStore::applyUpdate(qint64 uri, const RecordUpdate& update, QStringList* written) {
    for (const auto& [name, value] : update.attributes) {
        if (!exec(QStringLiteral("DELETE FROM DOCSADM.PA_REC_ATTRIBUTES WHERE RECORD_ID = %1 AND NAME = %2")
                      .arg(num(uri), quoted(name))) ||
            !exec(QStringLiteral("INSERT INTO DOCSADM.PA_REC_ATTRIBUTES (RECORD_ID, NAME, VALUE) VALUES (%1, %2, %3)")
                      .arg(num(uri), quoted(name), quoted(value))))
            return false;
    }
    for (const RecordDraft::Rendition& r : update.renditions) {
        const QString path =
            writeFile(r.file, QStringLiteral("REC-%1-R%2.%3").arg(num(uri), uniquePart(), suffixOf(r.file)));
        if (path.isEmpty())
            return false;
        written->append(path);
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.PA_REC_RENDITIONS (RECORD_ID, KIND, PATH, DESCRIPTION, NOTES) "
                                 "VALUES (%1, %2, %3, %4, %5)")
                      .arg(num(uri), QString::number(r.kind), quoted(QFileInfo(path).fileName()), quoted(r.description),
                           quoted(r.notes))))
            return false;
    }
    for (qint64 other : update.relatedTo) {
        if (!exec(QStringLiteral("INSERT INTO DOCSADM.PA_REC_RELATIONS (RECORD_ID, RELATED_ID) VALUES (%1, %2)")
                      .arg(num(uri), num(other))))
            return false;
    }
    return true;
}

// The record row goes in first, with a random claim and ELECTRONIC 0, and the claim is used to
// read back its SYSTEM_ID. Then the document, attributes, renditions and relations are written.
// Only the last UPDATE sets ELECTRONIC, DOC_PATH and the number, and clears the claim. Any failure
// after the row exists runs undo, so callers see either a finished record or none.
std::optional<RecordInfo> RecordsStore::createRecord(const RecordDraft& draft, const QString& documentFile) {
    m_error.clear();
    if (!QFileInfo(documentFile).isFile()) {
        fail(QStringLiteral("The document %1 cannot be read.").arg(QDir::toNativeSeparators(documentFile)));
        return std::nullopt;
    }
    // The folder must be reachable before any row is inserted, so a store without a folder leaves
    // no row behind.
    if (recordsFolder().isEmpty())
        return std::nullopt;
    // The record is claimed while its files go in: searches and look-ups skip it until then.
    const QString claim = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString author = draft.author.trimmed().isEmpty() ? m_user : draft.author.trimmed().toUpper();
    if (!exec(QStringLiteral("INSERT INTO DOCSADM.PA_RECORDS (TYPE_ID, TITLE, REC_DATE, NOTES, CONTAINER_ID, "
                             "ELECTRONIC, AUTHOR, PA_CLAIM) VALUES (%1, %2, %3, %4, %5, 0, %6, %7)")
                  .arg(num(draft.type), quoted(draft.title), quoted(draft.date), quoted(draft.notes),
                       num(draft.container), quoted(author), quoted(claim)))) {
        // Prefixes whatever exec already put into lastError().
        m_error = QStringLiteral("The record could not be saved: ") + m_error;
        return std::nullopt;
    }
    const auto r = rows(QStringLiteral("SELECT SYSTEM_ID FROM DOCSADM.PA_RECORDS WHERE PA_CLAIM = ") + quoted(claim));
    // Zero rows and several rows with this claim both fail. When rows() itself failed, its own
    // message stands.
    if (!r || r->size() != 1) {
        if (r)
            fail(QStringLiteral("The records store gave the record no number."));
        return std::nullopt;
    }
    const qint64 uri = r->front().value(0).toLongLong();
    QStringList written;
    // removeRecord's statements may overwrite m_error, so the first failure's reason is saved and
    // restored. removeRecord deletes the rows and the rendition files it finds. The written list
    // also removes the document, whose name is not in DOC_PATH until the final UPDATE.
    auto undo = [&] {
        const QString why = m_error;
        removeRecord(uri);
        for (const QString& f : written)
            QFile::remove(f);
        m_error = why;
        return std::nullopt;
    };
    // A new record's uri is fresh, so the document name needs no unique part: uri 42 with
    // "scan.tif" gives "REC-42-DOC.TIF".
    const QString doc = writeFile(documentFile, QStringLiteral("REC-%1-DOC.%2").arg(num(uri), suffixOf(documentFile)));
    if (doc.isEmpty())
        return undo();
    written << doc;
    RecordUpdate extra;
    extra.attributes = draft.attributes;
    extra.renditions = draft.renditions;
    extra.relatedTo = draft.relatedTo;
    if (!applyUpdate(uri, extra, &written))
        return undo();
    // The current year, then the uri padded to six digits: uri 42 gives "<year>/000042". A uri
    // above 999999 keeps all its digits.
    const QString number = QStringLiteral("%1/%2").arg(QDate::currentDate().year()).arg(uri, 6, 10, QLatin1Char('0'));
    if (!exec(QStringLiteral("UPDATE DOCSADM.PA_RECORDS SET ELECTRONIC = 1, DOC_PATH = %1, REC_NUMBER = %2, "
                             "PA_CLAIM = NULL WHERE SYSTEM_ID = %3")
                  .arg(quoted(QFileInfo(doc).fileName()), quoted(number), num(uri))))
        return undo();
    logLine(LogKind::Info, QStringLiteral("record %1 saved with %2").arg(number, doc));
    // Returns the record as read back, with full paths. If that read fails the caller gets
    // nullopt, even though the record is saved.
    return lookup(uri);
}

// Replaces the electronic document of an existing, finished record that is not checked out. The
// new file is copied under a unique name, the row is pointed at it, and then the rest of the
// update is applied. Only after both succeed is the old document file deleted, and only when it
// differs from the new one. A failed row update removes the new file and leaves the record
// unchanged.
bool RecordsStore::setDocument(qint64 uri, const QString& file, const QString& note, const RecordUpdate& update) {
    m_error.clear();
    const auto record = lookup(uri);
    if (!record)
        return false;
    // Refused before any file is copied.
    if (!record->checkedOutTo.isEmpty())
        return fail(QStringLiteral("Record %1 is checked out to %2.").arg(record->number, record->checkedOutTo));
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("The document %1 cannot be read.").arg(QDir::toNativeSeparators(file)));
    QStringList written;
    auto undo = [&] {
        for (const QString& f : written)
            QFile::remove(f);
        return false;
    };
    // The unique part keeps the new name apart from the old document's, so writeFile's refusal of
    // existing names does not block replacing a document: "REC-42-DOC-<8 hex>.PDF".
    const QString doc = writeFile(file, QStringLiteral("REC-%1-DOC-%2.%3").arg(num(uri), uniquePart(), suffixOf(file)));
    if (doc.isEmpty())
        return false;
    written << doc;
    QString notes;
    // NOTES is written only when the update carries notes. An empty optional leaves them
    // unchanged, while an empty string clears them.
    if (update.notes)
        notes = QStringLiteral(", NOTES = ") + quoted(*update.notes);
    // The document first: a record never names a file that is not there.
    if (!exec(QStringLiteral("UPDATE DOCSADM.PA_RECORDS SET ELECTRONIC = 1, DOC_PATH = %1, DOC_NOTE = %2%3 "
                             "WHERE SYSTEM_ID = %4")
                  .arg(quoted(QFileInfo(doc).fileName()), quoted(note), notes, num(uri))))
        return undo();
    if (!applyUpdate(uri, update, &written))
        return false;  // the document is in; what failed is said in lastError()
    // record->documentPath is the full path built by lookup, so it can be compared with doc, which
    // writeFile also returns as a full path.
    if (record->electronic && !record->documentPath.isEmpty() && record->documentPath != doc)
        QFile::remove(record->documentPath);
    return true;
}

// Copies the document into the folder under its stored file name. A paper record, or one with no
// DOC_PATH, fails with a message naming the record's number.
QString RecordsStore::fetchDocument(qint64 uri, const QString& folder) {
    const auto record = lookup(uri);
    if (!record)
        return {};
    if (!record->electronic || record->documentPath.isEmpty()) {
        fail(QStringLiteral("Record %1 has no electronic document.").arg(record->number));
        return {};
    }
    const QString target = QDir(folder).filePath(QFileInfo(record->documentPath).fileName());
    QString why;
    if (!SafeFile::copyFile(record->documentPath, 0, target, {}, &why, SafeFile::Copy::Scratch)) {
        fail(why);
        return {};
    }
    return target;
}

// nullopt means the query failed. A missing attribute is returned as an empty string, with
// lastError() cleared.
std::optional<QString> RecordsStore::attribute(qint64 uri, const QString& name) {
    const auto r = rows(QStringLiteral("SELECT VALUE FROM DOCSADM.PA_REC_ATTRIBUTES WHERE RECORD_ID = %1 AND NAME = %2")
                            .arg(num(uri), quoted(name)));
    if (!r)
        return std::nullopt;
    m_error.clear();
    return r->empty() ? QString() : r->front().value(0);
}

// Rendition paths are stored as bare names and joined with the records folder here;
// recordsFolder() fills that folder first. The list is ordered by the rendition rows' SYSTEM_ID.
std::optional<std::vector<RenditionInfo>> RecordsStore::renditions(qint64 uri) {
    recordsFolder();
    const auto r = rows(QStringLiteral("SELECT KIND, PATH, DESCRIPTION, NOTES FROM DOCSADM.PA_REC_RENDITIONS WHERE "
                                       "RECORD_ID = %1 ORDER BY SYSTEM_ID")
                            .arg(num(uri)));
    if (!r)
        return std::nullopt;
    std::vector<RenditionInfo> out;
    for (const QStringList& row : *r)
        out.push_back({row.value(0).toInt(), QDir(m_folder).filePath(row.value(1)), row.value(2), row.value(3)});
    m_error.clear();
    return out;
}

// Relations are read in both directions, because applyUpdate stores each one only once, under the
// record that named it. UNION drops duplicates, and the result is sorted ascending.
std::optional<std::vector<qint64>> RecordsStore::related(qint64 uri) {
    const auto r = rows(QStringLiteral("SELECT RELATED_ID FROM DOCSADM.PA_REC_RELATIONS WHERE RECORD_ID = %1 UNION "
                                       "SELECT RECORD_ID FROM DOCSADM.PA_REC_RELATIONS WHERE RELATED_ID = %1")
                            .arg(num(uri)));
    if (!r)
        return std::nullopt;
    std::vector<qint64> out;
    for (const QStringList& row : *r)
        out.push_back(row.value(0).toLongLong());
    std::sort(out.begin(), out.end());
    m_error.clear();
    return out;
}

// Collects the file names while the rows naming them still exist, then deletes renditions,
// attributes, relations in either direction, and finally the record. Every delete runs even after
// an earlier one failed, because exec comes before "&& ok"; ok stays false once any delete has
// failed.
bool RecordsStore::removeRecord(qint64 uri) {
    const QString id = num(uri);
    std::vector<QString> files;
    if (const auto r = rows(QStringLiteral("SELECT DOC_PATH FROM DOCSADM.PA_RECORDS WHERE SYSTEM_ID = ") + id))
        for (const QStringList& row : *r)
            if (!row.value(0).isEmpty())
                files.push_back(row.value(0));
    if (const auto r = rows(QStringLiteral("SELECT PATH FROM DOCSADM.PA_REC_RENDITIONS WHERE RECORD_ID = ") + id))
        for (const QStringList& row : *r)
            files.push_back(row.value(0));
    bool ok = exec(QStringLiteral("DELETE FROM DOCSADM.PA_REC_RENDITIONS WHERE RECORD_ID = ") + id);
    ok = exec(QStringLiteral("DELETE FROM DOCSADM.PA_REC_ATTRIBUTES WHERE RECORD_ID = ") + id) && ok;
    ok = exec(QStringLiteral("DELETE FROM DOCSADM.PA_REC_RELATIONS WHERE RECORD_ID = %1 OR RELATED_ID = %1").arg(id)) &&
         ok;
    ok = exec(QStringLiteral("DELETE FROM DOCSADM.PA_RECORDS WHERE SYSTEM_ID = ") + id) && ok;
    // Files go only once the rows naming them are gone.
    if (ok && !m_folder.isEmpty())
        for (const QString& f : files)
            QFile::remove(QDir(m_folder).filePath(f));
    return ok;
}

}  // namespace pagora
