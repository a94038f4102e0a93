// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/frmProcessingCore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QUrl>

#include "common/Log.h"
#include "common/Paths.h"
#include "db/AUDITTABLE.h"
#include "db/RelayClient.h"
#include "db/SqlText.h"
#include "db/USERTABLE.h"
#include "imaging/SafeFile.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"

namespace pagora {

BatchListActions::~BatchListActions() = default;
BatchListView::~BatchListView() = default;

namespace {

// One entry per grid column, in column order (index 0 is Name, 9 is Message). Each entry holds a
// title, the settings key for that column's width and the default width in twips. column() reads
// this table, and so do columnWidthsTwips and unload.
const frmProcessingCore::ColumnInfo kColumns[frmProcessingCore::ColumnCount] = {
    {"Name", "Name Column Width", 1500},
    {"Pages", "Page Column Width", 550},
    {"Date", "Date Column Width", 900},
    {"Time", "Time Column Width", 1100},
    {"Scanned By", "Scan User Column Width", 1500},
    {"QA User", "QA User Column Width", 1150},
    {"Profile User", "Profile User Column Width", 1150},
    {"In Use By", "In Use By Column Width", 1150},
    {"QA'd", "QA Complete Column Width", 800},
    {"Message", "Message Column Width", 5000},
};

// Rows between two status updates (and yields) of a refresh: the window paints while a
// long list fills without paying for a repaint per row.
constexpr int kRowsPerYield = 250;

// The settings section under which the refresh rate and every column width are read and saved.
const QString kSettings = QStringLiteral("Settings");

// Tries the first ten characters as an ISO date and then as dd/MM/yyyy, and returns the date
// written as dd/MM/yyyy. When neither parse works, the trimmed input comes back unchanged, so odd
// values still show in the grid.
QString displayDate(const QString& stored) {
    const QString t = stored.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : t;
}

// Returns the time zero-padded as hh:mm:ss, for example "9:05:07" gives "09:05:07". When the time
// does not parse, the trimmed input comes back unchanged.
QString displayTime(const QString& stored) {
    const QString t = stored.trimmed();
    // A date and time ("yyyy-mm-dd hh:mm:ss") or the time alone.
    const QString timePart = t.size() > 8 ? t.section(QLatin1Char(' '), -1) : t;
    QTime time = QTime::fromString(timePart, QStringLiteral("H:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("hh:mm:ss")) : t;
}

}  // namespace

// Does no bounds check: index must be from 0 to ColumnCount - 1.
const frmProcessingCore::ColumnInfo& frmProcessingCore::column(int index) {
    return kColumns[index];
}

// Only references are kept, so the user table, the actions and the UI must outlive the core.
frmProcessingCore::frmProcessingCore(USERTABLE& users, BatchListActions& actions, UserInterface& ui)
    : m_users(users), m_actions(actions), m_ui(ui) {}

// Clears the viewer link only while it still points at this core, so no dangling pointer to a
// destroyed list is left behind.
frmProcessingCore::~frmProcessingCore() {
    if (viewerLinks().batchList == this)
        viewerLinks().batchList = nullptr;
}

// The full name comes from looking up CurrentUserID in the user table. Each role flag is
// membership of the id in one keyed collection, so one user can hold several roles at once.
frmProcessingCore::Me frmProcessingCore::me() const {
    Me m;
    m.fullName = m_users.GetFull_Name(m_users.GetUserIndex(m_users.CurrentUserID));
    const QString id = m_users.CurrentUserID;
    m.administrator = m_users.moAdminUsers.contains(id);
    m.scanUser = m_users.moScanUsers.contains(id);
    m.profileUser = m_users.moProfileUsers.contains(id);
    return m;
}

// The audit and batch tables are built before the name check, so they exist even when false is
// returned. On false, nothing else is read or shown.
bool frmProcessingCore::load() {
    m_audit = std::make_unique<AUDITTABLE>(m_users);
    m_batches = std::make_unique<BATCHTABLE>(m_users, *m_audit);
    if (me().fullName.isEmpty())
        return false;
    if (hasSettingsStore()) {
        bool ok = false;
        // A stored value that is not a number, or is negative, falls back to 15 minutes. Without a
        // settings store, the rate keeps whatever value it already had.
        const int rate =
            settingsStore().get(kSettings, QStringLiteral("Refresh_Rate"), QStringLiteral("15")).toInt(&ok);
        mnRefreshRate = ok && rate >= 0 ? rate : 15;
    }
    // The countdown starts at a full period, so the first timed refresh comes one whole period
    // after loading.
    mnMinutesToRefresh = mnRefreshRate;
    // The countdown runs from the start, so the list follows the other workstations.
    m_timerRunning = true;
    // Every load starts on "All available batches" before the first search runs.
    chooseType(AllAvailable);
    m_last.reset();
    RefreshBatchList(false);
    // Set after the refresh, so this plain type text replaces anything the refresh left in
    // m_available.
    m_available = searchTypeText(AllAvailable, me().fullName);
    applyButtonRules();
    return true;
}

// Gives one width per column, in kColumns order. A stored width of zero or less is replaced by the
// default, so a stored 0 for Pages gives 550.
QVector<int> frmProcessingCore::columnWidthsTwips() {
    QVector<int> widths;
    for (const ColumnInfo& c : kColumns) {
        int w = c.defaultWidth;
        if (hasSettingsStore())
            w = settingsStore().getInt(kSettings, QString::fromLatin1(c.widthKey), c.defaultWidth);
        widths << (w > 0 ? w : c.defaultWidth);
    }
    return widths;
}

// The countdown stops even when no settings store exists. The refresh rate is saved only when the
// window is not minimised. Widths are saved only for as many columns as the vector holds, so a
// shorter vector leaves the later columns' stored widths as they were.
void frmProcessingCore::unload(bool minimised, const QVector<int>& columnWidthsTwips) {
    m_timerRunning = false;
    if (!hasSettingsStore())
        return;
    SettingsStore& s = settingsStore();
    if (!minimised)
        s.save(kSettings, QStringLiteral("Refresh_Rate"), QString::number(mnRefreshRate));
    for (int i = 0; i < ColumnCount && i < columnWidthsTwips.size(); ++i)
        s.save(kSettings, QString::fromLatin1(kColumns[i].widthKey), QString::number(columnWidthsTwips[i]));
}

// --- the search -------------------------------------------------------------------------------

QString frmProcessingCore::searchTypeText(int type, const QString& me) {
    // Types 1 to 4 append the caller's full name. A type outside the enum gives an empty string.
    switch (type) {
        case AllAvailable:
            return QStringLiteral("All available batches");
        case ActionedToMe:
            return QStringLiteral("Batches actioned to ") + me;
        case ScannedByMe:
            return QStringLiteral("Batches scanned by ") + me;
        case ActionedToMeForQA:
            return QStringLiteral("Batches actioned to ") + me + QStringLiteral(" for QA Checking");
        case ActionedToMeForProfiling:
            return QStringLiteral("Batches actioned to ") + me + QStringLiteral(" for Profiling");
        case NameStartsWith:
            return QStringLiteral("All Batches that start with...");
        case ActionedTo:
            return QStringLiteral("Batches actioned to...");
        case ScannedBy:
            return QStringLiteral("Batches scanned by...");
        case ActionedForQATo:
            return QStringLiteral("Batches actioned for QA Checking to...");
        case ActionedForProfilingTo:
            return QStringLiteral("Batches actioned for Profiling to...");
        case AllAwaitingQA:
            return QStringLiteral("All Batches awaiting QA Checking ...");
        case AllAwaitingProfiling:
            return QStringLiteral("All Batches awaiting Profiling ...");
        default:
            return {};
    }
}

// The texts are in type order, so a combo box index equals the search type. Administrators get
// every type up to AllAwaitingProfiling. Other users stop at NameStartsWith, which matches the
// check in chooseType.
QStringList frmProcessingCore::searchTypeTexts() const {
    const Me m = me();
    const int last = m.administrator ? AllAwaitingProfiling : NameStartsWith;
    QStringList texts;
    for (int t = AllAvailable; t <= last; ++t)
        texts << searchTypeText(t, m.fullName);
    return texts;
}

// Only the four types from ActionedTo to ActionedForProfilingTo, inclusive, pick a user from a
// list.
bool frmProcessingCore::userListShown() const {
    return m_current.type >= ActionedTo && m_current.type <= ActionedForProfilingTo;
}

// The list holds the profile users for ActionedForProfilingTo and the scan users for the other
// types, followed by administrators not already present. An item with no '|' gives lastIndexOf -1,
// so both parts become the whole item, because QString::left with a negative count returns the
// entire string.
void frmProcessingCore::userListFor(int type) {
    m_userChoices.clear();
    const KeyedCollection& first = type == ActionedForProfilingTo ? m_users.moProfileUsers : m_users.moScanUsers;
    auto add = [this](const QString& item) {
        // Items are "full name|user id".
        const int bar = int(item.lastIndexOf(QLatin1Char('|')));
        m_userChoices.append({item.mid(bar + 1), item.left(bar)});
    };
    for (const QString& item : first.items())
        add(item);
    const QStringList& adminKeys = m_users.moAdminUsers.keys();
    // keys() and items() are read at the same index i, so this loop treats them as parallel lists
    // in the same order.
    for (int i = 0; i < adminKeys.size(); ++i)
        if (!first.contains(adminKeys[i]))
            add(m_users.moAdminUsers.items().at(i));
}

// An out-of-range type, or an administrator-only type chosen by a non-administrator, is ignored
// and the current search stays as it was. When the new type does not use a user list, the old
// choices and userIndex are left untouched.
void frmProcessingCore::chooseType(int type) {
    if (type < AllAvailable || type >= SearchTypeCount)
        return;
    if (type > NameStartsWith && !me().administrator)
        return;  // types 6 to 11 are not in this user's list
    m_current.type = type;
    if (type == NameStartsWith)
        m_current.name.clear();
    if (userListShown()) {
        userListFor(type);
        // The first listed user is chosen, or -1 when the list is empty. With -1, criteriaFor
        // passes an empty user id.
        m_current.userIndex = m_userChoices.isEmpty() ? -1 : 0;
    }
}

frmProcessingCore::Criteria frmProcessingCore::criteriaFor(const Search& search) const {
    const QString me = m_users.CurrentUserID;
    QString chosen;
    // An index outside the current choices leaves chosen empty rather than reading past the list.
    if (search.userIndex >= 0 && search.userIndex < m_userChoices.size())
        chosen = m_userChoices[search.userIndex].userId;
    return criteriaFor(search.type, me, chosen, search.name);
}

// Turns a search type into filter values. Fields that are not set keep their default-constructed
// value, so AllAvailable (the default case) sets none of them. The two "awaiting" types use "%" as
// the user value, paired with a QA-complete flag of "N" or "Y".
frmProcessingCore::Criteria frmProcessingCore::criteriaFor(int type,
                                                           const QString& me,
                                                           const QString& chosen,
                                                           const QString& name) {
    Criteria c;
    const QString y = QStringLiteral("Y"), n = QStringLiteral("N"), any = QStringLiteral("%");
    switch (type) {
        case ActionedToMe:
            c.qaUser = c.profileUser = me;
            break;
        case ScannedByMe:
            c.scanUser = me;
            break;
        case ActionedToMeForQA:
            c.qaUser = me;
            c.qaComplete = n;
            break;
        case ActionedToMeForProfiling:
            c.profileUser = me;
            c.qaComplete = y;
            break;
        case NameStartsWith:
            // The prefix is upper-cased, so "ab" becomes "AB".
            c.batchPrefix = name.toUpper();
            break;
        case ActionedTo:
            c.qaUser = c.profileUser = chosen;
            break;
        case ScannedBy:
            c.scanUser = chosen;
            break;
        case ActionedForQATo:
            c.qaUser = chosen;
            c.qaComplete = n;
            break;
        case ActionedForProfilingTo:
            c.profileUser = chosen;
            c.qaComplete = y;
            break;
        case AllAwaitingQA:
            c.qaUser = any;
            c.qaComplete = n;
            break;
        case AllAwaitingProfiling:
            c.profileUser = any;
            c.qaComplete = y;
            break;
        default:
            break;
    }
    return c;
}

// Every status change notifies the view at once. runSearch relies on this to show its progress.
void frmProcessingCore::setStatus(const QString& text) {
    m_status = text;
    if (m_view)
        m_view->statusChanged();
}

// Unlike a sort, this never asks about stale criteria. The user list choice or the typed name is
// appended in quotes, so the status line says what was searched.
void frmProcessingCore::query() {
    RefreshBatchList(false);
    QString text = searchTypeText(m_current.type, me().fullName);
    if (userListShown() && m_current.userIndex >= 0 && m_current.userIndex < m_userChoices.size())
        text += QStringLiteral(" '") + m_userChoices[m_current.userIndex].fullName + QLatin1Char('\'');
    else if (nameBoxShown())
        text += QStringLiteral(" '") + m_current.name + QLatin1Char('\'');
    m_available = text;
    if (m_view)
        m_view->statusChanged();
}

// Runs every search. The m_busy flag drops any nested call made while the view yields to events,
// including timer ticks. The selected batch's name is remembered so the same batch can be selected
// again in the new rows.
void frmProcessingCore::RefreshBatchList(bool calledBySort) {
    if (m_busy)
        return;  // a refresh is under way (the timer or a call back while it yields)
    m_busy = true;
    m_ui.setBusy(true);
    setStatus(QStringLiteral("... Searching for Batches ..."));
    const QString remembered = selected() ? selected()->name : QString();

    Search search = m_current;
    // Applies only to a sort with an earlier search. It compares the visible criteria with the
    // criteria behind the rows that are shown now.
    if (calledBySort && m_last) {
        const bool changed = m_current.type != m_last->type ||
                             (userListShown() && m_current.userIndex != m_last->userIndex) ||
                             (nameBoxShown() && m_current.name != m_last->name);
        if (changed) {
            // The user picks between two buttons. A false result means "Sort Current Results",
            // which makes the sort reuse the last search's criteria.
            const bool newResults = m_ui.twoButton(
                QStringLiteral("Your current search results are not based upon your selected criteria.\r\n\r\n"
                               "Do you wish to:"),
                QStringLiteral("Get New Results"), QStringLiteral("Sort Current Results"), 32);
            if (!newResults) {
                search = *m_last;
                const Search previous = *m_last;
                // chooseType runs first to rebuild the user list for the old type, and only then
                // is m_current overwritten. Doing it this way restores the old userIndex and name,
                // which chooseType would otherwise reset.
                chooseType(previous.type);
                m_current = previous;
                if (m_view)
                    m_view->searchControlsChanged();
            }
        }
    }
    m_last = search;
    runSearch(search);

    // The remembered batch is found again by name. If it is gone from the new results, or nothing
    // was selected, the selection becomes -1.
    m_currentRow = -1;
    for (int i = 0; i < m_rows.size() && !remembered.isEmpty(); ++i) {
        if (m_rows[i].name == remembered) {
            m_currentRow = i;
            break;
        }
    }
    if (m_view) {
        m_view->rowsChanged(-1);
        m_view->selectionChanged();
    }
    // The buttons are recomputed for the new selection before busy mode ends.
    applyButtonRules();
    m_ui.setBusy(false);
    m_busy = false;
}

// A failure is detected by a change in the relay client's count of failed statements around
// GetBatchArray, not by a return value. A failed search shows no rows at all.
void frmProcessingCore::runSearch(const Search& search) {
    const Criteria c = criteriaFor(search);
    m_batches->SetReturnCriteria(c.batchPrefix, c.scanUser, c.qaUser, c.profileUser, c.inUseUser, c.qaComplete);
    m_batches->SortColumn = m_sortCode;
    const int failedBefore = relayClient().failedStatements();
    m_batches->GetBatchArray();
    const bool failed = relayClient().failedStatements() != failedBefore;
    m_rows = m_batches->records();
    if (failed) {
        m_rows.clear();
        setStatus(QStringLiteral("... The search could not be run ..."));
        return;
    }
    if (m_rows.isEmpty()) {
        setStatus(QStringLiteral("... 0 Search Results Found 0 ..."));
        return;
    }
    // The rows are already all fetched, so this loop only reports progress and yields. With 600
    // rows it shows "Result 1", "251" and "501", yielding three times.
    for (int i = 0; i < m_rows.size(); i += kRowsPerYield) {
        setStatus(QStringLiteral("... Retrieving Search Result %1 ...").arg(i + 1));
        if (m_view)
            m_view->yieldToEvents();
    }
    // Both statuses are sent, one straight after the other. The second one is left showing.
    setStatus(QStringLiteral("... Loading Search Results ..."));
    setStatus(QStringLiteral("... Completed Search ..."));
}

// Clicking the current sort column again adds 100, and clicking it once more returns it to the
// plain index. For example, Date (2) goes 2, 102, 2. The new order comes from a fresh query
// through RefreshBatchList(true).
void frmProcessingCore::sortByColumn(int column) {
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortCode = m_sortCode == column ? column + 100 : column;
    RefreshBatchList(true);
}

// --- the grid ---------------------------------------------------------------------------------

QString frmProcessingCore::cell(int row, int col) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    const BATCHTABLE::Record& r = m_rows[row];
    // Each column constant maps to one record field. An unknown column gives an empty cell.
    switch (col) {
        case ColName:
            return r.name;
        case ColPages:
            return r.pages;
        case ColDate:
            return r.date;
        case ColTime:
            return r.time;
        case ColScannedBy:
            return r.scanUserName;
        case ColQaUser:
            return r.qaUserName;
        case ColProfileUser:
            return r.profileUserName;
        case ColInUseBy:
            return r.inUseUserName;
        case ColQaComplete:
            return r.qaComplete;
        case ColMessage:
            return r.message;
        default:
            return {};
    }
}

// Returns a pointer into m_rows, which stays valid only until the next search replaces the vector.
// This is why the commands copy the record before doing anything that can refresh the list.
const BATCHTABLE::Record* frmProcessingCore::selected() const {
    return m_currentRow >= 0 && m_currentRow < m_rows.size() ? &m_rows[m_currentRow] : nullptr;
}

void frmProcessingCore::selectRow(int row) {
    // A row outside the list clears the selection to -1.
    m_currentRow = row >= 0 && row < m_rows.size() ? row : -1;
    applyButtonRules();
}

void frmProcessingCore::activateRow(int row) {
    selectRow(row);
    // Activating a row opens it in the viewer only when the rules allow viewing. Otherwise it just
    // selects the row.
    if (m_buttons.view)
        cmdView();
}

// Re-reads only the selected batch and updates that one grid row.
void frmProcessingCore::lxUpdateCurrentRow() {
    if (!selected())
        return;
    const QString name = selected()->name;
    BATCHTABLE& t = *m_batches;
    // The record is read afresh: a batch that is gone leaves the properties empty.
    t.Batch_ID.clear();
    t.QA_COMPLETE.clear();
    t.Pages.clear();
    t.Message.clear();
    t.ScanDate.clear();
    t.ScanTime.clear();
    t.ScannedBy.clear();
    t.QAUser.clear();
    t.ProfileUser.clear();
    t.InUseBy.clear();
    t.GetBatch(name);
    // An empty Batch_ID after GetBatch is the sign that the record no longer exists.
    if (t.Batch_ID.isEmpty()) {
        // Gone meanwhile (profiled away or deleted elsewhere): the list is searched again.
        RefreshBatchList(false);
        return;
    }
    auto fullName = [this](const QString& id) { return m_users.GetFull_Name(m_users.GetUserIndex(id)); };
    // The record's name is not rewritten. User ids are upper-cased, and the shown names are looked
    // up from the ids in the user table.
    BATCHTABLE::Record& r = m_rows[m_currentRow];
    r.pages = t.Pages;
    r.date = displayDate(t.ScanDate);
    r.time = displayTime(t.ScanTime);
    r.scanUserId = t.ScannedBy.toUpper();
    r.scanUserName = fullName(t.ScannedBy);
    r.qaUserId = t.QAUser.toUpper();
    r.qaUserName = fullName(t.QAUser);
    r.profileUserId = t.ProfileUser.toUpper();
    r.profileUserName = fullName(t.ProfileUser);
    r.inUseUserId = t.InUseBy.toUpper();
    r.inUseUserName = fullName(t.InUseBy);
    r.qaComplete = t.QA_COMPLETE;
    r.message = t.Message;
    rowChanged(m_currentRow);
    applyButtonRules();
}

void frmProcessingCore::rowChanged(int row) {
    if (m_view)
        m_view->rowsChanged(row);
}

// --- buttons ----------------------------------------------------------------------------------

frmProcessingCore::Buttons frmProcessingCore::buttonRules(const BATCHTABLE::Record* row, const Me& me) {
    // The Create button depends only on the user: administrators and scan users get it. With no
    // row selected, no other button is on.
    Buttons b;
    b.create = me.administrator || me.scanUser;
    if (!row)
        return b;
    b.email = true;
    // A batch in use offers only Email and Unlock. Unlock goes to administrators or to the user
    // holding the batch, compared by full name.
    if (!row->inUseUserName.isEmpty()) {
        b.unlock = me.administrator || row->inUseUserName == me.fullName;
        return b;
    }
    // When QA is not complete, a scan user can open and delete only the batches they scanned, and
    // can view only the batches where they are the QA user. Administrators can do all three.
    if (row->qaComplete != QLatin1String("Y")) {
        b.open = me.administrator || (me.scanUser && row->scanUserName == me.fullName);
        b.del = b.open;
        b.view = me.administrator || (me.scanUser && row->qaUserName == me.fullName);
        return b;
    }
    // Once QA is complete, only administrators can open, delete or view. Profiling goes to the
    // named profile user when that user has the profile role or is an administrator.
    b.open = b.del = b.view = me.administrator;
    b.profile = row->profileUserName == me.fullName && (me.profileUser || me.administrator);
    return b;
}

void frmProcessingCore::applyButtonRules() {
    // This is the only path that updates m_buttons. Each command checks m_buttons before acting.
    m_buttons = buttonRules(selected(), me());
    if (m_view)
        m_view->buttonsChanged();
}

void frmProcessingCore::setWindowEnabled(bool on) {
    // Each command returns at once while m_enabled is false, which blocks a second command while
    // one is running.
    m_enabled = on;
    if (m_view)
        m_view->windowEnabledChanged();
}

void frmProcessingCore::show() {
    if (m_view)
        m_view->showWindow();
}

// Re-enables the window after a command. With refresh set, the list is searched again first.
void frmProcessingCore::finishCommand(bool refresh) {
    if (refresh)
        RefreshBatchList(false);
    setWindowEnabled(true);
}

// --- batch commands ---------------------------------------------------------------------------

QString frmProcessingCore::batchFilePath(const QString& batchName) {
    // A batch's file is the output folder, joined with the batch name and ".tif".
    return joinPath(g().gcOutputFolder, batchName + QStringLiteral(".tif"));
}

bool frmProcessingCore::copyBatchToWorkFile(const QString& batchName) {
    // The viewer is unloaded and the old work file removed first. After this, a failed copy leaves
    // no earlier batch behind in the work file.
    m_actions.unloadViewer();
    const QString work = g().gcWorkFile;
    QFile::remove(work);
    const QString source = batchFilePath(batchName);
    QString why;
    // A scratch copy: the batch file stays where it is.
    if (QFileInfo(source).isFile() && SafeFile::copyFile(source, 0, work, {}, &why, SafeFile::Copy::Scratch))
        return true;
    // A reason is logged only when the copy gave one. A missing source file gives only the
    // message.
    if (!why.isEmpty())
        logLine(LogKind::Warning, QStringLiteral("batch list: copying %1: %2").arg(source, why));
    m_ui.message(QStringLiteral("Unable to locate ") + source, MsgIcon::Critical);
    return false;
}

void frmProcessingCore::cmdView() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.view || !m_enabled)
        return;
    // The record is copied, because the refreshes below replace m_rows and would invalidate row.
    const BATCHTABLE::Record batch = *row;
    const Me m = me();
    setWindowEnabled(false);
    ViewerRequest request;
    request.batchName = batch.name;
    request.mode = BatchListActions::ViewerMode::Viewing;
    // The QA user checks it: the lock first, so that nobody replaces the batch file while it is copied.
    const bool qa =
        batch.qaComplete != QLatin1String("Y") && (m.scanUser || m.administrator) && batch.qaUserName == m.fullName;
    if (qa) {
        if (!m_batches->LockBatch(batch.name, m_users.CurrentUserID)) {
            m_ui.message(lockedText(), MsgIcon::Exclamation, MsgButtons::Ok, lockedTitle());
            finishCommand(true);
            return;
        }
        request.mode = BatchListActions::ViewerMode::QA;
    }
    // On failure the lock is released if it was taken, and the list is refreshed only in the QA
    // case. On success the window stays disabled here.
    if (!copyBatchToWorkFile(batch.name) || !m_actions.openInViewer(request)) {
        if (qa)
            m_batches->ReleaseBatch(batch.name);
        finishCommand(qa);
        return;
    }
    // After a successful QA open, the row is re-read so that it shows the batch as in use.
    if (qa)
        lxUpdateCurrentRow();
}

void frmProcessingCore::cmdOpen() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.open || !m_enabled)
        return;
    const BATCHTABLE::Record batch = *row;
    setWindowEnabled(false);
    // The batch is locked before anything else. If the lock fails and nobody holds the batch, the
    // user is warned and the batch is still opened without a lock.
    const bool locked = m_batches->LockBatch(batch.name, m_users.CurrentUserID);
    if (!locked) {
        // LockBatch read the record again: who has it now, not when the list was filled.
        if (!m_batches->InUseBy.isEmpty()) {
            m_ui.message(lockedText(), MsgIcon::Exclamation, MsgButtons::Ok, lockedTitle());
            finishCommand(true);
            return;
        }
        m_ui.message(QStringLiteral("A user account associated with this batch no longer exists!, \r\n"
                                    "Please assign/modify QA and Profile users"),
                     MsgIcon::Exclamation);
    }
    const bool qad = batch.qaComplete == QLatin1String("Y");
    ViewerRequest request;
    request.batchName = batch.name;
    // A batch that is already QA'd opens for viewing, and any other batch opens for editing. In
    // both cases the viewer is loaded without being shown.
    request.mode = qad ? BatchListActions::ViewerMode::Viewing : BatchListActions::ViewerMode::Edit;
    request.show = false;
    if (!copyBatchToWorkFile(batch.name)) {
        // The lock is released only if it was taken, and the list is refreshed only then.
        if (locked)
            m_batches->ReleaseBatch(batch.name);
        finishCommand(locked);
        return;
    }
    // The result of opening the viewer is not checked. The edit step always follows a successful
    // copy.
    m_actions.openInViewer(request);
    if (locked)
        lxUpdateCurrentRow();
    m_actions.openBatchForEdit(batch.name, qad);
}

void frmProcessingCore::cmdProfile() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.profile || !m_enabled)
        return;
    const BATCHTABLE::Record batch = *row;
    setWindowEnabled(false);
    if (!m_batches->LockBatch(batch.name, m_users.CurrentUserID)) {
        m_ui.message(lockedText(), MsgIcon::Exclamation, MsgButtons::Ok, lockedTitle());
        finishCommand(true);
        return;
    }
    ViewerRequest request;
    request.batchName = batch.name;
    request.mode = BatchListActions::ViewerMode::Profile;
    // Whether the viewer clears separators follows the DontFindSeparators1 option flag.
    request.clearSeparators = g().options.flag(QStringLiteral("DontFindSeparators1"));
    if (!copyBatchToWorkFile(batch.name) || !m_actions.openInViewer(request)) {
        // Nothing to profile: the lock goes back at once instead of staying until an unlock.
        m_batches->ReleaseBatch(batch.name);
        finishCommand(true);
        return;
    }
    lxUpdateCurrentRow();
}

// Moves a deleted batch's file into the deleted folder. messages collects the texts to show the
// user, keptAt names where the pages now are, and removed is true only when the original file is
// gone.
frmProcessingCore::DeleteOutcome frmProcessingCore::deleteBatchFile(const QString& batchName) {
    DeleteOutcome outcome;
    const Globals& G = g();
    const QString source = batchFilePath(batchName);
    if (!QFileInfo(source).isFile()) {
        outcome.messages << QStringLiteral("Unable to delete:  ") + source +
                                QStringLiteral("\r\n\r\nIf the file still exists, please remove it manually.");
        return outcome;
    }
    const QString deletedFolder = G.gcDeletedFolder;
    // The folder names are compared as cleaned absolute paths in upper case, so a difference in
    // letter case still counts as the same folder. In that case no message is added and removed
    // stays false.
    QDir().mkpath(deletedFolder);
    const bool sameFolder = QDir::cleanPath(QFileInfo(G.gcOutputFolder).absoluteFilePath()).toUpper() ==
                            QDir::cleanPath(QFileInfo(deletedFolder).absoluteFilePath()).toUpper();
    if (sameFolder) {
        // The batch file already lies in the deleted folder: it is kept there.
        outcome.keptAt = source;
        return outcome;
    }
    // An older batch of the same name deleted before keeps its copy: the next free name is used.
    QString target = joinPath(deletedFolder, batchName + QStringLiteral(".tif"));
    // Free names are tried in order: with "B1.tif" taken, "B1 (2).tif" is next, then "B1 (3).tif",
    // and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = joinPath(deletedFolder, QStringLiteral("%1 (%2).tif").arg(batchName).arg(n));
    QString why;
    if (!SafeFile::copyFile(source, 0, target, {}, &why)) {
        // The only copy of the pages stays in the batch location.
        outcome.messages << QStringLiteral("Unable to copy:  ") + source + QStringLiteral("\r\n\r\nto ") + target +
                                QStringLiteral("\r\n\r\nThe batch file was left where it is.");
        logLine(LogKind::Warning, QStringLiteral("batch delete: %1").arg(why));
        return outcome;
    }
    outcome.keptAt = target;
    // When the copy succeeded but the original cannot be removed, keptAt already names the copy,
    // so the pages exist in both places.
    if (!QFile::remove(source)) {
        outcome.messages << QStringLiteral("Unable to delete:  ") + source +
                                QStringLiteral("\r\n\r\nIf the file still exists, please remove it manually.");
        return outcome;
    }
    outcome.removed = true;
    return outcome;
}

void frmProcessingCore::cmdDelete() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.del || !m_enabled)
        return;
    const QString name = row->name;
    // The user confirms before the window is disabled. Answering No returns with everything
    // unchanged.
    if (m_ui.message(
            QStringLiteral("You are about to delete batch:  ") + name + QStringLiteral("\r\n\r\nAre you sure?"),
            MsgIcon::Exclamation, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    setWindowEnabled(false);
    // The list may be older than the batch: one opened elsewhere meanwhile is not deleted.
    if (m_batches->BatchIsLocked(name, BATCHTABLE::kNoUser)) {
        m_ui.message(lockedText(), MsgIcon::Exclamation, MsgButtons::Ok, lockedTitle());
        finishCommand(true);
        return;
    }
    // The database record is deleted before the file. If the record stays, the file is never
    // touched.
    if (!m_batches->Delete(name, QString())) {
        m_ui.message(QStringLiteral("The batch record of ") + name +
                         QStringLiteral(" could not be deleted; the batch and its file are unchanged."),
                     MsgIcon::Critical);
        finishCommand(true);
        return;
    }
    // Each problem with the file is shown separately, and the list is always searched again
    // afterwards.
    for (const QString& message : deleteBatchFile(name).messages)
        m_ui.message(message, MsgIcon::Critical);
    finishCommand(true);
}

void frmProcessingCore::cmdUnlock() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.unlock || !m_enabled)
        return;
    const QString name = row->name;
    const Me m = me();
    // Administrators unlock directly. Any other user's unlock goes ahead only if InUseBy, read
    // afresh, equals their id regardless of letter case. If it does not, only the row is re-read.
    if (!m.administrator) {
        // Only the user who has it open may unlock it: read who that is now.
        m_batches->InUseBy.clear();
        m_batches->GetBatch(name);
        if (m_batches->InUseBy.compare(m_users.CurrentUserID, Qt::CaseInsensitive) != 0) {
            lxUpdateCurrentRow();
            return;
        }
    }
    m_batches->UnlockBatch(name, true);
    lxUpdateCurrentRow();
}

QString frmProcessingCore::mailtoText(const QString& address, const QString& batchName) {
    // In the address, only '@' and '+' are left unencoded. The batch name is fully encoded, so "B
    // 1" becomes "B%201". The subject is fixed text that is already encoded.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@+")) +
           QStringLiteral("?Subject=Please%20action%20Pagora%20batch%20") +
           QString::fromLatin1(QUrl::toPercentEncoding(batchName)) + QStringLiteral("%20immediately");
}

QString frmProcessingCore::emailAddressOf(const QString& fullName) {
    SqlGrid grid;
    int rows = 0, columns = 0;
    // Finds the person by full name, ignoring letter case through upper() on both sides.
    gbRunSQL(QStringLiteral("Select DOCSADM.PEOPLE.FULL_NAME, DOCSADM.PEOPLE.EMAIL_ADDRESS ") +
                 QStringLiteral(" From DOCSADM.PEOPLE ") +
                 QStringLiteral(" Where upper(DOCSADM.PEOPLE.FULL_NAME) = upper('") + sqlText(fullName) +
                 QStringLiteral("')"),
             grid, rows, columns);
    // Returns the trimmed second column of the first row, or an empty string when no row comes
    // back. In that case the mailto link has no address.
    return rows > 0 && columns > 1 ? grid.cell(0, 1).trimmed() : QString();
}

void frmProcessingCore::cmdEmail() {
    const BATCHTABLE::Record* row = selected();
    if (!row || !m_buttons.email || !m_enabled)
        return;
    const BATCHTABLE::Record batch = *row;
    const QString path = batchFilePath(batch.name);
    if (!QFileInfo(path).isFile()) {
        m_ui.message(QStringLiteral("Unable to locate ") + path, MsgIcon::Critical);
        return;
    }
    // A batch that is already QA'd is mailed to its profile user, and any other batch to its QA
    // user. This command never disables the window.
    const QString recipient = batch.qaComplete == QLatin1String("Y") ? batch.profileUserName : batch.qaUserName;
    const QString url = mailtoText(emailAddressOf(recipient), batch.name);
    if (!m_ui.openWithDesktop(url))
        m_ui.message(QStringLiteral("The mail program could not be started for:  ") + url, MsgIcon::Exclamation);
}

void frmProcessingCore::cmdCreate() {
    // Needs no selected row. The viewer and the work file are cleared before the new-batch form
    // opens, and the window stays disabled.
    if (!m_buttons.create || !m_enabled)
        return;
    m_actions.unloadViewer();
    QFile::remove(g().gcWorkFile);
    setWindowEnabled(false);
    m_actions.openNewBatch();
}

// --- menus and the countdown ------------------------------------------------------------------

bool frmProcessingCore::reportsMenuShown() const {
    // Only administrators see the reports menu.
    return me().administrator;
}

void frmProcessingCore::settingsCommand() {
    // Each of these three menu commands shows a "not available" note when its action returns
    // false.
    if (!m_actions.openSettings())
        m_ui.inform(notAvailableText(QStringLiteral("Settings")));
}

void frmProcessingCore::auditCommand() {
    if (!m_actions.openAuditReport())
        m_ui.inform(notAvailableText(QStringLiteral("The audit report")));
}

void frmProcessingCore::statisticsCommand() {
    if (!m_actions.openStatisticsReport())
        m_ui.inform(notAvailableText(QStringLiteral("The statistics report")));
}

void frmProcessingCore::userGuideCommand() {
    // The countdown waits while the guide is being opened.
    const bool running = m_timerRunning;
    m_timerRunning = false;
    gxOpenUserGuide(true);
    m_timerRunning = running;
}

// Resets the countdown to a full period and saves the value as given. refreshRateProblem is the
// check for typed text.
void frmProcessingCore::setRefreshRate(int minutes) {
    mnRefreshRate = minutes;
    mnMinutesToRefresh = minutes;
    if (hasSettingsStore())
        settingsStore().save(kSettings, QStringLiteral("Refresh_Rate"), QString::number(minutes));
}

void frmProcessingCore::timerTick() {
    // A rate of 0 turns timed refreshes off. With rate 3, ticks take the countdown 3 to 2 and 2 to
    // 1, and the third tick refreshes and resets it to 3. A refresh skipped because one is already
    // running still resets the count.
    if (!m_timerRunning || mnRefreshRate <= 0)
        return;
    if (mnMinutesToRefresh <= 1) {
        RefreshBatchList(false);
        mnMinutesToRefresh = mnRefreshRate;
    } else {
        --mnMinutesToRefresh;
    }
}

// Returns an empty string when the text is accepted. Only then is *minutes written, and a null
// pointer checks without storing. For example, " 20 " gives 20, "-1" is refused as negative and
// "abc" as not a number.
QString frmProcessingCore::refreshRateProblem(const QString& text, int* minutes) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Invalid number, please re-enter.  Value must be 0 or greater.");
    if (value < 0)
        return QStringLiteral("Value must be 0 or greater.");
    if (minutes)
        *minutes = value;
    return {};
}

}  // namespace pagora
