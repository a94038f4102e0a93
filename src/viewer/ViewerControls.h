// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <span>

namespace pagora {

// Every menu entry, pop-up entry and toolbar button of the viewer whose state
// the program sets. The window builds its menus and toolbar from controlInfo(),
// and lxSetMenus works on these ids, so the two never drift apart.
enum class Ctl : int {
    // Main menus
    FileMenu,
    FileOpen,
    OpenQueue,
    Save,
    SaveAs,
    ScanMenu,
    SelectScanner,
    ScanItem,
    ImportImage,
    Close,
    Distribute,
    Print,
    PrintSetup,
    Exit,
    ImageMenu,
    CleanupAll,
    DeskewAll,
    DespeckleFineAll,
    DespeckleRoughAll,
    RemoveBorderAll,
    Profile,
    DeletePages,
    AnnotateMenu,
    ShowToolPalette,
    QAMenu,
    MarkQA,
    AdminMenu,
    AdminSettings,
    SeparatorPage,
    HelpMenu,
    About,
    ShortcutKeys,
    UserGuide,
    // Page pop-up
    PagePopup,
    PopRotate,
    PopRotateLeft,
    PopRotateRight,
    PopRotate180,
    PopRotateOther,
    PopCleanup,
    PopDeskew,
    PopDespeckleFine,
    PopDespeckleRough,
    PopRemoveBorder,
    PopNegative,
    PopScaleToGrey,
    PopZoom,
    Zoom25,
    Zoom50,
    Zoom66,
    Zoom100,
    Zoom200,
    ZoomOther,
    ZoomFitWidth,
    ZoomFitWindow,
    PopCopy,
    PopUndo,
    PopPrint,
    PopProperties,
    PopPasteAnnotation,
    // Thumbnail pop-up
    ThumbPopup,
    ThRotateAll,
    ThRotateAllLeft,
    ThRotateAllRight,
    ThRotateAll180,
    ThRotateAllOther,
    ThCleanupAll,
    ThDeskew,
    ThDespeckleFine,
    ThDespeckleRough,
    ThRemoveBorder,
    ThNegativeAll,
    ThSelectAll,
    ThProfile,
    ThAppend,
    ThInsert,
    ThReplace,
    ThMove,
    ThDelete,
    ThDeleteBlankPages,
    ThMakeSeparator,
    ThClearSeparator,
    ThInsertSeparator,
    ThUndoAll,
    ThPrintAll,
    // Toolbar tbrToolbar
    BtnOpen,
    BtnSave,
    BtnScan,
    BtnPrint,
    BtnRotateLeft,
    BtnRotateRight,
    BtnRotate180,
    BtnRemoveBorder,
    BtnDeskew,
    BtnDespeckleFine,
    BtnDespeckleRough,
    BtnInvert,
    BtnUndo,
    BtnUndoAll,
    BtnQA,
    BtnTools,
    BtnPrevPage,
    BtnNextPage,
    BtnZoomIn,
    BtnZoomOut,
    BtnProfile,
    BtnEmail,
    BtnOCR,
    // The page-number box in the toolbar
    PageNumBox,
    Count
};

constexpr int kControlCount = int(Ctl::Count);

enum class CtlKind {
    Menu,       // a top-level menu of the menu bar
    PopupMenu,  // one of the two pop-up menus (not on the menu bar)
    SubMenu,    // a menu inside a menu
    Item,       // an entry of a menu
    Separator,  // unused as a control; a line drawn before the entry
    Button,     // a toolbar button
    Box,        // the page-number box
};

struct ControlInfo {
    Ctl id;
    CtlKind kind;
    Ctl parent;              // the menu that holds it; Ctl::Count for top-level controls
    const char* objectName;  // mnuOpen, or the toolbar key ("Rotate-90")
    const char* caption;     // with its & accelerator
    const char* shortcut;    // shown and bound ("F3", "Ctrl+O"); empty for none
    const char* toolTip;     // toolbar tooltips
    bool separatorBefore;    // a menu line before the entry
    bool checkable;
    bool initiallyVisible;
};

std::span<const ControlInfo> controlInfo();
const ControlInfo& infoOf(Ctl id);
QString objectNameOf(Ctl id);

}  // namespace pagora
