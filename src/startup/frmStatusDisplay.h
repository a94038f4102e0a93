// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pagora {

class TaskProgress;

// The progress window of long operations.
class frmStatusDisplay : public QDialog {
    Q_OBJECT
  public:
    explicit frmStatusDisplay(QWidget* parent = nullptr);
    ~frmStatusDisplay() override;

    QString mcCaption = QStringLiteral("Rotating Document(s) ... Please Wait");
    int mnMax = 0;

    void setCancellable(bool on);
    // The work is over: closing the window from now on only closes it (no cancel).
    void finish();
    void showProgress(const TaskProgress& progress);
    void setValue(int value);

  Q_SIGNALS:
    void cancelRequested();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_saved = false;
    bool m_finished = false;
};

}  // namespace pagora
