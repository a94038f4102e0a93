// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pagora {

class frmInputZoomCore;

// "Pagora - Other Zoom": the window over frmInputZoomCore.
class frmInputZoom : public QDialog {
    Q_OBJECT
  public:
    frmInputZoom(frmInputZoomCore& core, QWidget* parent = nullptr);
    // Makes frmInputZoomCore open this window.
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    frmInputZoomCore& m_core;
    QLineEdit* m_text;
    QPushButton* m_ok;
    bool m_changing = false;
};

}  // namespace pagora
