// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ZoomModel.h"

#include <algorithm>
#include <cmath>

namespace pagora {

double ZoomModel::presetFactor(ZoomEntry entry) {
    switch (entry) {
        case ZoomEntry::Z25:
            return 0.25;
        case ZoomEntry::Z50:
            return 0.5;
        case ZoomEntry::Z66:
            return 0.66;
        case ZoomEntry::Z100:
            return 1.0;
        case ZoomEntry::Z200:
            return 2.0;
        default:
            return 0.0;
    }
}

double ZoomModel::zoomInPercent(double current) {
    return current > 1000.0 ? 1000.0 : current * 1.5;
}

double ZoomModel::zoomOutPercent(double current) {
    return std::max(current / 1.5, 1.0);
}

double ZoomModel::fitFactor(QSizeF page, QSizeF viewport, FitMode mode) {
    if (page.width() <= 0 || page.height() <= 0 || viewport.width() <= 0 || viewport.height() <= 0)
        return 1.0;
    const double fx = viewport.width() / page.width();
    if (mode == FitMode::Width)
        return readBack(fx);
    return readBack(std::min(fx, viewport.height() / page.height()));
}

double ZoomModel::dragFactor(double current, QSizeF rect, QSizeF viewport) {
    if (rect.width() < 1 || rect.height() < 1)
        return current;
    return readBack(current * std::min(viewport.width() / rect.width(), viewport.height() / rect.height()));
}

QString ZoomModel::panelText(double factor) {
    return QStringLiteral("Zoom factor: ") + QString::number(factor * 100.0, 'f', 2) + QLatin1Char('%');
}

double ZoomModel::readBack(double asked) {
    if (!std::isfinite(asked))
        return kMinFactor;
    return std::clamp(asked, kMinFactor, kMaxFactor);
}

void ZoomModel::setPreset(ZoomEntry entry) {
    m_factor = readBack(presetFactor(entry));
    m_lastPercent.reset();
    m_checked = entry;
}

void ZoomModel::setFit(FitMode mode, double fittedFactor) {
    m_factor = readBack(fittedFactor);
    m_lastPercent.reset();
    m_checked = mode == FitMode::Width ? ZoomEntry::FitWidth : ZoomEntry::FitWindow;
}

bool ZoomModel::applyPercent(double percent) {
    const double asked = percent / 100.0;
    const double got = readBack(asked);
    if (got == m_factor && got != asked)
        return false;
    m_factor = got;
    m_lastPercent = percent;
    m_checked = ZoomEntry::Other;
    return true;
}

void ZoomModel::setDragFactor(double f) {
    m_factor = readBack(f);
    m_lastPercent.reset();
    m_checked = ZoomEntry::Other;
}

void ZoomModel::reset(ZoomEntry checked, double factor) {
    m_factor = readBack(factor);
    m_lastPercent.reset();
    m_checked = checked;
}

// --- the "Other" zoom window ---

bool OtherZoomInput::acceptsKey(QChar c, const QString& text) {
    if (c.isDigit() && c.unicode() < 128)
        return true;
    return c == QLatin1Char('.') && !text.contains(QLatin1Char('.'));
}

int OtherZoomInput::maxLength(const QString& text) {
    return text.contains(QLatin1Char('.')) ? 8 : 5;
}

namespace {
QString withoutPercent(QString t) {
    t = t.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    return t;
}

bool isPlainNumber(const QString& t) {
    if (t.isEmpty())
        return false;
    int dots = 0, digits = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('.'))
            ++dots;
        else if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else
            return false;
    }
    return dots <= 1 && digits > 0;
}
}  // namespace

OtherZoomInput::Change OtherZoomInput::textChanged(const QString& text, const QString& previous) {
    const QString t = withoutPercent(text);
    if (t.isEmpty())
        return {text, QString(), false};
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0 && t.size() - dot - 1 > 2)
        return {previous, QStringLiteral("No more than two decimal places are allowed."),
                isPlainNumber(withoutPercent(previous))};
    if (!isPlainNumber(t))
        return {text, QStringLiteral("Invalid number, please re-enter."), false};
    return {text, QString(), true};
}

std::optional<double> OtherZoomInput::parse(const QString& text) {
    const QString t = withoutPercent(text);
    if (!isPlainNumber(t))
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString OtherZoomInput::okMessage(const QString& text) {
    const auto v = parse(text);
    if (!v)
        return QStringLiteral("Invalid number, please re-enter.");
    if (*v < 1.0 || *v > 5000.0)
        return QStringLiteral("Value must be between 1 and 5000");
    return {};
}

QString OtherZoomInput::initialText(double percent) {
    // Two decimals at most, without trailing zeros: "150", "33.33".
    QString t = QString::number(std::round(percent * 100.0) / 100.0, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

}  // namespace pagora
