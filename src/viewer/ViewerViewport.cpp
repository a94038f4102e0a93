// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's page view: the viewport, scrolling, the visible part, zoom and fits.
#include "viewer/ViewerViewport.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationRenderer.h"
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

ViewerViewport::ViewerViewport(ViewerCore& core) : m_core(core) {
    m_zoom.reset(ZoomEntry::FitWindow, 1.0);
}

void ViewerViewport::clear() {
    const bool had = m_page != 0;
    m_page = 0;
    if (had && m_core.m_services.pageShown)
        m_core.m_services.pageShown(0);
    m_scroll = QPointF();
    m_panelText.clear();
    Q_EMIT m_core.viewChanged();
}

void ViewerViewport::show(int page) {
    m_page = page;
    if (m_core.m_services.pageShown)
        m_core.m_services.pageShown(page);
    m_scroll = QPointF();
    if (m_zoom.isFit())
        refit();
    m_panelText = ZoomModel::panelText(m_zoom.factor());
    m_core.requestImages();
    Q_EMIT m_core.viewChanged();
    Q_EMIT m_core.panelsChanged();
}

PageImageCache::ViewParams ViewerViewport::params() const {
    PageImageCache::ViewParams params;
    params.fit = m_zoom.isFit();
    params.mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    params.factor = m_zoom.factor();
    params.viewport = m_size;
    params.grey = m_scaleToGrey;
    return params;
}

void ViewerViewport::setSize(QSize size) {
    if (size == m_size || size.isEmpty())
        return;
    m_size = size;
    if (m_page > 0 && m_zoom.isFit()) {
        refit();
        m_panelText = ZoomModel::panelText(m_zoom.factor());
        Q_EMIT m_core.panelsChanged();
    }
    setScroll(m_scroll);
    m_core.requestImages();
    Q_EMIT m_core.viewChanged();
}

QSizeF ViewerViewport::displaySize() {
    const auto f = m_core.factsOf(m_page);
    return f ? f->displaySize() : QSizeF();
}

QSizeF ViewerViewport::scaledSize() {
    return displaySize() * m_zoom.factor();
}

QPointF ViewerViewport::maxScroll() {
    const QSizeF s = scaledSize();
    // A page fitted to the view can come out a fraction of a pixel larger: that is no reason to scroll.
    auto beyond = [](double over) { return over < 0.5 ? 0.0 : over; };
    return QPointF(beyond(s.width() - m_size.width()), beyond(s.height() - m_size.height()));
}

void ViewerViewport::setScroll(QPointF pos) {
    const QPointF m = maxScroll();
    const QPointF clamped(std::clamp(pos.x(), 0.0, m.x()), std::clamp(pos.y(), 0.0, m.y()));
    if (clamped == m_scroll)
        return;
    m_scroll = clamped;
    Q_EMIT m_core.viewChanged();
}

QPointF ViewerViewport::pageOrigin() {
    const QSizeF s = scaledSize();
    const double x = s.width() < m_size.width() ? (m_size.width() - s.width()) / 2.0 : -m_scroll.x();
    const double y = s.height() < m_size.height() ? (m_size.height() - s.height()) / 2.0 : -m_scroll.y();
    return QPointF(x, y);
}

QImage ViewerViewport::visiblePart() {
    if (m_page < 1)
        return {};
    auto decoded = m_core.m_cache.decoded(m_page);
    if (!decoded) {
        // Copy is a command of its own: decoding here is fine.
        if (!m_core.m_index)
            return {};
        decoded = std::make_shared<DecodedPage>(TiffPageReader::decode(*m_core.m_index, m_page));
        if (!decoded->ok())
            return {};
    }
    const QSizeF display = decoded->facts.displaySize();
    const double f = m_zoom.factor();
    const QSizeF scaled = display * f;
    // The visible part in view pixels, then in page pixels.
    const QRectF visible(m_scroll, QSizeF(std::min<double>(m_size.width(), scaled.width() - m_scroll.x()),
                                          std::min<double>(m_size.height(), scaled.height() - m_scroll.y())));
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
    part = part.convertToFormat(QImage::Format_RGB32);
    // The page's marks are part of what is shown: the copy has them drawn in.
    PageAnnotations marks;
    const QByteArray block = m_core.shownAnnotations(m_page);
    if (!block.isEmpty() && AnnotationBlock::decode(block, &marks) && marks.hasVisibleAnnotations() &&
        source.width() > 0 && source.height() > 0) {
        QPainter painter(&part);
        AnnotationRenderer::Options options;
        options.pageToDevice =
            QTransform::fromTranslate(-source.x(), -source.y()) *
            QTransform::fromScale(double(out.width()) / source.width(), double(out.height()) / source.height());
        options.dpi = decoded->facts.yres;
        AnnotationRenderer::paint(painter, marks, options);
    }
    return part;
}

void ViewerViewport::refit() {
    const QSizeF d = displaySize();
    if (d.isEmpty())
        return;
    const FitMode mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    m_zoom.refit(ZoomModel::fitFactor(d, QSizeF(m_size), mode));
}

void ViewerViewport::applyFitOrZoom() {
    if (m_page < 1)
        return;
    const FitMode mode = m_zoom.checked() == ZoomEntry::FitWidth ? FitMode::Width : FitMode::Window;
    if (!m_zoom.isFit())
        m_zoom.reset(ZoomEntry::FitWindow, m_zoom.factor());
    m_zoom.setFit(mode, ZoomModel::fitFactor(displaySize(), QSizeF(m_size), mode));
    m_panelText = ZoomModel::panelText(m_zoom.factor());
    Q_EMIT m_core.panelsChanged();
}

// ---------------------------------------------------------------- zoom

void ViewerViewport::afterZoom() {
    // Every zoom command ends the one-step Undo.
    m_core.setEnabled(Ctl::PopUndo, false);
    m_core.setEnabled(Ctl::BtnUndo, false);
    m_panelText = ZoomModel::panelText(m_zoom.factor());
    setScroll(m_scroll);
    m_core.requestImages();
    Q_EMIT m_core.panelsChanged();
    Q_EMIT m_core.viewChanged();
    Q_EMIT m_core.controlsChanged();
}

void ViewerViewport::zoomPreset(ZoomEntry entry) {
    if (m_page < 1)
        return;
    const double old = m_zoom.factor();
    const QPointF centre = m_scroll + QPointF(m_size.width(), m_size.height()) / 2.0;
    m_zoom.setPreset(entry);
    m_scroll = centre * (m_zoom.factor() / old) - QPointF(m_size.width(), m_size.height()) / 2.0;
    afterZoom();
}

void ViewerViewport::zoomIn() {
    if (m_page >= 1)
        zoomStep(ZoomModel::zoomInPercent(m_zoom.currentPercent()));
}

void ViewerViewport::zoomOut() {
    if (m_page >= 1)
        zoomStep(ZoomModel::zoomOutPercent(m_zoom.currentPercent()));
}

void ViewerViewport::zoomStep(double percent) {
    const double old = m_zoom.factor();
    const QPointF centre = m_scroll + QPointF(m_size.width(), m_size.height()) / 2.0;
    if (!m_zoom.applyPercent(percent)) {
        ui().critical(QStringLiteral("Invalid zoom factor."));
        return;
    }
    m_scroll = centre * (m_zoom.factor() / old) - QPointF(m_size.width(), m_size.height()) / 2.0;
    afterZoom();
}

void ViewerViewport::zoomOther() {
    if (m_page < 1)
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

void ViewerViewport::fit(FitMode mode) {
    if (m_page < 1)
        return;
    m_zoom.setFit(mode, ZoomModel::fitFactor(displaySize(), QSizeF(m_size), mode));
    if (hasSettingsStore())
        settingsStore().save(kSettings, QStringLiteral("ZoomToFit"),
                             mode == FitMode::Width ? QStringLiteral("0") : QStringLiteral("2"));
    m_core.m_settings.zoomToFit = mode == FitMode::Width ? 0 : 2;
    g().options.set(QStringLiteral("ZoomToFit"), QString::number(m_core.m_settings.zoomToFit));
    m_scroll = QPointF();
    afterZoom();
}

void ViewerViewport::doubleClicked() {
    if (m_page < 1 || m_core.m_annotationMode)
        return;
    int stored = m_core.m_settings.zoomToFit;
    if (hasSettingsStore())
        stored = settingsStore().getInt(kSettings, QStringLiteral("ZoomToFit"), 2);
    const FitMode mode = stored == 0 ? FitMode::Width : FitMode::Window;
    // The check mark follows the fit applied, so that the next page is fitted the same way.
    m_zoom.setFit(mode, ZoomModel::fitFactor(displaySize(), QSizeF(m_size), mode));
    m_scaleToGrey = true;
    m_core.setChecked(Ctl::PopScaleToGrey, true);
    m_scroll = QPointF();
    afterZoom();
}

void ViewerViewport::dragZoom(QRectF rect) {
    if (m_page < 1 || !m_core.mbZoomMode)
        return;
    rect = rect.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(m_size)));
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const double old = m_zoom.factor();
    const QPointF topLeftOnPage = rect.topLeft() - pageOrigin();  // in view pixels of the page at the old factor
    m_zoom.setDragFactor(ZoomModel::dragFactor(old, rect.size(), QSizeF(m_size)));
    m_scroll = topLeftOnPage * (m_zoom.factor() / old);
    afterZoom();
}

void ViewerViewport::toggleScaleToGrey() {
    m_scaleToGrey = !m_scaleToGrey;
    m_core.setChecked(Ctl::PopScaleToGrey, m_scaleToGrey);
    m_core.m_lastOperation = ViewerCore::LastOperation::ScaleToGrey;
    m_core.setEnabled(Ctl::PopUndo, true);
    m_core.setEnabled(Ctl::BtnUndo, true);
    m_core.requestImages();
    Q_EMIT m_core.viewChanged();
    Q_EMIT m_core.controlsChanged();
}

void ViewerViewport::setScaleToGrey(bool on) {
    m_scaleToGrey = on;
    m_core.setChecked(Ctl::PopScaleToGrey, on);
}

void ViewerViewport::pageChanged() {
    if (m_zoom.isFit())
        refit();
    m_panelText = ZoomModel::panelText(m_zoom.factor());
    setScroll(m_scroll);
}

void ViewerViewport::resetZoom(ZoomEntry fit) {
    m_zoom.reset(fit, m_zoom.factor());
}

void ViewerViewport::updatePanel() {
    m_panelText = m_page > 0 ? ZoomModel::panelText(m_zoom.factor()) : QString();
}

}  // namespace pagora
