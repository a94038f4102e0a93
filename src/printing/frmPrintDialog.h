// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;

namespace pagora {

class frmPrintDialogCore;

// "Pagora - Print": the window over frmPrintDialogCore. The compact form (the print request
// of start-up) shows the annotation options and the Print and Cancel buttons only.
class frmPrintDialog : public QDialog {
    Q_OBJECT
  public:
    frmPrintDialog(frmPrintDialogCore& core, QWidget* parent = nullptr);
    // Makes frmPrintDialogCore open this window, and installs the desktop's printer and page
    // set-up dialogs (QPrintDialog, QPageSetupDialog).
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    void syncFromCore();

    frmPrintDialogCore& m_core;
    QButtonGroup* m_range;
    QButtonGroup* m_annotations;
    QButtonGroup* m_size;
    QGroupBox* m_rangeFrame;
    QGroupBox* m_sizeFrame;
    QLineEdit* m_start;
    QLineEdit* m_end;
    bool m_placed = false;
};

}  // namespace pagora
