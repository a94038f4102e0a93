// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QWheelEvent>
#include <chrono>
#include <cmath>

#include "viewer/PageRaster.h"
#include "viewer/ViewerCore.h"

namespace pagora {

namespace {
QPointF wholePixels(QPointF p) {
    return QPointF(std::round(p.x()), std::round(p.y()));
}
}  // namespace

PageView::PageView(ViewerCore& core, QWidget* parent) : QAbstractScrollArea(parent), m_core(core) {
    setObjectName(QStringLiteral("picImage"));
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The vertical scroll bar stays in place: a page fitted to the width would otherwise be
    // scaled twice whenever its height decides whether the bar shows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void PageView::refresh() {
    updateScrollBars();
    viewport()->setCursor(m_core.mbZoomMode ? Qt::CrossCursor : Qt::ArrowCursor);
    viewport()->update();
}

void PageView::updateScrollBars() {
    const QPointF max = m_core.maxScroll();
    const QPointF pos = m_core.scroll();
    m_settingScroll = true;
    horizontalScrollBar()->setRange(0, int(std::ceil(max.x())));
    verticalScrollBar()->setRange(0, int(std::ceil(max.y())));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(int(std::lround(pos.x())));
    verticalScrollBar()->setValue(int(std::lround(pos.y())));
    m_settingScroll = false;
}

void PageView::scrollContentsBy(int, int) {
    if (m_settingScroll)
        return;
    m_core.setScroll(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    viewport()->update();
}

void PageView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    m_core.setViewport(viewport()->size());
    updateScrollBars();
}

void PageView::paintNow() {
    viewport()->repaint();
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int page = m_core.viewPage();
    if (page < 1)
        return;
    const auto facts = m_core.factsOf(page);
    const QPointF origin = m_core.pageOrigin();
    const double factor = m_core.zoom().factor();
    if (!facts) {
        p.setPen(palette().color(QPalette::BrightText));
        p.drawText(viewport()->rect(), Qt::AlignCenter,
                   QStringLiteral("Page %1 cannot be read.\n%2").arg(page).arg(m_core.cache().errorOf(page)));
        return;
    }
    const QSize whole = PageImageCache::renderSize(*facts, factor);
    const QRectF pageRect(origin, QSizeF(whole));
    const bool grey = m_core.scaleToGrey();
    auto placeholder = [&](const QString& text) {
        p.fillRect(pageRect.intersected(QRectF(viewport()->rect())), Qt::white);
        p.setPen(Qt::gray);
        p.drawText(pageRect.intersected(QRectF(viewport()->rect())), Qt::AlignCenter, text);
    };
    if (factor < PageImageCache::kWholePageBelow) {
        bool marksInImage = false;
        QImage img;
        if (m_overlay.drawnIn) {
            PageImageCache::Decoration d = m_core.cache().decorated(page, whole, grey);
            if (!d.image.isNull() && m_overlay.drawnIn(d.drawn)) {
                img = std::move(d.image);
                marksInImage = true;
            }
        }
        if (img.isNull())
            img = m_core.cache().rendered(page, whole, grey);
        if (img.isNull() && !m_core.cache().isRendering(page, whole, grey)) {
            // Decoded but not yet scaled (the zoom just changed): scale it here, it is quick, and
            // keep it for the next paint. A worker already scaling it is waited for instead.
            if (const auto decoded = m_core.cache().decoded(page)) {
                img = raster::renderPage(decoded->image, whole, grey);
                m_core.cache().insertRendered(page, img, grey);
            }
        }
        if (img.isNull()) {
            const QString error = m_core.cache().errorOf(page);
            placeholder(error.isEmpty() ? QStringLiteral("Loading page %1 ...").arg(page)
                                        : QStringLiteral("Page %1 cannot be read.\n%2").arg(page).arg(error));
            return;
        }
        p.drawImage(wholePixels(origin), img);
        if (m_overlay.paint)
            m_overlay.paint(p, pageToView(), marksInImage);
        pagePainted();
        return;
    }
    const auto decoded = m_core.cache().decoded(page);
    if (!decoded) {
        const QString error = m_core.cache().errorOf(page);
        placeholder(error.isEmpty() ? QStringLiteral("Loading page %1 ...").arg(page)
                                    : QStringLiteral("Page %1 cannot be read.\n%2").arg(page).arg(error));
        return;
    }
    // Cut out only what is visible and let the painter enlarge it.
    const QRectF visible = pageRect.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty())
        return;
    const double sx = decoded->image.width() / pageRect.width();
    const double sy = decoded->image.height() / pageRect.height();
    const QRectF sourceF((visible.left() - origin.x()) * sx, (visible.top() - origin.y()) * sy, visible.width() * sx,
                         visible.height() * sy);
    const QRect source = sourceF.toAlignedRect().intersected(decoded->image.rect());
    const QImage cut = raster::cutOut(decoded->image, source);
    const QRectF target(origin.x() + source.x() / sx, origin.y() + source.y() / sy, source.width() / sx,
                        source.height() / sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform, grey);
    p.drawImage(target, cut);
    if (m_overlay.paint)
        m_overlay.paint(p, pageToView(), false);
    pagePainted();
}

QTransform PageView::pageToView() const {
    const int page = m_core.viewPage();
    const auto facts = page > 0 ? m_core.factsOf(page) : std::nullopt;
    if (!facts || facts->width < 1 || facts->height < 1)
        return {};
    const double factor = m_core.zoom().factor();
    const QSize whole = PageImageCache::renderSize(*facts, factor);
    // A whole page's image lies on whole pixels; the marks lie where its pixels are.
    const QPointF origin =
        factor < PageImageCache::kWholePageBelow ? wholePixels(m_core.pageOrigin()) : m_core.pageOrigin();
    return QTransform::fromScale(double(whole.width()) / facts->width, double(whole.height()) / facts->height) *
           QTransform::fromTranslate(origin.x(), origin.y());
}

void PageView::pagePainted() {
    ++m_pagePaints;
    m_lastPagePaintNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

void PageView::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() == Qt::RightButton) {
        Q_EMIT popupRequested(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton && !m_core.mbZoomMode && m_overlay.mouse && m_core.viewPage() > 0 &&
        m_overlay.mouse(0, pageToView().inverted().map(e->position()))) {
        m_overlayDrag = true;
        return;
    }
    if (e->button() == Qt::LeftButton && m_core.mbZoomMode && m_core.viewPage() > 0) {
        m_dragStart = e->position().toPoint();
        m_dragging = true;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_band->setGeometry(QRect(m_dragStart, QSize()));
        m_band->show();
    }
}

void PageView::mouseMoveEvent(QMouseEvent* e) {
    if (m_overlayDrag) {
        m_overlay.mouse(1, pageToView().inverted().map(e->position()));
        return;
    }
    if (!m_dragging || !m_band)
        return;
    // The rectangle stays inside the view.
    const QPoint p = e->position().toPoint();
    const QPoint kept(std::clamp(p.x(), 0, viewport()->width() - 1), std::clamp(p.y(), 0, viewport()->height() - 1));
    m_band->setGeometry(QRect(m_dragStart, kept).normalized());
}

void PageView::mouseReleaseEvent(QMouseEvent* e) {
    if (m_overlayDrag && e->button() == Qt::LeftButton) {
        m_overlayDrag = false;
        m_overlay.mouse(2, pageToView().inverted().map(e->position()));
        return;
    }
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const QRect r = m_band ? m_band->geometry() : QRect();
    if (m_band)
        m_band->hide();
    if (r.width() >= 1 && r.height() >= 1)
        m_core.dragZoom(QRectF(r));
}

void PageView::mouseDoubleClickEvent(QMouseEvent* e) {
    // With the annotation tools on, a double click is two clicks of the tool.
    if (e->button() == Qt::LeftButton && !m_core.mbZoomMode) {
        mousePressEvent(e);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_dragging = false;
        if (m_band)
            m_band->hide();
        m_core.viewDoubleClicked();
    }
}

void PageView::wheelEvent(QWheelEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    // A notch is 120; a touchpad sends it in small parts.
    m_zoomWheel += e->angleDelta().y();
    for (; m_zoomWheel >= 120; m_zoomWheel -= 120)
        m_core.wheelZoom(true);
    for (; m_zoomWheel <= -120; m_zoomWheel += 120)
        m_core.wheelZoom(false);
    e->accept();
}

}  // namespace pagora
