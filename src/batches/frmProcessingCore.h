// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

#include "common/UserInterface.h"
#include "db/BATCHTABLE.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

class AUDITTABLE;
class USERTABLE;

// How the batch list opens the other windows of batch mode. The program wires the
// viewer (frmMain) and the batch window (frmBatch) in; tests bring a recording one.
class BatchListActions {
  public:
    virtual ~BatchListActions();

    // The viewer: unloaded (cleared, hidden) before the working file is replaced.
    virtual void unloadViewer() = 0;

    enum class ViewerMode {
        Viewing,  // View/QA without the lock, Open of a QA'd batch: look only (mbViewing)
        QA,       // View/QA by the QA user with the lock taken (mbQA)
        Edit,     // Open of a batch not yet QA'd: loaded for the batch window, neither mode
        Profile,  // Profile with the lock taken (mbProfile)
    };
    struct ViewerRequest {
        QString batchName;
        ViewerMode mode = ViewerMode::Viewing;
        // Profile: the separator marks are cleared (the option DontFindSeparators1 is on).
        bool clearSeparators = false;
        // Shown after loading (View/QA, Profile); Open loads it hidden for the batch window.
        bool show = true;
    };
    // Loads the working file (gcWorkFile) under the batch name in the given mode, the viewer
    // marked as started from the batch list (mbProcessingDisabled). False when nothing loaded.
    virtual bool openInViewer(const ViewerRequest& request) = 0;

    // The batch window: a new batch (NewBatchMode), or the batch for editing
    // (EditBatchMode(name) with setAlreadyQAd). The batch list stays disabled until
    // the batch window enables it again (frmProcessingCore::setWindowEnabled).
    virtual void openNewBatch() = 0;
    virtual void openBatchForEdit(const QString& batchName, bool alreadyQAd) = 0;

    // Windows that come later: false when they are not there (the list then says so).
    virtual bool openSettings() { return false; }
    virtual bool openAuditReport() { return false; }
    virtual bool openStatisticsReport() { return false; }
};

// What the batch list's widget shows; the core tells it when something changed.
class BatchListView {
  public:
    virtual ~BatchListView();
    // The rows were replaced (a search) or one row changed (row >= 0).
    virtual void rowsChanged(int row) = 0;
    virtual void statusChanged() = 0;     // lblStatus, lblAvailable
    virtual void buttonsChanged() = 0;    // the button rules were applied
    virtual void selectionChanged() = 0;  // the current row changed (make it visible)
    virtual void windowEnabledChanged() = 0;
    // The search controls were put back to the previous search (Sort Current Results).
    virtual void searchControlsChanged() = 0;
    virtual void showWindow() = 0;  // show and raise (after the viewer or batch window closes)
    // Lets the window paint between the rows of a long refresh.
    virtual void yieldToEvents() {}
};

// The rules of the batch list frmProcessing ("Pagora - Batch Processing"): the
// search types, the search and its sort, the grid's rows, the button rules, the
// batch commands with their locks, the refresh countdown and the menus. The
// widget (frmProcessing) shows it; the viewer and the batch window call back
// through BatchListLink (updateCurrentRow, setEnabled, show, refresh).
class frmProcessingCore : public BatchListLink {
  public:
    static QString title() { return QStringLiteral("Pagora - Batch Processing"); }
    static QString windowName() { return QStringLiteral("frmProcessing"); }

    // Columns of grdBatch.
    enum Column {
        ColName,
        ColPages,
        ColDate,
        ColTime,
        ColScannedBy,
        ColQaUser,
        ColProfileUser,
        ColInUseBy,
        ColQaComplete,
        ColMessage,
        ColumnCount
    };
    struct ColumnInfo {
        const char* header;
        const char* widthKey;  // section "Settings", twips
        int defaultWidth;
    };
    static const ColumnInfo& column(int index);
    // The stored widths (twips) of the ten columns, the defaults where none is stored.
    static QVector<int> columnWidthsTwips();
    using ViewerRequest = BatchListActions::ViewerRequest;

    // Search types (cboType), in list order; 6 to 11 for administrators only.
    enum SearchType {
        AllAvailable,
        ActionedToMe,
        ScannedByMe,
        ActionedToMeForQA,
        ActionedToMeForProfiling,
        NameStartsWith,
        ActionedTo,
        ScannedBy,
        ActionedForQATo,
        ActionedForProfilingTo,
        AllAwaitingQA,
        AllAwaitingProfiling,
        SearchTypeCount
    };

    // The search the batch list runs: the type, the chosen user (types 6 to 9) and the
    // name prefix (type 5).
    struct Search {
        int type = AllAvailable;
        int userIndex = -1;  // index into userChoices()
        QString name;
        bool operator==(const Search&) const = default;
    };
    // The criteria of SetReturnCriteria for a search, in its argument order.
    struct Criteria {
        QString batchPrefix, scanUser, qaUser, profileUser, inUseUser, qaComplete;
        bool operator==(const Criteria&) const = default;
    };

    // One user of the user list (cboAdvQryUser).
    struct UserChoice {
        QString userId;
        QString fullName;
    };

    // The six batch buttons and Create.
    struct Buttons {
        bool create = false;
        bool open = false;
        bool del = false;
        bool view = false;
        bool profile = false;
        bool unlock = false;
        bool email = false;
        bool operator==(const Buttons&) const = default;
    };
    // Who the current user is, for the button rules.
    struct Me {
        QString fullName;
        bool administrator = false;
        bool scanUser = false;
        bool profileUser = false;
    };

    // The users, the actions and the user interface live longer than the core.
    frmProcessingCore(USERTABLE& users, BatchListActions& actions, UserInterface& ui);
    ~frmProcessingCore() override;

    void setView(BatchListView* view) { m_view = view; }

    // Window load: the tables, the search types, the first search, the buttons. False when
    // the current user has no full name in the user table (the program then ends).
    bool load();
    // Unload: saves Refresh_Rate (not when minimised) and the column widths.
    void unload(bool minimised, const QVector<int>& columnWidthsTwips);

    // --- the search ---
    // The texts of cboType for this user (types 6 to 11 only for administrators).
    QStringList searchTypeTexts() const;
    static QString searchTypeText(int type, const QString& me);
    // Choosing a type: which of the name box and the user list are shown, and the list's users.
    void chooseType(int type);
    bool nameBoxShown() const { return m_current.type == NameStartsWith; }
    bool userListShown() const;
    const QVector<UserChoice>& userChoices() const { return m_userChoices; }
    void chooseUser(int index) { m_current.userIndex = index; }
    // Letters a to z typed into the name box become capitals.
    void setQueryName(const QString& text) { m_current.name = text.toUpper(); }
    const Search& currentSearch() const { return m_current; }
    Criteria criteriaFor(const Search& search) const;
    // The criteria of a search type for the current user `me` (a user id), the chosen
    // user of types 6 to 9 and the name prefix of type 5.
    static Criteria criteriaFor(int type, const QString& me, const QString& chosen, const QString& name);
    // Query: runs the search and sets lblAvailable.
    void query();
    // RefreshBatchList: runs the search again; the highlighted batch stays selected.
    void RefreshBatchList(bool calledBySort = false);
    // A click on the header of a column: sorts by it (ascending, then descending).
    void sortByColumn(int column);
    int sortCode() const { return m_sortCode; }

    // --- the grid ---
    int rowCount() const { return int(m_rows.size()); }
    QString cell(int row, int column) const;
    const BATCHTABLE::Record& record(int row) const { return m_rows.at(row); }
    int currentRow() const { return m_currentRow; }
    // A click on a data row; -1 clears the selection.
    void selectRow(int row);
    // Double-click: View/QA when it is enabled.
    void activateRow(int row);
    // lxUpdateCurrentRow: re-reads the selected batch and rewrites its row.
    void lxUpdateCurrentRow();
    QString statusText() const { return m_status; }
    QString availableText() const { return m_available; }

    // --- buttons ---
    const Buttons& buttons() const { return m_buttons; }
    static Buttons buttonRules(const BATCHTABLE::Record* row, const Me& me);
    Me me() const;

    void cmdView();
    void cmdOpen();
    void cmdProfile();
    void cmdDelete();
    void cmdUnlock();
    void cmdEmail();
    void cmdCreate();

    // The mailto text of the E-mail button for a recipient and a batch (the batch name encoded).
    static QString mailtoText(const QString& address, const QString& batchName);
    // The recipient's address (DOCSADM.PEOPLE.EMAIL_ADDRESS by full name); "" when none.
    static QString emailAddressOf(const QString& fullName);

    // --- menus ---
    bool reportsMenuShown() const;
    void settingsCommand();
    void auditCommand();
    void statisticsCommand();
    void userGuideCommand();
    static QString notAvailableText(const QString& window) {
        return window + QStringLiteral(" is not available in this version.");
    }

    // --- refresh rate and countdown ---
    int mnRefreshRate = 15;
    int mnMinutesToRefresh = 15;
    // The grid refresh rate window saved a value.
    void setRefreshRate(int minutes);
    // A tick of timRefreshRate (one minute).
    void timerTick();
    bool timerRunning() const { return m_timerRunning; }

    // --- BatchListLink: the viewer and the batch window call back ---
    void updateCurrentRow() override { lxUpdateCurrentRow(); }
    void setEnabled(bool on) override { setWindowEnabled(on); }
    void show() override;
    void refresh() override { RefreshBatchList(false); }
    void setWindowEnabled(bool on);
    bool windowEnabled() const { return m_enabled; }

    // The one batch table and audit table of batch mode (the viewer's and the batch
    // window's saves use them, so a lock is released by the object that took it).
    BATCHTABLE& batchTable() { return *m_batches; }
    AUDITTABLE& auditTable() { return *m_audit; }
    USERTABLE& users() { return m_users; }

    // The batch file of a batch: gcOutputFolder, the name and ".tif".
    static QString batchFilePath(const QString& batchName);
    // The batch file of a deleted batch: copied into the deleted folder (the next free name
    // there when an older one has the name), then removed from the batch location. A copy
    // that fails keeps the batch file where it is.
    struct DeleteOutcome {
        bool removed = false;  // the batch file left the batch location
        QString keptAt;        // where the pages are kept now ("" when nowhere: the file was missing)
        QStringList messages;  // what to tell the user
    };
    static DeleteOutcome deleteBatchFile(const QString& batchName);

    // The grid refresh rate window's check of its value: "" when it may be saved.
    static QString refreshRateProblem(const QString& text, int* minutes);

    // Texts.
    static QString lockedText() { return QStringLiteral("This batch is currently locked by another user"); }
    static QString lockedTitle() { return QStringLiteral("Locked Batch"); }

  private:
    void runSearch(const Search& search);
    void applyButtonRules();
    void rowChanged(int row);
    // Unloads the viewer and copies the batch file over the working file; false (after the
    // "Unable to locate" message) when the batch file cannot be copied.
    bool copyBatchToWorkFile(const QString& batchName);
    void userListFor(int type);
    const BATCHTABLE::Record* selected() const;
    void setStatus(const QString& text);
    void finishCommand(bool refresh);

    USERTABLE& m_users;
    BatchListActions& m_actions;
    UserInterface& m_ui;
    BatchListView* m_view = nullptr;
    std::unique_ptr<AUDITTABLE> m_audit;
    std::unique_ptr<BATCHTABLE> m_batches;

    Search m_current;
    std::optional<Search> m_last;  // the search behind the rows
    QVector<UserChoice> m_userChoices;
    QVector<BATCHTABLE::Record> m_rows;
    int m_currentRow = -1;
    int m_sortCode = 0;
    Buttons m_buttons;
    QString m_status;
    QString m_available;
    bool m_enabled = true;
    bool m_busy = false;
    bool m_timerRunning = false;
};

}  // namespace pagora
