// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's navigation: thumbnail clicks, paging, the strip's scroll bar
// and the page-number box.
#include <QTimer>
#include <algorithm>

#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/ViewerCore.h"

namespace pagora {

// ---------------------------------------------------------------- navigation

void ViewerCore::selectSlot(int slot, SlotClick click) {
    if (slot < 0 || slot >= ThumbnailStripModel::kSlots)
        return;
    const int page = m_slots[size_t(slot)].page;
    if (page < 1)
        return;
    const int previousSlot = m_store.mnViewedSlot();
    const bool changed = page != m_store.mnViewedPage() || m_viewPage != page;
    if (changed) {
        // The edited page goes back first; when it cannot, the page stays on screen and nothing is lost.
        if (m_store.mbChanged() && !m_store.lxSaveChanges())
            return;
        m_negative = false;
        setChecked(Ctl::PopNegative, false);
        // Undo belongs to the page it was made on.
        setEnabled(Ctl::PopUndo, false);
        setEnabled(Ctl::BtnUndo, false);
        showPage(page);
        m_store.setViewedPage(page);
        m_pageBox = QString::number(page);
        if (previousSlot >= 0)
            m_slots[size_t(previousSlot)].current = false;
        m_slots[size_t(slot)].current = true;
        m_store.setViewedSlot(slot);
        updatePrevNext();
        // Paint the page from what was decoded ahead, then let the store load it for editing.
        Q_EMIT viewChanged();
        Q_EMIT controlsChanged();
        Q_EMIT paintRequested();
        // The store loads the page for editing once this turn of the event loop is over: paging
        // quickly through a batch then loads only the page the user stops at.
        m_pendingStorePage = page;
        QTimer::singleShot(0, this, [this] { ensureStorePage(); });
    }
    qaAfterSelection(page, changed);
    const Globals& G = g();
    if (profilingBatch() || m_settings.fixedPageCount) {
        SlotState& s = m_slots[size_t(slot)];
        if ((click.ctrl || (click.doubleClick && !m_store.mbQA())) && s.colour != FrameColour::Red) {
            const bool select = s.colour != FrameColour::Yellow;
            s.colour = select ? FrameColour::Yellow : FrameColour::Neutral;
            if (select)
                m_store.selectPage(page);
            else
                m_store.deselectPage(page);
        } else if (click.shift) {
            const int from = previousSlot >= 0 ? std::min(previousSlot, slot) : slot;
            const int to = previousSlot >= 0 ? std::max(previousSlot, slot) : slot;
            for (int i = from; i <= to; ++i) {
                SlotState& t = m_slots[size_t(i)];
                if (t.page > 0 && t.colour != FrameColour::Red) {
                    t.colour = FrameColour::Yellow;
                    m_store.selectPage(t.page);
                }
            }
        }
    }
    Q_UNUSED(G);
    Q_EMIT stripChanged();
    Q_EMIT controlsChanged();
    if (changed)
        Q_EMIT viewChanged();
}

void ViewerCore::lxGotoPage(int page, bool useOffset) {
    const int n = pageCount();
    if (n < 1)
        return;
    if (page < 1) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        m_pageBox = m_store.mnViewedPage() > 0 ? QString::number(m_store.mnViewedPage()) : QString();
        Q_EMIT controlsChanged();
        return;
    }
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        if (m_slots[size_t(i)].page == page) {
            selectSlot(i);
            updatePrevNext();
            m_pageBox = QString::number(m_store.mnViewedPage());
            Q_EMIT controlsChanged();
            return;
        }
    }
    const auto plan = ThumbnailStripModel::planGoto(page, useOffset, m_store.mnTopThumbPage(), n);
    if (plan.top != m_store.mnTopThumbPage() || m_slots[0].page != plan.top) {
        if (m_store.mbChanged() && !m_store.lxSaveChanges())
            return;
        loadStrip(plan.top);
    }
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        if (m_slots[size_t(i)].page == plan.page)
            selectSlot(i);
    updatePrevNext();
    m_pageBox = QString::number(m_store.mnViewedPage());
    Q_EMIT controlsChanged();
}

void ViewerCore::nextPage() {
    if (m_store.mnViewedPage() < pageCount())
        lxGotoPage(m_store.mnViewedPage() + 1, false);
}

void ViewerCore::previousPage() {
    if (m_store.mnViewedPage() > 1)
        lxGotoPage(m_store.mnViewedPage() - 1, true);
}

void ViewerCore::firstPage() {
    if (pageCount() > 0)
        lxGotoPage(1, false);
}

void ViewerCore::lastPage() {
    if (pageCount() > 0)
        lxGotoPage(pageCount(), true);
}

void ViewerCore::stripScrolled(int value) {
    if (!hasFile())
        return;
    if (m_store.mbChanged() && !m_store.lxSaveChanges())
        return;
    loadStrip(value);
    m_store.scrollThumbnailsTo(m_slots[0].page > 0 ? m_slots[0].page : 1);
    Q_EMIT pageViewFocusRequested();
}

void ViewerCore::pageBoxEntered(const QString& text) {
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    if (!ok || page < 1) {
        pageBoxEdited(text);
        return;
    }
    lxGotoPage(page, false);
}

QString ViewerCore::pageBoxEdited(const QString& text) {
    const QString previous = m_store.mnViewedPage() > 0 ? QString::number(m_store.mnViewedPage()) : QString();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return text;  // being retyped
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) {
        bool isNumber = false;
        t.toDouble(&isNumber);
        ui().warn(isNumber && t.toDouble() <= 0
                      ? QStringLiteral("Value must be greater than 0")
                      : QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
        m_pageBox = previous;
        Q_EMIT controlsChanged();
        return previous;
    }
    if (v <= 0) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        m_pageBox = previous;
        Q_EMIT controlsChanged();
        return previous;
    }
    m_pageBox = t;
    updatePrevNext();
    Q_EMIT controlsChanged();
    return text;
}

}  // namespace pagora
