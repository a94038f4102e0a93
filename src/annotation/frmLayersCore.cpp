// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/frmLayersCore.h"

#include <algorithm>

#include "annotation/AnnotationSession.h"
#include "annotation/LayerNames.h"

namespace pagora {

frmLayersCore::frmLayersCore(AnnotationSession& session, QObject* parent) : QObject(parent), m_session(session) {
    // Each change to the session's layers rebuilds the list without moving the focus.
    connect(&m_session, &AnnotationSession::layersChanged, this, [this] { lxRefreshLayers(true); });
}

void frmLayersCore::lxRefreshLayers(bool dontChangeFocus) {
    // While the list is rebuilt, m_rebuilding makes setTicked ignore every call.
    m_rebuilding = true;
    m_rows.clear();
    const PageAnnotations& page = m_session.pageAnnotations();
    // A page without annotations empties the list but leaves the count and the buttons as they
    // were.
    if (page.isEmpty()) {
        m_rebuilding = false;
        Q_EMIT changed();
        return;
    }
    const bool editMode = m_session.context().editMode;
    const QStringList record = m_session.moLayers();
    for (const AnnotationLayer& l : page.layers()) {
        const LayerNameParts parts = parseLayerName(l.name);
        if (!parts.listed())
            continue;
        // An own layer made for this visit that holds nothing yet is not listed.
        if (m_session.isOwnLayer(l.handle) && !m_session.mbLayerVisible() && !m_session.mbCurrentLayerHasAnnotation())
            continue;
        Row r;
        r.date = parts.date;
        r.userId = parts.userId;
        r.handle = l.handle;
        r.number = parts.numberValue();
        // In edit mode the tick shows whether the layer's number is in the session's record;
        // otherwise it shows whether the layer is visible.
        r.ticked = editMode ? record.contains(parts.number) : l.visible;
        m_rows.append(r);
    }
    // The stable sort orders rows by number, and rows with equal numbers keep the page's order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
    m_ticked = int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.ticked; }));
    setButtons();
    m_rebuilding = false;
    Q_EMIT changed();
    if (!dontChangeFocus)
        Q_EMIT focusToDummy();
}

void frmLayersCore::setButtons() {
    if (m_rows.isEmpty())
        return;  // a page without layers leaves the buttons as they were
    // Show All stays on while any row is unticked, and Hide All while any row is ticked. For
    // example, 3 rows with 1 ticked enable both.
    m_showAll = m_ticked < m_rows.size();
    m_hideAll = m_ticked > 0;
}

void frmLayersCore::tick(Row& row, bool on) {
    row.ticked = on;
    m_session.setLayerShown(row.handle, on);
    // Ticking makes a layer active only if it is the user's own layer, and unticking always makes
    // it inactive.
    if (on)
        m_session.setLayerActive(row.handle, m_session.isOwnLayer(row.handle));
    else
        m_session.setLayerActive(row.handle, false);
}

void frmLayersCore::setTicked(int index, bool on) {
    // The call is ignored during a rebuild, for an index out of range, or when the tick is already
    // in the wanted state, so m_ticked stays equal to the ticked rows.
    if (m_rebuilding || index < 0 || index >= m_rows.size() || m_rows[index].ticked == on)
        return;
    tick(m_rows[index], on);
    m_ticked += on ? 1 : -1;
    if (on) {
        m_showAll = m_ticked < m_rows.size();
        m_hideAll = true;
    } else {
        m_showAll = true;
        m_hideAll = m_ticked > 0;
    }
    Q_EMIT changed();
}

void frmLayersCore::rowClicked(int index) {
    if (index >= 0 && index < m_rows.size())
        setTicked(index, !m_rows[index].ticked);
}

void frmLayersCore::showAll() {
    for (Row& r : m_rows)
        tick(r, true);
    m_ticked = int(m_rows.size());
    m_hideAll = true;
    m_showAll = false;
    Q_EMIT changed();
    Q_EMIT focusToDummy();
}

void frmLayersCore::hideAll() {
    for (Row& r : m_rows)
        tick(r, false);
    m_ticked = 0;
    m_hideAll = false;
    m_showAll = true;
    Q_EMIT changed();
    Q_EMIT focusToDummy();
}

void frmLayersCore::showLastOnly() {
    if (m_rows.isEmpty())
        return;
    // After the sort, the last row holds the highest number. Only that layer is shown and made
    // active, even when it is not the user's own; every other layer is hidden and inactive.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const bool last = i == m_rows.size() - 1;
        Row& r = m_rows[i];
        r.ticked = last;
        m_session.setLayerShown(r.handle, last);
        m_session.setLayerActive(r.handle, last);
    }
    // The count and buttons are set directly: one row ticked, so Show All is on and Hide All is
    // off.
    m_ticked = 1;
    m_hideAll = false;
    m_showAll = true;
    Q_EMIT changed();
}

}  // namespace pagora
