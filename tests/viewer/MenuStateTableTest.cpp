// SPDX-License-Identifier: GPL-3.0-or-later
// The menu-state table checked cell by cell against a transcription written in
// the table's own words, for every combination of the flags the cells read.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "viewer/MenuStateTable.h"

using namespace pagora;

namespace {

struct SpecRow {
    std::vector<Ctl> controls;
    std::array<const char*, 8> cells;  // CL NI DI DO AI AO ED BA
};

// clang-format off
const std::vector<SpecRow> kSpec = {
    {{Ctl::FileOpen}, {"hidden", "-", "on", "shown", "on", "off in single-file mode, else -", "hidden", "hidden"}},
    {{Ctl::OpenQueue}, {"-", "-", "on and shown when input-queue polling is on in stand-alone mode, else -",
                        "on and shown exactly when input-queue polling is on in stand-alone mode", "hidden", "hidden", "hidden", "hidden"}},
    {{Ctl::Save}, {"off", "off", "off", "P", "off", "-", "off", "off"}},
    {{Ctl::SaveAs}, {"off", "off", "off", "P", "off", "-", "R", "off"}},
    {{Ctl::ScanMenu}, {"off", "-", "on", "on", "off", "-", "W", "on when V, else S"}},
    {{Ctl::ScanItem}, {"-", "-", "S", "S", "off", "-", "S when W, else off", "S when not Q, else -"}},
    {{Ctl::SelectScanner}, {"-", "-", "-", "-", "-", "-", "-", "on"}},
    {{Ctl::ImportImage}, {"off", "-", "off", "P", "off", "-", "W", "on"}},
    {{Ctl::Close}, {"-", "off", "shown, off", "-", "-", "-", "-", "-"}},
    {{Ctl::Distribute}, {"off", "off", "off", "off", "off", "off", "on", "off"}},
    {{Ctl::Print, Ctl::PrintSetup}, {"off", "off", "off", "P", "off", "on", "on", "on"}},
    {{Ctl::CleanupAll, Ctl::DeskewAll, Ctl::DespeckleFineAll, Ctl::DespeckleRoughAll, Ctl::RemoveBorderAll,
      Ctl::ThDeskew, Ctl::ThDespeckleFine, Ctl::ThDespeckleRough, Ctl::ThRemoveBorder},
     {"off", "off", "off", "on", "off", "-", "W", "on"}},
    {{Ctl::Profile, Ctl::ThProfile}, {"off", "off", "off", "on", "off", "-", "off", "Q"}},
    {{Ctl::DeletePages, Ctl::ThDeleteBlankPages},
     {"off", "off", "off", "on", "off", "-", "W", "on when N; when V, on only for administrators with Q"}},
    {{Ctl::AnnotateMenu}, {"off", "off", "-", "P", "-", "-", "on unless read-only", "-"}},
    {{Ctl::ShowToolPalette}, {"-", "-", "-", "on", "-", "-", "on", "-"}},
    {{Ctl::MarkQA}, {"-", "-", "-", "-", "-", "-", "-", "on when opened for QA, else off"}},
    {{Ctl::PopRotate, Ctl::PopRotateLeft, Ctl::PopRotateRight, Ctl::PopRotateOther, Ctl::PopDeskew, Ctl::PopDespeckleFine,
      Ctl::PopNegative},
     {"-", "-", "-", "on", "-", "off", "W", "on when V"}},
    {{Ctl::PopCleanup}, {"-", "-", "-", "-", "off", "-", "-", "-"}},
    {{Ctl::PopCopy}, {"-", "-", "-", "-", "-", "off in single-file mode", "-", "-"}},
    {{Ctl::PopUndo}, {"-", "-", "-", "off", "-", "off", "off", "-"}},
    {{Ctl::ThumbPopup}, {"-", "-", "-", "-", "-", "off", "off when W is off", "-"}},
    {{Ctl::ThRotateAll, Ctl::ThCleanupAll}, {"-", "-", "-", "on", "off", "off", "W", "on when V"}},
    {{Ctl::ThSelectAll}, {"-", "off", "off", "off", "off", "off", "off", "Q, but off in QA and when only looking"}},
    {{Ctl::ThAppend, Ctl::ThInsert, Ctl::ThReplace}, {"off", "off", "S", "on", "off", "-", "W", "on when V, else as the Scan menu"}},
    {{Ctl::ThDelete}, {"off", "off", "S", "on", "off", "-", "W", "on when N; when V, on only for administrators with Q"}},
    {{Ctl::ThMakeSeparator, Ctl::ThClearSeparator}, {"-", "-", "off", "off", "off", "-", "off", "-"}},
    {{Ctl::ThUndoAll}, {"-", "-", "-", "off", "-", "off", "R", "-"}},
    {{Ctl::BtnOpen}, {"off", "on, shown", "on", "on", "hidden", "-", "off, hidden", "off, hidden"}},
    {{Ctl::BtnSave}, {"off", "off", "off", "on", "off", "-", "off", "off"}},
    {{Ctl::BtnScan}, {"off", "on", "on", "S", "off", "-", "S when W, else off", "on when V, else S"}},
    {{Ctl::BtnPrint, Ctl::BtnRotateLeft, Ctl::BtnRotateRight, Ctl::BtnRotate180, Ctl::BtnDeskew, Ctl::BtnDespeckleFine,
      Ctl::BtnDespeckleRough, Ctl::BtnRemoveBorder, Ctl::BtnInvert},
     {"off", "off", "off", "on", "off", "-", "W", "on"}},
    {{Ctl::BtnUndo}, {"off", "off", "off", "off", "off", "-", "off", "off"}},
    {{Ctl::BtnTools}, {"off", "off", "-", "on", "-", "-", "on unless read-only", "-"}},
    {{Ctl::BtnZoomIn, Ctl::BtnZoomOut}, {"off", "off", "off", "on", "on", "-", "on", "on"}},
    {{Ctl::BtnProfile}, {"off", "off", "off", "on", "off", "-", "off", "Q"}},
    {{Ctl::BtnEmail}, {"off", "off", "off", "on unless the setting IntegrationType is \"KFI\"", "off", "-", "off", "off"}},
    {{Ctl::BtnOCR}, {"off", "off", "off", "on", "off", "-", "off", "off"}},
    {{Ctl::BtnQA}, {"-", "-", "-", "-", "-", "-", "-", "off"}},
    {{Ctl::SeparatorPage}, {"-", "-", "-", "on", "off", "-", "off", "on"}},
};
// clang-format on

struct Expect {
    std::optional<bool> enabled, visible;
};

// The legend of the table, read literally.
Expect interpret(const std::string& cell, const MenuContext& c) {
    const bool W = c.scanUserOrAdmin || !c.readOnly;
    const bool R = !W;
    const bool Q = c.profile;
    const bool V = c.viewing || c.profile;
    const bool N = !V;
    const bool S = c.scannerSelected;
    const bool P = c.pageShown;
    const bool polling = c.standAlone && c.queuePolling;
    Expect e;
    auto on = [&](bool b) { e.enabled = b; };
    if (cell == "-") {
    } else if (cell == "on") {
        on(true);
    } else if (cell == "off") {
        on(false);
    } else if (cell == "hidden") {
        e.visible = false;
    } else if (cell == "shown") {
        e.visible = true;
    } else if (cell == "shown, off") {
        e.visible = true, e.enabled = false;
    } else if (cell == "on, shown") {
        e.visible = true, e.enabled = true;
    } else if (cell == "off, hidden") {
        e.visible = false, e.enabled = false;
    } else if (cell == "S") {
        on(S);
    } else if (cell == "P") {
        on(P);
    } else if (cell == "W") {
        on(W);
    } else if (cell == "R") {
        on(R);
    } else if (cell == "Q") {
        on(Q);
    } else if (cell == "on when V") {
        on(V);
    } else if (cell == "off in single-file mode, else -" || cell == "off in single-file mode") {
        if (c.singleFile)
            on(false);
    } else if (cell == "on and shown when input-queue polling is on in stand-alone mode, else -") {
        if (polling)
            e.enabled = e.visible = true;
    } else if (cell == "on and shown exactly when input-queue polling is on in stand-alone mode") {
        e.enabled = e.visible = polling;
    } else if (cell == "S when W, else off") {
        on(W ? S : false);
    } else if (cell == "S when not Q, else -") {
        if (!Q)
            on(S);
    } else if (cell == "on when V, else S" || cell == "on when V, else as the Scan menu") {
        on(V ? true : S);
    } else if (cell == "on when N; when V, on only for administrators with Q") {
        on(N ? true : (c.administrator && Q));
    } else if (cell == "on unless read-only") {
        on(!c.readOnly);
    } else if (cell == "on when opened for QA, else off") {
        on(c.qa);
    } else if (cell == "off when W is off") {
        if (!W)
            on(false);
    } else if (cell == "Q, but off in QA and when only looking") {
        on(Q && !c.qa && !c.viewing);
    } else if (cell == "on unless the setting IntegrationType is \"KFI\"") {
        on(c.integrationType != "KFI");
    } else {
        ADD_FAILURE() << "unknown cell " << cell;
    }
    return e;
}

MenuContext contextFor(unsigned bits) {
    MenuContext c;
    c.standAlone = bits & 1;
    c.singleFile = bits & 2;
    c.scannerSelected = bits & 4;
    c.pageShown = bits & 8;
    c.scanUserOrAdmin = bits & 16;
    c.administrator = bits & 32;
    c.readOnly = bits & 64;
    c.profile = bits & 128;
    c.viewing = bits & 256;
    c.qa = bits & 512;
    c.queuePolling = bits & 1024;
    c.integrationType = (bits & 2048) ? "KFI" : "NONE";
    c.editMode = bits & 4096;
    return c;
}

ControlStates priorStates(bool allOn) {
    ControlStates s;
    for (auto& c : s.items)
        c = ControlState{allOn, allOn};
    return s;
}

}  // namespace

TEST(MenuStateTable, EveryCellForEveryCombinationOfItsFlags) {
    int checked = 0, wrong = 0;
    std::string firstWrong;
    for (unsigned bits = 0; bits < (1u << 13); ++bits) {
        const MenuContext ctx = contextFor(bits);
        for (int column = 0; column < kMenuStateColumns; ++column) {
            for (bool allOn : {true, false}) {
                ControlStates states = priorStates(allOn);
                lxSetMenus(MenuState(column), ctx, states);
                for (const SpecRow& row : kSpec) {
                    const Expect e = interpret(row.cells[size_t(column)], ctx);
                    for (Ctl c : row.controls) {
                        // Stand-alone mode always enables "Separator Page" afterwards (final rules).
                        if (c == Ctl::SeparatorPage && ctx.standAlone)
                            continue;
                        const bool wantEnabled = e.enabled.value_or(allOn);
                        const bool wantVisible = e.visible.value_or(allOn);
                        ++checked;
                        if (states.enabled(c) != wantEnabled || states.visible(c) != wantVisible) {
                            if (!wrong++)
                                firstWrong = std::string(menuStateName(MenuState(column)).toLatin1()) + " control " +
                                             std::to_string(int(c)) + " cell \"" + row.cells[size_t(column)] + "\"";
                        }
                    }
                }
                // The page-number box is emptied in CLEAR and NO_IMAGE only.
                EXPECT_EQ(states.pageBoxEmptied, column <= 1);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
    EXPECT_GT(checked, 1000000);
}

TEST(MenuStateTable, EveryControlOfTheTableIsCoveredByTheTranscription) {
    std::set<Ctl> inCode, inSpec;
    for (const MenuRow& row : menuStateTable())
        for (Ctl c : row.controls)
            inCode.insert(c);
    for (const SpecRow& row : kSpec)
        for (Ctl c : row.controls)
            inSpec.insert(c);
    inSpec.insert(Ctl::PageNumBox);
    EXPECT_EQ(inCode, inSpec);
}

TEST(MenuStateTable, FinalRulesFollowEveryStateAndUnknownNamesRunOnlyThem) {
    for (int column = 0; column <= kMenuStateColumns; ++column) {
        for (bool standAlone : {false, true}) {
            MenuContext ctx;
            ctx.standAlone = standAlone;
            ctx.profile = true;
            ControlStates states = priorStates(column % 2 == 0);
            lxSetMenus(MenuState(column), ctx, states);
            EXPECT_EQ(states.enabled(Ctl::AdminMenu), states.enabled(Ctl::SeparatorPage));
            EXPECT_EQ(states.enabled(Ctl::QAMenu), states.enabled(Ctl::MarkQA));
            EXPECT_EQ(states.enabled(Ctl::ImageMenu), states.enabled(Ctl::DeletePages) || states.enabled(Ctl::Profile));
            if (standAlone) {
                EXPECT_TRUE(states.enabled(Ctl::SeparatorPage));
                EXPECT_TRUE(states.enabled(Ctl::AdminMenu));
                EXPECT_TRUE(states.enabled(Ctl::AdminSettings));
            }
        }
    }
    // A name the table does not know changes nothing but the final rules.
    ControlStates states = priorStates(true);
    states.setEnabled(Ctl::DeletePages, false);
    states.setEnabled(Ctl::Profile, false);
    lxSetMenus(menuStateFromName("PROFILING"), MenuContext{}, states);
    EXPECT_TRUE(states.enabled(Ctl::Save));
    EXPECT_FALSE(states.enabled(Ctl::ImageMenu));
    EXPECT_EQ(menuStateFromName("NODOCS_OPEN"), MenuState::NodocsOpen);
    EXPECT_EQ(menuStateName(MenuState::BatchInitial), "BATCH_INITIAL");
}

TEST(MenuStateTable, PopUpsAreAllowedExceptToViewOnlyUsersInEditMode) {
    ControlStates states;
    MenuContext ctx;
    ctx.editMode = true;
    ctx.readOnly = true;
    lxSetMenus(MenuState::EditInitial, ctx, states);
    EXPECT_FALSE(states.popupsAllowed);
    // In edit mode a view-only user of a read-only document keeps only Save As and Undo All among the editing commands.
    EXPECT_TRUE(states.enabled(Ctl::SaveAs));
    EXPECT_TRUE(states.enabled(Ctl::ThUndoAll));
    for (Ctl c : {Ctl::Save, Ctl::ImportImage, Ctl::CleanupAll, Ctl::DeletePages, Ctl::PopRotate, Ctl::ThDelete,
                  Ctl::BtnDeskew, Ctl::BtnInvert, Ctl::ThumbPopup})
        EXPECT_FALSE(states.enabled(c)) << int(c);
    ctx.scanUserOrAdmin = true;
    lxSetMenus(MenuState::EditInitial, ctx, states);
    EXPECT_TRUE(states.popupsAllowed);
    EXPECT_FALSE(states.enabled(Ctl::SaveAs));
}
