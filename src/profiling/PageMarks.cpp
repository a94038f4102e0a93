// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiling/PageMarks.h"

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
    separators.clear();
    for (int p : pages)
        if (!separators.contains(p))
            separators.append(p);
    separatorPage = separators.isEmpty() ? 0 : separators.first();
}

void PageMarks::clear() {
    selected.clear();
    separators.clear();
    separatorPage = 0;
}

}  // namespace pagora
