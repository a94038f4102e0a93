// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;

namespace pagora {

class frmRotateCore;

// "Pagora - Rotate": the window over frmRotateCore.
class frmRotate : public QDialog {
    Q_OBJECT
  public:
    frmRotate(frmRotateCore& core, QWidget* parent = nullptr);
    // Makes frmRotateCore open this window.
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    frmRotateCore& m_core;
    QLineEdit* m_text;
    bool m_placed = false;
};

}  // namespace pagora
