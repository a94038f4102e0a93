// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace pagora {

class TrimWindowCore;

// The records windows over their cores: frmTRIM (with the record type and container
// rows) and frmTRIM50 (without). Fixed size; closing by the frame leaves the result
// as opening set it (cancelled).
class frmTRIM : public QDialog {
  public:
    frmTRIM(TrimWindowCore& core, QWidget* parent = nullptr);
    ~frmTRIM() override;
    // Installs the records windows (these two and the store's three small windows).
    static void registerWindows();

  protected:
    void done(int r) override;

  private:
    void showCore();  // the controls from the core
    void after();     // closes the window when the core unloaded

    TrimWindowCore& m_core;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_type = nullptr;
    QLineEdit* m_container = nullptr;
    QListWidget* m_results = nullptr;
    QPushButton* m_attach = nullptr;
    QCheckBox* m_confirm = nullptr;
    QTreeWidget* m_log = nullptr;
    QList<QWidget*> m_controls;
};

}  // namespace pagora
