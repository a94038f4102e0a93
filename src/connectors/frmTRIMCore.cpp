// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmTRIMCore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/RecordsLogin.h"
#include "imaging/SafeFile.h"

namespace pagora {

using namespace trim;

// Logs in with the saved login and password, then restores the last record type, container and
// confirm choice from settings. An empty stored URI leaves the selection at 0, which profile()
// treats as nothing chosen.
bool frmTRIMCore::load() {
    // Starts as cancelled; only a failure other than a refused login lowers it to 0.
    gnTRIMResult = 2;
    if (!m_system.connect(m_settings.login, m_settings.password)) {
        const QString why = m_system.lastError();
        // A refused login says so and cancels. A store that does not answer fails the
        // attempt instead: the run tries again and the stored document stays.
        const bool refused = why == records::loginRefusedText();
        // A refused login shows the store's own text; any other failure puts a fixed line in front
        // of it.
        m_ui.critical(refused ? why : QStringLiteral("Can't connect to TRIM API Server.") + why);
        if (!refused)
            gnTRIMResult = 0;
        unload();
        return false;
    }
    // Cleared first so that only stored URIs count; toLongLong also turns non-numeric stored text
    // into 0.
    selectedRecordTypeUri = 0;
    selectedContainerUri = 0;
    controlsEnabled = true;
    txtFilePath = gcTRIMFile;
    RecordTypeTB = m_settings.recordType;
    if (!m_settings.recordTypeUri.isEmpty())
        selectedRecordTypeUri = m_settings.recordTypeUri.toLongLong();
    Container = m_settings.container;
    if (!m_settings.containerUri.isEmpty())
        selectedContainerUri = m_settings.containerUri.toLongLong();
    confirmCheck = m_settings.confirm;
    return true;
}

// Clears the selection before asking, so a failed list or a closed chooser leaves no record type,
// and profile() then refuses to run. RecordTypeTB keeps its old text in those cases.
void frmTRIMCore::chooseRecordType() {
    selectedRecordTypeUri = 0;
    const auto types = m_system.recordTypes();
    if (!types) {
        m_ui.critical(m_system.lastError());
        return;
    }
    if (const auto chosen = m_dialogs.chooseRecordType(*types)) {
        selectedRecordTypeUri = chosen->uri;
        RecordTypeTB = chosen->name;
    }
}

// Follows the same clearing rule as chooseRecordType. The container ends at 0 after a cancelled
// search, a failed search, a pick of 0 or less, or a URI that lookup cannot find. On success
// Container shows the number and title, for example "D1: Letters".
void frmTRIMCore::chooseContainer() {
    selectedContainerUri = 0;
    const std::optional<QString> asked = m_dialogs.editSearch();
    if (!asked)
        return;
    const auto found = m_system.search(*asked);
    if (!found) {
        m_ui.critical(m_system.lastError());
        return;
    }
    const qint64 uri = m_dialogs.pickRecord(*found);
    if (uri <= 0)
        return;
    if (const auto record = m_system.lookup(uri)) {
        selectedContainerUri = uri;
        Container = record->number + QStringLiteral(": ") + record->title;
    } else {
        m_ui.warn(QStringLiteral("Could not find the container"));
    }
}

// Refuses to run without a record type. The type is fetched by URI each time, so a stored URI the
// store no longer knows fails here, before the controls are disabled. A container of 0 means no
// container.
void frmTRIMCore::profile() {
    if (selectedRecordTypeUri == 0) {
        m_ui.message(QStringLiteral("Please select a record type"), MsgIcon::Information);
        return;
    }
    m_ui.setBusy(true);
    const auto type = m_system.recordType(selectedRecordTypeUri);
    if (!type) {
        m_ui.setBusy(false);
        m_ui.critical(QStringLiteral("Record type invalid: ") + m_system.lastError());
        return;
    }
    controlsEnabled = false;
    catalogOneFile(txtFilePath, QFileInfo(txtFilePath).fileName(), *type, selectedContainerUri, confirmCheck);
    controlsEnabled = true;
    m_ui.setBusy(false);
    unload();
}

// Creates the companion record that holds the OCR text file and is related to the record given. It
// returns the new URI, or 0 with error filled; callers test the result as a bool.
qint64 frmTRIMCore::renditionRecord(qint64 related, qint64 type, qint64 container, QString* error) {
    RecordDraft r;
    r.type = type;
    r.title = kRenditionRecordTitle;
    r.container = container;
    r.date = today();
    r.relatedTo = {related};
    if (target().isEmpty())
        r.notes = R1 + kTwoCrLf;
    else
        writeTarget(r, R2 + kTwoCrLf + readOcrText(ocrTextFile, m_settings.removeCrLf));
    const auto saved = m_system.createRecord(r, ocrTextFile);
    if (!saved) {
        *error = m_system.lastError();
        return 0;
    }
    return saved->uri;
}

// Any failure here, and a declined confirmation, sets result 0. The container is looked up before
// use, so a container the store cannot find stops the profile before anything is created.
void frmTRIMCore::catalogOneFile(const QString& path,
                                 const QString& name,
                                 const RecordTypeInfo& type,
                                 qint64 container,
                                 bool confirm) {
    logRow(name);
    RecordDraft draft;
    draft.type = type.uri;
    draft.title = recordTitle(name);
    if (container > 0) {
        if (!m_system.lookup(container)) {
            setStatus(QStringLiteral("Error: could not set container. ") + m_system.lastError());
            gnTRIMResult = 0;
            return;
        }
        draft.container = container;
    }
    draft.date = today();
    const OcrCase c = ocrCase();
    // In this window the OCR text always goes to the target field after one gap; there is no
    // overwrite choice for a new record.
    if (c == OcrCase::TextIntoField)
        writeTarget(draft, P4 + kTwoCrLf + readOcrText(ocrTextFile, m_settings.removeCrLf));
    else if (c == OcrCase::Rendition)
        draft.notes = (target().isEmpty() ? P2 : P3b) + kTwoCrLf;
    else
        draft.notes = P1 + kTwoCrLf;
    if (confirm && !m_dialogs.confirmProfile(draft, path, type.name)) {
        setStatus(QStringLiteral("Error: the record's profile was cancelled."));
        gnTRIMResult = 0;
        return;
    }
    const auto saved = m_system.createRecord(draft, path);
    if (!saved) {
        setStatus(QStringLiteral("Error: ") + m_system.lastError());
        gnTRIMResult = 0;
        return;
    }
    // The companion record is made only after the main record exists, because it needs the main
    // record's URI to relate to.
    if (c == OcrCase::Rendition) {
        QString why;
        if (!renditionRecord(saved->uri, type.uri, draft.container, &why)) {
            // The record goes again, so that a new attempt does not leave a second one.
            m_system.removeRecord(saved->uri);
            setStatus(QStringLiteral("Error: ") + why);
            gnTRIMResult = 0;
            return;
        }
    }
    filed(saved->number);
    setStatus(QStringLiteral("Done: ") + saved->number);
    // Settings are saved only after success, so the next load restores choices that worked. The
    // container URI is saved as 0 when none was chosen.
    saveSetting(QStringLiteral("TRIMRecordType"), RecordTypeTB.trimmed());
    saveSetting(QStringLiteral("TRIMRecordTypeUri"), QString::number(selectedRecordTypeUri));
    saveSetting(QStringLiteral("TRIMContainer"), Container.trimmed());
    saveSetting(QStringLiteral("TRIMContainerUri"), QString::number(selectedContainerUri));
    saveSetting(QStringLiteral("TRIMConfirmCheck"), confirmCheck ? QStringLiteral("1") : QStringLiteral("0"));
}

// For a paper record, the scanned file is attached as it stands, with the A texts. For an
// electronic one, the current document is fetched into a temporary folder, overwritten with the
// scanned file, and that copy is set back, so the upload keeps the fetched file's name.
bool frmTRIMCore::attachTo(RecordInfo& record) {
    const OcrCase c = ocrCase();
    const bool notes = targetIsNotes(target());
    RecordUpdate update;
    QString text;  // handed over with the document
    QString file = txtFilePath;
    // This must live until the method returns, so the fetched copy still exists while setDocument
    // reads it; the folder and its files go when it is destroyed.
    QTemporaryDir fetched;
    if (!record.electronic) {
        if (c == OcrCase::TextIntoField) {
            const QString o = readOcrText(ocrTextFile, m_settings.removeCrLf, true);
            if (notes) {
                update.notes = A2 + kTwoCrLf + o + kTwoCrLf;
            } else {
                text = m_settings.overwriteOcrText ? A2 + kTwoCrLf + o + kTwoCrLf
                                                   : fieldText(record) + kCrLf + A2 + kTwoCrLf + o + kTwoCrLf;
                // On a paper record with another target field, the composed text goes both into
                // the attribute and as the text handed to setDocument.
                update.attributes.append({target(), text});
            }
        } else if (c == OcrCase::Rendition) {
            text = (target().isEmpty() ? A3 : A4) + kTwoCrLf;
            update.notes = text;
        } else {
            // No OCR text: the notes are left alone, and A1 travels only as the handed-over text.
            text = A1 + kTwoCrLf;
        }
    } else {
        // Given a document since the search: its document is fetched, replaced by the
        // file and set again.
        const QString path = fetched.isValid() ? m_system.fetchDocument(record.uri, fetched.path()) : QString();
        // An invalid temporary folder gives an empty path and takes the same branch as a failed
        // fetch, showing lastError.
        if (path.isEmpty()) {
            m_ui.critical(m_system.lastError());
            return false;
        }
        const QString o = readOcrText(ocrTextFile, m_settings.removeCrLf);
        if (c == OcrCase::TextIntoField) {
            if (notes)
                text = P4 + kTwoCrLf + o + kTwoCrLf;
            else if (m_settings.overwriteOcrText)
                text = P4 + kTwoCrLf + o + kTwoCrLf;
            else
                text = fieldText(record) + kCrLf + P4 + kCrLf + o;
            writeTarget(update, text);
        } else if (c == OcrCase::Rendition) {
            text = (target().isEmpty() ? P2 : P3) + kTwoCrLf;
            update.notes = text;
        } else {
            text = P1 + kTwoCrLf;
            update.notes = text;
        }
        QString why;
        // The scanned file overwrites the fetched copy. The copy is checked before setDocument, so
        // a failed copy leaves the record untouched.
        if (!SafeFile::copyFile(txtFilePath, 0, path, {}, &why, SafeFile::Copy::Scratch)) {
            m_ui.critical(why);
            return false;
        }
        file = path;
    }
    if (!m_system.setDocument(record.uri, file, text, update)) {
        m_ui.critical(m_system.lastError());
        return false;
    }
    // A rendition record needs a record type. If none was chosen, the chooser opens here; if it is
    // then closed, renditionRecord is called with a type URI of 0.
    if (c == OcrCase::Rendition) {
        if (selectedRecordTypeUri == 0)
            chooseRecordType();
        QString why;
        // A rendition that cannot be saved is dropped; the document is attached all the same.
        renditionRecord(record.uri, selectedRecordTypeUri, 0, &why);
    }
    filed(record.number);
    return true;
}

}  // namespace pagora
