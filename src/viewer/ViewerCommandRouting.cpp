// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's command routing: the command table's rows of the viewer, the
// toolbar and menu forms, the keys and the thumbnail pop-up.
#include "viewer/ViewerCommandRouting.h"

#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"

namespace pagora {

namespace {
constexpr double kKeypadScroll = 50.0;

// Drops a key or toolbar command that arrives while another is still running.
struct BusyGuard {
    explicit BusyGuard(bool& flag) : m_flag(flag), m_owner(!flag) { m_flag = true; }
    ~BusyGuard() {
        if (m_owner)
            m_flag = false;
    }
    bool owner() const { return m_owner; }
    bool& m_flag;
    bool m_owner;
};
}  // namespace

ViewerCommandRouting::ViewerCommandRouting(ViewerCore& core) : m_core(core) {}

int ViewerCommandRouting::popupPage() const {
    if (m_popupSlot >= 0 && m_popupSlot < ThumbnailStripModel::kSlots && m_core.m_slots[size_t(m_popupSlot)].page > 0)
        return m_core.m_slots[size_t(m_popupSlot)].page;
    return m_core.m_store.mnViewedPage();
}

bool ViewerCommandRouting::prepareThumbnailPopup(int slot) {
    if (slot < 0 || slot >= ThumbnailStripModel::kSlots || m_core.m_slots[size_t(slot)].page < 1)
        return false;
    m_core.selectSlot(slot);
    m_popupSlot = slot;
    if (!m_core.m_controls.popupsAllowed || !m_core.m_controls.enabled(Ctl::ThumbPopup))
        return false;
    const bool red = m_core.m_slots[size_t(slot)].colour == FrameColour::Red;
    if (m_core.profilingBatch()) {
        m_core.m_controls.setVisible(Ctl::ThMakeSeparator, true);
        m_core.m_controls.setVisible(Ctl::ThClearSeparator, true);
        m_core.m_controls.setVisible(Ctl::ThInsertSeparator, true);
        m_core.m_controls.setEnabled(Ctl::ThMakeSeparator, !red);
        m_core.m_controls.setEnabled(Ctl::ThClearSeparator, red);
    } else {
        const bool insertOnly = (g().gbStandAlone && m_core.m_settings.batchScanning) || m_core.m_store.mbQA();
        m_core.m_controls.setVisible(Ctl::ThMakeSeparator, false);
        m_core.m_controls.setVisible(Ctl::ThClearSeparator, false);
        m_core.m_controls.setVisible(Ctl::ThInsertSeparator, insertOnly);
    }
    Q_EMIT m_core.controlsChanged();
    return true;
}

void ViewerCommandRouting::runCommand(const std::function<void()>& command) {
    BusyGuard guard(m_busy);
    if (!guard.owner())
        return;  // the previous key or toolbar command is still running
    command();
}

CommandTarget ViewerCommandRouting::commandTarget() const {
    CommandTarget t;
    t.viewedPage = m_core.m_store.mnViewedPage();
    t.clickedPage = popupPage();
    t.insertPage = m_popupSlot >= 0 ? popupPage() : m_core.m_slots[0].page;
    return t;
}

bool ViewerCommandRouting::runControl(Ctl c) {
    // Undo takes Scale To Grey back when that was the last operation, before any page edit.
    if ((c == Ctl::PopUndo || c == Ctl::BtnUndo) && m_core.m_lastOperation == ViewerCore::LastOperation::ScaleToGrey) {
        undoScaleToGrey();
        return true;
    }
    return m_commandTable.run(c, commandTarget());
}

void ViewerCommandRouting::trigger(Ctl c) {
    if (!m_commandTable.contains(c))
        return;
    // Every command finds the store holding the page on view.
    m_core.ensureStorePage();
    // A toolbar command is dropped while the previous key or toolbar command runs; the
    // toolbar's operations on all pages drop the pages' QA marks first.
    if (infoOf(c).kind == CtlKind::Button) {
        runCommand([&] {
            if (m_commandTable.scope(c) == CommandScope::AllPages)
                m_core.m_qa.dropForAllPagesCommand();
            runControl(c);
        });
        return;
    }
    runControl(c);
}

void ViewerCommandRouting::undoScaleToGrey() {
    m_core.setEnabled(Ctl::PopUndo, false);
    m_core.setEnabled(Ctl::BtnUndo, false);
    m_core.toggleScaleToGrey();
    m_core.setEnabled(Ctl::PopUndo, false);
    m_core.setEnabled(Ctl::BtnUndo, false);
    m_core.m_lastOperation = ViewerCore::LastOperation::Other;
    Q_EMIT m_core.controlsChanged();
}

// The viewer's own rows and, until a subsystem registers its rows over them, the
// commands object's. Controls without a row (Paste Annotation) do nothing.
void ViewerCommandRouting::registerViewerCommands() {
    CommandTable& t = m_commandTable;
    ViewerCommands& cmd = m_core.m_commands;
    using T = const CommandTarget&;
    constexpr auto all = CommandScope::AllPages;

    // File
    t.add({Ctl::FileOpen, Ctl::BtnOpen}, [this](T) { m_core.open(); });
    t.add({Ctl::OpenQueue}, [&cmd](T) { cmd.openQueue(); });
    t.add({Ctl::Save, Ctl::BtnSave}, [&cmd](T) { cmd.save(); });
    t.add({Ctl::SaveAs}, [&cmd](T) { cmd.saveAs(); });
    t.add({Ctl::SelectScanner}, [this](T) {
        m_core.m_commands.selectScanner();
        m_core.setScannerSource(m_core.scannerSourceName());
    });
    t.add({Ctl::ScanItem, Ctl::BtnScan}, [&cmd](T) { cmd.scan(); });
    t.add({Ctl::ImportImage}, [&cmd](T p) { cmd.importImage(p.viewedPage); });
    t.add({Ctl::Close}, [&cmd](T) { cmd.closeFile(); });
    t.add({Ctl::Distribute}, [&cmd](T) { cmd.distribute(); });
    t.add({Ctl::Print, Ctl::BtnPrint}, [&cmd](T) { cmd.print(); });
    t.add({Ctl::PrintSetup}, [&cmd](T) { cmd.printSetup(); });
    t.add({Ctl::Exit}, [this](T) { Q_EMIT m_core.closeRequested(); });

    // Clean-up and turns of every page (Image menu, thumbnail pop-up, toolbar)
    t.add(
        {Ctl::DeskewAll, Ctl::ThDeskew, Ctl::BtnDeskew}, [&cmd](T) { cmd.cleanupAllPages(CleanupKind::Deskew); }, {},
        all);
    t.add(
        {Ctl::DespeckleFineAll, Ctl::ThDespeckleFine, Ctl::BtnDespeckleFine},
        [&cmd](T) { cmd.cleanupAllPages(CleanupKind::DespeckleFine); }, {}, all);
    t.add(
        {Ctl::DespeckleRoughAll, Ctl::ThDespeckleRough, Ctl::BtnDespeckleRough},
        [&cmd](T) { cmd.cleanupAllPages(CleanupKind::DespeckleRough); }, {}, all);
    t.add(
        {Ctl::RemoveBorderAll, Ctl::ThRemoveBorder, Ctl::BtnRemoveBorder},
        [&cmd](T) { cmd.cleanupAllPages(CleanupKind::RemoveBorder); }, {}, all);
    t.add(
        {Ctl::ThRotateAllLeft, Ctl::BtnRotateLeft}, [&cmd](T) { cmd.rotateAllPages(RotateKind::Left); }, {}, all);
    t.add(
        {Ctl::ThRotateAllRight, Ctl::BtnRotateRight}, [&cmd](T) { cmd.rotateAllPages(RotateKind::Right); }, {}, all);
    t.add(
        {Ctl::ThRotateAll180, Ctl::BtnRotate180}, [&cmd](T) { cmd.rotateAllPages(RotateKind::Half); }, {}, all);
    t.add(
        {Ctl::ThRotateAllOther}, [&cmd](T) { cmd.rotateAllPages(RotateKind::Other); }, {}, all);
    t.add(
        {Ctl::ThNegativeAll, Ctl::BtnInvert}, [&cmd](T) { cmd.negateAllPages(); }, {}, all);
    t.add(
        {Ctl::ThUndoAll, Ctl::BtnUndoAll}, [&cmd](T) { cmd.undoAll(); }, {}, all);

    // The page on view (page pop-up, keys, toolbar)
    t.add({Ctl::PopRotateLeft}, [&cmd](T) { cmd.rotatePage(RotateKind::Left); });
    t.add({Ctl::PopRotateRight}, [&cmd](T) { cmd.rotatePage(RotateKind::Right); });
    t.add({Ctl::PopRotate180}, [&cmd](T) { cmd.rotatePage(RotateKind::Half); });
    t.add({Ctl::PopRotateOther}, [&cmd](T) { cmd.rotatePage(RotateKind::Other); });
    t.add({Ctl::PopDeskew}, [&cmd](T) { cmd.cleanupPage(CleanupKind::Deskew); });
    t.add({Ctl::PopDespeckleFine}, [&cmd](T) { cmd.cleanupPage(CleanupKind::DespeckleFine); });
    t.add({Ctl::PopDespeckleRough}, [&cmd](T) { cmd.cleanupPage(CleanupKind::DespeckleRough); });
    t.add({Ctl::PopRemoveBorder}, [&cmd](T) { cmd.cleanupPage(CleanupKind::RemoveBorder); });
    t.add({Ctl::PopNegative}, [&cmd](T) { cmd.negatePage(); });
    t.add({Ctl::PopUndo, Ctl::BtnUndo}, [&cmd](T) { cmd.undo(); });
    t.add({Ctl::PopCopy}, [this](T) { m_core.copyToClipboard(); });
    t.add({Ctl::PopPrint}, [&cmd](T p) { cmd.printPage(p.viewedPage); });
    t.add({Ctl::PopProperties}, [this](T) { m_core.showProperties(); });

    // Viewport and zoom
    t.add({Ctl::PopScaleToGrey}, [this](T) { m_core.toggleScaleToGrey(); });
    t.add({Ctl::Zoom25}, [this](T) { m_core.zoomPreset(ZoomEntry::Z25); });
    t.add({Ctl::Zoom50}, [this](T) { m_core.zoomPreset(ZoomEntry::Z50); });
    t.add({Ctl::Zoom66}, [this](T) { m_core.zoomPreset(ZoomEntry::Z66); });
    t.add({Ctl::Zoom100}, [this](T) { m_core.zoomPreset(ZoomEntry::Z100); });
    t.add({Ctl::Zoom200}, [this](T) { m_core.zoomPreset(ZoomEntry::Z200); });
    t.add({Ctl::ZoomOther}, [this](T) { m_core.zoomOther(); });
    t.add({Ctl::ZoomFitWidth}, [this](T) { m_core.fit(FitMode::Width); });
    t.add({Ctl::ZoomFitWindow}, [this](T) { m_core.fit(FitMode::Window); });
    t.add({Ctl::BtnZoomIn}, [this](T) { m_core.zoomIn(); });
    t.add({Ctl::BtnZoomOut}, [this](T) { m_core.zoomOut(); });

    // Navigation
    t.add({Ctl::BtnPrevPage}, [this](T) { m_core.previousPage(); });
    t.add({Ctl::BtnNextPage}, [this](T) { m_core.nextPage(); });

    // Page order and marks (thumbnail pop-up, Delete keys)
    t.add({Ctl::ThSelectAll}, [&cmd](T) { cmd.selectAll(); });
    t.add({Ctl::ThAppend}, [&cmd](T p) { cmd.appendPages(p.clickedPage); });
    t.add({Ctl::ThInsert}, [&cmd](T p) { cmd.insertPages(p.insertPage); });
    t.add({Ctl::ThReplace}, [&cmd](T p) { cmd.replacePages(p.clickedPage); });
    t.add({Ctl::ThMove}, [&cmd](T p) { cmd.movePages(p.viewedPage); });
    t.add({Ctl::ThDelete}, [&cmd](T p) { cmd.deleteSelection(p.clickedPage); });
    t.add({Ctl::DeletePages}, [&cmd](T p) { cmd.deletePages(p.viewedPage); });
    t.add({Ctl::ThDeleteBlankPages}, [&cmd](T) { cmd.deleteBlankPages(); });
    t.add({Ctl::ThMakeSeparator}, [&cmd](T p) { cmd.makeSeparator(p.clickedPage); });
    t.add({Ctl::ThClearSeparator}, [&cmd](T p) { cmd.clearSeparator(p.clickedPage); });
    t.add({Ctl::ThInsertSeparator}, [&cmd](T p) { cmd.insertSeparator(p.clickedPage); });

    // Profiling, e-mail, OCR, printing
    t.add({Ctl::Profile, Ctl::ThProfile, Ctl::BtnProfile}, [&cmd](T) { cmd.profile(); });
    t.add(
        {Ctl::BtnEmail}, [&cmd](T) { cmd.email(); }, [this] { return m_core.emailConfigured(); });
    t.add({Ctl::BtnOCR}, [&cmd](T) { cmd.ocr(); });
    t.add({Ctl::ThPrintAll}, [&cmd](T) { cmd.printAll(); });

    // Annotation, QA, administration
    t.add({Ctl::ShowToolPalette, Ctl::BtnTools}, [this](T) { m_core.toggleAnnotationMode(); });
    t.add({Ctl::MarkQA, Ctl::BtnQA}, [this](T) { m_core.markAsQAd(); });
    t.add({Ctl::AdminSettings}, [&cmd](T) { cmd.adminSettings(); });
    t.add({Ctl::SeparatorPage}, [&cmd](T) { cmd.separatorPageSettings(); });
}

bool ViewerCommandRouting::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // With the annotation tools on, Ctrl+Z and Ctrl+Y take back and redo the last change of the marks.
    if ((key == Qt::Key_Z || key == Qt::Key_Y) && modifiers == Qt::ControlModifier &&
        m_core.m_services.annotationUndo && m_core.m_services.annotationUndo(key == Qt::Key_Y))
        return true;
    KeyCommand command;
    if (!findKeyCommand(key, modifiers, &command)) {
        // Arrow and page keys of the keypad (Num Lock off) are the same keys.
        if (!(modifiers & Qt::KeypadModifier) || !findKeyCommand(key, modifiers & ~Qt::KeypadModifier, &command))
            return false;
    }
    if (command == KeyCommand::CloseViewer) {
        Q_EMIT m_core.closeRequested();
        return true;
    }
    // Nothing happens while no file is open ("Count" panel empty).
    if (m_core.m_panelCount.isEmpty())
        return false;
    BusyGuard guard(m_busy);
    if (!guard.owner())
        return true;
    const bool paging = command == KeyCommand::PreviousPage || command == KeyCommand::NextPage ||
                        command == KeyCommand::FirstPage || command == KeyCommand::LastPage;
    if (!paging)
        m_core.ensureStorePage();
    // A held key repeats navigation and scrolling, never a page operation.
    const bool repeatable = command == KeyCommand::PreviousPage || command == KeyCommand::NextPage ||
                            command == KeyCommand::ScrollDown || command == KeyCommand::ScrollUp ||
                            command == KeyCommand::ScrollLeft || command == KeyCommand::ScrollRight;
    if (autoRepeat && !repeatable)
        return true;
    const bool pageShown = m_core.m_view.page() > 0;
    // A key runs a command only where its menu entry or button is available.
    auto can = [&](Ctl c) { return m_core.m_controls.enabled(c) && m_core.m_controls.visible(c); };
    switch (command) {
        case KeyCommand::PreviousPage:
            if (key == Qt::Key_Up && m_core.kfiPanelVisible)
                return false;
            if (m_core.m_controls.enabled(Ctl::BtnPrevPage))
                runControl(Ctl::BtnPrevPage);
            return true;
        case KeyCommand::NextPage:
            if (key == Qt::Key_Down && m_core.kfiPanelVisible)
                return false;
            if (m_core.m_controls.enabled(Ctl::BtnNextPage))
                runControl(Ctl::BtnNextPage);
            return true;
        case KeyCommand::FirstPage:
            m_core.firstPage();
            return true;
        case KeyCommand::LastPage:
            m_core.lastPage();
            return true;
        case KeyCommand::FitToWindow:
            if (!pageShown || m_core.kfiPanelVisible)
                return false;
            runControl(Ctl::ZoomFitWindow);
            return true;
        case KeyCommand::FitToWidth:
            if (!pageShown || m_core.kfiPanelVisible)
                return false;
            runControl(Ctl::ZoomFitWidth);
            return true;
        case KeyCommand::Scan:
            if (m_core.m_controls.enabled(Ctl::BtnScan))
                runControl(Ctl::ScanItem);
            return true;
        case KeyCommand::DeletePages:
            if (!m_core.annotationSelectDown && m_core.m_controls.enabled(Ctl::DeletePages))
                runControl(Ctl::DeletePages);
            else if (m_core.annotationSelectDown && m_core.m_services.deleteSelectedAnnotations)
                m_core.m_services.deleteSelectedAnnotations();  // the marks selected on the page
            return true;
        case KeyCommand::DeleteBlankPages:
            if (m_core.m_controls.enabled(Ctl::ThDeleteBlankPages))
                runControl(Ctl::ThDeleteBlankPages);
            return true;
        case KeyCommand::PrintPage:
            if (pageShown && m_core.m_controls.enabled(Ctl::PopPrint))
                runControl(Ctl::PopPrint);
            return true;
        case KeyCommand::UndoAllOrUndo:
            if (m_core.m_controls.enabled(Ctl::ThUndoAll))
                runControl(Ctl::ThUndoAll);
            else if (m_core.m_controls.enabled(Ctl::PopUndo))
                runControl(Ctl::PopUndo);
            return true;
        case KeyCommand::ScrollDown:
            m_core.scrollBy({0, kKeypadScroll});
            return true;
        case KeyCommand::ScrollUp:
            m_core.scrollBy({0, -kKeypadScroll});
            return true;
        case KeyCommand::ScrollLeft:
            m_core.scrollBy({-kKeypadScroll, 0});
            return true;
        case KeyCommand::ScrollRight:
            m_core.scrollBy({kKeypadScroll, 0});
            return true;
        case KeyCommand::ZoomIn:
            if (m_core.m_controls.enabled(Ctl::BtnZoomIn))
                runControl(Ctl::BtnZoomIn);
            return true;
        case KeyCommand::ZoomOut:
            if (m_core.m_controls.enabled(Ctl::BtnZoomOut))
                runControl(Ctl::BtnZoomOut);
            return true;
        case KeyCommand::RemoveBorderPage:
            if (pageShown && can(Ctl::PopCleanup) && m_core.m_controls.enabled(Ctl::PopRemoveBorder))
                runControl(Ctl::PopRemoveBorder);
            return true;
        case KeyCommand::DeskewPage:
            if (pageShown && can(Ctl::PopCleanup) && m_core.m_controls.enabled(Ctl::PopDeskew))
                runControl(Ctl::PopDeskew);
            return true;
        case KeyCommand::DespeckleFinePage:
            if (pageShown && can(Ctl::PopCleanup) && m_core.m_controls.enabled(Ctl::PopDespeckleFine))
                runControl(Ctl::PopDespeckleFine);
            return true;
        case KeyCommand::RotateLeftPage:
            if (pageShown && can(Ctl::PopRotate) && m_core.m_controls.enabled(Ctl::PopRotateLeft))
                runControl(Ctl::PopRotateLeft);
            return true;
        case KeyCommand::RotateRightPage:
            if (pageShown && can(Ctl::PopRotate) && m_core.m_controls.enabled(Ctl::PopRotateRight))
                runControl(Ctl::PopRotateRight);
            return true;
        case KeyCommand::CloseViewer:
            return true;
    }
    return false;
}

}  // namespace pagora
