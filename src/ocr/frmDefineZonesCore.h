// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <functional>

#include "annotation/Annotation.h"
#include "annotation/AnnotationSelection.h"
#include "common/UserInterface.h"
#include "imaging/PageImage.h"
#include "ocr/ZoneList.h"

namespace pagora {

// The rules of frmDefineZones ("Pagora - Define Zones"): a page of a master image with its zones
// drawn as rectangles of one annotation layer. "+" ropes new zones, "S" selects a zone to move,
// resize (its handles) or delete (the Delete key). The mouse comes in view coordinates at the
// zoom the window shows; zones are kept in image pixels, whatever the zoom. "&Next" gives back
// the zones drawn; the close box gives back the zone string the window was given.
class frmDefineZonesCore : public ModalWindow {
  public:
    enum class Mode { Add, Select };

    frmDefineZonesCore(QString masterFile, int page, QString zoneString, bool showPageButtons);

    QString windowName() const override { return QStringLiteral("frmDefineZones"); }
    int execWidget(QWidget* parent) override;
    using Runner = std::function<int(frmDefineZonesCore&, QWidget*)>;
    static void setRunner(Runner runner);

    // Loads the page and draws the given zones; false with the reason when the page cannot be read
    // (the window then shows no page, and Next gives back the zones it was given).
    bool open(QString* error = nullptr);

    QString masterFile() const { return m_file; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    const PageImage& pageImage() const { return m_image; }
    QString loadError() const { return m_loadError; }
    bool pageButtonsVisible() const { return m_showPageButtons; }
    bool canGoBack() const { return m_page > 1; }
    bool canGoForward() const { return m_page < m_pageCount; }
    // "<" and ">": another page of the master image; the zones stay as they are.
    void previousPage();
    void nextPage();

    // "+" and "S".
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    // Screen pixels per image pixel (1.0 = 100 %).
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // View coordinates (the page's top-left at 0,0) to image pixels and back.
    QPoint toImage(QPointF viewPos) const;
    QTransform imageToView() const;

    // The mouse on the page (left button), in view coordinates.
    void press(QPointF viewPos);
    void move(QPointF viewPos);
    void release(QPointF viewPos);
    // The zone being roped (image pixels); empty when none.
    QRect ropeInProgress() const { return m_dragging && m_drag == Drag::Rope ? m_rope : QRect(); }
    // The Delete key: removes the selected zones; returns how many.
    int deleteSelected();

    // The zones as the annotation engine holds them (one layer of rectangles).
    const PageAnnotations& annotations() const { return m_annotations; }
    const AnnotationLayer& layer() const;
    // The zones in element order.
    ZoneList zones() const;

    // "&Next": the zone string rebuilt from the rectangles of the layer, in element order.
    void next();
    // The close box: the zone string stays as it was given.
    void closeBox() { m_closedWithNext = false; }
    bool closedWithNext() const { return m_closedWithNext; }
    // What the caller gets back.
    QString resultZones() const { return m_closedWithNext ? m_result : m_given; }
    int resultPage() const { return m_page; }

    // The rectangle a zone is drawn as (a transparent back, as the rectangle tool draws it).
    static Annotation zoneMark(const QRect& imageRect);

  private:
    enum class Drag { None, Rope, Move, Resize };
    bool loadPage(int page);
    AnnotationLayer& editLayer();

    QString m_file;
    int m_page = 1;
    QString m_given;
    bool m_showPageButtons = false;
    int m_pageCount = 0;
    PageImage m_image;
    QString m_loadError;
    Mode m_mode = Mode::Add;
    double m_zoom = 1.0;
    PageAnnotations m_annotations;
    int m_layer = 0;

    bool m_dragging = false;
    Drag m_drag = Drag::None;
    QPoint m_start;
    QPoint m_last;
    QRect m_rope;
    QRect m_resizeFrom;
    int m_resizeIndex = -1;
    AnnotationSelection::Handle m_handle = AnnotationSelection::Handle::None;

    bool m_closedWithNext = false;
    QString m_result;
};

}  // namespace pagora
