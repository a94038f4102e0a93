// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace pagora {

class frmProfileCore;

// The profile form over frmProfileCore: the fields of a document about to be filed.
class frmProfile : public QDialog {
  public:
    frmProfile(frmProfileCore& core, QWidget* parent = nullptr);
    // Installs the window as the runner of frmProfileCore.
    static void registerWindow();

  private:
    frmProfileCore& m_core;
    QLineEdit* m_name;
    QLineEdit* m_author;
    QComboBox* m_type;
    QPlainTextEdit* m_comment;
};

}  // namespace pagora
