// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>

#include "annotation/AnnotationSession.h"
#include "annotation/AnnotationToolbarCore.h"
#include "annotation/frmLayersCore.h"
#include "viewer/PageImageCache.h"

namespace pagora {

class PageImage;
class SettingsStore;
class ViewerCore;

// The annotation tools in the viewer: the page on view's annotations (AnnotationSession), the
// viewer's annotation tool bar and the palette's (AnnotationToolbarCore), the layers window's
// list (frmLayersCore), and the viewer's hooks that reach them: annotation mode ("Tools", "Show
// Tool Palette"), entering and leaving pages, writing a page back, one-page operations, the
// tools off before loads, imports and moves, the current layer released on save and close and
// dropped after a profiled document, Paste Annotation, and the page marked changed when the
// marks change. No widgets: the windows come in through the hooks below.
class ViewerAnnotations : public QObject {
    Q_OBJECT
  public:
    ViewerAnnotations(ViewerCore& core, SettingsStore& store, QObject* parent = nullptr);
    ~ViewerAnnotations() override;

    AnnotationSession& session() { return m_session; }
    AnnotationToolbarCore& toolbar() { return m_toolbar; }
    AnnotationToolbarCore& palette() { return m_palette; }
    frmLayersCore& layers() { return m_layers; }
    bool annotationMode() const { return m_mode; }

    // The windows (set by the widgets; without them nothing is shown).
    std::function<void(bool show)> showPaletteWindow;
    std::function<void(bool show)> showLayersWindow;  // loads or unloads frmLayers
    bool layersWindowLoaded = false;                  // mbLayerFormVisible

    // --- the viewer's commands ---
    void setAnnotationMode(bool on);
    // Tools off and the layers window closed (loads, imports, moves, Undo All, close).
    void annotationToolsOff();
    void clearAnnotations();
    void prepareAnnotationsForWrite(PageImage& page);
    // The marks of the page on view as the tools hold them.
    bool shownAnnotations(int page, QByteArray* block) const;
    void releaseCurrentLayer() { m_session.releaseCurrentLayer(); }
    void dropCurrentLayer() { m_session.dropCurrentLayer(); }
    void clearDeletedAnnotations() { m_session.clearDeletedAnnotations(); }
    void pasteAnnotation();

    // --- the page view ---
    void pageShown(int page);
    // A one-page operation changed the page on view: its marks come from the changed page.
    void viewedImageChanged();
    // The mouse in page pixels: press 0, move 1, release 2; true when the tools take it.
    bool mouse(int phase, QPointF pagePos);
    // Ctrl+Z / Ctrl+Y in annotation mode: the last change of the marks taken back or made again.
    bool undoMarks(bool redo);

    // The page view shows the page's image with its stored marks drawn in ahead of need (on the
    // page cache's workers) while they are exactly what the page shows: the same marks, none
    // selected, at the same resolution.
    struct DrawnMarks {
        int page = 0;
        double dpi = 300;
        std::vector<Annotation> marks;
    };
    static std::vector<Annotation> shownMarks(const PageAnnotations& annotations);
    // The page cache's decorator: the page's stored marks drawn over its scaled image as the view
    // draws them on entering the page (every layer shown).
    static PageImageCache::Decoration drawStoredMarks(const TiffPageIndex& index,
                                                      int page,
                                                      const PageFacts& facts,
                                                      const QImage& scaled);
    bool showsDrawn(const DrawnMarks& drawn) const;

  Q_SIGNALS:
    void repaintNeeded();
    void annotationIconChanged(bool on);

  private:
    void marksChanged();
    void enterViewedPage(int page);
    QByteArray blockOfPage(int page) const;

    ViewerCore& m_core;
    SettingsStore& m_store;
    AnnotationSession m_session;
    AnnotationToolbarCore m_toolbar;
    AnnotationToolbarCore m_palette;
    frmLayersCore m_layers;
    bool m_mode = false;
    bool m_paletteActivated = false;
    bool m_ownImageChange = false;  // the tools themselves changed the page image (burn-in)
};

}  // namespace pagora
