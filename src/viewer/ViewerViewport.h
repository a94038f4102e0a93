// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include "viewer/PageImageCache.h"
#include "viewer/ZoomModel.h"

namespace pagora {

class ViewerCore;

// The viewer's page view: the page in it, the viewport's size, scrolling, the visible
// part, zoom and fits, Scale To Grey and the "Zoom" panel's text. Owned by ViewerCore,
// which passes the user's actions on; it asks the core for page facts and decoded
// pages, and tells the window through the core's signals.
class ViewerViewport {
  public:
    explicit ViewerViewport(ViewerCore& core);

    int page() const { return m_page; }  // the page in the view, 0 when empty
    QSize size() const { return m_size; }
    QPointF scroll() const { return m_scroll; }
    const ZoomModel& zoom() const { return m_zoom; }
    bool scaleToGrey() const { return m_scaleToGrey; }
    QString panelText() const { return m_panelText; }
    // The params the cache renders the viewed page with.
    PageImageCache::ViewParams params() const;

    // --- the page in the view ---
    void clear();
    void show(int page);
    void setSize(QSize size);
    QSizeF displaySize();  // the page at 100 %, resolution corrected
    QSizeF scaledSize();   // the page at the current zoom
    QPointF maxScroll();
    void setScroll(QPointF pos);
    void scrollBy(QPointF delta) { setScroll(m_scroll + delta); }
    // Where the page's top left lies in the view (pages smaller than the view are centred).
    QPointF pageOrigin();
    // The visible part of the page as it is shown (Copy); null when no page is shown.
    QImage visiblePart();
    // The page on view changed in memory: fitted again, scrolled within it.
    void pageChanged();
    // A reload: the zoom the settings ask for; the zoom panel follows the page shown.
    void resetZoom(ZoomEntry fit);
    void updatePanel();
    // The fit or zoom in force applied to the page now shown.
    void applyFitOrZoom();

    // --- zoom ---
    void zoomPreset(ZoomEntry entry);
    void zoomIn();
    void zoomOut();
    void zoomOther();
    void fit(FitMode mode);
    void doubleClicked();
    void dragZoom(QRectF rectInView);

    // --- Scale To Grey ---
    void toggleScaleToGrey();
    // Set without counting as an operation (a reload, a fit by double click).
    void setScaleToGrey(bool on);

  private:
    void refit();
    void afterZoom();
    // Zoom In and Zoom Out: to a percentage, keeping the centre of the view where it is.
    void zoomStep(double percent);

    ViewerCore& m_core;
    int m_page = 0;
    QSize m_size{600, 450};
    QPointF m_scroll;
    ZoomModel m_zoom;
    bool m_scaleToGrey = true;
    QString m_panelText;
};

}  // namespace pagora
