// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "imaging/ImagingControl.h"
#include "imaging/PageImage.h"
#include "imaging/PagePlan.h"
#include "imaging/PageResult.h"

namespace pagora {

// The viewer controls that the clean-up, page and save commands switch.
enum class HostControl {
    Undo,     // menu "Undo" and toolbar button "Undo"
    UndoAll,  // menu "Undo All" and toolbar button "UndoAll"
    Save,     // menu "&Save" and toolbar button "Save"
    SaveAs,   // menu "Save &As"
};

// What the clean-up, import, move and save commands need of the viewer window
// (frmMain) and the page store it holds. The viewer implements it; the commands
// never reach into the window's widgets.
class ViewerHost {
  public:
    virtual ~ViewerHost();

    // --- the open file ---
    virtual QString workingFile() const = 0;       // mcFileName
    virtual QString originalFileName() const = 0;  // mcOriginalFileName
    virtual void setOriginalFileName(const QString& path) = 0;
    virtual QString batchName() const = 0;  // mcBatchName
    virtual int pageCount() const = 0;
    virtual int viewedPage() const = 0;  // mnViewedPage; 0 when no page is shown
    // A file is shown in the thumbnail strip.
    virtual bool thumbnailsShown() const = 0;

    // --- the shown page ---
    // The image of the shown page as the page view holds it (with its one-page edits).
    virtual bool shownPageImage(PageImage* out, QString* error) = 0;
    // Shows an edited image in the page view and, when it is on screen, in the page's
    // thumbnail (whose slot follows the page's orientation).
    virtual void showEditedPage(const PageImage& image) = 0;
    // lxSaveChanges when mbChanged, then clears mbChanged. False when the page could not
    // be written (the error says why; the page stays edited in the view).
    virtual bool writeBackShownPage(QString* error) = 0;

    // --- the page store ---
    virtual bool takeUndoSnapshot(QString* error) = 0;
    virtual void undoAll() = 0;
    // The pattern of an operation on all pages: write the shown page back, take the
    // undo-all snapshot, every page through the operation behind a progress window,
    // the new file renamed into place, reload, back to the page shown. A failure is
    // reported to the user. 0 failed, 1 done, 2 cancelled.
    virtual int runOnAllPages(const QString& caption, const PageOperation& operation) = 0;
    // A batch of page edits in one rewrite of the working file (the shown page written
    // back first; the snapshot taken when asked). An empty plan removes the working
    // file. A failure is reported to the user. The caller reloads.
    virtual PageResult applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) = 0;
    // gxLoadImageFile
    virtual bool loadFile(const QString& path, const QString& batchName, int startPage) = 0;
    // gxLoadImage of the working file and lxGotoPage(page) after the file changed.
    virtual void reload(int page) = 0;
    // gxClearForm
    virtual void clearForm(bool close) = 0;
    // lxSetMenus
    virtual void setMenuState(const QString& state) = 0;

    // --- flags of frmMain ---
    virtual bool changed() const = 0;  // mbChanged
    virtual void setChanged(bool on) = 0;
    virtual bool modified() const = 0;  // mbModified
    virtual void setModified(bool on) = 0;
    virtual bool isQA() const = 0;                             // mbQA
    virtual bool isProfile() const = 0;                        // mbProfile
    virtual bool isViewing() const { return false; }           // mbViewing
    virtual bool processingDisabled() const { return false; }  // mbProcessingDisabled
    // Set while an operation on all pages runs (the separator search then shows no progress of its own).
    virtual void setPageOperation(bool running) = 0;

    // --- controls and display ---
    virtual void setControlEnabled(HostControl control, bool on) = 0;
    virtual bool negativeChecked() const = 0;
    virtual void setNegativeChecked(bool on) = 0;
    virtual bool scaleToGrey() const = 0;
    virtual void setScaleToGrey(bool on) = 0;
    // The five thumbnail frames painted neutral.
    virtual void paintFramesNeutral() = 0;
    // QA: the record of pages looked at is dropped and the "QA" button disabled.
    virtual void dropQARecord() = 0;
    // Select All: every page selected, separator marks forgotten, frames painted yellow.
    virtual void selectAllPages() = 0;
    // Selects the neighbouring thumbnail and the current one again, so the page view
    // shows the page from the file.
    virtual void reselectShownPage() = 0;
    virtual QString countPanel() const = 0;  // "Pages: 12"
    virtual QString sourcePanel() const = 0;
    virtual void setSourcePanel(const QString& text) = 0;
    virtual void showViewer() = 0;
    virtual void raiseViewer() = 0;
    // Closes the viewer window (edit mode after a successful save).
    virtual void closeViewer() = 0;

    // --- annotations ---
    // Annotation tools off and the layers window closed.
    virtual void annotationToolsOff() = 0;
    virtual void releaseAnnotationLayer() = 0;
    virtual void clearDeletedAnnotations() = 0;  // moDeletedAnnotations

    // --- folders ---
    virtual QString currentPath() const = 0;  // mcCurrentPath
    virtual void setCurrentPath(const QString& folder) = 0;
    virtual QString lastSaveFolder() const = 0;
    virtual void setLastSaveFolder(const QString& folder) = 0;

    // --- closing ---
    // Clears mbQA, mbProfile, mbViewing, mbModified, mcOriginalFileName and mnImageCount,
    // allows the pop-up menus again, drops the page marks and releases the annotation layer.
    virtual void forgetDocument() = 0;
    virtual bool isMinimised() const = 0;
    virtual void storePlacement() = 0;  // Main_Left, Main_Top, Main_State
    // Close (File menu): annotation tools released and the "Tools" button disabled, the KFI
    // panel hidden, the key and toolbar guard cleared.
    virtual void resetAfterClose() = 0;
};

}  // namespace pagora
