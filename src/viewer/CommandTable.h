// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "viewer/ViewerControls.h"

namespace pagora {

// The pages a command is for when its control is used.
struct CommandTarget {
    int viewedPage = 0;   // the page on view
    int clickedPage = 0;  // the page of the thumbnail the pop-up opened on; the page on view otherwise
    int insertPage = 0;   // where Insert puts pages: the clicked page, or the strip's first page
};

using CommandHandler = std::function<void(const CommandTarget&)>;
// May the command run now? An empty guard always lets it.
using CommandGuard = std::function<bool()>;

// What an operation on every page does first when it comes from the toolbar:
// the toolbar forms of the all-pages commands drop the pages' QA marks.
enum class CommandScope { Page, AllPages };

// The viewer's commands as data: one row per command, naming every control that
// reaches it (menu entry, pop-up entry, toolbar button; the keys run the row of
// a control), its handler and its guard. The viewer registers its own rows; each
// subsystem registers the rows it brings over them, so a control is wired in one
// place and a key, a menu entry and a button of one command cannot drift apart.
class CommandTable {
  public:
    // Registers one command under its controls; a control registered before is taken over.
    void add(std::initializer_list<Ctl> controls,
             CommandHandler run,
             CommandGuard guard = {},
             CommandScope scope = CommandScope::Page);

    bool contains(Ctl control) const;
    // The command's scope; Page for a control without a command.
    CommandScope scope(Ctl control) const;
    // Runs the command of the control: false when none is registered or its guard refused.
    bool run(Ctl control, const CommandTarget& target) const;
    // Every control that reaches a command, in the order of the Ctl enumeration.
    std::vector<Ctl> controls() const;
    // The controls that reach the same command as this one (itself included).
    std::vector<Ctl> sameCommand(Ctl control) const;

  private:
    struct Row {
        CommandHandler run;
        CommandGuard guard;
        CommandScope scope = CommandScope::Page;
    };
    std::vector<Row> m_rows;
    std::vector<int> m_rowOf = std::vector<int>(size_t(kControlCount), -1);
};

}  // namespace pagora
