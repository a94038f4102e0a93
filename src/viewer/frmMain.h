// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMainWindow>

namespace pagora {

// The viewer window.
class frmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);

    // Places the window from its stored keys and shows it.
    void showPlaced();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildMenus();
};

}  // namespace pagora
