// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "viewer/ViewerCommands.h"

namespace pagora {

class CleanupCommands;
class CommandTable;
class PageOrderCommands;
class ViewerCore;
class ViewerCoreHost;
class ViewerSaving;

// The viewer's clean-up, import, move, save and close commands: the rows they
// register in the viewer's command table are what the menus, pop-ups, keys and
// toolbar of frmMain reach. The other commands keep the viewer's defaults until
// their parts of the program register theirs.
class PageCommands : public ViewerCommands {
  public:
    PageCommands();
    ~PageCommands() override;
    // Connects the commands to the viewer once it is built (frmMain makes the core):
    // registers their rows in its command table.
    void attach(ViewerCore& core);

    CleanupCommands* cleanup() const { return m_cleanup.get(); }
    ViewerSaving* saving() const { return m_saving.get(); }

    bool confirmClose() override;

  private:
    void registerCommands(CommandTable& table);

    ViewerCore* m_core = nullptr;
    std::unique_ptr<ViewerCoreHost> m_host;
    std::unique_ptr<CleanupCommands> m_cleanup;
    std::unique_ptr<PageOrderCommands> m_pages;
    std::unique_ptr<ViewerSaving> m_saving;
};

}  // namespace pagora
