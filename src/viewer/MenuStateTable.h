// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "viewer/ViewerControls.h"

namespace pagora {

// The named menu states of the viewer.
enum class MenuState {
    Clear,              // "CLEAR"
    NoImage,            // "NO_IMAGE"
    NodocsInitial,      // "NODOCS_INITIAL"
    NodocsOpen,         // "NODOCS_OPEN"
    StandaloneInitial,  // "STANDALONE_INITIAL"
    StandaloneOpen,     // "STANDALONE_OPEN"
    EditInitial,        // "EDIT_INITIAL"
    BatchInitial,       // "BATCH_INITIAL"
    Other               // any other name: only the final rules run
};
constexpr int kMenuStateColumns = 8;

MenuState menuStateFromName(const QString& name);
QString menuStateName(MenuState state);

// What the cells of the table depend on.
struct MenuContext {
    bool standAlone = false;
    bool singleFile = false;
    bool editMode = false;
    bool scannerSelected = false;  // S: the "Source" panel is not empty
    bool pageShown = false;        // P: the page-number box is not empty
    bool scanUserOrAdmin = false;  // for W
    bool administrator = false;
    bool readOnly = false;      // mbReadOnly
    bool profile = false;       // mbProfile
    bool viewing = false;       // mbViewing
    bool qa = false;            // mbQA
    bool queuePolling = false;  // EnableInputQueuePolling is on
    QString integrationType;    // IntegrationType

    bool w() const { return scanUserOrAdmin || !readOnly; }
    bool r() const { return !w(); }
    bool q() const { return profile; }
    bool v() const { return viewing || profile; }
    bool n() const { return !v(); }
};

// One cell of the table. Each names the rule the table writes in that cell.
enum class Rule : unsigned char {
    Same,                 // —
    On,                   // on
    Off,                  // off
    Hidden,               // hidden
    Shown,                // shown
    ShownOff,             // shown, off
    OnShown,              // on, shown
    OffHidden,            // off, hidden
    Emptied,              // the page-number box is emptied
    S,                    // on when a scanner is selected
    P,                    // on when a page is shown
    W,                    // edit mode: on for scan users, administrators, or a document that is not read-only
    R,                    // on only when W is off
    Q,                    // on when a batch is opened to profile
    V,                    // on when opened to look at or to profile
    OffInSingleFile,      // off in single-file mode, else —
    QueueWhenPolling,     // on and shown when input-queue polling is on in stand-alone mode, else —
    QueueExactlyPolling,  // on and shown exactly when input-queue polling is on in stand-alone mode
    SWhenW,               // S when W, else off
    SUnlessQ,             // S when not Q, else —
    OnWhenVElseS,         // on when V, else S
    DeleteInBatch,        // on when N; when V, on only for administrators with Q
    OnUnlessReadOnly,     // on unless read-only
    OnWhenQA,             // on when opened for QA, else off
    OffWhenNotW,          // off when W is off, else —
    SelectAllInBatch,     // Q, but off in QA and when only looking
    OnUnlessKFI,          // on unless IntegrationType is "KFI"
};

// The effect of a cell: nullopt leaves that property as it is.
struct CellEffect {
    std::optional<bool> enabled;
    std::optional<bool> visible;
    bool emptyText = false;
};

CellEffect evaluateRule(Rule rule, const MenuContext& ctx);

// One row: the controls it sets and one cell per state, in the order
// CLEAR, NO_IMAGE, NODOCS_INITIAL, NODOCS_OPEN, STANDALONE_INITIAL, STANDALONE_OPEN, EDIT_INITIAL, BATCH_INITIAL.
struct MenuRow {
    const char* item;
    std::vector<Ctl> controls;
    std::array<Rule, kMenuStateColumns> cells;
};

std::span<const MenuRow> menuStateTable();

struct ControlState {
    bool enabled = true;
    bool visible = true;
};

// The state of every control that lxSetMenus sets.
struct ControlStates {
    ControlStates();
    std::array<ControlState, kControlCount> items;
    bool pageBoxEmptied = false;  // the last state emptied the page-number box
    bool popupsAllowed = true;    // the pop-up menus may open

    ControlState& operator[](Ctl c) { return items[size_t(c)]; }
    const ControlState& operator[](Ctl c) const { return items[size_t(c)]; }
    bool enabled(Ctl c) const { return items[size_t(c)].enabled; }
    bool visible(Ctl c) const { return items[size_t(c)].visible; }
    void setEnabled(Ctl c, bool on) { items[size_t(c)].enabled = on; }
    void setVisible(Ctl c, bool on) { items[size_t(c)].visible = on; }
};

// Applies the named state: the table's cells, then the final rules that follow every state.
void lxSetMenus(MenuState state, const MenuContext& ctx, ControlStates& states);
void applyFinalMenuRules(MenuState state, const MenuContext& ctx, ControlStates& states);

}  // namespace pagora
