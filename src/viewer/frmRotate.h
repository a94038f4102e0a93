// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;

namespace pagora {

class RotateDialog;

// "Pagora - Rotate": the window over RotateDialog.
class frmRotate : public QDialog {
    Q_OBJECT
  public:
    frmRotate(RotateDialog& core, QWidget* parent = nullptr);
    // Makes RotateDialog open this window.
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    RotateDialog& m_core;
    QLineEdit* m_text;
    bool m_placed = false;
};

}  // namespace pagora
