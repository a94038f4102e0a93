// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAbstractScrollArea>
#include <QPoint>
#include <QTransform>
#include <functional>
#include <memory>

class QRubberBand;

namespace pagora {

class ViewerCore;

// picImage: the page view. Shows the viewed page at the core's zoom and
// scroll position; a left-button drag zooms to the dragged rectangle, a
// double click fits the page, the right button opens the page pop-up.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit PageView(ViewerCore& core, QWidget* parent = nullptr);

    // Brings scroll bars and picture up to date with the core.
    void refresh();
    // Paints once, now (benchmarks measure the time to a painted page).
    void paintNow();
    // How many paints showed the viewed page itself (not a placeholder), and when the last
    // one ended (steady clock, nanoseconds): benchmarks measure a key press to a painted page.
    int pagePaints() const { return m_pagePaints; }
    qint64 lastPagePaintNs() const { return m_lastPagePaintNs; }

    // The annotation tools over the page: they draw after the page and take the left button
    // when they want it (press 0, move 1, release 2; positions in page pixels).
    // A page image with the marks already drawn in (PageImageCache::decorated) is shown when
    // `drawnIn` finds that what it drew is what the page shows now; `paint` then draws only what
    // is not in the image (marksInImage).
    struct Overlay {
        std::function<void(QPainter&, const QTransform& pageToView, bool marksInImage)> paint;
        std::function<bool(int phase, QPointF pagePos)> mouse;
        std::function<bool(const std::shared_ptr<const void>& drawn)> drawnIn;
    };
    void setOverlay(Overlay overlay) { m_overlay = std::move(overlay); }
    // Page pixels to the view's coordinates (zoom, scroll, a fax page stretched down).
    QTransform pageToView() const;

  Q_SIGNALS:
    void popupRequested(QPoint globalPos);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // Ctrl+wheel zooms; the wheel alone scrolls the page.
    void wheelEvent(QWheelEvent* e) override;

  private:
    void updateScrollBars();

    ViewerCore& m_core;
    QRubberBand* m_band = nullptr;
    QPoint m_dragStart;
    bool m_dragging = false;
    bool m_settingScroll = false;
    int m_zoomWheel = 0;  // Ctrl+wheel turned by less than a notch so far
    Overlay m_overlay;
    bool m_overlayDrag = false;
    int m_pagePaints = 0;
    qint64 m_lastPagePaintNs = 0;
    void pagePainted();
};

}  // namespace pagora
