// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's navigation: thumbnail clicks, paging, the strip's scroll bar
// and the page-number box.
#include "viewer/ViewerNavigation.h"

#include <QTimer>
#include <algorithm>

#include "common/UserInterface.h"
#include "startup/Globals.h"
#include "viewer/ViewerCore.h"

namespace pagora {

PageStore& ViewerNavigation::store() {
    return m_core.store();
}

// ---------------------------------------------------------------- navigation

void ViewerNavigation::selectSlot(int slot, SlotClick click) {
    if (slot < 0 || slot >= ThumbnailStripModel::kSlots)
        return;
    const int page = m_core.m_slots[size_t(slot)].page;
    if (page < 1)
        return;
    const int previousSlot = store().mnViewedSlot();
    const bool changed = page != store().mnViewedPage() || m_core.m_view.page() != page;
    if (changed) {
        // The edited page goes back first; when it cannot, the page stays on screen and nothing is lost.
        if (store().mbChanged() && !store().lxSaveChanges())
            return;
        m_core.m_negative = false;
        m_core.setChecked(Ctl::PopNegative, false);
        // Undo belongs to the page it was made on.
        m_core.setEnabled(Ctl::PopUndo, false);
        m_core.setEnabled(Ctl::BtnUndo, false);
        m_core.m_view.show(page);
        store().setViewedPage(page);
        m_pageBox = QString::number(page);
        if (previousSlot >= 0)
            m_core.m_slots[size_t(previousSlot)].current = false;
        m_core.m_slots[size_t(slot)].current = true;
        store().setViewedSlot(slot);
        m_core.updatePrevNext();
        // Paint the page from what was decoded ahead, then let the store load it for editing.
        Q_EMIT m_core.viewChanged();
        Q_EMIT m_core.controlsChanged();
        Q_EMIT m_core.paintRequested();
        // The store loads the page for editing once this turn of the event loop is over: paging
        // quickly through a batch then loads only the page the user stops at.
        m_core.m_pendingStorePage = page;
        QTimer::singleShot(0, &m_core, [this] { m_core.ensureStorePage(); });
    }
    m_core.m_qa.afterSelection(page, changed);
    const Globals& G = g();
    if (m_core.profilingBatch() || m_core.m_settings.fixedPageCount) {
        SlotState& s = m_core.m_slots[size_t(slot)];
        if ((click.ctrl || (click.doubleClick && !store().mbQA())) && s.colour != FrameColour::Red) {
            const bool select = s.colour != FrameColour::Yellow;
            s.colour = select ? FrameColour::Yellow : FrameColour::Neutral;
            if (select)
                store().selectPage(page);
            else
                store().deselectPage(page);
        } else if (click.shift) {
            const int from = previousSlot >= 0 ? std::min(previousSlot, slot) : slot;
            const int to = previousSlot >= 0 ? std::max(previousSlot, slot) : slot;
            for (int i = from; i <= to; ++i) {
                SlotState& t = m_core.m_slots[size_t(i)];
                if (t.page > 0 && t.colour != FrameColour::Red) {
                    t.colour = FrameColour::Yellow;
                    store().selectPage(t.page);
                }
            }
        }
    }
    Q_UNUSED(G);
    Q_EMIT m_core.stripChanged();
    Q_EMIT m_core.controlsChanged();
    if (changed)
        Q_EMIT m_core.viewChanged();
}

void ViewerNavigation::lxGotoPage(int page, bool useOffset) {
    const int n = m_core.pageCount();
    if (n < 1)
        return;
    if (page < 1) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        m_pageBox = store().mnViewedPage() > 0 ? QString::number(store().mnViewedPage()) : QString();
        Q_EMIT m_core.controlsChanged();
        return;
    }
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i) {
        if (m_core.m_slots[size_t(i)].page == page) {
            selectSlot(i);
            m_core.updatePrevNext();
            m_pageBox = QString::number(store().mnViewedPage());
            Q_EMIT m_core.controlsChanged();
            return;
        }
    }
    const auto plan = ThumbnailStripModel::planGoto(page, useOffset, store().mnTopThumbPage(), n);
    if (plan.top != store().mnTopThumbPage() || m_core.m_slots[0].page != plan.top) {
        if (store().mbChanged() && !store().lxSaveChanges())
            return;
        m_core.loadStrip(plan.top);
    }
    for (int i = 0; i < ThumbnailStripModel::kSlots; ++i)
        if (m_core.m_slots[size_t(i)].page == plan.page)
            selectSlot(i);
    m_core.updatePrevNext();
    m_pageBox = QString::number(store().mnViewedPage());
    Q_EMIT m_core.controlsChanged();
}

void ViewerNavigation::nextPage() {
    if (store().mnViewedPage() < m_core.pageCount())
        lxGotoPage(store().mnViewedPage() + 1, false);
}

void ViewerNavigation::previousPage() {
    if (store().mnViewedPage() > 1)
        lxGotoPage(store().mnViewedPage() - 1, true);
}

void ViewerNavigation::firstPage() {
    if (m_core.pageCount() > 0)
        lxGotoPage(1, false);
}

void ViewerNavigation::lastPage() {
    if (m_core.pageCount() > 0)
        lxGotoPage(m_core.pageCount(), true);
}

void ViewerNavigation::stripScrolled(int value) {
    if (!m_core.hasFile())
        return;
    if (store().mbChanged() && !store().lxSaveChanges())
        return;
    m_core.loadStrip(value);
    store().scrollThumbnailsTo(m_core.m_slots[0].page > 0 ? m_core.m_slots[0].page : 1);
    Q_EMIT m_core.pageViewFocusRequested();
}

void ViewerNavigation::pageBoxEntered(const QString& text) {
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    if (!ok || page < 1) {
        pageBoxEdited(text);
        return;
    }
    lxGotoPage(page, false);
}

QString ViewerNavigation::pageBoxEdited(const QString& text) {
    const QString previous = store().mnViewedPage() > 0 ? QString::number(store().mnViewedPage()) : QString();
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
        Q_EMIT m_core.controlsChanged();
        return previous;
    }
    if (v <= 0) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        m_pageBox = previous;
        Q_EMIT m_core.controlsChanged();
        return previous;
    }
    m_pageBox = t;
    m_core.updatePrevNext();
    Q_EMIT m_core.controlsChanged();
    return text;
}

}  // namespace pagora
