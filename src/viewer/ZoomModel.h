// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace pagora {

// The zoom entries of the page pop-up; at most one is checked.
enum class ZoomEntry { None, Z25, Z50, Z66, Z100, Z200, Other, FitWidth, FitWindow };

enum class FitMode { Width, Window };

// The zoom arithmetic of the page view. The factor is screen pixels per
// displayed page pixel (1.0 = 100 %). Pages of unequal resolutions are
// measured in their resolution-corrected display size.
class ZoomModel {
  public:
    // The factors the page view can show.
    static constexpr double kMinFactor = 0.01;
    static constexpr double kMaxFactor = 50.0;

    double factor() const { return m_factor; }
    ZoomEntry checked() const { return m_checked; }
    bool isFit() const { return m_checked == ZoomEntry::FitWidth || m_checked == ZoomEntry::FitWindow; }

    // The percentage Zoom In / Zoom Out start from.
    double currentPercent() const { return m_lastPercent ? *m_lastPercent : m_factor * 100.0; }

    static double presetFactor(ZoomEntry entry);   // 0.25, 0.5, 0.66, 1.0, 2.0; 0 for the others
    static double zoomInPercent(double current);   // × 1.5, but 1000 once above 1000
    static double zoomOutPercent(double current);  // ÷ 1.5, never below 1
    static double fitFactor(QSizeF page, QSizeF viewport, FitMode mode);
    // The factor that makes a dragged rectangle (view pixels) take the space of the whole view.
    static double dragFactor(double current, QSizeF rect, QSizeF viewport);
    static QString panelText(double factor);  // "Zoom factor: 66.00%"

    // What the page view can apply: the factor read back for a factor asked for.
    static double readBack(double asked);

    void setPreset(ZoomEntry entry);
    void setFit(FitMode mode, double fittedFactor);
    // Zoom In, Zoom Out and Other: returns false (and changes nothing) when the view could not take the factor.
    bool applyPercent(double percent);
    void setDragFactor(double f);
    // A fresh page keeps its check but takes a new fitted factor.
    void refit(double fittedFactor) { m_factor = readBack(fittedFactor); }
    void reset(ZoomEntry checked, double factor);

  private:
    double m_factor = 1.0;
    std::optional<double> m_lastPercent;
    ZoomEntry m_checked = ZoomEntry::None;
};

// The rules of the "Other" zoom window's text box.
struct OtherZoomInput {
    static bool acceptsKey(QChar c, const QString& text);
    static int maxLength(const QString& text);  // 8 with a decimal point, 5 without
    struct Change {
        QString text;     // the text the box keeps
        QString message;  // shown to the user, empty for none
        bool okEnabled = true;
    };
    static Change textChanged(const QString& text, const QString& previous);
    // OK: the percentage, or the message that keeps the window open.
    static std::optional<double> parse(const QString& text);
    static QString okMessage(const QString& text);  // empty when the value can be taken
    static QString initialText(double percent);
};

}  // namespace pagora
