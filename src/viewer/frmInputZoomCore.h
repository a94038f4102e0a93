// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "common/UserInterface.h"
#include "viewer/ZoomModel.h"

namespace pagora {

// The rules of frmInputZoom ("Pagora - Other Zoom"): asks for a zoom
// percentage. The window drives it; tests answer it by name.
class frmInputZoomCore : public ModalWindow {
  public:
    explicit frmInputZoomCore(double currentPercent);

    QString windowName() const override { return QStringLiteral("frmInputZoom"); }
    int execWidget(QWidget* parent) override;

    QString gcOtherZoom;  // the current percentage, as first shown
    QString text() const { return m_text; }
    int maxLength() const { return OtherZoomInput::maxLength(m_text); }
    bool okEnabled() const { return m_okEnabled; }

    // A key typed into the box: false when it is refused (the window beeps).
    bool acceptsKey(QChar c) const { return OtherZoomInput::acceptsKey(c, m_text); }
    // The box's text changed: applies the rules, says what is wrong; returns the text the box keeps.
    QString setText(const QString& text);
    // OK: true with result() set, or false after telling the user why (the window stays open).
    bool ok();
    std::optional<double> result() const { return m_result; }

    // The window's widget registers itself here (the rules live without widgets).
    using Runner = std::function<int(frmInputZoomCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QString m_text;
    bool m_okEnabled = true;
    std::optional<double> m_result;
};

}  // namespace pagora
