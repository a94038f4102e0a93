// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmInputZoomCore.h"

namespace pagora {

namespace {
// A function-local static, so one runner exists before any registration and is shared by every
// frmInputZoomCore.
frmInputZoomCore::Runner& runner() {
    static frmInputZoomCore::Runner r;
    return r;
}
}  // namespace

frmInputZoomCore::frmInputZoomCore(double currentPercent)
    : gcOtherZoom(OtherZoomInput::initialText(currentPercent)), m_text(gcOtherZoom) {}

void frmInputZoomCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmInputZoomCore::execWidget(QWidget* parent) {
    // With no window registered, running the dialog counts as cancelled (0).
    return runner() ? runner()(*this, parent) : 0;
}

QString frmInputZoomCore::setText(const QString& text) {
    const OtherZoomInput::Change change = OtherZoomInput::textChanged(text, m_text);
    // A message is shown, yet the text and OK state still take the change's values.
    if (!change.message.isEmpty())
        ui().message(change.message, MsgIcon::Exclamation);
    m_text = change.text;
    m_okEnabled = change.okEnabled;
    return m_text;
}

bool frmInputZoomCore::ok() {
    const QString why = OtherZoomInput::okMessage(m_text);
    if (!why.isEmpty()) {
        ui().message(why, MsgIcon::Exclamation);
        return false;
    }
    // parse may still give no value; ok then returns false without a message.
    m_result = OtherZoomInput::parse(m_text);
    return m_result.has_value();
}

}  // namespace pagora
