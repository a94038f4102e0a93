// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/PrintCommands.h"

#include <QPrinter>

#include "annotation/AnnotationBlock.h"
#include "annotation/AnnotationSession.h"
#include "annotation/LayerNames.h"
#include "annotation/ViewerAnnotations.h"
#include "common/Log.h"
#include "imaging/ImagingControl.h"
#include "startup/Globals.h"
#include "viewer/ViewerCore.h"

namespace pagora {

PrintCommands::PrintCommands() : m_printer(std::make_unique<QPrinter>()) {}
PrintCommands::~PrintCommands() = default;

void PrintCommands::attach(ViewerCore* core, ViewerAnnotations* annotations) {
    m_core = core;
    m_annotations = annotations;
}

bool PrintCommands::refusedAsSecured() const {
    if (!m_core || !m_core->store().mbSecured() || g().gbBatchMode || g().gbEditMode)
        return false;
    ui().message(securedText(), MsgIcon::Exclamation);
    return true;
}

int PrintCommands::print() {
    return m_core ? openDialog(frmPrintDialogCore::AllPages, m_core->viewedPage(), false) : 0;
}

int PrintCommands::printPage(int page) {
    return openDialog(frmPrintDialogCore::CurrentPage, page, false);
}

int PrintCommands::printAll() {
    return m_core ? openDialog(frmPrintDialogCore::AllPages, m_core->viewedPage(), false) : 0;
}

void PrintCommands::printSetup() {
    if (refusedAsSecured())
        return;
    frmPrintDialogCore::runPageSetup(*m_printer, nullptr);
}

int PrintCommands::printRequest(const QString& file) {
    if (!m_core)
        return 1;
    m_core->load();
    // Edit mode opened the document itself (the request became its command line).
    if (!g().gbEditMode && !m_core->gxLoadImageFile(file, QString(), 1))
        return 1;
    if (!m_core->hasFile()) {
        ui().message(QStringLiteral("Nothing to print: %1 has no page that can be read.").arg(file), MsgIcon::Critical);
        return 1;
    }
    openDialog(frmPrintDialogCore::AllPages, 1, true);
    return m_lastFailed ? 1 : 0;
}

int PrintCommands::openDialog(frmPrintDialogCore::Range range, int viewedPage, bool compact) {
    m_lastFailed = false;
    if (!m_core || !m_core->hasFile())
        return 0;
    if (refusedAsSecured()) {
        m_lastFailed = true;
        return 0;
    }
    // The page on view is printed as it is now: its edits go into the working file first.
    PageStore& store = m_core->store();
    if (store.mbChanged() && !store.lxSaveChanges()) {
        m_lastFailed = true;
        return 0;
    }

    frmPrintDialogCore::Context c;
    c.file = store.mcFileName();
    c.pageCount = m_core->pageCount();
    c.viewedPage = viewedPage > 0 ? viewedPage : 1;
    c.zoomed = !m_core->zoom().isFit();
    c.compact = compact;
    c.batchMode = g().gbBatchMode;
    c.range = range;

    ViewerCore* core = m_core;
    const int shownPage = m_core->viewedPage();
    AnnotationSession* session = m_annotations ? &m_annotations->session() : nullptr;
    c.displayedMarks = [core, shownPage, session](int page) -> std::optional<PageAnnotations> {
        PageAnnotations marks;
        if (page == shownPage) {
            // The page on view: its marks as the viewer shows them now (the layers window may
            // have hidden some since the page was entered).
            if (session && session->page() == page && !session->blockUnreadable())
                return session->pageAnnotations();
            const QByteArray block = core->shownAnnotations(page);
            if (block.isEmpty() || !AnnotationBlock::decode(block, &marks))
                return PageAnnotations();
            return marks;
        }
        // Another page: in edit mode the layers recorded as shown when it was last left.
        QStringList record;
        if (!session || !session->hasLayerRecord(page) || !session->lbGetCurrentLayerInfo(&record, page))
            return std::nullopt;
        if (!AnnotationBlock::decode(core->shownAnnotations(page), &marks))
            return PageAnnotations();
        for (AnnotationLayer& layer : marks.layers())
            layer.visible = record.contains(parseLayerName(layer.name).number);
        return marks;
    };
    // As Zoomed: the part of the page the view shows at its zoom and scroll, in each page's pixels.
    const double factor = m_core->zoom().factor();
    const QRectF shownPart(m_core->scroll() / factor, QSizeF(m_core->viewport()) / factor);
    c.zoomedArea = [core, shownPart](int page) -> QRectF {
        const std::optional<PageFacts> facts = core->factsOf(page);
        if (!facts)
            return {};
        const QSizeF display = facts->displaySize();
        if (display.isEmpty())
            return {};
        const QRectF part = shownPart.intersected(QRectF(QPointF(0, 0), display));
        const double sx = facts->width / display.width(), sy = facts->height / display.height();
        return {part.left() * sx, part.top() * sy, part.width() * sx, part.height() * sy};
    };

    frmPrintDialogCore dialog(std::move(c), *m_printer);
    const int shown = ui().showModal(dialog);
    m_lastFailed = !dialog.lastOutcome().ok();
    logLine(LogKind::Info, QStringLiteral("print: dialog closed with %1").arg(shown));
    return dialog.result();
}

}  // namespace pagora
