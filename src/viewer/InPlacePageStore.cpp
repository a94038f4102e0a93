// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/InPlacePageStore.h"

#include <QFileInfo>

namespace pagora {

ViewerPageStore::~ViewerPageStore() = default;

bool InPlacePageStore::openFile(const QString& path, const QString& batchName, QString* error) {
    const QFileInfo info(path);
    // A missing path or a directory fails; error may be null, and then only the false return
    // reports it.
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("Unable to locate ") + path;
        return false;
    }
    // Only the first open after construction or forget() sets the original name, so later opens
    // change the working file but keep it.
    if (m_original.isEmpty())
        m_original = info.absoluteFilePath();
    m_file = info.absoluteFilePath();
    m_batch = batchName;
    return true;
}

void InPlacePageStore::forget() {
    m_file.clear();
    m_original.clear();
    m_batch.clear();
    m_selected.clear();
    m_separators.clear();
    m_qad.clear();
    m_firstSeparator = 0;
}

void InPlacePageStore::setSelected(int page, bool on) {
    // Pages are kept once each, in the order they were added.
    if (on && !m_selected.contains(page))
        m_selected << page;
    else if (!on)
        m_selected.removeAll(page);
}

void InPlacePageStore::setSeparators(const QList<int>& pages) {
    m_separators = pages;
    // The first entry of the list given, not the lowest page; an empty list gives 0.
    m_firstSeparator = pages.isEmpty() ? 0 : pages.first();
}

}  // namespace pagora
