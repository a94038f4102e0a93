// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>

namespace pagora {

// The page marks that decide a document's boundary, as the viewer keeps them
// beside the working file: moSelectedPages (the pages of the current document),
// moSeparatorPages (in the order found) and mnSeparatorPage (the first separator,
// 0 when there is none). Both lists behave like the program's keyed collections:
// adding a page that is present does nothing.
struct PageMarks {
    QList<int> selected;    // moSelectedPages
    QList<int> separators;  // moSeparatorPages
    int separatorPage = 0;  // mnSeparatorPage

    bool isSelected(int page) const { return selected.contains(page); }
    bool isSeparator(int page) const { return separators.contains(page); }
    void select(int page);
    void unselect(int page) { selected.removeAll(page); }
    // Selects pages first..last (nothing when last < first).
    void selectRange(int first, int last);
    void addSeparator(int page);
    // Replaces the separator list; mnSeparatorPage follows its first entry.
    void setSeparators(QList<int> pages);
    void clear();

    bool operator==(const PageMarks& other) const = default;
};

}  // namespace pagora
