// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

#include "scanning/frmSelectSourceCore.h"

class QListWidget;
class QPushButton;

namespace pagora {

// The source selection window: the scanners SANE knows, one to pick.
class frmSelectSource : public QDialog {
    Q_OBJECT
  public:
    frmSelectSource(frmSelectSourceCore& chooser, QWidget* parent = nullptr);

  private:
    void fill();

    frmSelectSourceCore& m_chooser;
    QListWidget* m_list;
    QPushButton* m_select;
};

}  // namespace pagora
