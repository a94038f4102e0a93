// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "common/UserInterface.h"

namespace pagora {

// The rules of the rotate window frmRotate ("Pagora - Rotate"): the small turn of
// "Other", an angle of -5 ... 5 degrees.
class frmRotateCore : public ModalWindow {
  public:
    static QString title() { return QStringLiteral("Pagora - Rotate"); }
    static QString prompt() { return QStringLiteral("Rotation angle (-5 and 5):"); }

    QString windowName() const override { return QStringLiteral("frmRotate"); }
    int execWidget(QWidget* parent) override;

    // Keys the angle box takes: "0" ... "5", "-", Backspace and Tab; others beep.
    static bool acceptsKey(int key, const QString& text);

    QString text = QStringLiteral("0");
    // OK: true closes the window with the value; false keeps it open after a message.
    bool ok();
    // Cancel: the window returns "0".
    void cancel() { m_result = QStringLiteral("0"); }
    QString result() const { return m_result; }

    // The widget that shows this core; installed by the window layer.
    using Runner = std::function<int(frmRotateCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QString m_result = QStringLiteral("0");
};

}  // namespace pagora
