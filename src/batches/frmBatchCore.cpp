// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/frmBatchCore.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "batches/BatchName.h"
#include "common/Paths.h"
#include "common/UserInterface.h"
#include "db/BATCHTABLE.h"
#include "db/USERTABLE.h"
#include "imaging/ImagingControl.h"
#include "imaging/SafeFile.h"
#include "scanning/ScanRun.h"
#include "scanning/ScannerComponent.h"
#include "scanning/ScannerSetup.h"
#include "scanning/ScanningState.h"
#include "scanning/frmActionsCore.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/ViewerSaving.h"

namespace pagora {

namespace {

const QString kSettings = QStringLiteral("Settings");
// The count panel reads "Pages: " and a number; scannedPages takes the word after the last space,
// so "Pages: 12" counts as 12 scanned pages.
const QString kPagesPrefix = QStringLiteral("Pages: ");

// A list item holds fields split by '|': the full name is the first field and the user id the
// last, so "A|B|C" gives full name "A" and user id "C".
QString fullNameOf(const QString& item) {
    return item.section(QLatin1Char('|'), 0, 0);
}
QString userIdOfItem(const QString& item) {
    return item.section(QLatin1Char('|'), -1);
}

// The members of a group followed by the administrators who are not members,
// sorted by full name: (full name, user id) pairs.
QList<std::pair<QString, QString>> listEntries(const KeyedCollection& group, const KeyedCollection& admins) {
    // Group members come first, in the group's own order, followed by administrators missing from
    // the group; stable_sort keeps that order for full names that compare equal ignoring case, so
    // a member stays ahead of an administrator with the same name.
    QList<std::pair<QString, QString>> entries;
    for (const QString& item : group.items())
        entries.append({fullNameOf(item), userIdOfItem(item)});
    for (const QString& key : admins.keys())
        if (!group.contains(key))
            entries.append({fullNameOf(admins.item(key)), userIdOfItem(admins.item(key))});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    return entries;
}

// Besides the characters refused in any batch text, the name also refuses both slashes, because
// batchFilePath turns the name into a file name inside the output folder.
bool isRefusedInName(QChar c) {
    return isRefusedBatchTextCharacter(c) || c == u'/' || c == u'\\';
}

// With name true the name rule applies, otherwise only the batch-text rule; for example "A/B" as a
// name becomes "AB".
QString withoutRefused(const QString& text, bool name) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!(name ? isRefusedInName(c) : isRefusedBatchTextCharacter(c)))
            out += c;
    return out;
}

// Puts a complete file in place under a name that must not exist yet: another
// batch's file of that name is never replaced. False with the reason otherwise.
bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    // encodeName gives the file system's byte form of each path for the POSIX calls below.
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target already exists, in one
    // step, so two saves under the same name cannot both take it.
    int rc = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
    // These errno values mean the kernel or file system does not offer the flag; every other
    // error, EEXIST included, stays the result.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // A file system without the exclusive rename: a hard link fails just as well on a taken name.
        rc = ::link(f.constData(), t.constData());
        // After the link the file has both names; unlinking the temporary name leaves it only
        // under the target.
        if (rc == 0)
            ::unlink(f.constData());
    }
    if (rc != 0) {
        // errno is read at once, before building the message can change it.
        const int err = errno;
        *error = err == EEXIST ? QStringLiteral("%1 exists already").arg(QDir::toNativeSeparators(to))
                               : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(to), SafeFile::systemError(err));
        return false;
    }
    // Syncing the folder makes the new directory entry itself durable; when the folder cannot be
    // opened the rename still counts as done.
    const QByteArray dir = QFile::encodeName(QFileInfo(to).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

// The program's scanner for the batch window: scanning's component and its
// operator action window.
class ComponentBatchScanner final : public BatchWindowScanner {
  public:
    // "NONE" marks no chosen scanner: chooseTheOnlyScanner gets a chance to pick one, and if
    // "NONE" remains an empty name is returned, which load and selectScanner read as no known
    // scanner.
    QString currentSource() override {
        if (scanState().currentScanner == QLatin1String("NONE"))
            chooseTheOnlyScanner();
        const QString name = scanState().currentScanner;
        return name == QLatin1String("NONE") ? QString() : name;
    }

    bool selectSource() override {
        ScannerComponent& c = scannerComponent();
        QString error;
        // An empty source list after the source manager opens stops selection with a message; if
        // it does not open, the dialog is still tried.
        if (c.openSourceManager(&error, true) && c.sources().isEmpty()) {
            ui().critical(
                QStringLiteral("You do not appear to have any TWAIN compatible scanners installed on your system!"));
            return false;
        }
        scanState().caps.detectionRequested = true;
        // A Chosen result remembers the pick and then test-opens it; Failed stops; any other
        // result keeps whatever scanner is current and skips the test.
        const SourceDialogResult chosen = showSourceDialog();
        if (chosen == SourceDialogResult::Chosen)
            rememberChosenScanner(scanState().currentScanner);
        else if (chosen == SourceDialogResult::Failed)
            return false;
        const QString name = scanState().currentScanner;
        if (name == QLatin1String("NONE"))
            return false;
        // Only a newly chosen scanner is test-opened, and its session is closed straight away: the
        // open only proves the scanner answers.
        if (chosen == SourceDialogResult::Chosen) {
            if (!c.openSession(name, &error)) {
                ui().critical(
                    QStringLiteral("Unable to communicate with the selected scanner.  Please check your "
                                   "scanner, or select another one."));
                return false;
            }
            c.closeSession();
        }
        return true;
    }

    ScanOutcome scan(ScanHost& host, bool direct, int pagesToScan) override {
        // The actions core appends to the work file; startingPage -1 and the page count are passed
        // through as they stand.
        frmActionsCore::Inputs in;
        in.action = QStringLiteral("APPEND");
        in.startingPage = -1;
        in.pagesToScan = pagesToScan;
        in.currFileName = g().gcWorkFile;
        frmActionsCore core(host, in);
        core.open();
        if (!core.closeRequested()) {
            // A direct scan drives the action window without showing it, typing the page count and
            // clicking its scan button; otherwise the operator gets the window modally.
            if (direct) {
                // The batch's page count is what this first scan is for.
                core.activate();
                core.setText(ActCtl::TxtPagesToScan, QString::number(pagesToScan));
                core.click(ActCtl::CmdScanDelete);
            } else {
                ui().showModal(core);
            }
        }
        // unload runs on both paths, including when the core asked to close while opening.
        core.unload();
        ScanOutcome outcome = core.lastOutcome();
        const int code = scannerComponent().lastErrorCode();
        // A generic message is shown only when the outcome failed without a message of its own and
        // the scanner's code is neither 0 nor 1000; code 5 would show "Unable to acquire.  Error
        // code is:5".
        if (outcome.kind == ScanOutcome::Failed && outcome.message.isEmpty() && code != 0 && code != 1000)
            ui().critical(QStringLiteral("Unable to acquire.  Error code is:") + QString::number(code));
        return outcome;
    }
};

}  // namespace

// Out-of-line destructors for the two interfaces.
BatchWindowViewer::~BatchWindowViewer() = default;
BatchWindowScanner::~BatchWindowScanner() = default;

// A function-local static: one shared scanner, built on first use, serves every window whose
// Services give no scanner.
BatchWindowScanner& defaultBatchScanner() {
    static ComponentBatchScanner scanner;
    return scanner;
}

// The file's name stands as the source, so the panel reads "Scanner: " plus that file name.
QString FileBatchScanner::currentSource() {
    return QFileInfo(m_file).fileName();
}

// Adds the pages of m_file to the work file instead of acquiring; scans, lastDirect and lastPages
// record each call.
ScanOutcome FileBatchScanner::scan(ScanHost& host, bool direct, int pagesToScan) {
    ++scans;
    lastDirect = direct;
    lastPages = pagesToScan;
    ScanOutcome o;
    o.action = QStringLiteral("APPEND");
    const QString work = g().gcWorkFile;
    // With pages already present, m_file's pages go after the last one (3 pages: inserted at page
    // 4); with a count of 0 compact writes m_file as the whole work file.
    const int before = scanFilePageCount(work);
    const PageResult r =
        before > 0 ? ImagingControl::insertPages(m_file, work, before + 1) : ImagingControl::compact(m_file, work);
    if (!r.ok()) {
        o.kind = ScanOutcome::Failed;
        o.message = QStringLiteral("The pages of %1 could not be added: %2").arg(m_file, r.error);
        ui().critical(o.message);
        return o;
    }
    o.kind = ScanOutcome::Finished;
    o.pageCount = scanFilePageCount(work);
    // Example: 3 pages before and 8 after give pagesLanded 5 and startPage 4.
    o.pagesLanded = o.pageCount - before;
    o.startPage = before + 1;
    o.batchChanged = true;
    // The host hears the new total and then the finished outcome, as a scan run reports them.
    host.pagesLanded(o.pageCount);
    host.scanFinished(o);
    return o;
}

// The scan run's view of the batch window: pages counted into "Count" as they land.
class frmBatchCore::Host final : public ScanHost {
  public:
    explicit Host(frmBatchCore& w) : m_w(w) {}
    // The scan run treats the work file as showing an image once it holds any page.
    bool showsImage() const override { return scanFilePageCount(g().gcWorkFile) > 0; }
    QString batchName() const override { return m_w.batchName(); }
    // Each landing rewrites the count panel with the running total, e.g. "Pages: 7"; setCountPanel
    // reapplies the rules, so Save can become available mid-scan.
    void pagesLanded(int pageCount) override { m_w.setCountPanel(kPagesPrefix + QString::number(pageCount)); }
    // A finished scan reporting zero pages leaves the panel as it was.
    void scanFinished(const ScanOutcome& o) override {
        if (o.pageCount > 0)
            m_w.setCountPanel(kPagesPrefix + QString::number(o.pageCount));
    }

  private:
    frmBatchCore& m_w;
};

// Captions carry '&' before the mnemonic letter; the separator menu starts hidden, and Scan,
// Import, View and Save start disabled until the rules find the form ready.
frmBatchCore::frmBatchCore(USERTABLE& users, BATCHTABLE& batches, Services services)
    : m_users(users), m_batches(batches), m_svc(std::move(services)) {
    m_c[BatchCtl::CmdQuickScan].caption = QStringLiteral("&Choose Me");
    m_c[BatchCtl::CmdSelect].caption = QStringLiteral("Se&lect Scanner");
    m_c[BatchCtl::CmdScanDelete].caption = QStringLiteral("S&can");
    m_c[BatchCtl::CmdImport].caption = QStringLiteral("&Import Image");
    m_c[BatchCtl::CmdView].caption = QStringLiteral("&View");
    m_c[BatchCtl::CmdSaveUpdate].caption = QStringLiteral("&Save");
    m_c[BatchCtl::CmdExit].caption = QStringLiteral("E&xit");
    m_c[BatchCtl::ChkViewAfterScan].caption = QStringLiteral("View After Acquire");
    m_c[BatchCtl::MnuSeparatorPage].caption = QStringLiteral("Separator Page");
    m_c[BatchCtl::MnuSeparatorPage].visible = false;
    m_c.setEnabled({BatchCtl::CmdScanDelete, BatchCtl::CmdImport, BatchCtl::CmdView, BatchCtl::CmdSaveUpdate}, false);
}

// With empty Services every hook is unset: the default scanner is used, viewer calls are skipped
// and the batch list is reached through viewerLinks.
frmBatchCore::frmBatchCore(USERTABLE& users, BATCHTABLE& batches) : frmBatchCore(users, batches, Services{}) {}

frmBatchCore::~frmBatchCore() {
    // The link is cleared only while it still points here, so another window's registration is
    // kept.
    if (viewerLinks().batchWindow == this)
        viewerLinks().batchWindow = nullptr;
}

// Length limits per text box: the count takes at most 4 digits (up to 9999), the message 255
// characters; every other control gets 0.
int frmBatchCore::maxLength(BatchCtl control) {
    switch (control) {
        case BatchCtl::TxtName:
            return kBatchNameMaxLength;
        case BatchCtl::TxtCount:
            return 4;
        case BatchCtl::TxtMessage:
            return 255;
        default:
            return 0;
    }
}

frmBatchCore::KeyVerdict frmBatchCore::filterKey(BatchCtl control, QChar ch) {
    // Backspace and Tab pass in every box; any other key beeps when that box refuses it.
    if (ch == u'\b' || ch == u'\t')
        return KeyVerdict::Accept;
    switch (control) {
        case BatchCtl::TxtName:
            return isRefusedInName(ch) ? KeyVerdict::Beep : KeyVerdict::Accept;
        case BatchCtl::TxtMessage:
            return isRefusedBatchTextCharacter(ch) ? KeyVerdict::Beep : KeyVerdict::Accept;
        case BatchCtl::TxtCount:
            // The count accepts only ASCII digits, so signs and spaces beep.
            return ch >= u'0' && ch <= u'9' ? KeyVerdict::Accept : KeyVerdict::Beep;
        default:
            return KeyVerdict::Accept;
    }
}

QChar frmBatchCore::mapKey(BatchCtl control, QChar ch) {
    // Only ASCII lowercase letters are raised as typed; setText later uppercases the whole name
    // anyway.
    if (control == BatchCtl::TxtName && ch >= u'a' && ch <= u'z')
        return ch.toUpper();
    return ch;
}

QString frmBatchCore::batchFilePath(const QString& name) {
    // Example: name "B1" gives "B1.tif" inside the output folder.
    return joinPath(g().gcOutputFolder, name + QStringLiteral(".tif"));
}

// A focus request is handed out once: reading it clears it, so the view does not apply the same
// request twice.
std::optional<BatchCtl> frmBatchCore::takeFocus() {
    std::optional<BatchCtl> f = m_focus;
    m_focus.reset();
    return f;
}

void frmBatchCore::notify() {
    // changed is optional; with nothing attached notification does nothing.
    if (changed)
        changed();
}

// ---- Lifecycle ----

void frmBatchCore::fillUserLists() {
    // Scan and QA lists share one name list and the single id list m_scanIds, so an index means
    // the same user in both; the profile list keeps its own ids.
    const auto scanEntries = listEntries(m_users.moScanUsers, m_users.moAdminUsers);
    const auto profileEntries = listEntries(m_users.moProfileUsers, m_users.moAdminUsers);
    QStringList scanNames, profileNames;
    // Ids are rebuilt in step with the names, so entry i of a list always pairs with ids[i].
    m_scanIds.clear();
    m_profileIds.clear();
    for (const auto& [name, id] : scanEntries) {
        scanNames << name;
        m_scanIds << id;
    }
    for (const auto& [name, id] : profileEntries) {
        profileNames << name;
        m_profileIds << id;
    }
    m_c.setItems(BatchCtl::CboUserFrom, scanNames);
    m_c.setItems(BatchCtl::CboQAUser, scanNames);
    m_c.setItems(BatchCtl::CboUser, profileNames);
}

void frmBatchCore::load() {
    // Lists are filled first because selectUser looks the id up in them; the current user is
    // preselected as scan user only if listed.
    fillUserLists();
    selectUser(BatchCtl::CboUserFrom, m_users.CurrentUserID);

    // "Scan User Can QA" is written back in its normal form.
    SettingsStore& s = settingsStore();
    m_scanCanQA = s.getFlag(kSettings, QStringLiteral("Scan User Can QA"), false);
    s.save(kSettings, QStringLiteral("Scan User Can QA"), flagText(m_scanCanQA));
    // View After Acquire defaults to checked when unset; it is written back only when Exit closes
    // the window.
    m_c[BatchCtl::ChkViewAfterScan].checked = s.getFlag(kSettings, QStringLiteral("ViewAfterScan"), true);

    BatchWindowScanner& scanner = m_svc.scanner ? *m_svc.scanner : defaultBatchScanner();
    const QString source = scanner.currentSource();
    // An empty source keeps Scan disabled through applyRules.
    m_scannerKnown = !source.isEmpty();
    m_c[BatchCtl::StaSource].text = m_scannerKnown ? QStringLiteral("Scanner: ") + source : QString();

    m_loaded = true;
    // Registering here lets the viewer side reach this window; unload and the destructor take it
    // back.
    viewerLinks().batchWindow = this;
    applyRules();
    // selectUser went through selectItem and marked the form unsaved, so m_saved is set only after
    // it, letting an untouched window close without the save question.
    m_saved = true;
    notify();
}

void frmBatchCore::NewBatchMode() {
    m_editMode = false;
    m_editName.clear();
    m_alreadyQAd = false;
    // The work file is removed so pages of an earlier batch are not counted into the new one.
    QFile::remove(g().gcWorkFile);
    clearForm();
    selectUser(BatchCtl::CboUserFrom, m_users.CurrentUserID);
    m_c[BatchCtl::CmdSaveUpdate].caption = QStringLiteral("&Save");
    // m_firstScan makes the next scan direct, sending the typed page count straight to the action
    // window.
    m_firstScan = true;
    m_saved = true;
    applyRules();
    focus(BatchCtl::TxtName);
    notify();
}

bool frmBatchCore::EditBatchMode(const QString& name) {
    // Batch_ID is emptied first, so a failed GetBatch shows as an empty id rather than an earlier
    // batch's id.
    m_batches.Batch_ID.clear();
    m_batches.GetBatch(name);
    if (m_batches.Batch_ID.isEmpty())
        return false;
    m_editMode = true;
    m_editName = m_batches.Batch_ID;
    m_c[BatchCtl::TxtName].text = m_batches.Batch_ID;
    // The stored page count fills the count box and both panels, so scannedPages reports it even
    // though the work file is empty.
    m_c[BatchCtl::TxtCount].text = m_batches.Pages;
    selectUser(BatchCtl::CboUserFrom, m_batches.ScannedBy);
    selectUser(BatchCtl::CboQAUser, m_batches.QAUser);
    selectUser(BatchCtl::CboUser, m_batches.ProfileUser);
    m_c[BatchCtl::TxtMessage].text = m_batches.Message;
    m_c[BatchCtl::CmdSaveUpdate].caption = QStringLiteral("&Update");
    m_c[BatchCtl::CmdView].enabled = true;
    m_c[BatchCtl::StaCount].text = kPagesPrefix + m_batches.Pages;
    m_c[BatchCtl::StaPageCount].text = m_batches.Pages;
    // The snapshot applyRules compares against: name, pages, count, scan, QA and profile user ids,
    // message; a stored user not found in the lists is recorded as an empty id.
    m_loadedValues = {m_batches.Batch_ID,
                      m_batches.Pages,
                      m_batches.Pages,
                      userIdOf(BatchCtl::CboUserFrom),
                      userIdOf(BatchCtl::CboQAUser),
                      userIdOf(BatchCtl::CboUser),
                      m_batches.Message};
    // QA_COMPLETE is kept to write back on Update, where an empty value becomes "N".
    m_loadedQaComplete = m_batches.QA_COMPLETE;
    m_firstScan = false;
    m_nameChecked = true;  // the batch's own name
    m_saved = true;
    applyRules();
    m_visible = true;
    notify();
    return true;
}

// True means the window may close: unsaved changes with Save enabled raise the question; Cancel
// keeps it open, Yes closes only if the save returns 1, No closes and drops the changes.
bool frmBatchCore::queryClose(bool fromExit) {
    if (fromExit)
        settingsStore().save(kSettings, QStringLiteral("ViewAfterScan"),
                             checkText(m_c.at(BatchCtl::ChkViewAfterScan).checked));
    if (!m_saved && m_c.at(BatchCtl::CmdSaveUpdate).enabled) {
        const MsgAnswer a = ui().message(QStringLiteral("Do you want to save the changes you made to this batch?"),
                                         MsgIcon::Information, MsgButtons::YesNoCancel);
        if (a == MsgAnswer::Cancel)
            return false;
        if (a == MsgAnswer::Yes && cmdSaveUpdate() != 1)
            return false;
    }
    return true;
}

void frmBatchCore::unload() {
    // m_loaded makes a second unload do nothing.
    if (!m_loaded)
        return;
    m_loaded = false;
    if (viewerLinks().batchWindow == this)
        viewerLinks().batchWindow = nullptr;
    BatchListLink* list = viewerLinks().batchList;
    if (m_svc.setListEnabled)
        m_svc.setListEnabled(true);
    else if (list)
        list->setEnabled(true);
    // An edited batch still locked here (closed without saving) is given back.
    if (m_editMode && m_batches.UserHasBatch)
        m_batches.ReleaseBatch(m_editName);
    // The list is refreshed after an edit, or after a save that set m_releaseOnClose.
    if (m_editMode || m_releaseOnClose) {
        if (m_svc.refreshList)
            m_svc.refreshList();
        else if (list)
            list->refresh();
    }
    if (m_svc.viewer)
        m_svc.viewer->unload();
    // The work file goes last, after the viewer has unloaded it.
    QFile::remove(g().gcWorkFile);
}

// ---- What the user does ----

void frmBatchCore::setText(BatchCtl control, const QString& text) {
    QString t = text;
    switch (control) {
        case BatchCtl::TxtName:
            // Refused characters are dropped, the text raised and cut to the limit: "ab/c" becomes
            // "ABC"; in edit mode any change clears m_nameChecked until the name is checked again
            // on leaving its box.
            t = withoutRefused(t, true).toUpper().left(kBatchNameMaxLength);
            if (t != m_c.at(BatchCtl::TxtName).text && m_editMode)
                m_nameChecked = false;
            break;
        case BatchCtl::TxtMessage:
            t = withoutRefused(t, false).left(255);
            break;
        case BatchCtl::TxtCount: {
            // The count is cut to 4 characters; non-digits or a value of 0 such as "0000" clear it
            // with a message, while "0012" stays as typed since it reads as 12.
            t = t.left(4);
            if (!t.isEmpty()) {
                bool number = true;
                for (QChar c : t)
                    number = number && c >= u'0' && c <= u'9';
                if (!number) {
                    ui().critical(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
                    t.clear();
                } else if (t.toInt() <= 0) {
                    ui().critical(QStringLiteral("Value must be greater than 0"));
                    t.clear();
                }
            }
            // The page-count panel mirrors the count box, cleared or not.
            m_c[BatchCtl::StaPageCount].text = t;
            break;
        }
        default:
            break;
    }
    m_c[control].text = t;
    // Every setText marks the form unsaved, even when the text is unchanged.
    markUnsaved();
    applyRules();
    notify();
}

void frmBatchCore::countChanged() {
    // Runs the count rules again over the text already in the box.
    setText(BatchCtl::TxtCount, m_c.at(BatchCtl::TxtCount).text);
}

void frmBatchCore::selectItem(BatchCtl list, int index) {
    FormControl& c = m_c[list];
    // An out-of-range index, -1 included, leaves no selection and an empty text.
    c.index = index >= 0 && index < c.items.size() ? index : -1;
    c.text = c.index >= 0 ? c.items[c.index] : QString();
    markUnsaved();
    applyRules();
    notify();
}

bool frmBatchCore::selectUser(BatchCtl list, const QString& userId) {
    // The id is matched ignoring case and the first match wins; no match leaves the current
    // selection and returns false.
    const QStringList& ids = list == BatchCtl::CboUser ? m_profileIds : m_scanIds;
    int index = -1;
    for (int i = 0; i < ids.size() && index < 0; ++i)
        if (ids[i].compare(userId, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        return false;
    selectItem(list, index);
    return true;
}

QString frmBatchCore::userIdOf(BatchCtl list) const {
    const QStringList& ids = list == BatchCtl::CboUser ? m_profileIds : m_scanIds;
    const int i = m_c.at(list).index;
    // Empty when nothing is selected.
    return i >= 0 && i < ids.size() ? ids[i] : QString();
}

void frmBatchCore::setChecked(BatchCtl control, bool checked) {
    m_c[control].checked = checked;
    notify();
}

bool frmBatchCore::nameExists(const QString& name) {
    // The name and its answer are remembered so applyRules can reuse them without asking again; an
    // empty name is never looked up and counts as free.
    m_existsFor = name;
    m_existsAnswer = !name.isEmpty() && m_batches.BatchNameExists(name);
    return m_existsAnswer;
}

void frmBatchCore::nameFocusLost() {
    const QString name = batchName();
    if (name.isEmpty())
        return;
    // A new batch's taken name brings a message and focus back; in edit mode the batch's own name
    // always passes and any other must be free.
    if (!m_editMode) {
        if (nameExists(name)) {
            ui().critical(QStringLiteral("A batch by this name already exists.  Please change the batch name."));
            focus(BatchCtl::TxtName);
        }
    } else {
        m_nameChecked = name == m_editName || !nameExists(name);
    }
    applyRules();
    notify();
}

void frmBatchCore::click(BatchCtl control) {
    switch (control) {
        case BatchCtl::CmdQuickScan:
            chooseMe();
            break;
        case BatchCtl::CmdSelect:
            selectScanner();
            break;
        case BatchCtl::CmdScanDelete:
            scan();
            break;
        case BatchCtl::CmdImport:
            // The panel and View change only when the work file's page count changed, which is how
            // an import is told from nothing imported.
            if (m_svc.viewer) {
                const int before = scanFilePageCount(g().gcWorkFile);
                m_svc.viewer->importImage();
                const int after = scanFilePageCount(g().gcWorkFile);
                if (after != before) {
                    setCountPanel(kPagesPrefix + QString::number(after));
                    m_c[BatchCtl::CmdView].enabled = true;
                    markUnsaved();
                }
            }
            break;
        case BatchCtl::CmdView:
            view();
            break;
        case BatchCtl::CmdSaveUpdate:
            cmdSaveUpdate();
            break;
        case BatchCtl::CmdExit:
            // Exit only sets m_closeRequested once the close is agreed; the view acts on it.
            if (queryClose(true))
                m_closeRequested = true;
            break;
        case BatchCtl::MnuSeparatorPage:
            if (m_svc.openSeparatorSettings)
                m_svc.openSeparatorSettings();
            else
                ui().inform(QStringLiteral("The separator page settings are not available in this version."));
            break;
        default:
            break;
    }
    applyRules();
    notify();
}

void frmBatchCore::chooseMe() {
    // The current user is chosen in all three lists; a list without that user keeps its selection.
    // Scan and QA then match, which Save refuses unless the scan user may QA.
    for (BatchCtl list : {BatchCtl::CboUserFrom, BatchCtl::CboUser, BatchCtl::CboQAUser})
        selectUser(list, m_users.CurrentUserID);
}

void frmBatchCore::selectScanner() {
    // A failed selection empties the panel, which keeps Scan disabled; a successful one takes the
    // name from currentSource.
    BatchWindowScanner& scanner = m_svc.scanner ? *m_svc.scanner : defaultBatchScanner();
    m_scannerKnown = scanner.selectSource();
    const QString source = m_scannerKnown ? scanner.currentSource() : QString();
    m_scannerKnown = !source.isEmpty();
    m_c[BatchCtl::StaSource].text = m_scannerKnown ? QStringLiteral("Scanner: ") + source : QString();
}

void frmBatchCore::scan() {
    const QString name = batchName();
    if (name.isEmpty()) {
        ui().critical(QStringLiteral("Please enter a batch name"));
        focus(BatchCtl::TxtName);
        return;
    }
    const int before = scanFilePageCount(g().gcWorkFile);
    const bool direct = m_firstScan && !m_editMode;
    const QString countText = m_c.at(BatchCtl::TxtCount).text;
    const int count = countText.toInt();
    const int scanned = scannedPages();
    // Direct first scan asks for the whole count (1 without one); later the rest of it, at least
    // 1: count 10 with 7 scanned asks 3, with 12 scanned asks 1; no count asks 1.
    int pages = 1;
    if (direct)
        pages = count > 0 ? count : 1;
    else if (count > 0 && scanned > 0)
        pages = std::max(1, count - scanned);
    else if (count > 0)
        pages = count;
    BatchWindowScanner& scanner = m_svc.scanner ? *m_svc.scanner : defaultBatchScanner();
    Host host(*this);
    // The returned outcome is not used: the result is judged by the work file's page count before
    // and after.
    scanner.scan(host, direct, pages);
    if (direct)
        m_firstScan = false;

    const int after = scanFilePageCount(g().gcWorkFile);
    if (after > 0)
        m_c[BatchCtl::StaCount].text = kPagesPrefix + QString::number(after);
    // No new pages: if View was still disabled, nothing was ever scanned, so Save and View are
    // disabled and the viewer hidden; otherwise the earlier state stands.
    if (after <= before) {
        if (!m_c.at(BatchCtl::CmdView).enabled) {
            m_c.setEnabled({BatchCtl::CmdView, BatchCtl::CmdSaveUpdate}, false);
            if (m_svc.viewer)
                m_svc.viewer->hide();
        }
        return;
    }
    markUnsaved();
    m_c[BatchCtl::CmdView].enabled = true;
    if (m_svc.viewer) {
        // Either way the viewer holds the new pages; with View After Acquire it is shown with the
        // source panel text and the box is locked until a save reenables it.
        if (m_c.at(BatchCtl::ChkViewAfterScan).checked) {
            m_svc.viewer->loadWorkFile(name, m_alreadyQAd, true);
            m_svc.viewer->show(m_c.at(BatchCtl::StaSource).text);
            m_c[BatchCtl::ChkViewAfterScan].enabled = false;
        } else {
            m_svc.viewer->loadWorkFile(name, m_alreadyQAd, true);
            m_svc.viewer->hide();
        }
    }
}

void frmBatchCore::view() {
    if (!m_svc.viewer)
        return;
    // markChanged is false here: only viewing, the batch itself does not change.
    m_svc.viewer->loadWorkFile(batchName(), m_alreadyQAd, false);
    m_svc.viewer->show(m_c.at(BatchCtl::StaSource).text);
}

// ---- Rules ----

int frmBatchCore::scannedPages() const {
    // The last space-separated word read as a number: "Pages: 12" gives 12; an empty panel or a
    // non-number gives 0.
    const QString panel = m_c.at(BatchCtl::StaCount).text.trimmed();
    return panel.section(QLatin1Char(' '), -1).toInt();
}

bool frmBatchCore::lbAllValid(bool calledByName) const {
    // calledByName skips only the edit-mode name check; every other field must be filled,
    // including the count panel, so at least one count must have been shown.
    if (!calledByName && m_editMode && !m_nameChecked)
        return false;
    return !batchName().isEmpty() && !m_c.at(BatchCtl::TxtCount).text.isEmpty() &&
           m_c.at(BatchCtl::CboUserFrom).index >= 0 && m_c.at(BatchCtl::CboQAUser).index >= 0 &&
           m_c.at(BatchCtl::CboUser).index >= 0 && !m_c.at(BatchCtl::StaCount).text.isEmpty();
}

void frmBatchCore::markUnsaved() {
    m_saved = false;
}

void frmBatchCore::applyRules() {
    const QString name = batchName();
    // Import needs name, count, QA and profile user, not the scan user; Scan additionally needs a
    // known scanner.
    const bool filled = !name.isEmpty() && !m_c.at(BatchCtl::TxtCount).text.isEmpty() &&
                        m_c.at(BatchCtl::CboQAUser).index >= 0 && m_c.at(BatchCtl::CboUser).index >= 0;
    m_c[BatchCtl::CmdImport].enabled = filled;
    m_c[BatchCtl::CmdScanDelete].enabled = filled && m_scannerKnown;

    // The name is looked up only when it leaves its box (and at Save): what was found
    // for this name then counts here, so typing sends nothing to the relay.
    const bool exists = m_existsFor == name && m_existsAnswer;
    bool save = false;
    if (!m_editMode) {
        // A new batch needs a name not known to be taken and every field valid.
        save = !name.isEmpty() && !exists && lbAllValid(false);
    } else {
        const Loaded& l = m_loadedValues;
        // The page figure is compared as the number string, so a stored "12" matches the panel
        // "Pages: 12".
        const bool differs =
            name != l.name || QString::number(scannedPages()) != l.pages ||
            m_c.at(BatchCtl::TxtCount).text != l.count || userIdOf(BatchCtl::CboUserFrom) != l.scanUser ||
            userIdOf(BatchCtl::CboQAUser) != l.qaUser || userIdOf(BatchCtl::CboUser) != l.profileUser ||
            m_c.at(BatchCtl::TxtMessage).text != l.message;
        // Update needs valid fields, a real difference from the loaded batch, and either its own
        // name or one not known to be taken.
        save = lbAllValid(false) && differs && (name == m_editName || !exists);
    }
    m_c[BatchCtl::CmdSaveUpdate].enabled = save;
}

bool frmBatchCore::writeBatchFile(const QString& name, bool mayReplace, QString* error) {
    const QString target = batchFilePath(name);
    // The temporary name is hidden, in the same folder as the target so the final rename or link
    // stays on one file system; the process id keeps it apart from other processes, e.g.
    // ".B1.tif.4242.saving".
    const QString temp = joinPath(
        g().gcOutputFolder, QStringLiteral(".%1.tif.%2.saving").arg(name).arg(QCoreApplication::applicationPid()));
    // A leftover from an earlier attempt by this process is removed before writing.
    QFile::remove(temp);
    const PageResult written = ViewerSaving::writeCopy(g().gcWorkFile, temp);
    if (!written.ok()) {
        QFile::remove(temp);
        *error = written.error;
        return false;
    }
    // Only an update under the same name may replace its file; a new or renamed batch never
    // replaces a file of that name.
    const bool placed = mayReplace ? SafeFile::rename(temp, target, error) : renameNoReplace(temp, target, error);
    if (!placed)
        QFile::remove(temp);
    return placed;
}

// Returns 1 on success, 0 otherwise; each failing check shows a message, moves focus where needed
// and leaves the scanned pages in place.
int frmBatchCore::cmdSaveUpdate() {
    m_saveSucceeded = false;
    const QString name = batchName();
    const int scanned = scannedPages();
    // An edit may save with nothing rescanned, since its panel holds the stored count.
    if (!m_editMode && scanned <= 0) {
        ui().critical(QStringLiteral("You have not scanned anything.  Please scan a document or Exit."));
        return 0;
    }
    // Example: 12 pages scanned with a count of "10" is refused until the two agree.
    if (scanned > 0 && scanned != m_c.at(BatchCtl::TxtCount).text.toInt()) {
        ui().critical(QStringLiteral("Batch Page Count does not match the number of pages actually scanned.  ") +
                      QStringLiteral("Please check the Batch Page Count and the scanned images."));
        focus(BatchCtl::TxtCount);
        return 0;
    }
    const int scanIndex = m_c.at(BatchCtl::CboUserFrom).index;
    // Equal indexes mean the same user, since both lists share ids; allowed when the setting
    // permits it or the batch is already QA'd.
    if (scanIndex >= 0 && scanIndex == m_c.at(BatchCtl::CboQAUser).index && !m_scanCanQA && !m_alreadyQAd) {
        ui().critical(
            QStringLiteral("The scan user is not permitted to QA their own scans.  Please select another QA user."));
        focus(BatchCtl::CboQAUser);
        return 0;
    }
    const QString problem = batchNameProblem(name);
    if (!problem.isEmpty()) {
        ui().critical(problem);
        focus(BatchCtl::TxtName);
        return 0;
    }
    const bool renamed = m_editMode && name != m_editName;
    // Checked again just before writing, since the name may have been taken after it left its box.
    if ((!m_editMode || renamed) && nameExists(name)) {
        ui().critical(QStringLiteral(
            "A batch by this name has just been created by another person. Please change the batch name."));
        focus(BatchCtl::TxtName);
        return 0;
    }
    if (m_svc.viewer && m_svc.viewer->isVisible()) {
        QString error;
        // The viewer's pages are saved first; if that fails nothing is written.
        if (!m_svc.viewer->saveForBatchWindow(&error)) {
            ui().critical(QStringLiteral("The pages in the viewer could not be saved: %1\n\nThe batch was not saved.")
                              .arg(error));
            return 0;
        }
    }

    // The batch file first, then the record: a record never names pages that are not there.
    const QString file = batchFilePath(name);
    const bool newFile = !m_editMode || renamed;
    QString error;
    if (!writeBatchFile(name, !newFile, &error)) {
        ui().critical(QStringLiteral("The batch file %1 could not be written: %2\n\nThe batch record was not changed "
                                     "and the scanned pages are kept; Save again when the cause is mended.")
                          .arg(QDir::toNativeSeparators(file), error));
        return 0;
    }

    BATCHTABLE& b = m_batches;
    b.Batch_ID = name;
    b.Pages = QString::number(scanned);
    // ScanDate reads like 2024/03/05 and ScanTime like 9:05:07, with no leading zero on the hour.
    b.ScanDate = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    b.ScanTime = QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
    b.ScannedBy = userIdOf(BatchCtl::CboUserFrom);
    b.QAUser = userIdOf(BatchCtl::CboQAUser);
    b.ProfileUser = userIdOf(BatchCtl::CboUser);
    b.Message = m_c.at(BatchCtl::TxtMessage).text;
    bool recorded = false;
    if (m_editMode) {
        b.InUseBy = m_users.CurrentUserID;
        b.QA_COMPLETE = m_loadedQaComplete.isEmpty() ? QStringLiteral("N") : m_loadedQaComplete;
        // The record is updated under its old name; oldbatchname is set only on a rename.
        b.oldbatchname = renamed ? m_editName : QString();
        recorded = b.Update(m_editName);
        if (!recorded)
            ui().critical(
                renamed
                    ? QStringLiteral("A batch by this name has just been created by another person. Please change the "
                                     "batch name.")
                    : QStringLiteral("The batch record of %1 could not be written; the scanned pages are kept.")
                          .arg(name));
    } else {
        b.InUseBy.clear();
        b.QA_COMPLETE = QStringLiteral("N");
        recorded = b.Create();
    }
    if (!recorded) {
        // The file written for a record that is not there goes again; it was new, so it was ours.
        if (newFile)
            QFile::remove(file);
        return 0;
    }

    if (m_editMode) {
        // Update wrote this user in use; the lock goes back under the name the batch has now.
        b.ReleaseBatch(name);
        // A renamed batch has its list refresh left to unload via m_releaseOnClose; otherwise only
        // the current row is updated.
        if (renamed) {
            m_releaseOnClose = true;
        } else if (m_svc.updateListRow) {
            m_svc.updateListRow();
        } else if (viewerLinks().batchList) {
            viewerLinks().batchList->updateCurrentRow();
        }
    } else {
        // A new batch's Save stays off until the form is filled again, and the list is refreshed
        // on close.
        m_c[BatchCtl::CmdSaveUpdate].enabled = false;
        m_releaseOnClose = true;
    }
    if (m_svc.viewer)
        m_svc.viewer->clear();
    m_c[BatchCtl::ChkViewAfterScan].enabled = true;
    m_c[BatchCtl::CmdView].enabled = false;
    // The work file and form are cleared, and m_firstScan reset so the next batch's first scan is
    // direct again.
    QFile::remove(g().gcWorkFile);
    clearForm();
    m_firstScan = true;
    m_saveSucceeded = true;
    m_saved = true;
    // An edit closes the window; a new batch keeps it open for the next one, with the list
    // refreshed and focus on the name.
    if (m_editMode) {
        m_closeRequested = true;
    } else {
        if (m_svc.refreshList)
            m_svc.refreshList();
        else if (viewerLinks().batchList)
            viewerLinks().batchList->refresh();
        focus(BatchCtl::TxtName);
    }
    applyRules();
    notify();
    return 1;
}

void frmBatchCore::clearForm() {
    // Clears texts, the three selections and the cached name answer; user id lists and captions
    // stay.
    for (BatchCtl c :
         {BatchCtl::TxtName, BatchCtl::TxtCount, BatchCtl::TxtMessage, BatchCtl::StaCount, BatchCtl::StaPageCount})
        m_c[c].text.clear();
    for (BatchCtl c : {BatchCtl::CboUserFrom, BatchCtl::CboQAUser, BatchCtl::CboUser}) {
        m_c[c].index = -1;
        m_c[c].text.clear();
    }
    m_existsFor.clear();
    m_existsAnswer = false;
}

// ---- BatchWindowLink ----

QString frmBatchCore::batchName() const {
    // Every rule works on this normalised name, not the raw box text.
    return normaliseBatchName(m_c.at(BatchCtl::TxtName).text);
}

bool frmBatchCore::viewAfterAcquire() const {
    return m_c.at(BatchCtl::ChkViewAfterScan).checked;
}

void frmBatchCore::setViewAfterAcquireAvailable(bool on) {
    // Reenables or locks View After Acquire from outside, as scanning with it checked locks it.
    m_c[BatchCtl::ChkViewAfterScan].enabled = on;
    notify();
}

QString frmBatchCore::sourcePanel() const {
    return m_c.at(BatchCtl::StaSource).text;
}

void frmBatchCore::setCountPanel(const QString& text) {
    // Reapplies the rules, since the count panel is part of what Save needs.
    m_c[BatchCtl::StaCount].text = text;
    applyRules();
    notify();
}

void frmBatchCore::enableSaveAndView() {
    // Sets both directly without applyRules, so the next applyRules may turn Save off again.
    m_c.setEnabled({BatchCtl::CmdSaveUpdate, BatchCtl::CmdView}, true);
    notify();
}

void frmBatchCore::show() {
    m_visible = true;
    // showRequested is optional; m_visible is set either way.
    if (showRequested)
        showRequested();
    notify();
}

void frmBatchCore::setMinimised(bool on) {
    // Only a Services hook is used; with none set this does nothing.
    if (m_svc.setListMinimised)
        m_svc.setListMinimised(on);
}

}  // namespace pagora
