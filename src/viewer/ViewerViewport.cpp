// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's page view: the viewport, scrolling, the visible part, zoom and fits.
#include <algorithm>
#include <cmath>

#include "common/UserInterface.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/PageRaster.h"
#include "viewer/ViewerCore.h"
#include "viewer/frmInputZoomCore.h"

namespace pagora {

namespace {
const QString kSettings = QStringLiteral("Settings");
}  // namespace

// ---------------------------------------------------------------- the page view

void ViewerCore::clearView() {
    m_viewPage = 0;
    m_scroll = QPointF();
    m_panelZoom.clear();
    Q_EMIT viewChanged();
}

void ViewerCore::showPage(int page) {
    m_viewPage = page;
    m_scroll = QPointF();
    if (m_zoom.isFit())
        refitViewedPage();
    m_panelZoom = ZoomModel::panelText(m_zoom.factor());
    requestImages();
    Q_EMIT viewChanged();
    Q_EMIT panelsChanged();
}

PageImageCache::ViewParams ViewerCore::viewParams() const {
    PageImageCache::ViewParams params;
    params.fit = m_zoom.isFit();
    params.mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    params.factor = m_zoom.factor();
    params.viewport = m_viewport;
    params.grey = m_scaleToGrey;
    return params;
}

void ViewerCore::setViewport(QSize size) {
    if (size == m_viewport || size.isEmpty())
        return;
    m_viewport = size;
    if (m_viewPage > 0 && m_zoom.isFit()) {
        refitViewedPage();
        m_panelZoom = ZoomModel::panelText(m_zoom.factor());
        Q_EMIT panelsChanged();
    }
    setScroll(m_scroll);
    requestImages();
    Q_EMIT viewChanged();
}

QSizeF ViewerCore::viewDisplaySize() {
    const auto f = factsOf(m_viewPage);
    return f ? f->displaySize() : QSizeF();
}

QSizeF ViewerCore::viewScaledSize() {
    return viewDisplaySize() * m_zoom.factor();
}

QPointF ViewerCore::maxScroll() {
    const QSizeF s = viewScaledSize();
    // A page fitted to the view can come out a fraction of a pixel larger: that is no reason to scroll.
    auto beyond = [](double over) { return over < 0.5 ? 0.0 : over; };
    return QPointF(beyond(s.width() - m_viewport.width()), beyond(s.height() - m_viewport.height()));
}

void ViewerCore::setScroll(QPointF pos) {
    const QPointF m = maxScroll();
    const QPointF clamped(std::clamp(pos.x(), 0.0, m.x()), std::clamp(pos.y(), 0.0, m.y()));
    if (clamped == m_scroll)
        return;
    m_scroll = clamped;
    Q_EMIT viewChanged();
}

void ViewerCore::scrollBy(QPointF delta) {
    setScroll(m_scroll + delta);
}

QPointF ViewerCore::pageOrigin() {
    const QSizeF s = viewScaledSize();
    const double x = s.width() < m_viewport.width() ? (m_viewport.width() - s.width()) / 2.0 : -m_scroll.x();
    const double y = s.height() < m_viewport.height() ? (m_viewport.height() - s.height()) / 2.0 : -m_scroll.y();
    return QPointF(x, y);
}

QImage ViewerCore::visiblePart() {
    if (m_viewPage < 1)
        return {};
    auto decoded = m_cache.decoded(m_viewPage);
    if (!decoded) {
        // Copy is a command of its own: decoding here is fine.
        if (!m_index)
            return {};
        decoded = std::make_shared<DecodedPage>(TiffPageReader::decode(*m_index, m_viewPage));
        if (!decoded->ok())
            return {};
    }
    const QSizeF display = decoded->facts.displaySize();
    const double f = m_zoom.factor();
    const QSizeF scaled = display * f;
    // The visible part in view pixels, then in page pixels.
    const QRectF visible(m_scroll, QSizeF(std::min<double>(m_viewport.width(), scaled.width() - m_scroll.x()),
                                          std::min<double>(m_viewport.height(), scaled.height() - m_scroll.y())));
    if (visible.width() < 1 || visible.height() < 1)
        return QImage(QSize(0, 0), QImage::Format_RGB32);
    const double sx = decoded->image.width() / scaled.width();
    const double sy = decoded->image.height() / scaled.height();
    const QRect source = QRectF(visible.x() * sx, visible.y() * sy, visible.width() * sx, visible.height() * sy)
                             .toAlignedRect()
                             .intersected(decoded->image.rect());
    const QSize out = visible.size().toSize();
    QImage part;
    if (decoded->image.format() == QImage::Format_Mono && f < 1.0) {
        // Reduce the cut-out exactly as the view does.
        QImage sub = decoded->image.copy(source);
        part = raster::renderPage(sub, out, m_scaleToGrey);
    } else {
        part =
            raster::cutOut(decoded->image, source)
                .scaled(out, Qt::IgnoreAspectRatio, m_scaleToGrey ? Qt::SmoothTransformation : Qt::FastTransformation);
    }
    return part.convertToFormat(QImage::Format_RGB32);
}

void ViewerCore::refitViewedPage() {
    const QSizeF d = viewDisplaySize();
    if (d.isEmpty())
        return;
    const FitMode mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    m_zoom.refit(ZoomModel::fitFactor(d, QSizeF(m_viewport), mode));
}

void ViewerCore::applyFitOrZoom() {
    if (m_viewPage < 1)
        return;
    const FitMode mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    if (!m_zoom.isFit())
        m_zoom.reset(ZoomEntry::FitWindow, m_zoom.factor());
    m_zoom.setFit(mode, ZoomModel::fitFactor(viewDisplaySize(), QSizeF(m_viewport), mode));
    m_panelZoom = ZoomModel::panelText(m_zoom.factor());
    Q_EMIT panelsChanged();
}

// ---------------------------------------------------------------- zoom

void ViewerCore::afterZoom() {
    // Every zoom command ends the one-step Undo.
    setEnabled(Ctl::PopUndo, false);
    setEnabled(Ctl::BtnUndo, false);
    m_panelZoom = ZoomModel::panelText(m_zoom.factor());
    setScroll(m_scroll);
    requestImages();
    Q_EMIT panelsChanged();
    Q_EMIT viewChanged();
    Q_EMIT controlsChanged();
}

void ViewerCore::zoomPreset(ZoomEntry entry) {
    if (m_viewPage < 1)
        return;
    const double old = m_zoom.factor();
    const QPointF centre = m_scroll + QPointF(m_viewport.width(), m_viewport.height()) / 2.0;
    m_zoom.setPreset(entry);
    m_scroll = centre * (m_zoom.factor() / old) - QPointF(m_viewport.width(), m_viewport.height()) / 2.0;
    afterZoom();
}

void ViewerCore::zoomIn() {
    if (m_viewPage >= 1)
        zoomStep(ZoomModel::zoomInPercent(m_zoom.currentPercent()));
}

void ViewerCore::zoomOut() {
    if (m_viewPage >= 1)
        zoomStep(ZoomModel::zoomOutPercent(m_zoom.currentPercent()));
}

void ViewerCore::zoomStep(double percent) {
    const double old = m_zoom.factor();
    const QPointF centre = m_scroll + QPointF(m_viewport.width(), m_viewport.height()) / 2.0;
    if (!m_zoom.applyPercent(percent)) {
        ui().critical(QStringLiteral("Invalid zoom factor."));
        return;
    }
    m_scroll = centre * (m_zoom.factor() / old) - QPointF(m_viewport.width(), m_viewport.height()) / 2.0;
    afterZoom();
}

void ViewerCore::zoomOther() {
    if (m_viewPage < 1)
        return;
    frmInputZoomCore dialog(m_zoom.currentPercent());
    if (ui().showModal(dialog) != 1 || !dialog.result())
        return;
    if (!m_zoom.applyPercent(*dialog.result())) {
        ui().critical(QStringLiteral("Invalid zoom factor."));
        return;
    }
    afterZoom();
}

void ViewerCore::fit(FitMode mode) {
    if (m_viewPage < 1)
        return;
    m_zoom.setFit(mode, ZoomModel::fitFactor(viewDisplaySize(), QSizeF(m_viewport), mode));
    if (hasSettingsStore())
        settingsStore().save(kSettings, QStringLiteral("ZoomToFit"),
                             mode == FitMode::Width ? QStringLiteral("0") : QStringLiteral("2"));
    m_settings.zoomToFit = mode == FitMode::Width ? 0 : 2;
    g().options.set(QStringLiteral("ZoomToFit"), QString::number(m_settings.zoomToFit));
    m_scroll = QPointF();
    afterZoom();
}

void ViewerCore::viewDoubleClicked() {
    if (m_viewPage < 1 || m_annotationMode)
        return;
    int stored = m_settings.zoomToFit;
    if (hasSettingsStore())
        stored = settingsStore().getInt(kSettings, QStringLiteral("ZoomToFit"), 2);
    const FitMode mode = stored == 0 ? FitMode::Width : FitMode::Window;
    // The check mark follows the fit applied, so that the next page is fitted the same way.
    m_zoom.setFit(mode, ZoomModel::fitFactor(viewDisplaySize(), QSizeF(m_viewport), mode));
    m_scaleToGrey = true;
    setChecked(Ctl::PopScaleToGrey, true);
    m_scroll = QPointF();
    afterZoom();
}

void ViewerCore::dragZoom(QRectF rect) {
    if (m_viewPage < 1 || !mbZoomMode)
        return;
    rect = rect.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(m_viewport)));
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const double old = m_zoom.factor();
    const QPointF topLeftOnPage = rect.topLeft() - pageOrigin();  // in view pixels of the page at the old factor
    m_zoom.setDragFactor(ZoomModel::dragFactor(old, rect.size(), QSizeF(m_viewport)));
    m_scroll = topLeftOnPage * (m_zoom.factor() / old);
    afterZoom();
}

void ViewerCore::toggleScaleToGrey() {
    m_scaleToGrey = !m_scaleToGrey;
    setChecked(Ctl::PopScaleToGrey, m_scaleToGrey);
    m_lastOperation = LastOperation::ScaleToGrey;
    setEnabled(Ctl::PopUndo, true);
    setEnabled(Ctl::BtnUndo, true);
    requestImages();
    Q_EMIT viewChanged();
    Q_EMIT controlsChanged();
}

}  // namespace pagora
