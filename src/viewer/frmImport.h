// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace pagora {

class frmImportCore;

// "Pagora - Import Image": the window over frmImportCore.
class frmImport : public QDialog {
    Q_OBJECT
  public:
    frmImport(frmImportCore& core, QWidget* parent = nullptr);
    static void registerWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

  private:
    void showOption();

    frmImportCore& m_core;
    QRadioButton* m_append;
    QRadioButton* m_insert;
    QLineEdit* m_page;
    bool m_placed = false;
};

}  // namespace pagora
