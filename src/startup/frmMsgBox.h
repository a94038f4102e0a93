// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace pagora {

// The two-button message window.
class frmMsgBox : public QDialog {
    Q_OBJECT
  public:
    explicit frmMsgBox(QWidget* parent = nullptr);
    // Shows the message modally; true when the left button closed it.
    bool gxMsgBox(const QString& message,
                  const QString& leftCaption,
                  const QString& rightCaption,
                  int icon,
                  bool* leftClicked = nullptr,
                  bool* rightClicked = nullptr);

  private:
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_left;
    QPushButton* m_right;
    bool m_leftClicked = false;
};

}  // namespace pagora
