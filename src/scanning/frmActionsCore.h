// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "common/UserInterface.h"
#include "scanning/ActionsControl.h"
#include "scanning/JobTypeStore.h"
#include "scanning/ScanHost.h"
#include "scanning/ScanRequest.h"
#include "scanning/WindowControls.h"

namespace pagora {

// The rules of the operator action window "Pagora -  Operator Action": what the
// scan does to the batch, the job types and their store, scanner selection,
// the separation method, the field checks and enabling rules. The widget
// (frmActions) shows controls() and passes every edit and click here; tests
// drive it the same way without a screen.
class frmActionsCore final : public ModalWindow {
  public:
    // What the caller hands over (gxShowActions, or the Scan menu without a batch).
    struct Inputs {
        QString action;         // "APPEND", "INSERT", "REPLACE", "DELETE" or empty
        int startingPage = -1;  // -1: none
        int pagesToScan = 1;
        QString currFileName;  // mcCurrFileName: the file a delete works on
    };

    frmActionsCore(ScanHost& host, Inputs inputs);

    QString windowName() const override { return QStringLiteral("frmActions"); }
    int execWidget(QWidget* parent) override;
    using WidgetRunner = std::function<int(frmActionsCore&, QWidget*)>;
    static void setWidgetRunner(WidgetRunner runner);

    static QString caption() { return QStringLiteral("Pagora -  Operator Action"); }

    // ---- Lifecycle ----
    // Everything the window does when it opens, in order.
    void open();
    // The first activation: Scan enabled and focused, pages text selected.
    void activate();
    // The window unloads (Exit, Esc, after a scan): the viewer is restored.
    void unload();

    // ---- What the user does ----
    void setText(ActCtl control, const QString& text);  // a text box changed
    void setChecked(ActCtl control, bool checked);      // a check box clicked
    void selectItem(ActCtl control, int index);         // a list entry selected
    void clickOption(ActGroup group, int index);        // an option of a group
    void click(ActCtl button);                          // a command button
    // A text box lost the focus (brightness and contrast are checked then).
    void validate(ActCtl control);

    enum class KeyVerdict { Accept, Drop, Beep };
    // What a typed character does in a text box (Backspace and Tab always pass).
    static KeyVerdict filterKey(ActCtl control, QChar ch, const QString& currentText);
    static int maxLength(ActCtl control);

    // ---- State ----
    using Controls = WindowControls<ActCtl>;
    const Controls& controls() const { return m_c; }
    const FormControl& control(ActCtl id) const { return m_c.at(id); }
    // The control the window moves the focus to (none until a rule asks).
    std::optional<ActCtl> focusControl() const { return m_focus; }
    bool closeRequested() const { return m_close; }
    const Inputs& inputs() const { return m_in; }
    QString selectedJobType() const;
    // The outcome of the last scan or delete started here.
    const ScanOutcome& lastOutcome() const { return m_outcome; }

    // The value of the pages rule for the current inputs and feeder flag.
    QString pagesRule() const;
    // The request the Scan button hands to the scan run.
    ScanRequest buildRequest() const;
    // Saves the selected job type ("S&ave Settings"); false when refused.
    bool saveJobType();

    // Runs the scan run (tests and the batch tool put their own in).
    using ScanRunner = std::function<ScanOutcome(const ScanRequest&, ScanHost&)>;
    void setScanRunner(ScanRunner runner) { m_runner = std::move(runner); }

    // Called after every change the widget must show.
    std::function<void()> changed;

  private:
    void notify();
    void setPagesText(const QString& text);
    void setStartingText(const QString& text);
    void checkPages();
    void checkStarting();
    void optionClicked(int index);
    void showStartingBox(const QString& label);
    void switchJobTypes(bool on);
    void fillJobTypeList();
    void loadJobType(int index, bool load);
    void applyDeleteLock();
    void batchScanningClicked();
    void separatorClicked(int index);
    void nmfdClicked();
    void feederClicked();
    void paperSizeClicked();
    void onTheFlyClicked(ActCtl control);
    void newJobType();
    void deleteJobType();
    void exportJobTypes();
    void importJobTypes();
    void selectScanner();
    void scanOrDelete();
    void requestClose() { m_close = true; }
    void setJobTypeControlsEnabled(bool on);
    bool selectSource(const QString& name);
    void selectOption(ActGroup group, int index);
    int selectedOption(ActGroup group) const;

    ScanHost& m_host;
    Inputs m_in;
    JobTypeStore m_store;
    Controls m_c;
    std::optional<ActCtl> m_focus;
    bool m_close = false;
    bool m_justAdded = false;
    bool m_exporting = false;
    bool m_activated = false;
    bool m_minimisedViewer = false;
    int m_pagesDepth = 0;
    ScanOutcome m_outcome;
    ScanRunner m_runner;
};

}  // namespace pagora
