// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace pagora {

class frmSendEmailCore;

// The e-mail window over frmSendEmailCore.
class frmSendEmail : public QDialog {
  public:
    frmSendEmail(frmSendEmailCore& core, QWidget* parent = nullptr);
    // Installs the window as the runner of frmSendEmailCore.
    static void registerWindow();

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void takeFields();
    void showFields();

    frmSendEmailCore& m_core;
    QLineEdit* m_to;
    QLineEdit* m_cc;
    QPlainTextEdit* m_subject;
    QPlainTextEdit* m_body;
    QListWidget* m_attachments;
    QLabel* m_count;
    QLineEdit* m_status;
};

}  // namespace pagora
