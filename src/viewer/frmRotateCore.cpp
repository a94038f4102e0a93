// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmRotateCore.h"

#include <Qt>

namespace pagora {

namespace {
// The one runner that all frmRotateCore objects share. It stays empty until setRunner is called.
frmRotateCore::Runner& runner() {
    static frmRotateCore::Runner r;
    return r;
}
}  // namespace

void frmRotateCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmRotateCore::execWidget(QWidget* parent) {
    // With no runner, 0 is returned and the result stays "0".
    return runner() ? runner()(*this, parent) : 0;
}

bool frmRotateCore::acceptsKey(int key, const QString& typed) {
    if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true;
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    // A '-' is accepted anywhere in the box. Text such as "5-" then fails toInt in ok().
    return (c >= QLatin1Char('0') && c <= QLatin1Char('5')) || c == QLatin1Char('-');
}

bool frmRotateCore::ok() {
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    if (!number) {
        ui().warn(QStringLiteral("The Value must be between -5 and 5!"));
        return false;
    }
    if (value < -5 || value > 5) {
        ui().warn(QStringLiteral("Value must be between -5 and 5!"));
        return false;
    }
    // The result is rebuilt from the int, so " 05" becomes "5" and "-0" becomes "0".
    m_result = QString::number(value);
    return true;
}

}  // namespace pagora
