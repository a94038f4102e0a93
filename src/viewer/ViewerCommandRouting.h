// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <Qt>
#include <functional>

#include "viewer/CommandTable.h"

namespace pagora {

class ViewerCore;

// The viewer's command routing: the command table with the viewer's own rows (other
// subsystems register theirs over them), the menu, pop-up, toolbar and key forms of a
// command, the thumbnail pop-up's target page, and the rule that a key or toolbar command
// is dropped while the previous one still runs. Owned by ViewerCore, whose public
// trigger/handleKey/commandTable forward here.
class ViewerCommandRouting {
  public:
    explicit ViewerCommandRouting(ViewerCore& core);

    CommandTable& commandTable() { return m_commandTable; }
    const CommandTable& commandTable() const { return m_commandTable; }
    // The viewer's own rows; called once the core is complete.
    void registerViewerCommands();
    // The pages a command is for now (the page on view, the thumbnail clicked).
    CommandTarget commandTarget() const;
    // A menu entry, pop-up entry or toolbar button was used: runs its row.
    void trigger(Ctl control);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // Prepares the thumbnail pop-up for a right click on a slot; false when it may not open.
    bool prepareThumbnailPopup(int slot);
    // Runs a command unless the previous key or toolbar command is still running.
    void runCommand(const std::function<void()>& command);
    bool busy() const { return m_busy; }

  private:
    // Runs the row of a control (keys, toolbar and menu forms alike); false when it did not run.
    bool runControl(Ctl c);
    // Undo when Scale To Grey was the last operation.
    void undoScaleToGrey();
    int popupPage() const;

    ViewerCore& m_core;
    CommandTable m_commandTable;
    int m_popupSlot = -1;
    bool m_busy = false;
};

}  // namespace pagora
