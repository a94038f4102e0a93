// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/ViewerAnnotations.h"

#include <QPainter>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationRenderer.h"
#include "imaging/ImagingControl.h"
#include "imaging/PageImage.h"
#include "imaging/TiffFormat.h"
#include "imaging/TiffReader.h"
#include "settings/SettingsStore.h"
#include "startup/Globals.h"
#include "viewer/PageImageCache.h"
#include "viewer/ViewerCore.h"

namespace pagora {

// m_session is declared before m_toolbar, m_palette and m_layers, so it is constructed before they
// receive it. The run context is copied from the globals once; only the user's full name is
// refreshed later, in enterViewedPage.
ViewerAnnotations::ViewerAnnotations(ViewerCore& core, SettingsStore& store, QObject* parent)
    : QObject(parent),
      m_core(core),
      m_store(store),
      m_toolbar(AnnotationToolbarCore::Place::Viewer, m_session, store),
      m_palette(AnnotationToolbarCore::Place::Palette, m_session, store),
      m_layers(m_session) {
    const Globals& G = g();
    AnnotationRunContext& c = m_session.context();
    c.sessionMarker = G.gcSessionMarker;
    c.standAlone = G.gbStandAlone;
    c.editMode = G.gbEditMode;
    // Documents go through the DMS path in both batch and edit mode.
    c.dmsMode = G.gbBatchMode || G.gbEditMode;
    c.userFullName = G.gcUserFullName;

    m_core.services().pageShown = [this](int page) { pageShown(page); };
    m_core.services().viewedImageChanged = [this] { viewedImageChanged(); };
    m_core.services().deleteSelectedAnnotations = [this] { m_session.deleteSelected(); };
    m_core.services().annotationUndo = [this](bool redo) { return undoMarks(redo); };
    m_core.commandTable().add({Ctl::PopPasteAnnotation}, [this](CommandTarget) { pasteAnnotation(); });

    // The decorator is a static function that holds no pointer to this object, so the cache can
    // keep it after this object is destroyed.
    m_core.cache().setDecorator(drawStoredMarks);
    connect(&m_session, &AnnotationSession::pageChanged, this, &ViewerAnnotations::marksChanged);
    connect(&m_session, &AnnotationSession::repaintNeeded, this, &ViewerAnnotations::repaintNeeded);
    connect(&m_session, &AnnotationSession::annotationIconChanged, this, &ViewerAnnotations::annotationIconChanged);
    connect(&m_toolbar, &AnnotationToolbarCore::changed, this,
            [this] { m_core.annotationSelectDown = m_toolbar.pressed(AnnotationTool::Select); });

    for (AnnotationToolbarCore* bar : {&m_toolbar, &m_palette}) {
        AnnotationToolbarHost& h = bar->host();
        // Both bars share this hook. layersWindowLoaded follows the request even when no window
        // hook is set, and the list is rebuilt on show, with the focus moved.
        h.showLayersWindow = [this](bool show) {
            if (showLayersWindow)
                showLayersWindow(show);
            layersWindowLoaded = show;
            if (show)
                m_layers.lxRefreshLayers();
        };
        h.showLastLayerOnly = [this] { m_layers.showLastOnly(); };
        // Every layer is shown in the session, then the list is rebuilt without moving the focus
        // and the view repainted.
        h.showAllLayers = [this] {
            m_session.lxShowAllLayers();
            m_layers.lxRefreshLayers(true);
            Q_EMIT repaintNeeded();
        };
        // ensureStorePage runs first so the store holds the page on view. Nothing is returned when
        // there is no image or the image belongs to a page other than the session's, so burn-in
        // never uses another page.
        h.takePageImage = [this]() -> std::optional<PageImage> {
            m_core.ensureStorePage();
            const PageImage& image = m_core.store().viewedImage();
            if (image.isNull() || m_core.store().mnViewedPage() != m_session.page())
                return std::nullopt;
            return image;
        };
        // The burnt copy takes the current block before it becomes the viewed image.
        // m_ownImageChange stays set while the core reports the change, so viewedImageChanged does
        // not reload the marks. marksChanged then stores the block and enables saving.
        h.putPageImage = [this](const PageImage& burnt) {
            PageImage image = burnt;
            image.setAnnotations(m_session.currentBlock());
            m_core.store().setViewedImage(std::move(image));
            m_ownImageChange = true;
            m_core.viewedImageChanged();
            m_ownImageChange = false;
            marksChanged();
        };
    }
}

// The page cache keeps its decorator (it holds nothing of this object): the viewer may be gone first.
ViewerAnnotations::~ViewerAnnotations() = default;

// Returns an empty decoration when the page has no block, the page size is zero, decoding fails,
// or no mark is shown. Every layer is made visible, as on entering a page. The dpi falls back to
// 300 when the page has no y resolution. For example, a 2480-pixel-wide page scaled to 620 pixels
// is drawn at 0.25.
PageImageCache::Decoration ViewerAnnotations::drawStoredMarks(const TiffPageIndex& index,
                                                              int page,
                                                              const PageFacts& facts,
                                                              const QImage& scaled) {
    PageImageCache::Decoration out;
    const QByteArray block = index.fieldBytes(page, tiff::PagoraAnnotations);
    PageAnnotations marks;
    if (block.isEmpty() || facts.width < 1 || facts.height < 1 || !AnnotationBlock::decode(block, &marks))
        return out;
    for (AnnotationLayer& layer : marks.layers())
        layer.visible = true;
    auto drawn = std::make_shared<DrawnMarks>();
    drawn->page = page;
    drawn->dpi = facts.yres > 0 ? facts.yres : 300;
    drawn->marks = shownMarks(marks);
    if (drawn->marks.empty())
        return out;
    // The scaled image is converted to RGB32 because QPainter cannot draw on some formats, such as
    // indexed images.
    QImage image = scaled.convertToFormat(QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is moved out.
        QPainter painter(&image);
        AnnotationRenderer::Options o;
        o.pageToDevice =
            QTransform::fromScale(double(scaled.width()) / facts.width, double(scaled.height()) / facts.height);
        o.dpi = drawn->dpi;
        AnnotationRenderer::paint(painter, marks, o);
    }
    out.image = std::move(image);
    out.drawn = std::move(drawn);
    return out;
}

// Collects the marks of the visible layers in layer order. showsDrawn compares in this same order.
std::vector<Annotation> ViewerAnnotations::shownMarks(const PageAnnotations& annotations) {
    std::vector<Annotation> marks;
    for (const AnnotationLayer& layer : annotations.layers())
        if (layer.visible)
            marks.insert(marks.end(), layer.annotations.begin(), layer.annotations.end());
    return marks;
}

// The cached image stands for the view only when the page and dpi match and the session's visible
// marks equal the drawn list in order, with none selected. For example, with 3 marks drawn: 3
// equal marks give true, and 4 marks return false once i reaches 3. With 2 marks, i ends at 2,
// which is not 3, so the answer is false.
bool ViewerAnnotations::showsDrawn(const DrawnMarks& drawn) const {
    if (drawn.page != m_session.page() || drawn.dpi != m_session.dpi())
        return false;
    size_t i = 0;
    for (const AnnotationLayer& layer : m_session.pageAnnotations().layers()) {
        if (!layer.visible)
            continue;
        for (const Annotation& mark : layer.annotations) {
            if (mark.selected || i >= drawn.marks.size() || mark != drawn.marks[i])
                return false;
            ++i;
        }
    }
    return i == drawn.marks.size();
}

// --- the viewer's commands ---

void ViewerAnnotations::setAnnotationMode(bool on) {
    m_mode = on;
    m_session.clearDeletedAnnotations();
    // The page pop-up offers Paste Annotation while the tools are on.
    m_core.controls().setVisible(Ctl::PopPasteAnnotation, on);
    m_core.controls().setEnabled(Ctl::PopPasteAnnotation, on);
    if (on) {
        // Undo belongs to the page operations; the marks have their own.
        m_core.controls().setEnabled(Ctl::PopUndo, false);
        m_core.controls().setEnabled(Ctl::BtnUndo, false);
        const AnnotationLayer* layer = m_session.pageAnnotations().layer(m_session.mnCurrentLayer());
        // Tools are enabled only when the current layer is not locked; a missing layer counts as
        // unlocked. Layer number 0 means no current layer, so a new layer is made before the tools
        // come on.
        if (!(layer && layer->locked)) {
            if (m_session.mnCurrentLayer() == 0)
                m_session.lnGetNewLayer();
            m_toolbar.enableTools(true);
            m_palette.enableTools(true);
        }
        m_toolbar.updateSettings();
        m_session.setInteractive(true);
        if (showPaletteWindow)
            showPaletteWindow(true);
        if (!m_paletteActivated) {
            // The palette's first activation gives every drawing tool its keys.
            m_paletteActivated = true;
            m_palette.applyAllTools();
        }
        m_palette.refreshStampMenu();
    } else {
        // Turning the mode off closes the layers window only when it is loaded. It also clears the
        // tool and stops the session from taking the mouse.
        if (layersWindowLoaded && showLayersWindow)
            showLayersWindow(false);
        layersWindowLoaded = false;
        m_toolbar.enableTools(false);
        m_palette.enableTools(false);
        m_session.setCurrentTool(AnnotationTool::None);
        m_session.setInteractive(false);
        if (showPaletteWindow)
            showPaletteWindow(false);
    }
    // The viewer is told the controls changed only after every enable and visible flag is set.
    Q_EMIT m_core.controlsChanged();
    Q_EMIT repaintNeeded();
}

// The tools are disabled only when Select is enabled on the viewer's tool bar. The palette is
// hidden only when the mode was on. The current layer is dropped in every case.
void ViewerAnnotations::annotationToolsOff() {
    if (m_toolbar.enabled(AnnotationTool::Select)) {
        m_toolbar.enableTools(false);
        m_palette.enableTools(false);
    }
    if (layersWindowLoaded && showLayersWindow)
        showLayersWindow(false);
    layersWindowLoaded = false;
    m_toolbar.setLayersPressed(false);
    if (showPaletteWindow && m_mode)
        showPaletteWindow(false);
    m_mode = false;
    m_session.setInteractive(false);
    m_session.dropCurrentLayer();
    Q_EMIT repaintNeeded();
}

void ViewerAnnotations::clearAnnotations() {
    // The session starts again for the file's page count.
    m_session.fileOpened(m_core.pageCount());
}

void ViewerAnnotations::prepareAnnotationsForWrite(PageImage& page) {
    // The block is written only when the session's page is the page the store holds on view. Page
    // 0 means no page has been entered.
    if (m_session.page() > 0 && m_session.page() == m_core.store().mnViewedPage())
        page.setAnnotations(m_session.blockForWrite());
}

// Returns false for page numbers below 1 and for any page other than the session's. A null block
// only asks whether the page is the one on view.
bool ViewerAnnotations::shownAnnotations(int page, QByteArray* block) const {
    if (page < 1 || page != m_session.page())
        return false;
    if (block)
        *block = m_session.currentBlock();
    return true;
}

void ViewerAnnotations::pasteAnnotation() {
    if (m_session.paste())
        Q_EMIT repaintNeeded();
}

// --- the page view ---

QByteArray ViewerAnnotations::blockOfPage(int page) const {
    // The block is taken from the first of these sources that applies. First, the viewed image
    // when it is loaded, changed and not null. Next, the cache's index when it indexes the working
    // file and has the page. Then the raw page read from the working file. The read error is
    // discarded, and an empty block comes back.
    const PageStore& store = m_core.store();
    if (store.mnViewedPage() == page && store.viewedImageLoaded() && store.mbChanged() && !store.viewedImage().isNull())
        return store.viewedImage().annotations();
    // The page cache's index of the working file has the page's directory at hand.
    if (const auto index = m_core.cache().index(); index && index->path() == store.workFile() && index->has(page))
        return index->fieldBytes(page, tiff::PagoraAnnotations);
    RawPage raw;
    QString error;
    if (ImagingControl::rawPage(store.workFile(), page, &raw, &error))
        return raw.annotations();
    return {};
}

void ViewerAnnotations::enterViewedPage(int page) {
    // The page count and the user name are set again each time a page is entered.
    m_session.setPageCount(m_core.pageCount());
    // The user table may be read after the viewer was made (batch mode).
    m_session.context().userFullName = g().gcUserFullName;
    // When the page facts are unknown, the size stays empty and the dpi is 300.
    QSize size;
    double dpi = 300;
    if (const auto facts = m_core.factsOf(page)) {
        size = QSize(facts->width, facts->height);
        dpi = facts->yres > 0 ? facts->yres : 300;
    }
    m_session.enterPage(page, blockOfPage(page), size, dpi, layersWindowLoaded);
    if (layersWindowLoaded)
        m_layers.lxRefreshLayers(true);
    // The tool that was in use is chosen again on the new page.
    if (m_mode) {
        // The remembered tool is clicked again only if it is still enabled, for example when the
        // new page's layer is not locked.
        if (const AnnotationTool tool = annotationToolFromKey(m_toolbar.mcCurrentTool());
            tool != AnnotationTool::None && m_toolbar.enabled(tool))
            m_toolbar.buttonClicked(tool);
    }
}

// The previous page is left before anything else happens. A page number below 1 clears the session
// instead of entering a page.
void ViewerAnnotations::pageShown(int page) {
    if (m_session.page() > 0)
        m_session.leavePage();
    if (page < 1) {
        m_session.clear();
        return;
    }
    enterViewedPage(page);
}

void ViewerAnnotations::viewedImageChanged() {
    // Ignores changes the tools made themselves and changes to any page other than the session's.
    if (m_ownImageChange || m_session.page() < 1 || m_session.page() != m_core.store().mnViewedPage())
        return;
    enterViewedPage(m_session.page());
}

bool ViewerAnnotations::mouse(int phase, QPointF pagePos) {
    // The position is rounded to whole page pixels. Only a press can be refused by the session.
    // Any phase other than 0 or 1 is treated as a release.
    const QPoint p = pagePos.toPoint();
    switch (phase) {
        case 0:
            return m_session.press(p);
        case 1:
            m_session.move(p);
            return true;
        default:
            m_session.release(p);
            return true;
    }
}

bool ViewerAnnotations::undoMarks(bool redo) {
    QUndoStack& stack = m_session.undoStack();
    // Outside annotation mode, or when the stack has nothing to undo or redo, the call returns
    // false and nothing changes.
    if (!m_mode || !(redo ? stack.canRedo() : stack.canUndo()))
        return false;
    if (redo)
        stack.redo();
    else
        stack.undo();
    // Undo can add or remove the page's last mark, so the icon is updated.
    Q_EMIT annotationIconChanged(m_session.hasAnnotations());
    marksChanged();
    return true;
}

// The current block is copied into the store. Save is enabled in edit mode or for a QA page, and
// Save As is enabled in edit mode or when running stand-alone.
void ViewerAnnotations::marksChanged() {
    PageStore& store = m_core.store();
    m_core.ensureStorePage();
    store.setViewedAnnotations(m_session.currentBlock());
    const Globals& G = g();
    if (G.gbEditMode || store.mbQA()) {
        m_core.controls().setEnabled(Ctl::Save, true);
        m_core.controls().setEnabled(Ctl::BtnSave, true);
    }
    if (G.gbEditMode || G.gbStandAlone)
        m_core.controls().setEnabled(Ctl::SaveAs, true);
    Q_EMIT m_core.controlsChanged();
}

}  // namespace pagora
