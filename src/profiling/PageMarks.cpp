// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/PageMarks.h"

#include <QSet>

namespace pagora {

void PageMarks::select(int page) {
    if (!selected.contains(page))
        selected.append(page);
}

void PageMarks::selectRange(int first, int last) {
    for (int p = first; p <= last; ++p)
        select(p);
}

void PageMarks::addSeparator(int page) {
    if (separators.contains(page))
        return;
    separators.append(page);
    if (separators.size() == 1)
        separatorPage = page;
}

void PageMarks::setSeparators(QList<int> pages) {
    // Once after every document of a run: a set keeps it linear in the separators.
    separators.clear();
    separators.reserve(pages.size());
    QSet<int> seen;
    seen.reserve(pages.size());
    for (int p : pages)
        if (!seen.contains(p)) {
            seen.insert(p);
            separators.append(p);
        }
    separatorPage = separators.isEmpty() ? 0 : separators.first();
}

void PageMarks::clear() {
    selected.clear();
    separators.clear();
    separatorPage = 0;
}

}  // namespace pagora
