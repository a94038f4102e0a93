// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "viewer/ViewerHost.h"

namespace pagora {

// Forward declarations are enough because the header uses these types only by reference.
class PageStore;
class ViewerCore;

// The viewer window's rules and its page store as the clean-up, page and save
// commands see them.
class ViewerCoreHost final : public ViewerHost {
  public:
    // The core is held by reference and not owned. It must stay alive as long as this host does.
    explicit ViewerCoreHost(ViewerCore& core);

    QString workingFile() const override;
    QString originalFileName() const override;
    void setOriginalFileName(const QString& path) override;
    QString batchName() const override;
    int pageCount() const override;
    int viewedPage() const override;
    bool thumbnailsShown() const override;

    bool shownPageImage(PageImage* out, QString* error) override;
    void showEditedPage(const PageImage& image) override;
    bool writeBackShownPage(QString* error) override;

    bool takeUndoSnapshot(QString* error) override;
    void undoAll() override;
    int runOnAllPages(const QString& caption, const PageOperation& operation) override;
    PageResult applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) override;
    bool loadFile(const QString& path, const QString& batchName, int startPage) override;
    void reload(int page) override;
    void clearForm(bool close) override;
    void setMenuState(const QString& state) override;

    bool changed() const override;
    void setChanged(bool on) override;
    bool modified() const override;
    void setModified(bool on) override;
    bool isQA() const override;
    bool isProfile() const override;
    bool isViewing() const override;
    bool processingDisabled() const override;
    void setPageOperation(bool running) override;

    void setControlEnabled(HostControl control, bool on) override;
    bool negativeChecked() const override;
    void setNegativeChecked(bool on) override;
    bool scaleToGrey() const override;
    void setScaleToGrey(bool on) override;
    void paintFramesNeutral() override;
    void dropQARecord() override {}  // the viewer drops it before a toolbar command runs
    void selectAllPages() override;
    void reselectShownPage() override;
    QString countPanel() const override;
    QString sourcePanel() const override;
    void setSourcePanel(const QString& text) override;
    void showViewer() override;
    void raiseViewer() override;
    void closeViewer() override;

    void annotationToolsOff() override;
    void releaseAnnotationLayer() override;
    void clearDeletedAnnotations() override;

    QString currentPath() const override;
    void setCurrentPath(const QString& folder) override;
    QString lastSaveFolder() const override;
    void setLastSaveFolder(const QString& folder) override;

    void forgetDocument() override;
    bool isMinimised() const override { return false; }  // the window keeps its own place
    // Nothing is stored; placement stays with the window itself.
    void storePlacement() override {}
    void resetAfterClose() override;

  private:
    // Shortcut to the core's current store, used by most members; it is fetched anew on each call.
    PageStore& store() const;
    // Run after runOnAllPages and applyPlan. It disables Undo All when the snapshot file no longer
    // exists and never enables it.
    void followUndoSnapshot();
    // Not owned.
    ViewerCore& m_core;
};

}  // namespace pagora
