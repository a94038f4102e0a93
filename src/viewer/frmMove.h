// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;

namespace pagora {

class frmMoveCore;

// "Pagora - Move Pages": the window over frmMoveCore.
class frmMove : public QDialog {
    Q_OBJECT
  public:
    frmMove(frmMoveCore& core, QWidget* parent = nullptr);
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    void showBoxes();

    frmMoveCore& m_core;
    // In the order of kBoxes in frmMove.cpp: starting page, number of pages, target page.
    QLineEdit* m_boxes[3];
    // Set on the first show so the stored placement is applied only once.
    bool m_placed = false;
};

}  // namespace pagora
