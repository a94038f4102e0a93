// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/ViewerControls.h"

#include <array>
#include <cstdlib>

namespace pagora {

namespace {

using K = CtlKind;
constexpr Ctl None = Ctl::Count;

// clang-format off
// Order within a menu is the order of its entries; toolbar buttons in their order on the bar.
constexpr ControlInfo kControls[] = {
    // id                    kind          parent           objectName              caption                 shortcut      tooltip                              sepBefore check  visible
    {Ctl::FileMenu,          K::Menu,      None,            "mnuFile",              "&File",                "",           "",                                  false, false, true},
    {Ctl::FileOpen,          K::Item,      Ctl::FileMenu,   "mnuOpen",              "&Open",                "",           "",                                  false, false, true},
    {Ctl::OpenQueue,         K::Item,      Ctl::FileMenu,   "mnuOpenQueue",         "Open Queue",           "Ctrl+O",     "",                                  false, false, false},
    {Ctl::Save,              K::Item,      Ctl::FileMenu,   "mnuSave",              "&Save",                "Ctrl+S",     "",                                  false, false, true},
    {Ctl::SaveAs,            K::Item,      Ctl::FileMenu,   "mnuSaveAs",            "Save &As",             "",           "",                                  false, false, true},
    {Ctl::ScanMenu,          K::SubMenu,   Ctl::FileMenu,   "mnuScanMenu",          "S&can",                "",           "",                                  true,  false, true},
    {Ctl::SelectScanner,     K::Item,      Ctl::ScanMenu,   "mnuSelectScanner",     "S&elect Scanner",      "",           "",                                  false, false, true},
    {Ctl::ScanItem,          K::Item,      Ctl::ScanMenu,   "mnuScan",              "S&can",                "F1",         "",                                  false, false, true},
    {Ctl::ImportImage,       K::Item,      Ctl::FileMenu,   "mnuImport",            "&Import Image",        "",           "",                                  false, false, true},
    {Ctl::Close,             K::Item,      Ctl::FileMenu,   "mnuClose",             "&Close",               "Ctrl+W",     "",                                  false, false, true},
    {Ctl::Distribute,        K::Item,      Ctl::FileMenu,   "mnuDistribute",        "&Distribute",          "",           "",                                  true,  false, false},
    {Ctl::Print,             K::Item,      Ctl::FileMenu,   "mnuPrint",             "&Print",               "",           "",                                  true,  false, true},
    {Ctl::PrintSetup,        K::Item,      Ctl::FileMenu,   "mnuPrintSetup",        "Print Set&up",         "",           "",                                  false, false, true},
    {Ctl::Exit,              K::Item,      Ctl::FileMenu,   "mnuExit",              "E&xit",                "Ctrl+Q",     "",                                  true,  false, true},

    {Ctl::ImageMenu,         K::Menu,      None,            "mnuImage",             "&Image",               "",           "",                                  false, false, true},
    {Ctl::CleanupAll,        K::SubMenu,   Ctl::ImageMenu,  "mnuCleanupAll",        "&Cleanup All Pages",   "",           "",                                  false, false, true},
    {Ctl::DeskewAll,         K::Item,      Ctl::CleanupAll, "mnuDeskewAll",         "Deskew",               "F3",         "",                                  false, false, true},
    {Ctl::DespeckleFineAll,  K::Item,      Ctl::CleanupAll, "mnuDespeckleFineAll",  "Despeckle Fine",       "F4",         "",                                  false, false, true},
    {Ctl::DespeckleRoughAll, K::Item,      Ctl::CleanupAll, "mnuDespeckleRoughAll", "Despeckle Rough",      "",           "",                                  false, false, true},
    {Ctl::RemoveBorderAll,   K::Item,      Ctl::CleanupAll, "mnuRemoveBorderAll",   "Remove Border",        "F2",         "",                                  false, false, true},
    {Ctl::Profile,           K::Item,      Ctl::ImageMenu,  "mnuProfile",           "&Profile",             "F5",         "",                                  false, false, true},
    {Ctl::DeletePages,       K::Item,      Ctl::ImageMenu,  "mnuDeletePages",       "Delete Pages",         "",           "",                                  false, false, false},

    {Ctl::AnnotateMenu,      K::Menu,      None,            "mnuAnnotate",          "A&nnotate",            "",           "",                                  false, false, false},
    {Ctl::ShowToolPalette,   K::Item,      Ctl::AnnotateMenu, "mnuShowTool",        "Show Tool Palette",    "",           "",                                  false, true,  true},

    {Ctl::QAMenu,            K::Menu,      None,            "mnuQA",                "&QA",                  "",           "",                                  false, false, true},
    {Ctl::MarkQA,            K::Item,      Ctl::QAMenu,     "mnuMarkQA",            "&Mark as QA'd",        "",           "",                                  false, false, true},

    {Ctl::AdminMenu,         K::Menu,      None,            "mnuAdmin",             "&Admin",               "",           "",                                  false, false, true},
    {Ctl::AdminSettings,     K::Item,      Ctl::AdminMenu,  "mnuAdminSettings",     "&Settings",            "F7",         "",                                  false, false, true},
    {Ctl::SeparatorPage,     K::Item,      Ctl::AdminMenu,  "mnuSeparatorPage",     "Separator Page",       "",           "",                                  false, false, false},

    {Ctl::HelpMenu,          K::Menu,      None,            "mnuHelp",              "&Help",                "",           "",                                  false, false, true},
    {Ctl::About,             K::Item,      Ctl::HelpMenu,   "mnuAbout",             "&About",               "",           "",                                  false, false, true},
    {Ctl::ShortcutKeys,      K::Item,      Ctl::HelpMenu,   "mnuShortcutKeys",      "&Shortcut Keys",       "",           "",                                  false, false, true},
    {Ctl::UserGuide,         K::Item,      Ctl::HelpMenu,   "mnuUserGuide",         "&User Guide PDF",      "",           "",                                  false, false, true},

    {Ctl::PagePopup,         K::PopupMenu, None,            "mnuPagePopup",         "Page",                 "",           "",                                  false, false, true},
    {Ctl::PopRotate,         K::SubMenu,   Ctl::PagePopup,  "mnuRotate",            "Rotate",               "",           "",                                  false, false, true},
    {Ctl::PopRotateLeft,     K::Item,      Ctl::PopRotate,  "mnuRotateLeft",        "-90",                  "F11",        "",                                  false, false, true},
    {Ctl::PopRotateRight,    K::Item,      Ctl::PopRotate,  "mnuRotateRight",       "+90",                  "F12",        "",                                  false, false, true},
    {Ctl::PopRotate180,      K::Item,      Ctl::PopRotate,  "mnuRotate180",         "180",                  "",           "",                                  false, false, true},
    {Ctl::PopRotateOther,    K::Item,      Ctl::PopRotate,  "mnuRotateOther",       "Other",                "",           "",                                  false, false, true},
    {Ctl::PopCleanup,        K::SubMenu,   Ctl::PagePopup,  "mnuCleanup",           "Cleanup",              "",           "",                                  false, false, true},
    {Ctl::PopDeskew,         K::Item,      Ctl::PopCleanup, "mnuDeskew",            "Deskew",               "F9",         "",                                  false, false, true},
    {Ctl::PopDespeckleFine,  K::Item,      Ctl::PopCleanup, "mnuDespeckleFine",     "Despeckle Fine",       "F10",        "",                                  false, false, true},
    {Ctl::PopDespeckleRough, K::Item,      Ctl::PopCleanup, "mnuDespeckleRough",    "Despeckle Rough",      "",           "",                                  false, false, true},
    {Ctl::PopRemoveBorder,   K::Item,      Ctl::PopCleanup, "mnuRemoveBorder",      "Remove Border",        "F8",         "",                                  false, false, true},
    {Ctl::PopNegative,       K::Item,      Ctl::PagePopup,  "mnuNegative",          "Negative",             "",           "",                                  false, true,  true},
    {Ctl::PopScaleToGrey,    K::Item,      Ctl::PagePopup,  "mnuScaleToGrey",       "Scale To Grey",        "",           "",                                  false, true,  true},
    {Ctl::PopZoom,           K::SubMenu,   Ctl::PagePopup,  "mnuZoom",              "Zoom",                 "",           "",                                  false, false, true},
    {Ctl::Zoom25,            K::Item,      Ctl::PopZoom,    "mnuZoom25",            "25%",                  "",           "",                                  false, true,  true},
    {Ctl::Zoom50,            K::Item,      Ctl::PopZoom,    "mnuZoom50",            "50%",                  "",           "",                                  false, true,  true},
    {Ctl::Zoom66,            K::Item,      Ctl::PopZoom,    "mnuZoom66",            "66%",                  "",           "",                                  false, true,  true},
    {Ctl::Zoom100,           K::Item,      Ctl::PopZoom,    "mnuZoom100",           "100%",                 "",           "",                                  false, true,  true},
    {Ctl::Zoom200,           K::Item,      Ctl::PopZoom,    "mnuZoom200",           "200%",                 "",           "",                                  false, true,  true},
    {Ctl::ZoomOther,         K::Item,      Ctl::PopZoom,    "mnuZoomOther",         "Other",                "",           "",                                  false, true,  true},
    {Ctl::ZoomFitWidth,      K::Item,      Ctl::PopZoom,    "mnuFitToWidth",        "Fit To Width",         "",           "",                                  true,  true,  true},
    {Ctl::ZoomFitWindow,     K::Item,      Ctl::PopZoom,    "mnuFitToWindow",       "Fit To Window",        "",           "",                                  false, true,  true},
    {Ctl::PopCopy,           K::Item,      Ctl::PagePopup,  "mnuCopy",              "Copy",                 "",           "",                                  true,  false, true},
    {Ctl::PopUndo,           K::Item,      Ctl::PagePopup,  "mnuUndo",              "Undo",                 "",           "",                                  false, false, true},
    {Ctl::PopPrint,          K::Item,      Ctl::PagePopup,  "mnuPrintPage",         "Print",                "Ctrl+P",     "",                                  false, false, true},
    {Ctl::PopProperties,     K::Item,      Ctl::PagePopup,  "mnuProperties",        "Properties",           "",           "",                                  false, false, true},
    {Ctl::PopPasteAnnotation,K::Item,      Ctl::PagePopup,  "mnuPasteAnnotation",   "Paste Annotation",     "",           "",                                  false, false, false},

    {Ctl::ThumbPopup,        K::PopupMenu, None,            "mnuThumbPopup",        "Thumbnail",            "",           "",                                  false, false, true},
    {Ctl::ThRotateAll,       K::SubMenu,   Ctl::ThumbPopup, "mnuRotateAll",         "Rotate All Pages",     "",           "",                                  false, false, true},
    {Ctl::ThRotateAllLeft,   K::Item,      Ctl::ThRotateAll, "mnuRotateAllLeft",    "-90",                  "",           "",                                  false, false, true},
    {Ctl::ThRotateAllRight,  K::Item,      Ctl::ThRotateAll, "mnuRotateAllRight",   "+90",                  "",           "",                                  false, false, true},
    {Ctl::ThRotateAll180,    K::Item,      Ctl::ThRotateAll, "mnuRotateAll180",     "180",                  "",           "",                                  false, false, true},
    {Ctl::ThRotateAllOther,  K::Item,      Ctl::ThRotateAll, "mnuRotateAllOther",   "Other",                "",           "",                                  false, false, true},
    {Ctl::ThCleanupAll,      K::SubMenu,   Ctl::ThumbPopup, "mnuCleanupAllThumb",   "Cleanup All Pages",    "",           "",                                  false, false, true},
    {Ctl::ThDeskew,          K::Item,      Ctl::ThCleanupAll, "mnuDeskewAllThumb",  "Deskew",               "",           "",                                  false, false, true},
    {Ctl::ThDespeckleFine,   K::Item,      Ctl::ThCleanupAll, "mnuDespeckleFineAllThumb", "Despeckle Fine", "",           "",                                  false, false, true},
    {Ctl::ThDespeckleRough,  K::Item,      Ctl::ThCleanupAll, "mnuDespeckleRoughAllThumb", "Despeckle Rough", "",         "",                                  false, false, true},
    {Ctl::ThRemoveBorder,    K::Item,      Ctl::ThCleanupAll, "mnuRemoveBorderAllThumb", "Remove Border",   "",           "",                                  false, false, true},
    {Ctl::ThNegativeAll,     K::Item,      Ctl::ThumbPopup, "mnuNegativeAll",       "Negative All",         "",           "",                                  false, false, true},
    {Ctl::ThSelectAll,       K::Item,      Ctl::ThumbPopup, "mnuSelectAll",         "Select All",           "",           "",                                  true,  false, true},
    {Ctl::ThProfile,         K::Item,      Ctl::ThumbPopup, "mnuProfileThumb",      "Profile",              "",           "",                                  false, false, true},
    {Ctl::ThAppend,          K::Item,      Ctl::ThumbPopup, "mnuAppendSelection",   "Append",               "",           "",                                  true,  false, true},
    {Ctl::ThInsert,          K::Item,      Ctl::ThumbPopup, "mnuInsertSelected",    "Insert",               "",           "",                                  false, false, true},
    {Ctl::ThReplace,         K::Item,      Ctl::ThumbPopup, "mnuReplaceSelected",   "Replace",              "",           "",                                  false, false, true},
    {Ctl::ThMove,            K::Item,      Ctl::ThumbPopup, "mnuMove",              "Move",                 "",           "",                                  false, false, true},
    {Ctl::ThDelete,          K::Item,      Ctl::ThumbPopup, "mnuDeleteSelection",   "Delete",               "",           "",                                  false, false, true},
    {Ctl::ThDeleteBlankPages,K::Item,      Ctl::ThumbPopup, "mnuDeleteBlankPages",  "Delete Blank Pages",   "Shift+Del",  "",                                  false, false, true},
    {Ctl::ThMakeSeparator,   K::Item,      Ctl::ThumbPopup, "mnuMakeSeparator",     "Make Separator",       "",           "",                                  true,  false, true},
    {Ctl::ThClearSeparator,  K::Item,      Ctl::ThumbPopup, "mnuClearSeparator",    "Clear Separator",      "",           "",                                  false, false, true},
    {Ctl::ThInsertSeparator, K::Item,      Ctl::ThumbPopup, "mnuInsertSeparator",   "Insert Separator",     "",           "",                                  false, false, true},
    {Ctl::ThUndoAll,         K::Item,      Ctl::ThumbPopup, "mnuUndoAll",           "Undo All",             "",           "",                                  true,  false, true},
    {Ctl::ThPrintAll,        K::Item,      Ctl::ThumbPopup, "mnuPrintAll",          "Print All",            "",           "",                                  false, false, true},

    {Ctl::BtnOpen,           K::Button,    None,            "Open",                 "Open",                 "",           "",                                  false, false, true},
    {Ctl::BtnSave,           K::Button,    None,            "Save",                 "Save",                 "",           "",                                  false, false, true},
    {Ctl::BtnScan,           K::Button,    None,            "Scan",                 "Scan",                 "",           "Scan   F1",                         false, false, true},
    {Ctl::BtnPrint,          K::Button,    None,            "Print",                "Print",                "",           "",                                  false, false, true},
    {Ctl::BtnRotateLeft,     K::Button,    None,            "Rotate-90",            "Rotate -90",           "",           "Rotate All -90",                    true,  false, true},
    {Ctl::BtnRotateRight,    K::Button,    None,            "Rotate+90",            "Rotate +90",           "",           "Rotate All +90",                    false, false, true},
    {Ctl::BtnRotate180,      K::Button,    None,            "Rotate180",            "Rotate 180",           "",           "Rotate All 180",                    false, false, true},
    {Ctl::BtnRemoveBorder,   K::Button,    None,            "RemoveBorder",         "Remove Border",        "",           "Remove Border All   F2",            true,  false, true},
    {Ctl::BtnDeskew,         K::Button,    None,            "Deskew",               "Deskew",               "",           "Deskew All   F3",                   false, false, true},
    {Ctl::BtnDespeckleFine,  K::Button,    None,            "DespeckleFine",        "Despeckle Fine",       "",           "Despeckle All Fine (1x1)   F4",     false, false, true},
    {Ctl::BtnDespeckleRough, K::Button,    None,            "DespeckleRough",       "Despeckle Rough",      "",           "Despeckle All Rough (3x3)",         false, false, true},
    {Ctl::BtnInvert,         K::Button,    None,            "Invert",               "Negate",               "",           "Negate All",                        false, false, true},
    {Ctl::BtnUndo,           K::Button,    None,            "Undo",                 "Undo",                 "",           "Undo   F6",                         true,  false, true},
    {Ctl::BtnUndoAll,        K::Button,    None,            "UndoAll",              "Undo All",             "",           "Undo All   F6",                     false, false, true},
    {Ctl::BtnQA,             K::Button,    None,            "QA",                   "QA",                   "",           "Mark as QA'd",                      true,  false, true},
    {Ctl::BtnTools,          K::Button,    None,            "Tools",                "Tools",                "",           "Show Annotation Palette",           false, true,  true},
    {Ctl::BtnPrevPage,       K::Button,    None,            "PrevPage",             "Previous",             "",           "Previous Page",                     true,  false, true},
    {Ctl::PageNumBox,        K::Box,       None,            "txtPageNum",           "",                     "",           "",                                  false, false, true},
    {Ctl::BtnNextPage,       K::Button,    None,            "NextPage",             "Next",                 "",           "Next Page",                         false, false, true},
    {Ctl::BtnZoomIn,         K::Button,    None,            "Zoomin",               "Zoom In",              "",           "Zoom In",                           true,  false, true},
    {Ctl::BtnZoomOut,        K::Button,    None,            "Zoomout",              "Zoom Out",             "",           "Zoom Out",                          false, false, true},
    {Ctl::BtnProfile,        K::Button,    None,            "Profile",              "Profile",              "",           "Profile   F5",                      true,  false, true},
    {Ctl::BtnEmail,          K::Button,    None,            "Email",                "Email",                "",           "Profile & Send Images Via Email",   false, false, true},
    {Ctl::BtnOCR,            K::Button,    None,            "OCR",                  "OCR",                  "",           "OCR Document",                      false, false, true},
};
// clang-format on

struct Index {
    std::array<int, kControlCount> pos{};
    constexpr Index() {
        for (int i = 0; i < kControlCount; ++i)
            pos[i] = -1;
        for (int i = 0; i < int(std::size(kControls)); ++i)
            pos[int(kControls[i].id)] = i;
    }
};
constexpr Index kIndex;
static_assert(std::size(kControls) == kControlCount, "every control has one row");

}  // namespace

std::span<const ControlInfo> controlInfo() {
    return kControls;
}

const ControlInfo& infoOf(Ctl id) {
    const int p = kIndex.pos[int(id)];
    if (p < 0)
        std::abort();
    return kControls[p];
}

QString objectNameOf(Ctl id) {
    return QString::fromLatin1(infoOf(id).objectName);
}

}  // namespace pagora
