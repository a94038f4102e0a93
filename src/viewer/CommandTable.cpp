// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/CommandTable.h"

namespace pagora {

// Appends one row and points each listed control at it; a control listed again later is moved to
// the new row, and the old row stays in place.
void CommandTable::add(std::initializer_list<Ctl> controls,
                       CommandHandler run,
                       CommandGuard guard,
                       CommandScope scope) {
    const int row = int(m_rows.size());
    m_rows.push_back(Row{std::move(run), std::move(guard), scope});
    for (Ctl c : controls)
        m_rowOf[size_t(c)] = row;
}

bool CommandTable::contains(Ctl control) const {
    // A negative entry means the control has no row; Ctl::Count is not a control.
    return control != Ctl::Count && m_rowOf[size_t(control)] >= 0;
}

CommandScope CommandTable::scope(Ctl control) const {
    // Unregistered controls report Page scope.
    return contains(control) ? m_rows[size_t(m_rowOf[size_t(control)])].scope : CommandScope::Page;
}

bool CommandTable::run(Ctl control, const CommandTarget& target) const {
    if (!contains(control))
        return false;
    // A copy: the handler may register rows (a subsystem attached by a command).
    const Row row = m_rows[size_t(m_rowOf[size_t(control)])];
    // A guard that returns false blocks the command; a row without a handler still counts as run.
    if (row.guard && !row.guard())
        return false;
    if (row.run)
        row.run(target);
    return true;
}

std::vector<Ctl> CommandTable::controls() const {
    std::vector<Ctl> out;
    for (int c = 0; c < kControlCount; ++c)
        if (m_rowOf[size_t(c)] >= 0)
            out.push_back(Ctl(c));
    return out;
}

std::vector<Ctl> CommandTable::sameCommand(Ctl control) const {
    // Every control sharing the row, the given one included; empty when the control is
    // unregistered.
    std::vector<Ctl> out;
    if (!contains(control))
        return out;
    const int row = m_rowOf[size_t(control)];
    for (int c = 0; c < kControlCount; ++c)
        if (m_rowOf[size_t(c)] == row)
            out.push_back(Ctl(c));
    return out;
}

}  // namespace pagora
