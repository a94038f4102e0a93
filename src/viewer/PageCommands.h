// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "viewer/ViewerCommands.h"

namespace pagora {

class CleanupCommands;
class PageOrderCommands;
class ViewerCore;
class ViewerCoreHost;
class ViewerSaving;

// The viewer's clean-up, import, move, save and close commands: what the menus,
// pop-ups, keys and toolbar of frmMain call. The other commands keep the
// viewer's defaults until their parts of the program fill them.
class PageCommands : public ViewerCommands {
  public:
    PageCommands();
    ~PageCommands() override;
    // Connects the commands to the viewer once it is built (frmMain makes the core).
    void attach(ViewerCore& core);

    CleanupCommands* cleanup() const { return m_cleanup.get(); }
    ViewerSaving* saving() const { return m_saving.get(); }

    void save() override;
    void saveAs() override;
    void importImage(int viewedPage) override;
    void closeFile() override;

    void cleanupAllPages(CleanupKind kind) override;
    void rotateAllPages(RotateKind kind) override;
    void negateAllPages() override;
    void cleanupPage(CleanupKind kind) override;
    void rotatePage(RotateKind kind) override;
    void negatePage() override;
    void undo() override;
    void undoAll() override;

    void selectAll() override;
    void appendPages(int page) override;
    void insertPages(int page) override;
    void replacePages(int page) override;
    void movePages(int viewedPage) override;
    void deleteSelection(int page) override;
    void deletePages(int startPage) override;
    void deleteBlankPages() override;

    bool confirmClose() override;

  private:
    ViewerCore* m_core = nullptr;
    std::unique_ptr<ViewerCoreHost> m_host;
    std::unique_ptr<CleanupCommands> m_cleanup;
    std::unique_ptr<PageOrderCommands> m_pages;
    std::unique_ptr<ViewerSaving> m_saving;
};

}  // namespace pagora
