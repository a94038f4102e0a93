// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageCommands.h"

#include "viewer/CleanupCommands.h"
#include "viewer/PageOrderCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerCoreHost.h"
#include "viewer/ViewerLinks.h"
#include "viewer/ViewerSaving.h"

namespace pagora {

namespace {
CleanupOperation operationOf(CleanupKind kind) {
    switch (kind) {
        case CleanupKind::Deskew:
            return CleanupOperation::Deskew;
        case CleanupKind::DespeckleFine:
            return CleanupOperation::DespeckleFine;
        case CleanupKind::DespeckleRough:
            return CleanupOperation::DespeckleRough;
        case CleanupKind::RemoveBorder:
            break;
    }
    return CleanupOperation::RemoveBorder;
}

CleanupOperation operationOf(RotateKind kind) {
    switch (kind) {
        case RotateKind::Left:
            return CleanupOperation::RotateLeft;
        case RotateKind::Right:
            return CleanupOperation::RotateRight;
        case RotateKind::Half:
            return CleanupOperation::Rotate180;
        case RotateKind::Other:
            break;
    }
    return CleanupOperation::RotateOther;
}
}  // namespace

PageCommands::PageCommands() = default;
PageCommands::~PageCommands() = default;

void PageCommands::attach(ViewerCore& core) {
    m_core = &core;
    m_host = std::make_unique<ViewerCoreHost>(core);
    m_cleanup = std::make_unique<CleanupCommands>(*m_host);
    m_pages = std::make_unique<PageOrderCommands>(*m_host);
    m_saving = std::make_unique<ViewerSaving>(*m_host);
}

// Until the viewer is attached the commands are the viewer's defaults.
#define PAGORA_ATTACHED_OR(call) \
    if (!m_host) {               \
        call;                    \
        return;                  \
    }

void PageCommands::save() {
    PAGORA_ATTACHED_OR(ViewerCommands::save());
    m_saving->save();
}

void PageCommands::saveAs() {
    PAGORA_ATTACHED_OR(ViewerCommands::saveAs());
    m_saving->saveAs();
}

void PageCommands::importImage(int viewedPage) {
    PAGORA_ATTACHED_OR(ViewerCommands::importImage(viewedPage));
    m_cleanup->forgetUndo();
    m_pages->importImage(viewedPage);
}

void PageCommands::closeFile() {
    PAGORA_ATTACHED_OR(ViewerCommands::closeFile());
    m_cleanup->forgetUndo();
    m_saving->closeFile();
}

void PageCommands::cleanupAllPages(CleanupKind kind) {
    PAGORA_ATTACHED_OR(ViewerCommands::cleanupAllPages(kind));
    m_cleanup->allPagesOperation(operationOf(kind));
}

void PageCommands::rotateAllPages(RotateKind kind) {
    PAGORA_ATTACHED_OR(ViewerCommands::rotateAllPages(kind));
    m_cleanup->allPagesOperation(operationOf(kind));
}

void PageCommands::negateAllPages() {
    PAGORA_ATTACHED_OR(ViewerCommands::negateAllPages());
    m_cleanup->allPagesOperation(CleanupOperation::Negative);
}

void PageCommands::cleanupPage(CleanupKind kind) {
    PAGORA_ATTACHED_OR(ViewerCommands::cleanupPage(kind));
    m_cleanup->pageOperation(operationOf(kind));
}

void PageCommands::rotatePage(RotateKind kind) {
    PAGORA_ATTACHED_OR(ViewerCommands::rotatePage(kind));
    m_cleanup->pageOperation(operationOf(kind));
}

void PageCommands::negatePage() {
    PAGORA_ATTACHED_OR(ViewerCommands::negatePage());
    m_cleanup->pageOperation(CleanupOperation::Negative);
}

void PageCommands::undo() {
    PAGORA_ATTACHED_OR(ViewerCommands::undo());
    // Off once the page was left or the pages reloaded: the change it kept belongs to no page now.
    if (!m_core->controls().enabled(Ctl::PopUndo)) {
        m_cleanup->forgetUndo();
        return;
    }
    m_cleanup->undo();
}

void PageCommands::undoAll() {
    PAGORA_ATTACHED_OR(ViewerCommands::undoAll());
    m_cleanup->forgetUndo();
    m_host->undoAll();
}

void PageCommands::selectAll() {
    PAGORA_ATTACHED_OR(ViewerCommands::selectAll());
    m_pages->selectAll();
}

void PageCommands::appendPages(int page) {
    PAGORA_ATTACHED_OR(ViewerCommands::appendPages(page));
    m_pages->appendPages(page);
}

void PageCommands::insertPages(int page) {
    PAGORA_ATTACHED_OR(ViewerCommands::insertPages(page));
    m_pages->insertPages(page);
}

void PageCommands::replacePages(int page) {
    PAGORA_ATTACHED_OR(ViewerCommands::replacePages(page));
    m_pages->replacePages(page);
}

void PageCommands::movePages(int viewedPage) {
    PAGORA_ATTACHED_OR(ViewerCommands::movePages(viewedPage));
    m_cleanup->forgetUndo();
    m_pages->movePages(viewedPage);
}

void PageCommands::deleteSelection(int page) {
    PAGORA_ATTACHED_OR(ViewerCommands::deleteSelection(page));
    m_cleanup->forgetUndo();
    m_pages->deletePages(page);
}

void PageCommands::deletePages(int startPage) {
    PAGORA_ATTACHED_OR(ViewerCommands::deletePages(startPage));
    m_cleanup->forgetUndo();
    m_pages->deletePages(startPage);
}

void PageCommands::deleteBlankPages() {
    PAGORA_ATTACHED_OR(ViewerCommands::deleteBlankPages());
    const ScanLink* scan = viewerLinks().scan;
    m_cleanup->deleteBlankPages(scan && scan->jobTypeDeletesBlankPages() ? BlankPagesMode::JobType
                                                                         : BlankPagesMode::Command);
}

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

#undef PAGORA_ATTACHED_OR

}  // namespace pagora
