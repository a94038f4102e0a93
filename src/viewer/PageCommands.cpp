// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageCommands.h"

#include "viewer/CleanupCommands.h"
#include "viewer/CommandTable.h"
#include "viewer/PageOrderCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerCoreHost.h"
#include "viewer/ViewerLinks.h"
#include "viewer/ViewerSaving.h"

namespace pagora {

PageCommands::PageCommands() = default;
PageCommands::~PageCommands() = default;

// The host is built before the three command groups because each takes it by reference. The rows
// are registered after, once every pointer they capture exists.
void PageCommands::attach(ViewerCore& core) {
    m_core = &core;
    m_host = std::make_unique<ViewerCoreHost>(core);
    m_cleanup = std::make_unique<CleanupCommands>(*m_host);
    m_pages = std::make_unique<PageOrderCommands>(*m_host);
    m_saving = std::make_unique<ViewerSaving>(*m_host);
    registerCommands(core.commandTable());
    // Moving one page renumbers pages, so the kept single-page undo is forgotten first. The run is
    // one page long.
    core.services().movePage = [this](int fromPage, int toPage) {
        m_cleanup->forgetUndo();
        return m_pages->moveRun(fromPage, 1, toPage);
    };
}

// The handlers capture raw pointers to objects this instance owns through unique_ptr. The rows
// therefore rely on this PageCommands outliving the command table. Every row that changes the file
// or its page order (close, undo all, import, move, delete) forgets the kept single-page undo
// before acting.
void PageCommands::registerCommands(CommandTable& t) {
    using T = const CommandTarget&;
    constexpr auto all = CommandScope::AllPages;
    CleanupCommands* cleanup = m_cleanup.get();
    PageOrderCommands* pages = m_pages.get();
    ViewerSaving* saving = m_saving.get();

    // Saving and closing
    t.add({Ctl::Save, Ctl::BtnSave}, [saving](T) { saving->save(); });
    t.add({Ctl::SaveAs}, [saving](T) { saving->saveAs(); });
    t.add({Ctl::Close}, [=](T) {
        cleanup->forgetUndo();
        saving->closeFile();
    });

    // Clean-up and turns of every page
    const auto allPages = [cleanup](CleanupOperation op) {
        return [cleanup, op](T) { cleanup->allPagesOperation(op); };
    };
    t.add({Ctl::DeskewAll, Ctl::ThDeskew, Ctl::BtnDeskew}, allPages(CleanupOperation::Deskew), {}, all);
    t.add({Ctl::DespeckleFineAll, Ctl::ThDespeckleFine, Ctl::BtnDespeckleFine},
          allPages(CleanupOperation::DespeckleFine), {}, all);
    t.add({Ctl::DespeckleRoughAll, Ctl::ThDespeckleRough, Ctl::BtnDespeckleRough},
          allPages(CleanupOperation::DespeckleRough), {}, all);
    t.add({Ctl::RemoveBorderAll, Ctl::ThRemoveBorder, Ctl::BtnRemoveBorder}, allPages(CleanupOperation::RemoveBorder),
          {}, all);
    t.add({Ctl::ThRotateAllLeft, Ctl::BtnRotateLeft}, allPages(CleanupOperation::RotateLeft), {}, all);
    t.add({Ctl::ThRotateAllRight, Ctl::BtnRotateRight}, allPages(CleanupOperation::RotateRight), {}, all);
    t.add({Ctl::ThRotateAll180, Ctl::BtnRotate180}, allPages(CleanupOperation::Rotate180), {}, all);
    t.add({Ctl::ThRotateAllOther}, allPages(CleanupOperation::RotateOther), {}, all);
    t.add({Ctl::ThNegativeAll, Ctl::BtnInvert}, allPages(CleanupOperation::Negative), {}, all);
    // Undo of every page goes through the host, after the single-page undo is dropped so it cannot
    // be replayed over the restored pages.
    t.add(
        {Ctl::ThUndoAll, Ctl::BtnUndoAll},
        [this](T) {
            m_cleanup->forgetUndo();
            m_host->undoAll();
        },
        {}, all);

    // The page on view
    const auto onePage = [cleanup](CleanupOperation op) { return [cleanup, op](T) { cleanup->pageOperation(op); }; };
    t.add({Ctl::PopRotateLeft}, onePage(CleanupOperation::RotateLeft));
    t.add({Ctl::PopRotateRight}, onePage(CleanupOperation::RotateRight));
    t.add({Ctl::PopRotate180}, onePage(CleanupOperation::Rotate180));
    t.add({Ctl::PopRotateOther}, onePage(CleanupOperation::RotateOther));
    t.add({Ctl::PopDeskew}, onePage(CleanupOperation::Deskew));
    t.add({Ctl::PopDespeckleFine}, onePage(CleanupOperation::DespeckleFine));
    t.add({Ctl::PopDespeckleRough}, onePage(CleanupOperation::DespeckleRough));
    t.add({Ctl::PopRemoveBorder}, onePage(CleanupOperation::RemoveBorder));
    t.add({Ctl::PopNegative}, onePage(CleanupOperation::Negative));
    t.add({Ctl::PopUndo, Ctl::BtnUndo}, [this](T) {
        // Off once the page was left or the pages reloaded: the change it kept belongs to no page now.
        if (!m_core->controls().enabled(Ctl::PopUndo)) {
            m_cleanup->forgetUndo();
            return;
        }
        m_cleanup->undo();
    });

    // Import, page order and marks
    t.add({Ctl::ImportImage}, [=](T p) {
        cleanup->forgetUndo();
        pages->importImage(p.viewedPage);
    });
    // Selecting, appending, inserting and replacing leave the kept single-page undo in place,
    // unlike move and delete.
    t.add({Ctl::ThSelectAll}, [pages](T) { pages->selectAll(); });
    t.add({Ctl::ThAppend}, [pages](T p) { pages->appendPages(p.clickedPage); });
    t.add({Ctl::ThInsert}, [pages](T p) { pages->insertPages(p.insertPage); });
    t.add({Ctl::ThReplace}, [pages](T p) { pages->replacePages(p.clickedPage); });
    t.add({Ctl::ThMove}, [=](T p) {
        cleanup->forgetUndo();
        pages->movePages(p.viewedPage);
    });
    t.add({Ctl::ThDelete}, [=](T p) {
        cleanup->forgetUndo();
        pages->deletePages(p.clickedPage);
    });
    t.add({Ctl::DeletePages}, [=](T p) {
        cleanup->forgetUndo();
        pages->deletePages(p.viewedPage);
    });
    // JobType is used only when a scan link exists and its job type deletes blank pages. A null
    // link falls to Command.
    t.add({Ctl::ThDeleteBlankPages}, [cleanup](T) {
        const ScanLink* scan = viewerLinks().scan;
        cleanup->deleteBlankPages(scan && scan->jobTypeDeletesBlankPages() ? BlankPagesMode::JobType
                                                                           : BlankPagesMode::Command);
    });
}

// Before attach there is no host, so the base class decides. KeepOpen and Hide both refuse the
// close. Hide also asks the window to hide. Only Unload lets the close go on.
bool PageCommands::confirmClose() {
    if (!m_host)
        return ViewerCommands::confirmClose();
    switch (m_saving->closeViewerWindow()) {
        case CloseOutcome::KeepOpen:
            return false;
        case CloseOutcome::Hide:
            Q_EMIT m_core->hideRequested();
            return false;
        case CloseOutcome::Unload:
            break;
    }
    return true;
}

}  // namespace pagora
