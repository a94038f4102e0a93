// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QVector>
#include <functional>
#include <optional>

#include "annotation/Annotation.h"
#include "annotation/ToolSettings.h"

namespace pagora {

class PageImage;

// Who draws: the run's marker and how layers are named and kept.
struct AnnotationRunContext {
    QString sessionMarker;  // gcSessionMarker
    bool standAlone = false;
    bool editMode = false;
    bool dmsMode = false;  // batch or edit mode: layer names end with the user's full name
    QString userFullName;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

// The annotations of the page on view and the rules around them: its layers (this run's own
// layer, older layers locked, the per-page record of shown layers in edit mode), the drawing
// tools' attributes and the current tool, drawing with the mouse (page pixels), selecting,
// pasting, burning in, and the events that mark the page changed. No widgets: the viewer's
// window passes the mouse in and paints from pageAnnotations().
class AnnotationSession : public QObject {
    Q_OBJECT
  public:
    explicit AnnotationSession(QObject* parent = nullptr);
    ~AnnotationSession() override;

    AnnotationRunContext& context() { return m_context; }

    // --- the page ---
    // A file was opened: the annotations are cleared and (edit mode) the records of shown layers
    // made empty for its pages.
    void fileOpened(int pageCount);
    // The open file's page count changed (edit mode keeps a record slot per page).
    void setPageCount(int pageCount);
    // Clears the page's annotations (no page on view).
    void clear();
    // Entering a page: its annotation block is loaded (the loading steps run for each mark),
    // then the own layer is found or made and older layers locked as the run mode says.
    // `layersWindowLoaded`: the layers window is open (stand-alone mode then makes a layer).
    // False with the reason when the block cannot be read (the page then shows no marks).
    bool enterPage(int page,
                   const QByteArray& block,
                   QSize pageSize,
                   double dpi,
                   bool layersWindowLoaded,
                   QString* error = nullptr);
    // Leaving the page: its record of shown layers is kept (edit mode), the current layer's
    // tool remembered and the layer released.
    void leavePage();
    int page() const { return m_page; }
    QSize pageSize() const { return m_pageSize; }
    double dpi() const { return m_dpi; }
    // Before the page is written: the block to store, every layer shown and active (the page on
    // screen keeps its layers as they are). A block that could not be read goes back unchanged.
    QByteArray blockForWrite() const;
    // The block as the page shows it now.
    QByteArray currentBlock() const;
    bool blockUnreadable() const { return m_unreadable; }
    PageAnnotations& pageAnnotations() { return m_annotations; }
    const PageAnnotations& pageAnnotations() const { return m_annotations; }
    bool hasAnnotations() const { return m_annotations.annotationCount() > 0; }
    QUndoStack& undoStack() { return m_undo; }

    // --- layers ---
    int mnCurrentLayer() const { return m_currentLayer; }
    bool mbLayerVisible() const { return m_layerVisible; }
    bool mbCurrentLayerHasAnnotation() const { return m_currentLayerHasAnnotation; }
    bool loading() const { return m_loading; }
    int lnGetNewLayer();
    int lnFindOwnLayer();
    void lxLockOlderLayers();
    void lxLockAllLayers();
    void lxShowAllLayers();
    bool isOwnLayer(int handle) const;
    // The release of the current layer (save, close): its editing ends, the layer stays.
    void releaseCurrentLayer();
    // The component lets go of the current layer (after a profiled document): mnCurrentLayer 0.
    void dropCurrentLayer();
    // Show or hide a layer; make it active or not.
    void setLayerShown(int handle, bool shown);
    void setLayerActive(int handle, bool active);

    // The record of shown layers of the page on view (edit mode; empty otherwise).
    QStringList moLayers() const { return m_moLayers; }
    bool lbSetCurrentLayerInfo(const QStringList& layers);
    bool lbGetCurrentLayerInfo(QStringList* layers, int page) const;
    // Edit mode: the page was left at least once, so its record says which layers it shows
    // (a page not left yet shows every layer).
    bool hasLayerRecord(int page) const {
        return m_context.editMode && page >= 1 && page <= m_records.size() && m_records.at(page - 1).has_value();
    }
    // The numbers of the page's shown layers (what leaving a page records).
    QStringList shownLayerNumbers() const;

    // --- tools ---
    // The tool of the current layer (None: drawing does nothing).
    AnnotationTool currentTool() const { return m_tool; }
    void setCurrentTool(AnnotationTool tool);
    // Interactive mode: when off, the page shows marks but accepts no drawing.
    void setInteractive(bool on) { m_interactive = on; }
    bool interactive() const { return m_interactive; }
    // The attributes a drawing tool gives to the next mark.
    void setDrawingDefaults(const ToolDefaults& defaults);
    const ToolDefaults& drawingDefaults(DrawingTool tool) const;
    // The stamp tool's text (tokens already filled in).
    QString stampText() const { return drawingDefaults(DrawingTool::Stamp).stampText; }

    // --- the mouse, in page pixels ---
    // True when the session takes the press (annotation mode on, a tool chosen, a layer to draw on).
    bool press(QPoint pagePos);
    void move(QPoint pagePos);
    void release(QPoint pagePos);
    // The mark being drawn (for the view to show); nullopt when none.
    std::optional<Annotation> markInProgress() const;
    // The rectangle being dragged with the Select tool over empty page.
    QRect selectAreaInProgress() const;
    // The text of a new text box or sticky note; the viewer asks the user. Empty: no mark.
    std::function<std::optional<QString>(AnnotationTool)> askText;

    // Selecting with a rectangle: the current layer's selection cleared, then the rule.
    int selectArea(const QRect& area);
    // Deletes the selected marks of the current layer (moDeletedAnnotations keeps them).
    int deleteSelected();
    // Pastes the marks on the clipboard into the current layer; false when there are none.
    bool paste();
    // Copies the selected marks of the current layer; false when none is selected.
    bool copySelected();
    // The palette's second enlargement: the last mark of the current layer once more.
    void enlargeLastAgain();

    // Burn-in of the current layer into the page image. The marks are burnt at the page's bits
    // per pixel, each once, then deleted from the layer. False with the reason.
    int currentLayerCount() const;
    bool burnCurrentLayer(PageImage& image, bool blackAndWhiteFirst, QString* error = nullptr);

    // Marks deleted since annotation mode was switched on.
    const QVector<Annotation>& moDeletedAnnotations() const { return m_deleted; }
    void clearDeletedAnnotations() { m_deleted.clear(); }

  Q_SIGNALS:
    // A mark was added, changed or deleted by the operator: the page changed.
    void pageChanged();
    // The page gained or lost its last mark: the status bar's annotation icon.
    void annotationIconChanged(bool on);
    // The layers window's list is to be rebuilt (focus left alone).
    void layersChanged();
    // Something to paint again.
    void repaintNeeded();

  private:
    enum class Drag { None, Draw, Move, SelectArea };
    void loadingStep(int layerHandle);
    void operatorAdded(const Annotation& mark);
    void afterEdit();
    AnnotationLayer* current();
    const AnnotationLayer* current() const;

    AnnotationRunContext m_context;
    PageAnnotations m_annotations;
    QUndoStack m_undo;
    int m_page = 0;
    QSize m_pageSize;
    double m_dpi = 300;
    int m_currentLayer = 0;
    bool m_layerVisible = false;
    bool m_currentLayerHasAnnotation = false;
    bool m_loading = false;
    bool m_interactive = false;
    AnnotationTool m_tool = AnnotationTool::None;
    AnnotationTool m_rememberedTool = AnnotationTool::None;
    QHash<int, ToolDefaults> m_drawing;  // by DrawingTool
    QVector<Annotation> m_deleted;

    QStringList m_moLayers;
    // Edit mode: per page (index page - 1) the layers shown when it was last left; none for a
    // page not left yet (it shows every layer).
    QVector<std::optional<QStringList>> m_records;

    bool m_unreadable = false;
    QByteArray m_originalBlock;
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragLast;
    int m_dragId = 0;
    Annotation m_inProgress;
    QRect m_area;
};

}  // namespace pagora
