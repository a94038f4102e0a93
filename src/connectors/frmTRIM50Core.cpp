// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmTRIM50Core.h"

#include <QFileInfo>

namespace pagora {

using namespace trim;

// Opens the records system by its name alone; on success it fills the window state from gcTRIMFile
// and the saved confirm setting. On either failure it shows a critical message, unloads and
// returns false.
bool frmTRIM50Core::load() {
    // This is set before the switch, so the NotListed branch ends with the result that the window
    // header calls cancelled. Only the NotConnected branch lowers it to 0.
    gnTRIMResult = 2;
    // The records database is found by its name alone: no login here.
    switch (m_system.open()) {
        case RecordsSystem::Opened::Connected:
            break;
        case RecordsSystem::Opened::NotListed:
            m_ui.critical(QStringLiteral("No Default Database Configured for this Login. Ending Session now."));
            unload();
            return false;
        case RecordsSystem::Opened::NotConnected:
            m_ui.critical(QStringLiteral("Could not connect to the database. Ending session now."));
            gnTRIMResult = 0;  // not reached: the run tries again
            unload();
            return false;
    }
    controlsEnabled = true;
    txtFilePath = gcTRIMFile;
    confirmCheck = m_settings.confirm;
    return true;
}

// Runs synchronously with the busy cursor on and the controls off. It profiles the one file in
// txtFilePath, then unloads the window whatever the outcome. Error and cancel outcomes are written
// to gnTRIMResult inside catalogOneFile.
void frmTRIM50Core::profile() {
    m_ui.setBusy(true);
    controlsEnabled = false;
    // The bare file name is passed as the title source; for a path like scans/batch1.tif the name
    // is batch1.tif.
    catalogOneFile(txtFilePath, QFileInfo(txtFilePath).fileName());
    controlsEnabled = true;
    m_ui.setBusy(false);
    unload();
}

// Points the rendition at ocrTextFile with kind 1 and the fixed description. With no target field,
// only notes gets P2 and intoNotes is forced true. Otherwise the caller gets P3 plus two line
// breaks as the field text, and the rendition's own notes carry R2 and the OCR text.
void frmTRIM50Core::renditionCase(QString* notes,
                                  RecordDraft::Rendition* rendition,
                                  bool* intoNotes,
                                  QString* targetText) {
    rendition->file = ocrTextFile;
    rendition->kind = 1;
    rendition->description = kRenditionDescription;
    if (target().isEmpty()) {
        *notes = P2;
        *intoNotes = true;
        return;
    }
    *intoNotes = targetIsNotes(target());
    *targetText = P3 + kTwoCrLf;
    rendition->notes = R2 + kTwoCrLf + readOcrText(ocrTextFile, m_settings.removeCrLf) + kTwoCrLf;
}

// Lists the record types before anything else. A failed list is an error (result 0), while a
// closed type chooser or a declined confirmation sets result 2. The OCR case shapes the draft's
// notes or target field, the user confirms, and createRecord uploads the file at path.
void frmTRIM50Core::catalogOneFile(const QString& path, const QString& name) {
    logRow(name);
    const auto types = m_system.recordTypes();
    if (!types) {
        setStatus(QStringLiteral("Error occurred: ") + m_system.lastError());
        gnTRIMResult = 0;
        return;
    }
    const std::optional<RecordTypeInfo> type = m_dialogs.chooseRecordType(*types);
    if (!type) {
        gnTRIMResult = 2;
        return;
    }
    RecordDraft draft;
    draft.type = type->uri;
    draft.title = recordTitle(name);
    draft.date = today();
    const OcrCase c = ocrCase();
    // For the notes target, the OCR text gets a blank-line gap on both sides. For another field,
    // overwriteOcrText drops the second leading gap and the trailing line break.
    if (c == OcrCase::TextIntoField) {
        const QString o = readOcrText(ocrTextFile, m_settings.removeCrLf);
        // A new record's field is empty.
        if (targetIsNotes(target()))
            draft.notes = P4 + kTwoCrLf + kTwoCrLf + o + kTwoCrLf;
        else
            writeTarget(draft,
                        m_settings.overwriteOcrText ? P4 + kTwoCrLf + o : P4 + kTwoCrLf + kTwoCrLf + o + kTwoCrLf);
    } else if (c == OcrCase::Rendition) {
        RecordDraft::Rendition r;
        bool intoNotes = true;
        QString text;
        QString notes;
        // The rendition carries the OCR file itself. The new record gets P2 in its notes, or P3 in
        // the target field when a target is set.
        renditionCase(&notes, &r, &intoNotes, &text);
        if (target().isEmpty())
            draft.notes = notes;
        else
            writeTarget(draft, text);
        draft.renditions.push_back(r);
    } else {
        // No OCR text: the notes carry P1 alone.
        draft.notes = P1 + kTwoCrLf;
    }
    if (!m_dialogs.confirmProfile(draft, path, type->name)) {
        gnTRIMResult = 2;
        return;
    }
    // The document uploaded is the original scanned path, not the OCR text file.
    const auto saved = m_system.createRecord(draft, path);
    if (!saved) {
        m_ui.critical(QStringLiteral("Record was not created: ") + m_system.lastError());
        setStatus(QStringLiteral("Error: ") + m_system.lastError());
        gnTRIMResult = 0;
        return;
    }
    filed(saved->title);
    setStatus(QStringLiteral("Done: ") + saved->title);
    // Only the confirm box is remembered; the record type is asked for again on every profile.
    saveSetting(QStringLiteral("TRIMConfirmCheck"), confirmCheck ? QStringLiteral("1") : QStringLiteral("0"));
}

// Builds an update for an existing record: the notes or target field get the OCR text, or a
// rendition is added. setDocument then attaches txtFilePath. A failure only warns and returns
// false; this method never touches gnTRIMResult.
bool frmTRIM50Core::attachTo(RecordInfo& record) {
    const OcrCase c = ocrCase();
    RecordUpdate update;
    if (c == OcrCase::TextIntoField) {
        const QString o = readOcrText(ocrTextFile, m_settings.removeCrLf);
        if (targetIsNotes(target())) {
            // Without overwrite, the record's existing notes stay between the header and the new
            // text, as P4, CRLF, old notes, CRLF, OCR text, two CRLFs.
            const QString e = m_settings.overwriteOcrText ? QString() : record.notes;
            update.notes = P4 + kCrLf + e + kCrLf + o + kTwoCrLf;
        } else {
            // Overwrite uses P4b and drops the old field value; otherwise fieldText(record) keeps
            // the old value ahead of the OCR text.
            writeTarget(update,
                        m_settings.overwriteOcrText ? P4b + kCrLf + o : P4 + kCrLf + fieldText(record) + kCrLf + o);
        }
    } else if (c == OcrCase::Rendition) {
        RecordDraft::Rendition r;
        bool intoNotes = true;
        QString text;
        QString notes;
        renditionCase(&notes, &r, &intoNotes, &text);
        // With no target field, the notes get P2 followed by two line breaks.
        if (target().isEmpty())
            update.notes = P2 + kTwoCrLf;
        else
            writeTarget(update, text);
        update.renditions.push_back(r);
    } else {
        update.notes = P1;
    }
    // The empty QString fills the text argument of setDocument, so only the update carries the OCR
    // text.
    if (!m_system.setDocument(record.uri, txtFilePath, QString(), update)) {
        m_ui.warn(m_system.lastError());
        return false;
    }
    filed(record.number);
    return true;
}

}  // namespace pagora
