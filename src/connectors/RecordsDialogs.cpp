// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/RecordsDialogs.h"

#include "common/UserInterface.h"
#include "connectors/RecordsDialogCores.h"

namespace pagora {

RecordsDialogs::~RecordsDialogs() = default;

namespace {
// Holds one function-local static runner per core type, shared by every instance of that type. It
// stays empty until setRunner is called.
template <class Core>
typename Core::Runner& runnerOf() {
    static typename Core::Runner r;
    return r;
}
// When no runner is installed, returns 2 (cancelled), which matches the no-screen behaviour.
template <class Core>
int runCore(Core& core, QWidget* parent) {
    return runnerOf<Core>() ? runnerOf<Core>()(core, parent) : 2;
}
}  // namespace

void frmRecordTypesCore::setRunner(Runner runner) {
    runnerOf<frmRecordTypesCore>() = std::move(runner);
}
int frmRecordTypesCore::execWidget(QWidget* parent) {
    return runCore(*this, parent);
}
void frmRecordSearchCore::setRunner(Runner runner) {
    runnerOf<frmRecordSearchCore>() = std::move(runner);
}
int frmRecordSearchCore::execWidget(QWidget* parent) {
    return runCore(*this, parent);
}
void frmRecordPropertiesCore::setRunner(Runner runner) {
    runnerOf<frmRecordPropertiesCore>() = std::move(runner);
}
int frmRecordPropertiesCore::execWidget(QWidget* parent) {
    return runCore(*this, parent);
}

// Trims the title in place, so the saved title has no surrounding blanks. A title of only spaces
// becomes empty and gets the warning.
bool frmRecordPropertiesCore::ok(UserInterface& ui) {
    draft.title = draft.title.trimmed();
    if (draft.title.isEmpty()) {
        ui.warn(QStringLiteral("Please enter the record's title."));
        return false;
    }
    return true;
}

// Any result other than 1, or an index outside types, counts as cancelled. The returned type is a
// copy of the caller's entry.
std::optional<RecordTypeInfo> WindowRecordsDialogs::chooseRecordType(const std::vector<RecordTypeInfo>& types) {
    frmRecordTypesCore core;
    core.types = types;
    if (m_ui.showModal(core) != 1 || core.chosen < 0 || core.chosen >= int(types.size()))
        return std::nullopt;
    return types.at(size_t(core.chosen));
}

std::optional<QString> WindowRecordsDialogs::editSearch() {
    frmRecordSearchCore core;
    if (m_ui.showModal(core) != 1)
        return std::nullopt;
    return core.text;
}

// Returns 0 for "none": on cancel, with no row selected, or when the index is out of range.
qint64 WindowRecordsDialogs::pickRecord(const std::vector<RecordInfo>& results) {
    frmRecordSearchCore core;
    core.picking = true;
    core.results = results;
    if (m_ui.showModal(core) != 1 || core.chosen < 0 || core.chosen >= int(results.size()))
        return 0;
    return results.at(size_t(core.chosen)).uri;
}

// Works on a copy of the draft and writes it back only after OK, so cancelling leaves the caller's
// draft unchanged.
bool WindowRecordsDialogs::confirmProfile(RecordDraft& draft, const QString& file, const QString& typeName) {
    frmRecordPropertiesCore core;
    core.draft = draft;
    core.file = file;
    core.typeName = typeName;
    if (m_ui.showModal(core) != 1)
        return false;
    draft = core.draft;
    return true;
}

// Compares each name case-insensitively with the trimmed setting, and the first match wins; for
// example, "letter" matches "Letter". With no match, it falls back to the only type when the store
// has exactly one.
std::optional<RecordTypeInfo> HeadlessRecordsDialogs::chooseRecordType(const std::vector<RecordTypeInfo>& types) {
    for (const RecordTypeInfo& t : types)
        if (t.name.compare(m_recordType.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    if (types.size() == 1)
        return types.front();
    return std::nullopt;
}

}  // namespace pagora
