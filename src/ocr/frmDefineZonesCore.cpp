// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/frmDefineZonesCore.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "imaging/ImagingControl.h"

namespace pagora {

namespace {

// Shared by every core and empty until a window type registers itself.
frmDefineZonesCore::Runner& runner() {
    static frmDefineZonesCore::Runner r;
    return r;
}

// Handles and hits are found within this many screen pixels, whatever the zoom.
constexpr double kScreenTolerance = 4.0;

}  // namespace

void frmDefineZonesCore::setRunner(Runner r) {
    runner() = std::move(r);
}

// Without a runner no window is shown and 0 is returned.
int frmDefineZonesCore::execWidget(QWidget* parent) {
    return runner() ? runner()(*this, parent) : 0;
}

// Page numbers start at 1, so a lower page is raised to 1. The result starts as the given string
// and changes only in next(), so closing any other way hands the input back unchanged.
frmDefineZonesCore::frmDefineZonesCore(QString masterFile, int page, QString zoneString, bool showPageButtons)
    : m_file(std::move(masterFile)),
      m_page(std::max(page, 1)),
      m_given(std::move(zoneString)),
      m_showPageButtons(showPageButtons),
      m_result(m_given) {}

// Normalising lets a rope dragged in any direction give a positive rectangle. Zones are drawn with
// a red 3-pixel pen and a transparent back.
Annotation frmDefineZonesCore::zoneMark(const QRect& imageRect) {
    Annotation a;
    a.kind = AnnotationKind::Rectangle;
    a.rect = imageRect.normalized();
    a.penWidth = 3;
    a.penColour = qRgb(255, 0, 0);
    a.fillColour = qRgb(255, 255, 255);
    a.backStyle = backstyle::Transparent;
    return a;
}

// Entries are parsed one at a time, so an unreadable entry is skipped without losing the others,
// which parsing the whole string would do. Zones are drawn even when the page fails to load. The
// tool starts in Select when a zone was drawn, otherwise in Add.
bool frmDefineZonesCore::open(QString* error) {
    m_annotations.clear();
    m_layer = m_annotations.addLayer(QStringLiteral("Zones"));
    if (AnnotationLayer* l = m_annotations.layer(m_layer))
        l->tool = AnnotationTool::Rectangle;
    m_pageCount = ImagingControl::pageCount(m_file);
    const bool loaded = loadPage(m_page);
    if (!loaded && error)
        *error = m_loadError;

    // Each readable entry is drawn where it is; "0,0,0,0:" and an empty string draw nothing.
    bool any = false;
    if (!isEmptyZoneString(m_given)) {
        for (const QString& entry : m_given.split(QLatin1Char(':'))) {
            const std::optional<ZoneList> one = parseZoneList(entry);
            if (!one || one->empty())
                continue;
            editLayer().annotations.push_back(zoneMark(one->front().rect()));
            any = true;
        }
    }
    setMode(any ? Mode::Select : Mode::Add);
    return loaded;
}

// On failure the previous image and page number are kept and only the error is set; the canvas
// shows that error only when it has no image at all.
bool frmDefineZonesCore::loadPage(int page) {
    PageImage image;
    QString why;
    if (!ImagingControl::loadPage(m_file, page, &image, &why)) {
        m_loadError = QStringLiteral("Page %1 of %2 cannot be read: %3").arg(page).arg(m_file, why);
        return false;
    }
    m_loadError.clear();
    m_image = std::move(image);
    m_page = page;
    return true;
}

void frmDefineZonesCore::previousPage() {
    if (canGoBack())
        loadPage(m_page - 1);
}

void frmDefineZonesCore::nextPage() {
    if (canGoForward())
        loadPage(m_page + 1);
}

// The layer is made again if it has gone, so the reference returned always points at a live layer.
AnnotationLayer& frmDefineZonesCore::editLayer() {
    if (!m_annotations.layer(m_layer))
        m_layer = m_annotations.addLayer(QStringLiteral("Zones"));
    return *m_annotations.layer(m_layer);
}

// When the layer is missing, a static empty layer is returned, so zones() then gives an empty
// list.
const AnnotationLayer& frmDefineZonesCore::layer() const {
    static const AnnotationLayer none;
    const AnnotationLayer* l = m_annotations.layer(m_layer);
    return l ? *l : none;
}

// A mode switch ends any drag in progress. Add also clears the selection, so a later Delete
// removes nothing.
void frmDefineZonesCore::setMode(Mode mode) {
    m_mode = mode;
    AnnotationLayer& l = editLayer();
    l.tool = mode == Mode::Add ? AnnotationTool::Rectangle : AnnotationTool::Select;
    if (mode == Mode::Add)
        l.clearSelection();
    m_dragging = false;
    m_drag = Drag::None;
}

void frmDefineZonesCore::setZoom(double zoom) {
    if (zoom > 0 && std::isfinite(zoom))
        m_zoom = zoom;
}

// Example: at zoom 0.5 the view point (101, 40) becomes the image point (202, 80), rounded to the
// nearest pixel.
QPoint frmDefineZonesCore::toImage(QPointF viewPos) const {
    return QPoint(int(std::lround(viewPos.x() / m_zoom)), int(std::lround(viewPos.y() / m_zoom)));
}

QTransform frmDefineZonesCore::imageToView() const {
    return QTransform::fromScale(m_zoom, m_zoom);
}

void frmDefineZonesCore::press(QPointF viewPos) {
    const QPoint p = toImage(viewPos);
    m_start = m_last = p;
    m_dragging = true;
    AnnotationLayer& l = editLayer();
    if (m_mode == Mode::Add) {
        m_drag = Drag::Rope;
        m_rope = QRect(p, QSize(0, 0));
        return;
    }
    // The 4-screen-pixel tolerance expressed in image pixels: 16 at zoom 0.25, 2 at zoom 2, and
    // never less than 1. The single selected zone's handles are tried before any hit test, so a
    // handle lying over another zone still resizes.
    const int tolerance = std::max(1, int(std::lround(kScreenTolerance / m_zoom)));
    // A handle of the selected zone resizes it; a zone moves; empty page clears the selection.
    const std::vector<int> selected = AnnotationSelection::selectedIndexes(l);
    if (selected.size() == 1) {
        const QRect bounds = l.annotations.at(size_t(selected.front())).rect;
        const auto handle = AnnotationSelection::handleAt(bounds, p, tolerance);
        if (handle != AnnotationSelection::Handle::None) {
            m_drag = Drag::Resize;
            m_handle = handle;
            m_resizeIndex = selected.front();
            m_resizeFrom = bounds;
            return;
        }
    }
    const int hit = AnnotationSelection::hitTest(l, p, tolerance);
    if (hit >= 0) {
        // Pressing a zone that is already selected keeps the rest of the selection, so every
        // selected zone moves together.
        if (!l.annotations.at(size_t(hit)).selected)
            AnnotationSelection::selectOnly(l, hit);
        m_drag = Drag::Move;
        return;
    }
    l.clearSelection();
    m_drag = Drag::None;
    m_dragging = false;
}

// The rope is rebuilt from the press point on each move, so it can be dragged past its start. A
// move shifts zones by the step since the last event. A resize works from the bounds at press with
// the whole offset since press, so steps do not add up rounding errors.
void frmDefineZonesCore::move(QPointF viewPos) {
    if (!m_dragging)
        return;
    const QPoint p = toImage(viewPos);
    AnnotationLayer& l = editLayer();
    switch (m_drag) {
        case Drag::Rope:
            m_rope = QRect(QPoint(std::min(m_start.x(), p.x()), std::min(m_start.y(), p.y())),
                           QSize(std::abs(p.x() - m_start.x()), std::abs(p.y() - m_start.y())));
            break;
        case Drag::Move:
            for (int i : AnnotationSelection::selectedIndexes(l))
                translateAnnotation(l.annotations.at(size_t(i)), p - m_last);
            break;
        case Drag::Resize:
            if (m_resizeIndex >= 0 && m_resizeIndex < int(l.annotations.size()))
                l.annotations.at(size_t(m_resizeIndex)).rect =
                    AnnotationSelection::resized(m_resizeFrom, m_handle, p - m_start);
            break;
        case Drag::None:
            break;
    }
    m_last = p;
}

// The release point is applied as a last move. A rope becomes a zone only if it is at least 1
// pixel each way, so a plain click adds nothing.
void frmDefineZonesCore::release(QPointF viewPos) {
    if (!m_dragging)
        return;
    move(viewPos);
    const Drag drag = m_drag;
    m_dragging = false;
    m_drag = Drag::None;
    if (drag == Drag::Rope && m_rope.width() >= 1 && m_rope.height() >= 1)
        editLayer().annotations.push_back(zoneMark(m_rope));
    m_rope = QRect();
    m_resizeIndex = -1;
}

// Returns how many zones were removed, 0 when none was selected.
int frmDefineZonesCore::deleteSelected() {
    AnnotationLayer& l = editLayer();
    const auto before = l.annotations.size();
    std::erase_if(l.annotations, [](const Annotation& a) { return a.selected; });
    return int(before - l.annotations.size());
}

// Zone::fromRect gives right and bottom one past the rectangle. For example, (100, 200) with size
// 800 x 60 becomes "100,200,900,260:".
ZoneList frmDefineZonesCore::zones() const {
    ZoneList list;
    for (const Annotation& a : layer().annotations) {
        if (a.kind != AnnotationKind::Rectangle || !a.rect.isValid())
            continue;  // an element whose corners cannot be read
        list.push_back(Zone::fromRect(a.rect));
    }
    return list;
}

// Fixes the result string from the zones as they stand now; later edits do not change it unless
// this is called again.
void frmDefineZonesCore::next() {
    m_result = formatZoneList(zones());
    m_closedWithNext = true;
}

}  // namespace pagora
