// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "scanning/ScanHost.h"
#include "scanning/WindowControls.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

class BATCHTABLE;
class USERTABLE;

// The controls of the batch window, in the order of the form.
enum class BatchCtl {
    TxtName,           // 12 characters at most, upper case
    TxtCount,          // 4 digits at most
    CboUserFrom,       // scan user
    CboQAUser,         // QA user
    CboUser,           // profile user
    TxtMessage,        // 255 characters at most
    CmdQuickScan,      // "&Choose Me"
    CmdSelect,         // "Se&lect Scanner"
    CmdScanDelete,     // "S&can"
    CmdImport,         // "&Import Image"
    CmdView,           // "&View"
    CmdSaveUpdate,     // "&Save", "&Update" in edit mode
    CmdExit,           // "E&xit"
    ChkViewAfterScan,  // "View After Acquire"
    StaCount,          // status panel "Count": "Pages: " + pages scanned so far
    StaPageCount,      // status panel "Page Count"
    StaSource,         // status panel "Source": "Scanner: " + name
    MnuSeparatorPage,  // hidden menu Admin > Configuration > "Separator Page"
    Count
};

// The viewer (frmMain) as the batch window uses it: the working file is the
// batch being scanned; the viewer shows it on request.
class BatchWindowViewer {
  public:
    virtual ~BatchWindowViewer();
    virtual bool isVisible() const = 0;
    // The viewer's Save started by the batch window (mbCalledByBatch): the viewer's
    // pending page edits go into the working file. False, with the reason, when not.
    virtual bool saveForBatchWindow(QString* error) = 0;
    // gxLoadImageFile of the working file under the batch name (viewing only when the
    // batch is already QA'd); marked changed when asked.
    virtual bool loadWorkFile(const QString& batchName, bool viewingOnly, bool markChanged) = 0;
    // Shows the viewer with the scanner source in its status bar.
    virtual void show(const QString& sourceText) = 0;
    virtual void hide() = 0;
    // gxClearForm: the viewer lets go of the working file and is hidden.
    virtual void clear() = 0;
    // File "&Import Image" of the viewer.
    virtual void importImage() = 0;
    // The viewer is unloaded when the batch window closes.
    virtual void unload() = 0;
};

// The scanner as the batch window uses it. The program's own is scanning's
// scanner component and operator action window (defaultBatchScanner()).
class BatchWindowScanner {
  public:
    virtual ~BatchWindowScanner();
    // The current scanner source; "" when none can be reached.
    virtual QString currentSource() = 0;
    // Select Scanner: the user chooses a source; true when one is current afterwards.
    // Messages are the scanner's own.
    virtual bool selectSource() = 0;
    // Scans pages appended to the working file. direct: the first scan of a new batch,
    // started at once with the last settings; otherwise the operator action window opens
    // in "APPEND" mode for pagesToScan pages.
    virtual ScanOutcome scan(ScanHost& host, bool direct, int pagesToScan) = 0;
};
BatchWindowScanner& defaultBatchScanner();

// Pages taken from a TIFF file instead of a scanner (`pagora-batch batch create`):
// every scan appends the file's pages, as they are stored, to the working file.
class FileBatchScanner final : public BatchWindowScanner {
  public:
    explicit FileBatchScanner(QString file) : m_file(std::move(file)) {}
    void setFile(const QString& file) { m_file = file; }
    QString currentSource() override;
    bool selectSource() override { return true; }
    ScanOutcome scan(ScanHost& host, bool direct, int pagesToScan) override;

    // The last scan asked for: started directly, and for how many pages.
    int scans = 0;
    bool lastDirect = false;
    int lastPages = 0;

  private:
    QString m_file;
};

// The batch window frmBatch ("Pagora - Batch Details"): creates a batch (new
// mode, from Create in the batch list) or edits one (edit mode, from Open),
// routes it to its QA and profile users and writes the batch file and record.
// The widget (frmBatch) shows controls() and passes every edit and click here;
// tests and `pagora-batch batch create` drive it the same way without a screen.
// It is the viewer's batch window link while it is open.
class frmBatchCore final : public BatchWindowLink {
  public:
    // What the window reaches besides the tables. Missing parts are left out.
    struct Services {
        BatchWindowViewer* viewer = nullptr;
        BatchWindowScanner* scanner = nullptr;  // null: defaultBatchScanner()
        // The batch list (frmProcessing): enable it again, refresh it (the same batch
        // selected again), rewrite its current row, follow the window's minimising.
        std::function<void(bool)> setListEnabled;
        std::function<void()> refreshList;
        std::function<void()> updateListRow;
        std::function<void(bool)> setListMinimised;
        // Opens the separator settings window; null while there is none.
        std::function<void()> openSeparatorSettings;
    };

    frmBatchCore(USERTABLE& users, BATCHTABLE& batches, Services services);
    frmBatchCore(USERTABLE& users, BATCHTABLE& batches);
    ~frmBatchCore() override;

    static QString windowName() { return QStringLiteral("frmBatch"); }
    static QString caption() { return QStringLiteral("Pagora - Batch Details"); }

    // ---- Lifecycle ----
    // Loading the window: user lists, "Scan User Can QA", "View After Acquire", the
    // scanner source. Installs the window as the viewer's batch window.
    void load();
    // The window works on a new batch (Create in the batch list).
    void NewBatchMode();
    // The window loads the batch for editing (Open in the batch list, which holds its lock).
    // False when the batch has no record.
    bool EditBatchMode(const QString& name);
    // Set by the batch list when the batch's QA'd is "Y".
    void setAlreadyQAd(bool on) { m_alreadyQAd = on; }
    bool mbAlreadyQAd() const { return m_alreadyQAd; }
    bool editMode() const { return m_editMode; }
    // Closing (close box or Exit): the save question. False keeps the window open.
    bool queryClose(bool fromExit);
    // The window goes: the batch list enabled again, locks given back, the viewer
    // unloaded, the working file deleted.
    void unload();

    // ---- What the user does ----
    // A text box changed (typed or pasted): the name is upper-cased and cut to its
    // length; refused characters are dropped from the name and the message.
    void setText(BatchCtl control, const QString& text);
    void selectItem(BatchCtl list, int index);  // -1: none
    // Selects a user by DMS user id in a user list; false when the list has no such user.
    bool selectUser(BatchCtl list, const QString& userId);
    void setChecked(BatchCtl control, bool checked);
    // The name box lost the focus: the name-exists check (new mode).
    void nameFocusLost();
    // The page count box lost the focus or was changed: its value check.
    void countChanged();
    void click(BatchCtl control);

    enum class KeyVerdict { Accept, Beep };
    // What a typed character does in a text box (Backspace and Tab always pass).
    static KeyVerdict filterKey(BatchCtl control, QChar ch);
    // The character as the box takes it (letters in the name box become capitals).
    static QChar mapKey(BatchCtl control, QChar ch);
    static int maxLength(BatchCtl control);

    // ---- Rules ----
    bool lbAllValid(bool calledByName) const;
    // Save / Update: 1 saved, 0 refused or failed (the user was told why).
    int cmdSaveUpdate();
    // The batch file of a batch name: the batch location, the name and ".tif".
    static QString batchFilePath(const QString& name);

    // ---- State ----
    using Controls = WindowControls<BatchCtl>;
    const Controls& controls() const { return m_c; }
    const FormControl& control(BatchCtl id) const { return m_c.at(id); }
    // The control the window moves the focus to, taken by the widget.
    std::optional<BatchCtl> takeFocus();
    bool closeRequested() const { return m_closeRequested; }
    bool saved() const { return m_saved; }
    bool saveSucceeded() const { return m_saveSucceeded; }
    QString userIdOf(BatchCtl list) const;  // the user id behind the selected entry
    // Called after every change the widget must show.
    std::function<void()> changed;
    // The viewer asks for the window to be shown again (it was hidden behind the viewer).
    std::function<void()> showRequested;

    // ---- BatchWindowLink (the viewer's view of this window) ----
    bool isOpen() const override { return m_loaded; }
    bool isVisible() const override { return m_loaded && m_visible; }
    void setVisible(bool on) { m_visible = on; }
    QString batchName() const override;
    int save() override { return cmdSaveUpdate(); }
    bool viewAfterAcquire() const override;
    void setViewAfterAcquireAvailable(bool on) override;
    QString sourcePanel() const override;
    void setCountPanel(const QString& text) override;
    void enableSaveAndView() override;
    void show() override;
    // The window's minimised state (the batch list follows it).
    void setMinimised(bool on);

  private:
    class Host;
    void fillUserLists();
    void applyRules();
    void markUnsaved();
    int scannedPages() const;  // the last word of the "Count" panel
    void scan();
    void view();
    void chooseMe();
    void selectScanner();
    bool nameExists(const QString& name);
    bool writeBatchFile(const QString& name, bool mayReplace, QString* error);
    void clearForm();
    void focus(BatchCtl control) { m_focus = control; }
    void notify();

    USERTABLE& m_users;
    BATCHTABLE& m_batches;
    Services m_svc;
    Controls m_c;
    QStringList m_scanIds;     // user ids behind the scan and QA lists
    QStringList m_profileIds;  // user ids behind the profile list

    bool m_loaded = false;
    bool m_visible = true;
    bool m_editMode = false;
    QString m_editName;
    struct Loaded {
        QString name, count, pages, scanUser, qaUser, profileUser, message;
    } m_loadedValues;
    QString m_loadedQaComplete;
    bool m_saved = true;
    bool m_alreadyQAd = false;
    bool m_scannerKnown = false;
    bool m_firstScan = true;
    bool m_releaseOnClose = false;
    bool m_saveSucceeded = false;
    bool m_nameChecked = false;  // edit mode: the name passed its check once
    bool m_scanCanQA = false;
    bool m_closeRequested = false;
    std::optional<BatchCtl> m_focus;
    // The name-exists answer for the name last checked, so a key press sends nothing.
    QString m_existsFor;
    bool m_existsAnswer = false;
};

}  // namespace pagora
