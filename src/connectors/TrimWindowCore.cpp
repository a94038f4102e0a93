// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/TrimWindowCore.h"

#include <QDate>
#include <QFileInfo>

#include "settings/SettingsStore.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
// A single runner shared by every window of this class; it is empty until setRunner() installs
// one, and each later call replaces it for all instances.
TrimWindowCore::Runner& runner() {
    static TrimWindowCore::Runner r;
    return r;
}
const QString kSection = QStringLiteral("Settings");
}  // namespace

// Without a settings store the struct's own defaults are returned unchanged. With one, each key
// falls back to that same default, and most texts are trimmed; the password, record type and
// container are kept exactly as stored.
TrimSettings TrimSettings::load() {
    TrimSettings s;
    if (!hasSettingsStore())
        return s;
    const SettingsStore& st = settingsStore();
    auto text = [&](const char* key, const QString& def) { return st.get(kSection, QString::fromLatin1(key), def); };
    s.database = text("TRIMDatabase", s.database).trimmed();
    s.login = text("TRIMLogin", s.login).trimmed();
    s.password = text("TRIMPasswd", {});
    s.notesAttribute = text("TRIMNotesAttribute", s.notesAttribute).trimmed();
    s.useOcrFile = st.getFlag(kSection, QStringLiteral("TRIMUseOCRFile"), false);
    s.overwriteOcrText = st.getFlag(kSection, QStringLiteral("OverWriteOCRText"), false);
    s.removeCrLf = st.getFlag(kSection, QStringLiteral("RemoveCRLF"), false);
    s.confirm = st.getFlag(kSection, QStringLiteral("TRIMConfirmCheck"), true);
    s.recordType = text("TRIMRecordType", {});
    s.recordTypeUri = text("TRIMRecordTypeUri", {}).trimmed();
    s.container = text("TRIMContainer", {});
    s.containerUri = text("TRIMContainerUri", {}).trimmed();
    return s;
}

TrimWindowCore::TrimWindowCore(RecordsSystem& system, RecordsDialogs& dialogs, UserInterface& ui, TrimSettings settings)
    : m_system(system), m_dialogs(dialogs), m_ui(ui), m_settings(std::move(settings)) {}

void TrimWindowCore::setRunner(Runner r) {
    runner() = std::move(r);
}

// The runner's own return value is ignored: the outcome is whatever the window left in
// gnTRIMResult. That is 9999 when no runner is installed and nothing has set it.
int TrimWindowCore::execWidget(QWidget* parent) {
    // The widget opens the window (load) and runs it; without one nothing can be asked.
    if (!runner())
        return gnTRIMResult;
    runner()(*this, parent);
    return gnTRIMResult;
}

bool TrimWindowCore::ocrReady() const {
    // Read from the shared globals, so it reflects the latest OCR step of any caller, not a
    // per-window value.
    return g().gbOCRTextReady;
}

trim::OcrCase TrimWindowCore::ocrCase() const {
    return trim::ocrCase(m_settings.useOcrFile, target(), ocrReady());
}

QString TrimWindowCore::today() const {
    // Four-digit year, then two-digit month and day, joined by dashes.
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Every file gets a new row that starts as "Processing..."; setStatus() rewrites only the newest
// row and does nothing while the log is empty.
void TrimWindowCore::logRow(const QString& file) {
    lstLog.push_back({file, QStringLiteral("Processing...")});
}

void TrimWindowCore::setStatus(const QString& status) {
    if (!lstLog.empty())
        lstLog.back().status = status;
}

// Clears both shared OCR flags, so ocrReady() reads false until another step sets them again. It
// also marks the result as 1 and keeps the record for filedRecord().
void TrimWindowCore::filed(const QString& record) {
    Globals& G = g();
    G.gbOCRAccepted = false;
    G.gbOCRTextReady = false;
    gnTRIMResult = 1;
    m_filed = record;
}

// Without a settings store the value is silently not kept.
void TrimWindowCore::saveSetting(const QString& key, const QString& value) {
    if (hasSettingsStore())
        settingsStore().save(kSection, key, value);
}

// "notes" in any letter case reads the record's own notes; any other name is looked up as an
// attribute, and a missing attribute gives an empty text.
QString TrimWindowCore::fieldText(const RecordInfo& record) {
    if (trim::targetIsNotes(target()))
        return record.notes;
    return m_system.attribute(record.uri, target()).value_or(QString());
}

// Each call appends a new attribute pair, so writing twice to one draft lists the attribute twice.
void TrimWindowCore::writeTarget(RecordDraft& draft, const QString& text) const {
    if (trim::targetIsNotes(target()))
        draft.notes = text;
    else
        draft.attributes.append({target(), text});
}

void TrimWindowCore::writeTarget(RecordUpdate& update, const QString& text) const {
    if (trim::targetIsNotes(target()))
        update.notes = text;
    else
        update.attributes.append({target(), text});
}

// The list, the selection and the attach button are reset before asking. If the search dialog
// returns nothing, the list stays empty and Attach stays disabled.
void TrimWindowCore::search() {
    m_ui.setBusy(true);
    lstResults.clear();
    lstResultsNos.clear();
    selectedLine = -1;
    attachEnabled = false;
    m_results.clear();
    const std::optional<QString> asked = m_dialogs.editSearch();
    if (asked) {
        auto found = m_system.search(*asked);
        if (!found) {
            m_ui.setBusy(false);
            m_ui.critical(m_system.lastError());
            return;
        }
        m_results = std::move(*found);
        // lstResultsNos[k] holds the index in m_results of list line k, so skipped electronic
        // records do not shift the mapping used by attach().
        for (size_t i = 0; i < m_results.size(); ++i) {
            const RecordInfo& r = m_results[i];
            if (r.electronic)
                continue;  // only paper records take a document
            if (lstResults.size() >= kMaxResults) {
                m_ui.warn(tooManyResultsText());
                break;
            }
            lstResults << r.number + QStringLiteral("  ") + r.title;
            lstResultsNos.push_back(int(i));
        }
        // Enabled whenever the search found any record, even if every one was electronic and the
        // list shows none.
        attachEnabled = !m_results.empty();
    }
    m_ui.setBusy(false);
}

bool TrimWindowCore::attach() {
    if (selectedLine < 0 || selectedLine >= lstResults.size()) {
        m_ui.warn(QStringLiteral("Please select a record to attach to!"));
        return false;
    }
    m_ui.setBusy(true);
    // The selected line is mapped back to its search result through lstResultsNos.
    const qint64 uri = m_results.at(size_t(lstResultsNos.at(size_t(selectedLine)))).uri;
    // The record as it is now: it may have been checked out or given a document since the search.
    std::optional<RecordInfo> record = m_system.lookup(uri);
    if (!record) {
        m_ui.setBusy(false);
        m_ui.critical(m_system.lastError());
        return false;
    }
    if (!record->checkedOutTo.isEmpty()) {
        m_ui.setBusy(false);
        m_ui.message(QStringLiteral("This is currently checked out!"), checkedOutIcon());
        return false;
    }
    const bool done = attachTo(*record);
    m_ui.setBusy(false);
    // The window closes only when attachTo() succeeded; on failure it stays open for another
    // choice.
    if (done)
        unload();
    return done;
}

void TrimWindowCore::cancel() {
    // The confirm checkbox is stored as "1" or "0" before result 2 marks the window as cancelled.
    saveSetting(QStringLiteral("TRIMConfirmCheck"), confirmCheck ? QStringLiteral("1") : QStringLiteral("0"));
    gnTRIMResult = 2;
    unload();
}

}  // namespace pagora
