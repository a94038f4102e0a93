// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

namespace pagora {

class frmAbout : public QDialog {
    Q_OBJECT
  public:
    explicit frmAbout(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

  private:
    // Set on the first show, after the saved placement is restored; later shows skip the restore.
    bool m_placed = false;
};

}  // namespace pagora
