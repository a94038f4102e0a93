// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationSession.h"

#include <algorithm>
#include <cstdlib>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationRenderer.h"
#include "annotation/AnnotationSelection.h"
#include "annotation/LayerNames.h"
#include "imaging/PageImage.h"

namespace pagora {

namespace {

// A text box or note placed with a click (no drag) gets this size in page pixels.
const QSize kClickedBoxSize(600, 200);

// True for the tools whose mark is a rectangle spanned by the drag: rectangle, text, sticky note
// and stamp. For these, press starts the mark with a zero-size rect instead of points.
bool isBoxTool(AnnotationTool t) {
    return t == AnnotationTool::Rectangle || t == AnnotationTool::Text || t == AnnotationTool::Sticky ||
           t == AnnotationTool::RubberStamp;
}

}  // namespace

// Seeds one default-attribute entry for each toolbar tool that has a settings menu, except sticky
// note and highlight, keyed by its drawing tool. setDrawingDefaults later overwrites these
// entries.
AnnotationSession::AnnotationSession(QObject* parent) : QObject(parent) {
    for (AnnotationTool t : toolBarButtons()) {
        if (hasSettingsMenu(t) && t != AnnotationTool::Sticky && t != AnnotationTool::Highlight) {
            ToolDefaults d;
            d.tool = t;
            m_drawing.insert(int(drawingToolOf(t)), d);
        }
    }
    // Every push, undo or redo changes the stack index, so this single connection repaints after
    // any command without each caller emitting.
    connect(&m_undo, &QUndoStack::indexChanged, this, [this] { Q_EMIT repaintNeeded(); });
}

AnnotationSession::~AnnotationSession() = default;

// Looks the layer up by handle, so it is null when m_currentLayer is 0 or no layer has that
// handle; callers check before use.
AnnotationLayer* AnnotationSession::current() {
    return m_annotations.layer(m_currentLayer);
}

const AnnotationLayer* AnnotationSession::current() const {
    return m_annotations.layer(m_currentLayer);
}

// --- the page ---

void AnnotationSession::fileOpened(int pageCount) {
    // clear() resets only the page state, so the per-file records, the shown-layer list and the
    // deleted marks are emptied here as well.
    clear();
    m_records.clear();
    m_moLayers.clear();
    m_deleted.clear();
    // Records exist only in edit mode. Each slot starts as nullopt, meaning the page was never
    // left and will show every layer; a negative count gives no slots.
    if (m_context.editMode)
        m_records.resize(std::max(0, pageCount));
}

// Only grows: a smaller count keeps the existing slots.
void AnnotationSession::setPageCount(int pageCount) {
    if (m_context.editMode && pageCount > m_records.size())
        m_records.resize(pageCount);
}

void AnnotationSession::clear() {
    // Read before clearing, so the icon is switched off only when the page actually had marks.
    const bool had = hasAnnotations();
    m_undo.clear();
    m_annotations.clear();
    m_currentLayer = 0;
    m_tool = AnnotationTool::None;
    m_layerVisible = false;
    m_currentLayerHasAnnotation = false;
    m_drag = Drag::None;
    m_page = 0;
    m_unreadable = false;
    m_originalBlock.clear();
    if (had)
        Q_EMIT annotationIconChanged(false);
    Q_EMIT repaintNeeded();
}

bool AnnotationSession::enterPage(int page,
                                  const QByteArray& block,
                                  QSize pageSize,
                                  double dpi,
                                  bool layersWindowLoaded,
                                  QString* error) {
    clear();
    m_page = page;
    m_pageSize = pageSize;
    // A zero or negative dpi falls back to 300.
    m_dpi = dpi > 0 ? dpi : 300;
    m_moLayers.clear();
    std::optional<QStringList> record;
    // A record is read only in edit mode and for a page inside the record range; otherwise record
    // stays empty and every layer is shown after the load.
    if (m_context.editMode && page >= 1 && page <= m_records.size())
        record = m_records.at(page - 1);
    if (record)
        m_moLayers = *record;

    // 1. The marks arrive with the loading flag set; after the load every layer is shown, except
    // in edit mode the layers the page's record does not hold (the list's ticks follow the record).
    m_loading = true;
    PageAnnotations loaded;
    QString why;
    // Whatever decode leaves in loaded replaces the page's marks even on failure. The undecoded
    // block is kept so that blockForWrite and currentBlock return it byte for byte.
    const bool ok = AnnotationBlock::decode(block, &loaded, &why);
    m_annotations = std::move(loaded);
    m_unreadable = !ok;
    m_originalBlock = ok ? QByteArray() : block;
    // One loading step per mark, so a layer with three marks gets three calls. An empty layer gets
    // none and never sets m_currentLayerHasAnnotation.
    for (const AnnotationLayer& l : m_annotations.layers()) {
        for (size_t i = 0; i < l.annotations.size(); ++i)
            loadingStep(l.handle);
    }
    for (AnnotationLayer& l : m_annotations.layers()) {
        l.visible = true;
        // With a record, a layer is hidden unless the record lists the number parsed from its
        // name.
        if (record && !record->contains(parseLayerName(l.name).number))
            l.visible = false;
    }
    m_loading = false;
    // The reason is written only on failure and only when the caller passed somewhere to put it.
    if (!ok && error)
        *error = why;
    // A page not left before in this file: its record is what it shows now.
    if (m_context.editMode && !record)
        m_moLayers = shownLayerNumbers();

    // 2. and 3. The own layer: found (edit and stand-alone mode), made where the run draws at once.
    if (m_context.editMode || m_context.standAlone)
        m_currentLayer = lnFindOwnLayer();
    // Edit mode always ends up with a layer to draw on. Stand-alone mode makes one only when the
    // layers window is open; otherwise every layer, the own one included, is locked.
    if (m_context.editMode || (m_context.standAlone && layersWindowLoaded)) {
        // lnFindOwnLayer returns 0 when no layer name contains the marker (always so for an empty
        // marker), so a fresh layer is made.
        if (m_currentLayer == 0)
            m_currentLayer = lnGetNewLayer();
        m_annotations.setCurrentLayer(m_currentLayer);
        if (AnnotationLayer* l = current())
            l->tool = m_rememberedTool;
        m_tool = m_rememberedTool;
        // Besides locking, this makes the last layer whose parsed marker equals the session marker
        // current. That can differ from the layer lnFindOwnLayer found by its substring test.
        lxLockOlderLayers();
        Q_EMIT layersChanged();
    } else {
        // Viewing only: with every layer's tool set to None, press declines every click.
        lxLockAllLayers();
    }
    if (hasAnnotations())
        Q_EMIT annotationIconChanged(true);
    Q_EMIT repaintNeeded();
    return ok;
}

// Runs once per loaded mark. Outside interactive mode it also strips the tool from the mark's
// layer, so nothing can be drawn there.
void AnnotationSession::loadingStep(int layerHandle) {
    if (isOwnLayer(layerHandle))
        m_currentLayerHasAnnotation = true;
    if (!m_interactive) {
        if (AnnotationLayer* l = m_annotations.layer(layerHandle))
            l->tool = AnnotationTool::None;
    }
}

void AnnotationSession::leavePage() {
    // Only an edit-mode page, or a stand-alone page with a current layer, records its shown layers
    // and remembers the tool. lbSetCurrentLayerInfo itself stores nothing outside edit mode.
    if (m_context.editMode || (m_context.standAlone && m_currentLayer != 0)) {
        lbSetCurrentLayerInfo(shownLayerNumbers());
        const AnnotationLayer* l = current();
        m_rememberedTool = l ? l->tool : AnnotationTool::None;
        releaseCurrentLayer();
    }
    m_drag = Drag::None;
    // Commands are built with a pointer to m_annotations and a layer handle of this page, so the
    // stack is emptied before another page is loaded.
    m_undo.clear();
}

QByteArray AnnotationSession::blockForWrite() const {
    if (m_unreadable)
        return m_originalBlock;  // what cannot be read is never thrown away
    // A layer made for this visit that holds nothing is not written.
    std::vector<int> empty;
    // Empty own layers are collected first and removed from the copy afterwards, so the loop never
    // changes the container it walks.
    for (const AnnotationLayer& l : m_annotations.layers()) {
        if (l.annotations.empty() && isOwnLayer(l.handle))
            empty.push_back(l.handle);
    }
    // Works on a copy, so the page on screen keeps its visibility, active state and selection;
    // only the written block has every layer shown, active and unselected.
    PageAnnotations written = m_annotations;
    for (int h : empty)
        written.removeLayer(h);
    for (AnnotationLayer& l : written.layers()) {
        l.visible = true;
        l.active = true;
        l.clearSelection();
    }
    return AnnotationBlock::encode(written);
}

QByteArray AnnotationSession::currentBlock() const {
    // Unlike blockForWrite, this keeps empty own layers and the current visibility, active and
    // selection states.
    return m_unreadable ? m_originalBlock : AnnotationBlock::encode(m_annotations);
}

// --- layers ---

bool AnnotationSession::isOwnLayer(int handle) const {
    // An unknown handle, 0 included, is never own.
    const AnnotationLayer* l = m_annotations.layer(handle);
    return l && isOwnLayerName(l->name, m_context.sessionMarker);
}

int AnnotationSession::lnGetNewLayer() {
    m_loading = true;
    // The new layer's number is one past the layer count: with two layers, the new name carries 3.
    // The context's clock is used when it is set; otherwise the system time is used.
    const int n = m_annotations.layerCount() + 1;
    const QDateTime now = m_context.clock ? m_context.clock() : QDateTime::currentDateTime();
    const QString name =
        makeLayerName(m_context.sessionMarker, n, now, layerNameTail(m_context.dmsMode, now, m_context.userFullName));
    // The new layer becomes current. m_layerVisible stays false until operatorAdded or afterEdit
    // flips it and asks for the layers list to be rebuilt.
    const int handle = m_annotations.addLayer(name);
    m_currentLayer = handle;
    m_layerVisible = false;
    m_loading = false;
    return handle;
}

int AnnotationSession::lnFindOwnLayer() {
    for (const AnnotationLayer& l : m_annotations.layers()) {
        // Substring test on the whole name, unlike lxLockOlderLayers, which compares the parsed
        // marker. The first match wins.
        if (!m_context.sessionMarker.isEmpty() && l.name.contains(m_context.sessionMarker)) {
            m_layerVisible = true;
            return l.handle;
        }
    }
    m_layerVisible = false;
    return 0;
}

void AnnotationSession::lxLockOlderLayers() {
    for (AnnotationLayer& l : m_annotations.layers()) {
        // Every layer of another marker is made inactive and loses its tool. Layers of this run
        // are left as they are, and the loop leaves the last of them current.
        if (parseLayerName(l.name).marker != m_context.sessionMarker) {
            l.active = false;
            l.tool = AnnotationTool::None;
        } else {
            m_annotations.setCurrentLayer(l.handle);
            m_currentLayer = l.handle;
        }
    }
}

void AnnotationSession::lxLockAllLayers() {
    for (AnnotationLayer& l : m_annotations.layers()) {
        l.active = false;
        l.tool = AnnotationTool::None;
    }
}

// Unlike setLayerShown, this does not touch the edit-mode record m_moLayers.
void AnnotationSession::lxShowAllLayers() {
    for (AnnotationLayer& l : m_annotations.layers()) {
        l.visible = true;
        l.active = true;
    }
}

// Editing ends but the handle stays current; dropCurrentLayer below also resets it to 0.
void AnnotationSession::releaseCurrentLayer() {
    if (AnnotationLayer* l = current())
        l->tool = AnnotationTool::None;
    m_tool = AnnotationTool::None;
    m_drag = Drag::None;
}

void AnnotationSession::dropCurrentLayer() {
    releaseCurrentLayer();
    m_annotations.setCurrentLayer(0);
    m_currentLayer = 0;
}

void AnnotationSession::setLayerShown(int handle, bool shown) {
    if (AnnotationLayer* l = m_annotations.layer(handle)) {
        l->visible = shown;
        // The record of the page follows what it shows (edit mode).
        const QString n = parseLayerName(l->name).number;
        // Only numbered layers take part. Showing adds the number once; hiding removes every copy.
        if (m_context.editMode && !n.isEmpty()) {
            if (shown && !m_moLayers.contains(n))
                m_moLayers << n;
            else if (!shown)
                m_moLayers.removeAll(n);
        }
        Q_EMIT repaintNeeded();
    }
}

void AnnotationSession::setLayerActive(int handle, bool active) {
    if (AnnotationLayer* l = m_annotations.layer(handle))
        l->active = active;
}

QStringList AnnotationSession::shownLayerNumbers() const {
    QStringList numbers;
    for (const AnnotationLayer& l : m_annotations.layers()) {
        const QString n = parseLayerName(l.name).number;
        // Numbers are kept in layer order, each once, even when several shown layers share a
        // number.
        if (l.visible && !n.isEmpty() && !numbers.contains(n))
            numbers << n;
    }
    return numbers;
}

bool AnnotationSession::lbSetCurrentLayerInfo(const QStringList& layers) {
    // Outside edit mode or for a page out of range, nothing is stored. Storing turns the slot from
    // nullopt into a list, so hasLayerRecord becomes true for the page.
    if (!m_context.editMode || m_page < 1 || m_page > m_records.size())
        return false;
    m_records[m_page - 1] = layers;
    return true;
}

bool AnnotationSession::lbGetCurrentLayerInfo(QStringList* layers, int page) const {
    if (!m_context.editMode || page < 1 || page > m_records.size())
        return false;
    // A page never left reads as an empty list, still returning true; hasLayerRecord tells the two
    // cases apart.
    if (layers)
        *layers = m_records.at(page - 1).value_or(QStringList());
    return true;
}

// --- tools ---

void AnnotationSession::setCurrentTool(AnnotationTool tool) {
    m_tool = tool;
    if (AnnotationLayer* l = current())
        l->tool = tool;
    // Only the Select tool keeps selections. Any other tool clears them in every layer, not just
    // the current one.
    if (tool != AnnotationTool::Select) {
        for (AnnotationLayer& l : m_annotations.layers())
            l.clearSelection();
    }
    // Switching tools mid-drag abandons the drag: the mark in progress is no longer shown, and
    // release finds nothing to do.
    m_drag = Drag::None;
    Q_EMIT repaintNeeded();
}

void AnnotationSession::setDrawingDefaults(const ToolDefaults& defaults) {
    m_drawing[int(drawingToolOf(defaults.tool))] = defaults;
}

const ToolDefaults& AnnotationSession::drawingDefaults(DrawingTool tool) const {
    // A tool without an entry gets a default-constructed ToolDefaults. The static lets a reference
    // be returned for that case.
    static const ToolDefaults none;
    const auto it = m_drawing.constFind(int(tool));
    return it == m_drawing.constEnd() ? none : *it;
}

// --- the mouse ---

bool AnnotationSession::press(QPoint pos) {
    AnnotationLayer* layer = current();
    // Declines when not interactive, when the block was unreadable (blockForWrite would write the
    // original bytes anyway), with no current layer, or when the current layer has no tool.
    if (!m_interactive || m_unreadable || !layer || layer->tool == AnnotationTool::None)
        return false;
    const AnnotationTool tool = layer->tool;
    m_dragStart = m_dragLast = pos;
    if (tool == AnnotationTool::Select) {
        // Clicking an unselected mark makes it the only selection. Clicking one already selected
        // keeps the whole selection, so all selected marks move together.
        const int hit = AnnotationSelection::hitTest(*layer, pos);
        if (hit >= 0) {
            if (!layer->annotations.at(size_t(hit)).selected)
                AnnotationSelection::selectOnly(*layer, hit);
            m_drag = Drag::Move;
            ++m_dragId;  // each drag is one step of Undo
        } else {
            layer->clearSelection();
            // A 1 x 1 area at the press point, so a select-area drag has a rectangle before the
            // pointer moves.
            m_area = QRect(pos, QSize(1, 1));
            m_drag = Drag::SelectArea;
        }
        Q_EMIT repaintNeeded();
        return true;
    }
    // A tool that neither selects nor draws leaves the press to the viewer.
    if (!isDrawingTool(tool))
        return false;
    const ToolDefaults& d = drawingDefaults(drawingToolOf(tool));
    Annotation a;
    a.kind = kindOfTool(tool);
    a.penWidth = d.penWidth;
    a.penColour = colourFromBgr(d.penColour);
    a.fillColour = colourFromBgr(d.fillColour);
    a.textColour = colourFromBgr(d.textColour);
    a.backColour = colourFromBgr(d.backColour);
    a.fillStyle = d.fillStyle;
    a.backStyle = d.backStyle;
    a.penStyle = d.penStyle;
    a.font = d.font;
    // A line starts as two equal points, so move can overwrite the second one. Box tools start
    // with an empty rect at the press; strokes start with one point and grow.
    if (tool == AnnotationTool::Line)
        a.points = {pos, pos};
    else if (isBoxTool(tool))
        a.rect = QRect(pos, QSize(0, 0));
    else
        a.points = {pos};
    m_inProgress = a;
    m_drag = Drag::Draw;
    Q_EMIT repaintNeeded();
    return true;
}

void AnnotationSession::move(QPoint pos) {
    switch (m_drag) {
        case Drag::Draw:
            if (m_inProgress.kind == AnnotationKind::Line)
                m_inProgress.points[1] = pos;
            else if (isStrokeKind(m_inProgress.kind)) {
                // Repeated positions are skipped, so a pointer event without movement adds no
                // point.
                if (m_inProgress.points.isEmpty() || m_inProgress.points.back() != pos)
                    m_inProgress.points.append(pos);
            } else {
                // The box spans from the press to the pointer.
                const QPoint tl(std::min(m_dragStart.x(), pos.x()), std::min(m_dragStart.y(), pos.y()));
                m_inProgress.rect =
                    QRect(tl, QSize(std::abs(pos.x() - m_dragStart.x()), std::abs(pos.y() - m_dragStart.y())));
            }
            break;
        case Drag::Move:
            if (AnnotationLayer* l = current(); l && pos != m_dragLast) {
                // Each pointer step pushes a move by that step's delta, all carrying this drag's
                // id. For example, going from (10,10) to (13,8) moves the selection by (3,-2).
                m_undo.push(new MoveAnnotationsCommand(&m_annotations, m_currentLayer,
                                                       AnnotationSelection::selectedIndexes(*l), pos - m_dragLast,
                                                       m_dragId));
                afterEdit();
            }
            break;
        case Drag::SelectArea:
            // Normalised, so dragging up or left still gives a positive width and height.
            m_area = QRect(m_dragStart, pos).normalized();
            break;
        case Drag::None:
            return;
    }
    m_dragLast = pos;
    Q_EMIT repaintNeeded();
}

void AnnotationSession::release(QPoint pos) {
    if (m_drag == Drag::None)
        return;
    // The final position is applied as one more move, so a release without an earlier move still
    // updates the mark or area.
    move(pos);
    const Drag drag = m_drag;
    // The drag is reset before any prompt, so move and release events arriving while askText runs
    // find no drag.
    m_drag = Drag::None;
    if (drag == Drag::SelectArea) {
        // selectArea ignores an area without width or height, so a click on empty page just keeps
        // the selection that press cleared.
        selectArea(m_area);
        m_area = QRect();
        Q_EMIT repaintNeeded();
        return;
    }
    if (drag != Drag::Draw)
        return;
    Annotation a = m_inProgress;
    const AnnotationTool tool = toolOfKind(a.kind);
    // A line with equal ends, or a rectangle without width or height, is dropped without pushing a
    // command.
    if (a.kind == AnnotationKind::Line && a.points.at(0) == a.points.at(1))
        return;
    if (a.kind == AnnotationKind::Rectangle && (a.rect.width() < 1 || a.rect.height() < 1))
        return;
    if (a.kind == AnnotationKind::Text || a.kind == AnnotationKind::Sticky) {
        // Example: a click, or a drag under 4 pixels either way, gives a 600 x 200 box with its
        // top-left at the press.
        if (a.rect.width() < 4 || a.rect.height() < 4)
            a.rect = QRect(m_dragStart, kClickedBoxSize);
        const std::optional<QString> text = askText ? askText(tool) : std::nullopt;
        // With no callback, a cancel or an empty answer, the mark is discarded.
        if (!text || text->isEmpty()) {
            Q_EMIT repaintNeeded();
            return;
        }
        a.text = *text;
    }
    if (a.kind == AnnotationKind::RubberStamp) {
        a.text = stampText();
        if (a.text.isEmpty()) {
            Q_EMIT repaintNeeded();
            return;
        }
        if (a.rect.width() < 4 || a.rect.height() < 4) {
            // A click places the stamp at the size of its text.
            const double px = fontPixelSize(a.font, m_dpi);
            const QStringList lines = a.text.split(QStringLiteral("\r\n"));
            int longest = 0;
            for (const QString& l : lines)
                longest = std::max(longest, int(l.size()));
            // Example: with px 40 and two lines whose longest has 10 characters, the width is
            // 10*40*0.62+40 = 288 and the height is 2*40*1.25+20 = 120. Lines are split on CR LF
            // only.
            a.rect = QRect(m_dragStart, QSize(int(longest * px * 0.62 + px), int(lines.size() * px * 1.25 + px / 2)));
        }
    }
    // New marks are drawn a little larger than dragged.
    enlargeNewAnnotation(a);
    // Added through the undo stack so Undo removes it; operatorAdded then updates the icon, the
    // layer state and the signals.
    m_undo.push(new AddAnnotationsCommand(&m_annotations, m_currentLayer, {a}));
    operatorAdded(a);
}

std::optional<Annotation> AnnotationSession::markInProgress() const {
    if (m_drag != Drag::Draw)
        return std::nullopt;
    return m_inProgress;
}

QRect AnnotationSession::selectAreaInProgress() const {
    return m_drag == Drag::SelectArea ? m_area : QRect();
}

void AnnotationSession::operatorAdded(const Annotation&) {
    // The push has already added the mark, so a count of 1 means the page had none before and the
    // icon is switched on.
    const bool hadIcon = m_annotations.annotationCount() > 1;
    if (!hadIcon)
        Q_EMIT annotationIconChanged(true);
    bool rebuild = false;
    if (AnnotationLayer* l = current()) {
        // Drawing on a layer that is not this run's own locks that layer right after the one mark:
        // its tool is removed and it is made inactive.
        if (!isOwnLayer(l->handle)) {
            l->tool = AnnotationTool::None;
            l->active = false;
            m_tool = AnnotationTool::None;
        } else if (m_interactive) {
            l->active = true;
        }
        // A hidden layer becomes shown and, in edit mode, its number joins the record, so the new
        // mark is visible and the record matches.
        if (!l->visible) {
            l->visible = true;
            const QString n = parseLayerName(l->name).number;
            if (m_context.editMode && !n.isEmpty() && !m_moLayers.contains(n))
                m_moLayers << n;
            rebuild = true;
        }
    }
    // False after lnGetNewLayer, or when no own layer was found; the first mark flips it and asks
    // for the layers list to be rebuilt.
    if (!m_layerVisible) {
        m_layerVisible = true;
        rebuild = true;
    }
    if (rebuild)
        Q_EMIT layersChanged();
    Q_EMIT pageChanged();
    Q_EMIT repaintNeeded();
}

void AnnotationSession::afterEdit() {
    if (!m_layerVisible) {
        m_layerVisible = true;
        Q_EMIT layersChanged();
    }
    Q_EMIT pageChanged();
}

int AnnotationSession::selectArea(const QRect& area) {
    AnnotationLayer* l = current();
    // An area without width or height selects nothing and leaves the selection untouched.
    if (!l || area.width() <= 0 || area.height() <= 0)
        return 0;
    const int n = AnnotationSelection::selectInRect(*l, area);
    Q_EMIT repaintNeeded();
    return n;
}

int AnnotationSession::deleteSelected() {
    AnnotationLayer* l = current();
    if (!l)
        return 0;
    const std::vector<int> indexes = AnnotationSelection::selectedIndexes(*l);
    if (indexes.empty())
        return 0;
    // Copied before the command removes them, in ascending index order.
    for (int i : indexes)
        m_deleted.append(l->annotations.at(size_t(i)));
    m_undo.push(new DeleteAnnotationsCommand(&m_annotations, m_currentLayer, indexes));
    // The push has already removed the marks, so the count reflects the deletion.
    if (!hasAnnotations())
        Q_EMIT annotationIconChanged(false);
    afterEdit();
    return int(indexes.size());
}

bool AnnotationSession::copySelected() {
    const AnnotationLayer* l = current();
    return l && AnnotationClipboard::copySelected(*l);
}

bool AnnotationSession::paste() {
    AnnotationLayer* l = current();
    if (!l || AnnotationClipboard::isEmpty())
        return false;
    l->clearSelection();
    const bool had = hasAnnotations();
    // Pasted marks are offset by (20,20) page pixels. The layer's selection was cleared first, so
    // any marks the clipboard returns as selected are the only selected ones.
    m_undo.push(new AddAnnotationsCommand(&m_annotations, m_currentLayer, AnnotationClipboard::pasted(QPoint(20, 20))));
    if (!had)
        Q_EMIT annotationIconChanged(true);
    afterEdit();
    return true;
}

void AnnotationSession::enlargeLastAgain() {
    AnnotationLayer* l = current();
    if (!l || l->annotations.empty())
        return;
    // Enlarges a copy of the last mark and pushes it as a change at index size-1, so repeated
    // calls enlarge it further and each one can be undone.
    Annotation changed = l->annotations.back();
    enlargeNewAnnotation(changed);
    m_undo.push(new ChangeAnnotationCommand(&m_annotations, {m_currentLayer, int(l->annotations.size()) - 1}, changed));
    afterEdit();
}

int AnnotationSession::currentLayerCount() const {
    const AnnotationLayer* l = current();
    return l ? int(l->annotations.size()) : 0;
}

bool AnnotationSession::burnCurrentLayer(PageImage& image, bool blackAndWhiteFirst, QString* error) {
    AnnotationLayer* l = current();
    if (!l || l->annotations.empty())
        return false;
    std::vector<Annotation> marks = l->annotations;
    // Converted only for a 1-bit image, and only on copies; the layer's own marks stay unchanged
    // for m_deleted.
    if (blackAndWhiteFirst && image.bitsPerPixel() == 1) {
        for (Annotation& a : marks)
            a = AnnotationRenderer::blackAndWhite(a);
    }
    // Each mark is burnt once, in drawing order.
    if (!AnnotationRenderer::burnIn(image, marks, error))
        return false;
    // Reached only when burnIn succeeded; on failure the layer is untouched. The layer is emptied
    // directly rather than through a command, and the stack is cleared because its commands were
    // recorded against marks that are now gone.
    for (const Annotation& a : l->annotations)
        m_deleted.append(a);
    l->annotations.clear();
    m_undo.clear();
    if (!hasAnnotations())
        Q_EMIT annotationIconChanged(false);
    Q_EMIT pageChanged();
    Q_EMIT repaintNeeded();
    return true;
}

}  // namespace pagora
