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
#include "viewer/ViewerKeys.h"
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
};

// How a thumbnail was clicked.
struct SlotClick {
    bool ctrl = false;
    bool shift = false;
    bool doubleClick = false;
};

// The rules of the viewer window: what is shown, which commands are
// available, what each command, key and click does. The window (frmMain)
// draws from it and passes the user's actions in; tests drive it directly.
// It is the page store's view: the store tells it when pages were reloaded,
// written back or rewritten, and it shows them.
//
// Its parts, one source file each: the window's life, files, the store's hooks
// and the strip (ViewerCore.cpp); navigation and the page box (ViewerNavigation.cpp);
// the page view, scrolling and zoom (ViewerViewport.cpp); the QA rules
// (ViewerQA.cpp); the command table's rows, keys, pop-ups and menu states
// (ViewerCommandRouting.cpp).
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

    // --- navigation ---
    void lxGotoPage(int page, bool useOffset);
    void selectSlot(int slot, SlotClick click = {});
    void nextPage();
    void previousPage();
    void firstPage();
    void lastPage();
    void stripScrolled(int value);  // the user moved the scroll bar
    const std::array<SlotState, ThumbnailStripModel::kSlots>& slots() const { return m_slots; }
    ThumbnailStripModel::ScrollBar scrollBar() const {
        return ThumbnailStripModel::scrollBar(m_store.mnTopThumbPage(), pageCount());
    }

    // The page-number box.
    QString pageBoxText() const { return m_pageBox; }
    void pageBoxEntered(const QString& text);
    // A change typed into the box: returns the text the box keeps.
    QString pageBoxEdited(const QString& text);

    // --- the page view ---
    void setViewport(QSize size);
    QSize viewport() const { return m_viewport; }
    int viewPage() const { return m_viewPage; }  // the page in the view, 0 when empty
    std::optional<PageFacts> factsOf(int page);
    QSizeF viewDisplaySize();  // the page at 100 %, resolution corrected
    QSizeF viewScaledSize();   // the page at the current zoom
    QPointF scroll() const { return m_scroll; }
    QPointF maxScroll();
    void setScroll(QPointF pos);
    void scrollBy(QPointF delta);
    // Where the page's top left lies in the view (pages smaller than the view are centred).
    QPointF pageOrigin();
    // The visible part of the page as it is shown (Copy); null when no page is shown.
    QImage visiblePart();
    // The params the cache renders the viewed page with.
    PageImageCache::ViewParams viewParams() const;

    // --- zoom ---
    const ZoomModel& zoom() const { return m_zoom; }
    void zoomPreset(ZoomEntry entry);
    void zoomIn();
    void zoomOut();
    void zoomOther();
    void fit(FitMode mode);
    void viewDoubleClicked();
    void dragZoom(QRectF rectInView);
    bool scaleToGrey() const { return m_scaleToGrey; }
    void toggleScaleToGrey();

    // Set by the subsystems that bring them, when they are attached.
    ViewerServices& services() { return m_services; }

    // --- commands ---
    // The command table: the viewer's rows, and the rows other subsystems register over them.
    CommandTable& commandTable() { return m_commandTable; }
    const CommandTable& commandTable() const { return m_commandTable; }
    // The pages a command is for now (the page on view, the thumbnail clicked).
    CommandTarget commandTarget() const;
    // A menu entry, pop-up entry or toolbar button was used: runs its row.
    void trigger(Ctl control);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
    // Ctrl+wheel over the page: a notch zooms in (true) or out as Ctrl++ and Ctrl+- do.
    bool wheelZoom(bool in) { return handleKey(in ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier); }
    // Prepares the thumbnail pop-up for a right click on a slot; false when it may not open.
    bool prepareThumbnailPopup(int slot);
    // A thumbnail dragged onto another page's slot: the pop-up's Move for that one page, which
    // takes the other's place. Only where the pop-up is offered; true when the pages moved.
    bool dragPage(int fromPage, int toPage);
    void copyToClipboard();
    void showProperties();
    QString propertiesText();
    void markAsQAd();
    // E-mail is set up; otherwise the user is told to set it up first (the guard of the e-mail command).
    bool emailConfigured() const;
    bool busy() const { return m_busy; }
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
    QString panelZoom() const { return m_panelZoom; }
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

    struct BusyGuard;
    class Marks;
    std::shared_ptr<DecodedPage> storeImage() const;
    void rebuildIndex(const QSet<int>& changedPages);
    void loadStrip(int top);
    void showPage(int page);
    void clearView();
    void applyFitOrZoom();
    void refitViewedPage();
    void afterZoom();
    // Zoom In and Zoom Out: to a percentage, keeping the centre of the view where it is.
    void zoomStep(double percent);
    void updatePrevNext();
    void updateStripColours();
    void requestImages();
    void qaAfterSelection(int page, bool pageChanged);
    void forceQAAfterSelection(bool pageChanged);
    bool profilingBatch() const;
    StripColourContext colourContext() const;
    void setPanelsForFile();
    void runCommand(const std::function<void()>& command);
    void registerViewerCommands();
    QString scannerSourceName();
    // Runs the row of a control (keys, toolbar and menu forms alike); false when it did not run.
    bool runControl(Ctl c);
    // Undo when Scale To Grey was the last operation.
    void undoScaleToGrey();
    void toggleAnnotationMode();
    void dropQAForAllPagesCommand();
    int popupPage() const;
    void setEnabled(Ctl c, bool on);
    void setChecked(Ctl c, bool on);

    PageStore& m_store;
    ViewerCommands& m_commands;
    CommandTable m_commandTable;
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
    QString m_pageBox;
    int m_popupSlot = -1;

    int m_viewPage = 0;
    QSize m_viewport{600, 450};
    QPointF m_scroll;
    ZoomModel m_zoom;
    bool m_scaleToGrey = true;
    bool m_negative = false;
    bool m_annotationMode = false;
    enum class LastOperation { Other, Negative, ScaleToGrey } m_lastOperation = LastOperation::Other;

    QString m_panelName;
    QString m_panelCount;
    QString m_panelZoom;
    QString m_panelSource;
    bool m_sourceVisible = false;
    QSize m_portraitBox{57, 81};
    QSize m_landscapeBox{81, 57};

    bool m_busy = false;
    bool m_activated = false;
    bool m_greyBeforeReload = true;
    int m_pendingStorePage = 0;
    bool m_openingFrom = false;  // gxLoadImageFile is under way: pages are being decoded from the file opened
};

}  // namespace pagora
