// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/MenuStateTable.h"

namespace pagora {

namespace {

// Both name lookups index this array by the MenuState value, so the names must stay in enumerator
// order, which is also the order of the table's columns.
const char* const kStateNames[kMenuStateColumns] = {"CLEAR",        "NO_IMAGE",           "NODOCS_INITIAL",
                                                    "NODOCS_OPEN",  "STANDALONE_INITIAL", "STANDALONE_OPEN",
                                                    "EDIT_INITIAL", "BATCH_INITIAL"};

using R = Rule;

// clang-format off
// Columns:                                                                CLEAR        NO_IMAGE     NODOCS_INIT        NODOCS_OPEN          SA_INITIAL   SA_OPEN              EDIT_INITIAL         BATCH_INITIAL
const std::vector<MenuRow> kTable = {
    {"File &Open",            {Ctl::FileOpen},                           {R::Hidden,    R::Same,     R::On,             R::Shown,            R::On,       R::OffInSingleFile,  R::Hidden,           R::Hidden}},
    {"Open Queue",            {Ctl::OpenQueue},                          {R::Same,      R::Same,     R::QueueWhenPolling, R::QueueExactlyPolling, R::Hidden, R::Hidden,         R::Hidden,           R::Hidden}},
    {"&Save",                 {Ctl::Save},                               {R::Off,       R::Off,      R::Off,            R::P,                R::Off,      R::Same,             R::Off,              R::Off}},
    {"Save &As",              {Ctl::SaveAs},                             {R::Off,       R::Off,      R::Off,            R::P,                R::Off,      R::Same,             R::R,                R::Off}},
    {"S&can (menu)",          {Ctl::ScanMenu},                           {R::Off,       R::Same,     R::On,             R::On,               R::Off,      R::Same,             R::W,                R::OnWhenVElseS}},
    {"S&can (item)",          {Ctl::ScanItem},                           {R::Same,      R::Same,     R::S,              R::S,                R::Off,      R::Same,             R::SWhenW,           R::SUnlessQ}},
    {"S&elect Scanner",       {Ctl::SelectScanner},                      {R::Same,      R::Same,     R::Same,           R::Same,             R::Same,     R::Same,             R::Same,             R::On}},
    {"&Import Image",         {Ctl::ImportImage},                        {R::Off,       R::Same,     R::Off,            R::P,                R::Off,      R::Same,             R::W,                R::On}},
    {"&Close",                {Ctl::Close},                              {R::Same,      R::Off,      R::ShownOff,       R::Same,             R::Same,     R::Same,             R::Same,             R::Same}},
    {"&Distribute",           {Ctl::Distribute},                         {R::Off,       R::Off,      R::Off,            R::Off,              R::Off,      R::Off,              R::On,               R::Off}},
    {"&Print, Print Set&up",  {Ctl::Print, Ctl::PrintSetup},             {R::Off,       R::Off,      R::Off,            R::P,                R::Off,      R::On,               R::On,               R::On}},
    {"&Cleanup All Pages",    {Ctl::CleanupAll, Ctl::DeskewAll, Ctl::DespeckleFineAll, Ctl::DespeckleRoughAll, Ctl::RemoveBorderAll,
                               Ctl::ThDeskew, Ctl::ThDespeckleFine, Ctl::ThDespeckleRough, Ctl::ThRemoveBorder},
                                                                         {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::W,                R::On}},
    {"&Profile",              {Ctl::Profile, Ctl::ThProfile},            {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::Off,              R::Q}},
    {"delete pages, Delete Blank Pages", {Ctl::DeletePages, Ctl::ThDeleteBlankPages},
                                                                         {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::W,                R::DeleteInBatch}},
    {"A&nnotate",             {Ctl::AnnotateMenu},                       {R::Off,       R::Off,      R::Same,           R::P,                R::Same,     R::Same,             R::OnUnlessReadOnly, R::Same}},
    {"Show Tool Palette",     {Ctl::ShowToolPalette},                    {R::Same,      R::Same,     R::Same,           R::On,               R::Same,     R::Same,             R::On,               R::Same}},
    {"&QA",                   {Ctl::MarkQA},                             {R::Same,      R::Same,     R::Same,           R::Same,             R::Same,     R::Same,             R::Same,             R::OnWhenQA}},
    {"page pop-up Rotate, -90, +90, Other, Deskew, Despeckle Fine, Negative",
                              {Ctl::PopRotate, Ctl::PopRotateLeft, Ctl::PopRotateRight, Ctl::PopRotateOther, Ctl::PopDeskew,
                               Ctl::PopDespeckleFine, Ctl::PopNegative},
                                                                         {R::Same,      R::Same,     R::Same,           R::On,               R::Same,     R::Off,              R::W,                R::V}},
    {"page pop-up Cleanup",   {Ctl::PopCleanup},                         {R::Same,      R::Same,     R::Same,           R::Same,             R::Off,      R::Same,             R::Same,             R::Same}},
    {"page pop-up Copy",      {Ctl::PopCopy},                            {R::Same,      R::Same,     R::Same,           R::Same,             R::Same,     R::OffInSingleFile,  R::Same,             R::Same}},
    {"page pop-up Undo",      {Ctl::PopUndo},                            {R::Same,      R::Same,     R::Same,           R::Off,              R::Same,     R::Off,              R::Off,              R::Same}},
    {"thumbnail pop-up",      {Ctl::ThumbPopup},                         {R::Same,      R::Same,     R::Same,           R::Same,             R::Same,     R::Off,              R::OffWhenNotW,      R::Same}},
    {"Rotate All Pages, Cleanup All Pages", {Ctl::ThRotateAll, Ctl::ThCleanupAll},
                                                                         {R::Same,      R::Same,     R::Same,           R::On,               R::Off,      R::Off,              R::W,                R::V}},
    {"Select All",            {Ctl::ThSelectAll},                        {R::Same,      R::Off,      R::Off,            R::Off,              R::Off,      R::Off,              R::Off,              R::SelectAllInBatch}},
    {"Append, Insert, Replace", {Ctl::ThAppend, Ctl::ThInsert, Ctl::ThReplace},
                                                                         {R::Off,       R::Off,      R::S,              R::On,               R::Off,      R::Same,             R::W,                R::OnWhenVElseS}},
    {"Delete (thumbnail)",    {Ctl::ThDelete},                           {R::Off,       R::Off,      R::S,              R::On,               R::Off,      R::Same,             R::W,                R::DeleteInBatch}},
    {"Make/Clear Separator",  {Ctl::ThMakeSeparator, Ctl::ThClearSeparator},
                                                                         {R::Same,      R::Same,     R::Off,            R::Off,              R::Off,      R::Same,             R::Off,              R::Same}},
    {"Undo All",              {Ctl::ThUndoAll},                          {R::Same,      R::Same,     R::Same,           R::Off,              R::Same,     R::Off,              R::R,                R::Same}},
    {"Separator Page",        {Ctl::SeparatorPage},                      {R::Same,      R::Same,     R::Same,           R::On,               R::Off,      R::Same,             R::Off,              R::On}},
    {"button Open",           {Ctl::BtnOpen},                            {R::Off,       R::OnShown,  R::On,             R::On,               R::Hidden,   R::Same,             R::OffHidden,        R::OffHidden}},
    {"button Save",           {Ctl::BtnSave},                            {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::Off,              R::Off}},
    {"button Scan",           {Ctl::BtnScan},                            {R::Off,       R::On,       R::On,             R::S,                R::Off,      R::Same,             R::SWhenW,           R::OnWhenVElseS}},
    {"buttons Print, Rotate, Deskew, Despeckle, RemoveBorder, Invert",
                              {Ctl::BtnPrint, Ctl::BtnRotateLeft, Ctl::BtnRotateRight, Ctl::BtnRotate180, Ctl::BtnDeskew,
                               Ctl::BtnDespeckleFine, Ctl::BtnDespeckleRough, Ctl::BtnRemoveBorder, Ctl::BtnInvert},
                                                                         {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::W,                R::On}},
    {"button Undo",           {Ctl::BtnUndo},                            {R::Off,       R::Off,      R::Off,            R::Off,              R::Off,      R::Same,             R::Off,              R::Off}},
    {"button Tools",          {Ctl::BtnTools},                           {R::Off,       R::Off,      R::Same,           R::On,               R::Same,     R::Same,             R::OnUnlessReadOnly, R::Same}},
    {"buttons Zoomin, Zoomout", {Ctl::BtnZoomIn, Ctl::BtnZoomOut},       {R::Off,       R::Off,      R::Off,            R::On,               R::On,       R::Same,             R::On,               R::On}},
    {"button Profile",        {Ctl::BtnProfile},                         {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::Off,              R::Q}},
    {"button Email",          {Ctl::BtnEmail},                           {R::Off,       R::Off,      R::Off,            R::OnUnlessKFI,      R::Off,      R::Same,             R::Off,              R::Off}},
    {"button OCR",            {Ctl::BtnOCR},                             {R::Off,       R::Off,      R::Off,            R::On,               R::Off,      R::Same,             R::Off,              R::Off}},
    {"button QA",             {Ctl::BtnQA},                              {R::Same,      R::Same,     R::Same,           R::Same,             R::Same,     R::Same,             R::Same,             R::Off}},
    {"page-number box",       {Ctl::PageNumBox},                         {R::Emptied,   R::Emptied,  R::Same,           R::Same,             R::Same,     R::Same,             R::Same,             R::Same}},
};
// clang-format on

CellEffect enable(bool on) {
    // Touches only the enabled flag: visibility stays as it was and the page-number box is not
    // emptied.
    return CellEffect{on, std::nullopt, false};
}

}  // namespace

// The comparison is exact and case-sensitive, so "BATCH_INITIAL" gives MenuState(7), BatchInitial,
// while "batch_initial" or any unknown name gives Other, for which lxSetMenus runs only the final
// rules.
MenuState menuStateFromName(const QString& name) {
    for (int i = 0; i < kMenuStateColumns; ++i)
        if (name == QLatin1String(kStateNames[i]))
            return MenuState(i);
    return MenuState::Other;
}

// The inverse of menuStateFromName for the eight named states; Other, whose value is 8, and any
// out-of-range value give an empty string.
QString menuStateName(MenuState state) {
    const int i = int(state);
    return i >= 0 && i < kMenuStateColumns ? QString::fromLatin1(kStateNames[i]) : QString();
}

// Maps one cell to its effect on the row's controls; a nullopt member tells lxSetMenus to keep
// what the control had before, so a Same cell carries the previous call's value forward.
CellEffect evaluateRule(Rule rule, const MenuContext& c) {
    // The queue rules react to polling only in stand-alone mode; polling with standAlone false
    // counts as not polling.
    const bool pollingHere = c.standAlone && c.queuePolling;
    switch (rule) {
        case R::Same:
            return {};
        case R::On:
            return enable(true);
        case R::Off:
            return enable(false);
        // Hidden and Shown change only visibility and leave the enabled flag alone; the paired
        // rules below set both.
        case R::Hidden:
            return {std::nullopt, false, false};
        case R::Shown:
            return {std::nullopt, true, false};
        case R::ShownOff:
            return {false, true, false};
        case R::OnShown:
            return {true, true, false};
        case R::OffHidden:
            return {false, false, false};
        // The only rule that empties the page-number box; it leaves both flags untouched, and
        // lxSetMenus turns it into pageBoxEmptied for the whole call.
        case R::Emptied:
            return {std::nullopt, std::nullopt, true};
        case R::S:
            return enable(c.scannerSelected);
        case R::P:
            return enable(c.pageShown);
        // W is scanUserOrAdmin || !readOnly: a read-only document opened by a user who is neither
        // scan user nor administrator gives W false, so this turns off and R turns on.
        case R::W:
            return enable(c.w());
        case R::R:
            return enable(c.r());
        // Q is just the profile flag and V is viewing or profile; both come from the context, not
        // from the state.
        case R::Q:
            return enable(c.q());
        case R::V:
            return enable(c.v());
        case R::OffInSingleFile:
            return c.singleFile ? enable(false) : CellEffect{};
        // Only switches the control on and shows it; without stand-alone polling the control keeps
        // what it had.
        case R::QueueWhenPolling:
            return pollingHere ? CellEffect{true, true, false} : CellEffect{};
        // Forces both flags: when not polling here the control ends up disabled and hidden, not
        // merely left alone.
        case R::QueueExactlyPolling:
            return {pollingHere, pollingHere, false};
        case R::SWhenW:
            return enable(c.w() && c.scannerSelected);
        case R::SUnlessQ:
            // While a batch is opened to profile the cell changes nothing; otherwise it follows
            // whether a scanner is selected.
            return c.q() ? CellEffect{} : enable(c.scannerSelected);
        case R::OnWhenVElseS:
            // Example: opened only to look at, with no scanner, gives on; neither viewing nor
            // profiling with no scanner gives off.
            return enable(c.v() || c.scannerSelected);
        case R::DeleteInBatch:
            // n() means neither viewing nor profiling, so that case is on; viewing without profile
            // is off; profiling is on only with administrator set.
            return enable(c.n() || (c.administrator && c.q()));
        case R::OnUnlessReadOnly:
            return enable(!c.readOnly);
        case R::OnWhenQA:
            return enable(c.qa);
        case R::OffWhenNotW:
            return c.w() ? CellEffect{} : enable(false);
        case R::SelectAllInBatch:
            // Example: profile true, qa false, viewing false gives on; setting qa or viewing turns
            // it off even while profiling.
            return enable(c.q() && !c.qa && !c.viewing);
        case R::OnUnlessKFI:
            // The comparison ignores case, and an empty integration type differs from the literal,
            // so the control is then on.
            return enable(c.integrationType.compare(QLatin1String("KFI"), Qt::CaseInsensitive) != 0);
    }
    // Reached only for a value outside the enumerators, since every case above returns; it changes
    // nothing.
    return {};
}

// A read-only view of the static table, valid for the life of the program.
std::span<const MenuRow> menuStateTable() {
    return kTable;
}

// Each control listed by controlInfo() starts enabled with its initial visibility; a control not
// listed keeps ControlState's defaults, enabled and visible.
ControlStates::ControlStates() {
    for (const ControlInfo& info : controlInfo())
        items[size_t(info.id)] = ControlState{true, info.initiallyVisible};
    // Enabled by what happens later (QA marking, an operation to undo), not by a menu state.
    for (Ctl c : {Ctl::MarkQA, Ctl::QAMenu, Ctl::BtnQA, Ctl::PopUndo, Ctl::BtnUndo, Ctl::ThUndoAll, Ctl::BtnUndoAll})
        items[size_t(c)].enabled = false;
}

// Example: NODOCS_OPEN with no page shown reads column 3 of each row; the Save row holds P, which
// yields enabled false for Ctl::Save, while Same cells keep whatever the previous call left.
void lxSetMenus(MenuState state, const MenuContext& ctx, ControlStates& states) {
    // Cleared on each call so the flag reports only what this state did; Other always leaves it
    // false.
    states.pageBoxEmptied = false;
    if (state != MenuState::Other) {
        // The column is the enum value, so MenuState's order must match the cell order of every
        // row.
        const int column = int(state);
        for (const MenuRow& row : kTable) {
            // The rule is evaluated once per row and the same effect goes to every control listed
            // in that row.
            const CellEffect e = evaluateRule(row.cells[size_t(column)], ctx);
            for (Ctl c : row.controls) {
                // Rows are applied in table order and nullopt properties are skipped, so a control
                // keeps any value an earlier call or an earlier row gave it.
                if (e.enabled)
                    states.setEnabled(c, *e.enabled);
                if (e.visible)
                    states.setVisible(c, *e.visible);
            }
            // The flag belongs to the row, not to its controls; in this table only the page-number
            // box row uses Emptied, in the CLEAR and NO_IMAGE columns.
            if (e.emptyText)
                states.pageBoxEmptied = true;
        }
    }
    // Runs for every state, Other included, and after the table so the derived menu flags read
    // what this call just set.
    applyFinalMenuRules(state, ctx, states);
}

// Derives flags from the context and from items the table already set; lxSetMenus calls it last.
void applyFinalMenuRules(MenuState, const MenuContext& ctx, ControlStates& states) {
    // Every call allows the pop-up menus again, except in edit mode for users who may not change documents.
    states.popupsAllowed = !(ctx.editMode && !ctx.scanUserOrAdmin);
    // In stand-alone mode these two are on whatever the table's cell said, which is why this step
    // comes after the table.
    if (ctx.standAlone) {
        states.setEnabled(Ctl::SeparatorPage, true);
        states.setEnabled(Ctl::AdminSettings, true);
    }
    // Must follow the stand-alone step above, so AdminMenu picks up the forced value of
    // SeparatorPage.
    states.setEnabled(Ctl::AdminMenu, states.enabled(Ctl::SeparatorPage));
    // MarkQA starts disabled in the constructor and the table changes it only in the BATCH_INITIAL
    // column, through OnWhenQA; the QA menu mirrors it.
    states.setEnabled(Ctl::QAMenu, states.enabled(Ctl::MarkQA));
    // Example: in NODOCS_OPEN both DeletePages and Profile are On, so the image menu is on; in
    // CLEAR both are Off, so it is off.
    states.setEnabled(Ctl::ImageMenu, states.enabled(Ctl::DeletePages) || states.enabled(Ctl::Profile));
}

}  // namespace pagora
