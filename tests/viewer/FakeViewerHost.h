// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "imaging/PageImage.h"
#include "viewer/ViewerHost.h"

namespace pagora::test {

// A viewer for the command tests: a real working file with its undo-all
// snapshot, the shown page with its edits, and a record of what was switched.
class FakeViewerHost final : public ViewerHost {
  public:
    explicit FakeViewerHost(QString workingFile);

    // Opens a file as the viewer would (copied into the working file).
    bool open(const QString& path, int page = 1) { return loadFile(path, QString(), page); }
    void goTo(int page);

    QString workingFile() const override { return m_working; }
    QString originalFileName() const override { return m_original; }
    void setOriginalFileName(const QString& path) override { m_original = path; }
    QString batchName() const override { return m_batch; }
    int pageCount() const override;
    int viewedPage() const override { return m_viewed; }
    bool thumbnailsShown() const override { return m_viewed > 0; }

    bool shownPageImage(PageImage* out, QString* error) override;
    void showEditedPage(const PageImage& image) override { m_edited = image; }
    bool writeBackShownPage(QString* error) override;

    bool takeUndoSnapshot(QString* error) override;
    void undoAll() override;
    int runOnAllPages(const QString& caption, const PageOperation& operation) override;
    PageResult applyPlan(const PagePlan& plan, const QString& caption, bool snapshot) override;
    bool loadFile(const QString& path, const QString& batchName, int startPage) override;
    void reload(int page) override;
    void clearForm(bool close) override;
    void setMenuState(const QString& state) override { menuState = state; }

    bool changed() const override { return mbChanged; }
    void setChanged(bool on) override { mbChanged = on; }
    bool modified() const override { return mbModified; }
    void setModified(bool on) override { mbModified = on; }
    bool isQA() const override { return mbQA; }
    bool isProfile() const override { return false; }
    void setPageOperation(bool running) override { pageOperation = running; }

    void setControlEnabled(HostControl control, bool on) override { enabled[int(control)] = on; }
    bool isEnabled(HostControl control) const { return enabled.value(int(control), false); }
    bool negativeChecked() const override { return negative; }
    void setNegativeChecked(bool on) override { negative = on; }
    bool scaleToGrey() const override { return grey; }
    void setScaleToGrey(bool on) override { grey = on; }
    void paintFramesNeutral() override { calls << QStringLiteral("neutral"); }
    void dropQARecord() override { calls << QStringLiteral("dropQA"); }
    void selectAllPages() override { calls << QStringLiteral("selectAll"); }
    void reselectShownPage() override { calls << QStringLiteral("reselect"); }
    QString countPanel() const override { return QStringLiteral("Pages: %1").arg(pageCount()); }
    QString sourcePanel() const override { return source; }
    void setSourcePanel(const QString& text) override { source = text; }
    void showViewer() override { calls << QStringLiteral("show"); }
    void raiseViewer() override { calls << QStringLiteral("raise"); }
    void closeViewer() override { calls << QStringLiteral("closeViewer"); }

    void annotationToolsOff() override { calls << QStringLiteral("toolsOff"); }
    void releaseAnnotationLayer() override { calls << QStringLiteral("releaseLayer"); }
    void clearDeletedAnnotations() override {}

    QString currentPath() const override { return m_currentPath; }
    void setCurrentPath(const QString& folder) override { m_currentPath = folder; }
    QString lastSaveFolder() const override { return m_lastSave; }
    void setLastSaveFolder(const QString& folder) override { m_lastSave = folder; }

    void forgetDocument() override;
    bool isMinimised() const override { return false; }
    void storePlacement() override { calls << QStringLiteral("storePlacement"); }
    void resetAfterClose() override { calls << QStringLiteral("resetAfterClose"); }

    // The shown page has an edit that is not in the working file yet.
    bool hasEdit() const { return m_edited.has_value(); }

    bool mbChanged = false;
    bool mbModified = false;
    bool mbQA = false;
    bool negative = false;
    bool grey = true;
    bool pageOperation = false;
    QString menuState;
    QString source;
    QStringList calls;
    QHash<int, bool> enabled;
    QString m_batch;

  private:
    QString m_working;
    QString m_original;
    QString m_currentPath;
    QString m_lastSave;
    int m_viewed = 0;
    std::optional<PageImage> m_edited;
};

}  // namespace pagora::test
