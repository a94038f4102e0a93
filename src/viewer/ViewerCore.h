// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <array>
#include <memory>
#include <optional>

#include "viewer/CommandTable.h"
#include "viewer/MenuStateTable.h"
#include "viewer/PageImageCache.h"
#include "viewer/PageStore.h"
#include "viewer/ThumbnailStripModel.h"
#include "viewer/TiffPageReader.h"
#include "viewer/ViewerCommandRouting.h"
#include "viewer/ViewerKeys.h"
#include "viewer/ViewerNavigation.h"
#include "viewer/ViewerQA.h"
#include "viewer/ViewerViewport.h"
#include "viewer/ZoomModel.h"

namespace pagora {

class ViewerCommands;

// The settings the viewer reads, taken from the option values in force.
struct ViewerSettings {
    bool batchScanning = true;    // UseBatchScanning
    bool fixedPageCount = false;  // UseFixedPageCount
    int fixedCount = 0;           // FixedPageCount
    bool autoProfiling = false;   // UseAutoProfiling
    bool forceQA = false;         // ForceQA
    bool fitToWindow = false;     // FitToWindow
    int zoomToFit = 2;            // ZoomToFit: 0 width, 2 window
    QString integrationType;      // IntegrationType
    bool queuePolling = false;    // EnableInputQueuePolling
    QString fileDistribute;       // File_Distribute

    static ViewerSettings fromGlobals();
};

// One thumbnail slot as the strip shows it.
struct SlotState {
    int page = 0;  // 0: the slot is empty and hidden
    bool landscape = false;
    FrameColour colour = FrameColour::Neutral;
    bool current = false;  // frame style "current"
    QString error;         // the page cannot be read: a placeholder and this text
};

// What other subsystems bring to the viewer's load and its "Source" panel. An
// empty entry falls back to the commands object (whose defaults do nothing).
struct ViewerServices {
    std::function<void()> findSeparators;                    // the separator search of a load
    std::function<QList<int>()> barcodeFirstDocument;        // the first document by barcodes
    std::function<void()> batchEmptied;                      // a load found nothing left of a profiled batch
    std::function<QString()> scannerSourceName;              // the selected scanner; empty for none
    std::function<bool(int fromPage, int toPage)> movePage;  // one page to another's place; true when moved
    std::function<void()> queueItemEmptied;           // the scan run's delete left no page of the work-queue item
    std::function<void(int page)> pageShown;          // the page view shows another page (0: none)
    std::function<void()> viewedImageChanged;         // a one-page operation changed the page on view
    std::function<void()> deleteSelectedAnnotations;  // Delete with the annotation Select tool down
    std::function<bool(bool redo)> annotationUndo;    // Ctrl+Z / Ctrl+Y on the marks; false: not theirs
};

// The rules of the viewer window: what is shown, which commands are
// available, what each command, key and click does. The window (frmMain)
// draws from it and passes the user's actions in; tests drive it directly.
// It is the page store's view: the store tells it when pages were reloaded,
// written back or rewritten, and it shows them.
//
// It keeps the window's life, files, the store's hooks, the strip, the control
// states and menu states itself, and owns its parts, each a class of its own:
// ViewerNavigation (paging, slot clicks, the page box), ViewerViewport (the page
// view, scrolling, zoom, Scale To Grey), ViewerQA (the QA rules; its marks are the
// store's) and ViewerCommandRouting (the command table's rows, keys, the thumbnail
// pop-up's target). The parts reach the core's shared state as its friends; the core's
// public API forwards to them, so callers see one class.
class ViewerCore : public QObject, private PageStoreView {
    Q_OBJECT
  public:
    ViewerCore(PageStore& store, ViewerCommands& commands, QObject* parent = nullptr);
    ~ViewerCore() override;

    // --- members of the window (the page store holds the page members) ---
    bool mbZoomMode = true;
    bool mbSelectArea = false;
    bool mbProcessingDisabled = false;

    // The current user's roles (batch and edit mode).
    bool isAdministrator = false;
    bool isScanUser = false;
    // The KFI panel is shown (Up and Down then belong to it).
    bool kfiPanelVisible = false;
    // The annotation Select tool is down (the Delete key then deletes annotations).
    bool annotationSelectDown = false;

    ViewerSettings& settings() { return m_settings; }
    PageStore& store() { return m_store; }
    PageImageCache& cache() { return m_cache; }
    int viewedPage() const { return m_store.mnViewedPage(); }
    int topThumbPage() const { return m_store.mnTopThumbPage(); }
    int viewedSlot() const { return m_store.mnViewedSlot(); }

    // --- the window's life ---
    void load();             // loading the window
    void firstActivation();  // selects slot 0 when it is shown
    bool closeViewer();      // the closing steps; false keeps the window open

    // --- files ---
    void open();  // File "&Open" and the "Open" button
    // Opens a file chosen elsewhere (dropped on the window, the recent-files list) as Open
    // opens the file chosen in its dialog; false when nothing was opened.
    bool openFile(const QString& file);
    // Open is available (and so are dropping a file and the recent files).
    bool canOpenFile() const { return m_controls.enabled(Ctl::FileOpen) && m_controls.visible(Ctl::FileOpen); }
    // The files opened last, newest first (at most kRecentFiles, kept in the settings).
    static constexpr int kRecentFiles = 8;
    QStringList recentFiles() const;
    bool gxLoadImageFile(const QString& path, const QString& batchName, int startPage);
    void gxLoadImage(int startPage);
    void gxClearForm(bool close);
    int pageCount() const;
    bool hasFile() const { return pageCount() > 0; }

    // --- navigation (ViewerNavigation; these forward to it) ---
    ViewerNavigation& navigation() { return m_navigation; }
    void lxGotoPage(int page, bool useOffset) { m_navigation.lxGotoPage(page, useOffset); }
    void selectSlot(int slot, SlotClick click = {}) { m_navigation.selectSlot(slot, click); }
    void nextPage() { m_navigation.nextPage(); }
    void previousPage() { m_navigation.previousPage(); }
    void firstPage() { m_navigation.firstPage(); }
    void lastPage() { m_navigation.lastPage(); }
    void stripScrolled(int value) { m_navigation.stripScrolled(value); }
    const std::array<SlotState, ThumbnailStripModel::kSlots>& slots() const { return m_slots; }
    ThumbnailStripModel::ScrollBar scrollBar() const {
        return ThumbnailStripModel::scrollBar(m_store.mnTopThumbPage(), pageCount());
    }

    // The page-number box.
    QString pageBoxText() const { return m_navigation.pageBoxText(); }
    void pageBoxEntered(const QString& text) { m_navigation.pageBoxEntered(text); }
    // A change typed into the box: returns the text the box keeps.
    QString pageBoxEdited(const QString& text) { return m_navigation.pageBoxEdited(text); }

    // --- the page view and zoom (ViewerViewport; these forward to it) ---
    ViewerViewport& view() { return m_view; }
    const ViewerViewport& view() const { return m_view; }
    void setViewport(QSize size) { m_view.setSize(size); }
    QSize viewport() const { return m_view.size(); }
    int viewPage() const { return m_view.page(); }  // the page in the view, 0 when empty
    std::optional<PageFacts> factsOf(int page);
    QSizeF viewDisplaySize() { return m_view.displaySize(); }
    QSizeF viewScaledSize() { return m_view.scaledSize(); }
    QPointF scroll() const { return m_view.scroll(); }
    QPointF maxScroll() { return m_view.maxScroll(); }
    void setScroll(QPointF pos) { m_view.setScroll(pos); }
    void scrollBy(QPointF delta) { m_view.scrollBy(delta); }
    QPointF pageOrigin() { return m_view.pageOrigin(); }
    QImage visiblePart() { return m_view.visiblePart(); }
    // The annotation block of a page as it is now: the page on view's as edited, else the
    // page's in the working file.
    QByteArray shownAnnotations(int page);
    PageImageCache::ViewParams viewParams() const { return m_view.params(); }
    const ZoomModel& zoom() const { return m_view.zoom(); }
    void zoomPreset(ZoomEntry entry) { m_view.zoomPreset(entry); }
    void zoomIn() { m_view.zoomIn(); }
    void zoomOut() { m_view.zoomOut(); }
    void zoomOther() { m_view.zoomOther(); }
    void fit(FitMode mode) { m_view.fit(mode); }
    void viewDoubleClicked() { m_view.doubleClicked(); }
    void dragZoom(QRectF rectInView) { m_view.dragZoom(rectInView); }
    bool scaleToGrey() const { return m_view.scaleToGrey(); }
    void toggleScaleToGrey() { m_view.toggleScaleToGrey(); }

    // Set by the subsystems that bring them, when they are attached.
    ViewerServices& services() { return m_services; }
    ViewerCommands& commands() { return m_commands; }

    // --- commands ---
    // (ViewerCommandRouting; these forward to it.)
    // The command table: the viewer's rows, and the rows other subsystems register over them.
    CommandTable& commandTable() { return m_routing.commandTable(); }
    const CommandTable& commandTable() const { return m_routing.commandTable(); }
    // The pages a command is for now (the page on view, the thumbnail clicked).
    CommandTarget commandTarget() const { return m_routing.commandTarget(); }
    // A menu entry, pop-up entry or toolbar button was used: runs its row.
    void trigger(Ctl control) { m_routing.trigger(control); }
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
        return m_routing.handleKey(key, modifiers, autoRepeat);
    }
    // Ctrl+wheel over the page: a notch zooms in (true) or out as Ctrl++ and Ctrl+- do.
    bool wheelZoom(bool in) { return handleKey(in ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier); }
    // Prepares the thumbnail pop-up for a right click on a slot; false when it may not open.
    bool prepareThumbnailPopup(int slot) { return m_routing.prepareThumbnailPopup(slot); }
    // A thumbnail dragged onto another page's slot: the pop-up's Move for that one page, which
    // takes the other's place. Only where the pop-up is offered; true when the pages moved.
    bool dragPage(int fromPage, int toPage);
    void copyToClipboard();
    void showProperties();
    QString propertiesText();
    void markAsQAd() { m_qa.markAsQAd(); }
    // E-mail is set up; otherwise the user is told to set it up first (the guard of the e-mail command).
    bool emailConfigured() const;
    bool busy() const { return m_routing.busy(); }
    // A one-page operation changed the page on view (the store's viewed image): show it.
    void viewedImageChanged();
    // The store holds the page on view (it is loaded just after the page is painted); commands
    // that reach the store other than through this class call this first.
    void ensureStorePage();

    // --- for the page commands of other parts (clean-up, import and move) ---
    // A one-page operation was made: Undo takes it back now, not Scale To Grey.
    void onePageOperationDone() { m_lastOperation = LastOperation::Other; }
    // A check mark that a command keeps (Negative).
    void setCommandChecked(Ctl control, bool on) {
        setChecked(control, on);
        Q_EMIT controlsChanged();
    }
    // The page marks changed (Select All): the thumbnail frames follow them.
    void pageMarksChanged() {
        updateStripColours();
        Q_EMIT stripChanged();
    }
    // The five thumbnail frames painted neutral (QA after despeckle or border removal on all pages).
    void paintFramesNeutral() {
        for (SlotState& s : m_slots)
            s.colour = FrameColour::Neutral;
        Q_EMIT stripChanged();
    }

    // --- menu states ---
    void lxSetMenus(const QString& stateName);
    void lxSetMenus(MenuState state);
    MenuContext menuContext() const;
    const ControlStates& controls() const { return m_controls; }
    ControlStates& controls() { return m_controls; }
    bool isChecked(Ctl control) const;
    MenuState lastMenuState() const { return m_lastState; }

    // --- status bar ---
    QString panelName() const { return m_panelName; }
    QString panelCount() const { return m_panelCount; }
    QString panelZoom() const { return m_view.panelText(); }
    QString panelSource() const { return m_panelSource; }
    bool sourcePanelVisible() const { return m_sourceVisible; }
    void setScannerSource(const QString& name);

    // The sizes of the portrait and landscape thumbnail boxes (pixels) for the strip's scale.
    void setThumbnailBoxes(QSize portrait, QSize landscape);
    QSize thumbnailBox(bool landscape) const { return landscape ? m_landscapeBox : m_portraitBox; }

  Q_SIGNALS:
    void controlsChanged();
    void stripChanged();
    void viewChanged();
    void panelsChanged();
    void closeRequested();  // Exit, Escape
    void hideRequested();   // the batch was marked QA'd: the viewer hides
    void raiseRequested();  // bring the viewer to the front
    void recentFilesChanged();
    void pageViewFocusRequested();
    // The page on view changed: the window paints it at once, before the store loads it.
    void paintRequested();

  private:
    friend class ViewerViewport;
    friend class ViewerQA;
    friend class ViewerNavigation;
    friend class ViewerCommandRouting;
    // Puts a file at the top of the recent files (keep) or takes it off the list.
    void rememberRecentFile(const QString& file, bool keep);
    // PageStoreView: what the store tells the window.
    void clearPages() override;
    int countPages(const QString& file) override;
    void pagesReloaded(int startPage) override;
    void selectFirstDocument() override;
    void setMenuState(const QString& state) override;
    void markViewedPageLookedAt() override;
    void batchEmptied() override;
    void clearAnnotations() override;
    void prepareAnnotationsForWrite(PageImage& page) override;
    void annotationToolsOff() override;
    void viewedPageWritten(int page) override;
    void allPagesOperationFinished(int viewedPage) override;

    class Marks;
    std::shared_ptr<DecodedPage> storeImage() const;
    void rebuildIndex(const QSet<int>& changedPages);
    void loadStrip(int top);
    void updatePrevNext();
    void updateStripColours();
    void requestImages();
    bool profilingBatch() const;
    StripColourContext colourContext() const;
    void setPanelsForFile();
    QString scannerSourceName();
    void toggleAnnotationMode();
    void setEnabled(Ctl c, bool on);
    void setChecked(Ctl c, bool on);

    PageStore& m_store;
    ViewerCommands& m_commands;
    ViewerServices m_services;
    std::unique_ptr<Marks> m_marks;
    ViewerSettings m_settings;
    PageImageCache m_cache;
    std::shared_ptr<const TiffPageIndex> m_index;
    std::shared_ptr<const TiffPageIndex> m_countedIndex;  // the store's count of the file being loaded
    int m_pageCount = 0;
    QHash<int, PageFacts> m_facts;

    ControlStates m_controls;
    MenuState m_lastState = MenuState::Other;
    QHash<int, bool> m_checks;  // checked entries by control id

    std::array<SlotState, ThumbnailStripModel::kSlots> m_slots{};

    ViewerViewport m_view{*this};
    ViewerQA m_qa{*this};
    ViewerNavigation m_navigation{*this};
    ViewerCommandRouting m_routing{*this};
    bool m_negative = false;
    bool m_annotationMode = false;
    enum class LastOperation { Other, Negative, ScaleToGrey } m_lastOperation = LastOperation::Other;

    QString m_panelName;
    QString m_panelCount;
    QString m_panelSource;
    bool m_sourceVisible = false;
    QSize m_portraitBox{57, 81};
    QSize m_landscapeBox{81, 57};

    bool m_activated = false;
    bool m_greyBeforeReload = true;
    int m_pendingStorePage = 0;
    bool m_openingFrom = false;  // gxLoadImageFile is under way: pages are being decoded from the file opened
};

}  // namespace pagora
