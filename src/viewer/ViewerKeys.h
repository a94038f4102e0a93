// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPair>
#include <QString>
#include <QVector>
#include <Qt>
#include <span>

namespace pagora {

// What a key of the viewer does.
enum class KeyCommand {
    PreviousPage,
    NextPage,
    FirstPage,
    LastPage,
    FitToWindow,
    FitToWidth,
    Scan,
    DeletePages,
    DeleteBlankPages,
    PrintPage,
    UndoAllOrUndo,
    ScrollDown,
    ScrollUp,
    ScrollLeft,
    ScrollRight,
    ZoomIn,
    ZoomOut,
    RemoveBorderPage,
    DeskewPage,
    DespeckleFinePage,
    RotateLeftPage,
    RotateRightPage,
    CloseViewer,
};

// One key of the viewer's key table. The window sees these keys before its controls.
struct KeyBinding {
    int key;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;  // exactly these (the keypad counts as a modifier)
    KeyCommand command;
    const char* keyText;  // as the reference card shows it
    const char* commandText;
};

std::span<const KeyBinding> viewerKeyTable();
// The command for a key press; nullopt-like false when the key is not the viewer's.
bool findKeyCommand(int key, Qt::KeyboardModifiers modifiers, KeyCommand* command);

// The rows of the reference card: the key table and the menu shortcuts.
QVector<QPair<QString, QString>> viewerShortcutRows();

}  // namespace pagora
