// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;

namespace pagora {

class MoveDialog;

// "Pagora - Move Pages": the window over MoveDialog.
class frmMove : public QDialog {
    Q_OBJECT
  public:
    frmMove(MoveDialog& core, QWidget* parent = nullptr);
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    void showBoxes();

    MoveDialog& m_core;
    QLineEdit* m_boxes[3];
    bool m_placed = false;
};

}  // namespace pagora
