// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

#include "startup/StartupSequence.h"

namespace pagora {

// The start-up window shown during the start-up wait.
class frmSplash : public QWidget, public SplashView {
    Q_OBJECT
  public:
    explicit frmSplash(QWidget* parent = nullptr);
    void showSplash(bool zeroSize) override;
    void hideSplash() override;
};

}  // namespace pagora
