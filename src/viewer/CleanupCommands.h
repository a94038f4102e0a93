// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>

#include "imaging/PageImage.h"
#include "viewer/PageCleanup.h"

namespace pagora {

class ViewerHost;

// PctWhiteBP of the option values in force (99.99 % when it is no threshold): the one
// reading of it for every blank page deletion, the viewer's and the one after a scan.
WhiteThreshold blankPageThreshold();

// How Delete Blank Pages was started.
enum class BlankPagesMode {
    Command,   // the menu, pop-up or Shift+Del: asks first and reports
    JobType,   // the job type deletes blank pages: no question, a report
    AfterScan  // inside a scan: no question, no report
};

// The clean-up commands of the viewer: the operations on the shown page with
// their one-step Undo, the operations on all pages, and Delete Blank Pages.
// Questions and messages go through ui(); the viewer through ViewerHost.
class CleanupCommands {
  public:
    explicit CleanupCommands(ViewerHost& host);
    ~CleanupCommands();

    // --- the shown page ---
    void pageOperation(CleanupOperation operation);
    // Scale To Grey was toggled in the viewer: Undo toggles it back.
    void scaleToGreyToggled();
    void undo();
    bool undoAvailable() const { return m_last != Last::None; }
    // The shown page was left, the zoom changed or the file was reloaded: Undo is gone.
    void forgetUndo();

    // --- all pages ---
    // fromToolbar: during QA a toolbar button makes every page be looked at again.
    void allPagesOperation(CleanupOperation operation, bool fromToolbar = false);
    void deleteBlankPages(BlankPagesMode mode = BlankPagesMode::Command);

    // --- questions ---
    // Remove Border's question, checked against a page of width x height; nullopt when cancelled.
    std::optional<int> askBorder(int width, int height);
    // The rotate window; 0 when cancelled (or 0 entered).
    int askRotateAngle();

    static QString blankPagesReport(int deleted);

  private:
    enum class Last { None, Other, Negative, ScaleToGrey };
    bool requestFor(CleanupOperation operation, CleanupRequest* request, bool allPages);
    void enableSaveByMode();
    void setUndo(Last last);

    ViewerHost& m_host;
    Last m_last = Last::None;
    std::optional<PageImage> m_before;  // the shown page before the last one-page operation
    int m_beforePage = 0;               // ... and which page that was
};

}  // namespace pagora
