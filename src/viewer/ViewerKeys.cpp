// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerKeys.h"

#include "viewer/ViewerControls.h"

namespace pagora {

namespace {

// Only the modifier set matters for a match. Keys with no modifier use this, so pressing the same
// key with Shift or Ctrl finds no row unless one is listed.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// Keypad keys report the keypad modifier. Keypad 2 therefore matches only rows with kPad, not the
// plain digit 2.
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;
// Needed for keyboards where "+" sits over "=": Ctrl and "+" then arrive with Shift too.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// clang-format off
const KeyBinding kKeys[] = {
    {Qt::Key_PageUp,   kNone,               KeyCommand::PreviousPage,      "Page Up",     "Previous page"},
    {Qt::Key_Up,       kNone,               KeyCommand::PreviousPage,      "Up arrow",    "Previous page"},
    {Qt::Key_PageDown, kNone,               KeyCommand::NextPage,          "Page Down",   "Next page"},
    {Qt::Key_Down,     kNone,               KeyCommand::NextPage,          "Down arrow",  "Next page"},
    {Qt::Key_Home,     kNone,               KeyCommand::FirstPage,         "Home",        "First page"},
    {Qt::Key_End,      kNone,               KeyCommand::LastPage,          "End",         "Last page"},
    {Qt::Key_Left,     kNone,               KeyCommand::FitToWindow,       "Left arrow",  "Fit To Window"},
    {Qt::Key_Right,    kNone,               KeyCommand::FitToWidth,        "Right arrow", "Fit To Width"},
    {Qt::Key_Insert,   kNone,               KeyCommand::Scan,              "Insert",      "Scan"},
    {Qt::Key_Delete,   kNone,               KeyCommand::DeletePages,       "Delete",      "Delete pages from the viewed page"},
    {Qt::Key_Delete,   Qt::ShiftModifier,   KeyCommand::DeleteBlankPages,  "Shift+Delete", "Delete Blank Pages"},
    {Qt::Key_P,        Qt::ControlModifier, KeyCommand::PrintPage,         "Ctrl+P",      "Print the page"},
    {Qt::Key_Z,        Qt::ControlModifier, KeyCommand::UndoAllOrUndo,     "Ctrl+Z",      "Undo All (when enabled), else Undo"},
    {Qt::Key_F6,       kNone,               KeyCommand::UndoAllOrUndo,     "F6",          "Undo All (when enabled), else Undo"},
    {Qt::Key_2,        kPad,                KeyCommand::ScrollDown,        "Keypad 2",    "Scroll the page down"},
    {Qt::Key_8,        kPad,                KeyCommand::ScrollUp,          "Keypad 8",    "Scroll the page up"},
    {Qt::Key_4,        kPad,                KeyCommand::ScrollLeft,        "Keypad 4",    "Scroll the page left"},
    {Qt::Key_6,        kPad,                KeyCommand::ScrollRight,       "Keypad 6",    "Scroll the page right"},
    {Qt::Key_Plus,     kPad,                KeyCommand::ZoomIn,            "Keypad +",    "Zoom In"},
    {Qt::Key_Minus,    kPad,                KeyCommand::ZoomOut,           "Keypad -",    "Zoom Out"},
    {Qt::Key_Plus,     Qt::ControlModifier, KeyCommand::ZoomIn,            "Ctrl++",      "Zoom In"},
    {Qt::Key_Plus,     kCtrlShift,          KeyCommand::ZoomIn,            "",            ""},  // "+" over "=" needs Shift
    {Qt::Key_Equal,    Qt::ControlModifier, KeyCommand::ZoomIn,            "",            ""},
    {Qt::Key_Minus,    Qt::ControlModifier, KeyCommand::ZoomOut,           "Ctrl+-",      "Zoom Out"},
    {Qt::Key_F8,       kNone,               KeyCommand::RemoveBorderPage,  "F8",          "Remove Border (page)"},
    {Qt::Key_F9,       kNone,               KeyCommand::DeskewPage,        "F9",          "Deskew (page)"},
    {Qt::Key_F10,      kNone,               KeyCommand::DespeckleFinePage, "F10",         "Despeckle Fine (page)"},
    {Qt::Key_F11,      kNone,               KeyCommand::RotateLeftPage,    "F11",         "Rotate -90 (page)"},
    {Qt::Key_F12,      kNone,               KeyCommand::RotateRightPage,   "F12",         "Rotate +90 (page)"},
    {Qt::Key_Escape,   kNone,               KeyCommand::CloseViewer,       "Escape",      "Close the viewer"},
};
// clang-format on

}  // namespace

// The span covers the static table, so it stays valid for the whole run of the program.
std::span<const KeyBinding> viewerKeyTable() {
    return kKeys;
}

// Linear scan in table order; the first row whose key and whole modifier set are equal wins. For
// example, Delete alone gives DeletePages, Shift+Delete gives DeleteBlankPages, and Ctrl+Delete
// gives nothing. command may be null to only test whether a key belongs to the viewer.
bool findKeyCommand(int key, Qt::KeyboardModifiers modifiers, KeyCommand* command) {
    for (const KeyBinding& k : kKeys) {
        if (k.key == key && k.modifiers == modifiers) {
            if (command)
                *command = k.command;
            return true;
        }
    }
    return false;
}

// Key-table rows come first, in table order, then the ten menu shortcuts. Rows with an empty key
// text, such as the Ctrl+Shift+Plus and Ctrl+= spellings of Zoom In, are left out.
QVector<QPair<QString, QString>> viewerShortcutRows() {
    QVector<QPair<QString, QString>> rows;
    for (const KeyBinding& k : kKeys)
        if (*k.keyText)  // other keys for the same command are not listed again
            rows.push_back({QString::fromLatin1(k.keyText), QString::fromLatin1(k.commandText)});
    // The main menu's own shortcuts.
    const Ctl menuKeys[] = {Ctl::ScanItem,  Ctl::RemoveBorderAll,
                            Ctl::DeskewAll, Ctl::DespeckleFineAll,
                            Ctl::Profile,   Ctl::AdminSettings,
                            Ctl::OpenQueue, Ctl::Save,
                            Ctl::Close,     Ctl::Exit};
    // Paired with menuKeys by index, ten entries each; adding or moving one needs the same change
    // in both arrays.
    const char* const names[] = {"Scan",
                                 "Remove Border (all pages)",
                                 "Deskew (all pages)",
                                 "Despeckle Fine (all pages)",
                                 "Profile",
                                 "Settings",
                                 "Open Queue",
                                 "Save",
                                 "Close",
                                 "Exit"};
    // The bound comes from menuKeys, so names must have at least as many entries. Each shortcut
    // text comes from the control's own info.
    for (size_t i = 0; i < std::size(menuKeys); ++i)
        rows.push_back({QString::fromLatin1(infoOf(menuKeys[i]).shortcut), QString::fromLatin1(names[i])});
    return rows;
}

}  // namespace pagora
