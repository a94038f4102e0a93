// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageCollection.h"

namespace pagora {

// Reserves room only for a real range. When last is below first the loop never runs, so the
// collection comes back empty. Pages go in ascending order, and each page is new, so add keeps all
// of them.
PageCollection PageCollection::range(int first, int last) {
    PageCollection c;
    if (last >= first) {
        c.m_pages.reserve(last - first + 1);
        c.m_members.reserve(last - first + 1);
    }
    for (int p = first; p <= last; ++p)
        c.add(p);
    return c;
}

void PageCollection::add(int page) {
    if (!m_members.contains(page)) {
        m_members.insert(page);
        m_pages.append(page);
    }
}

bool PageCollection::remove(int page) {
    if (!m_members.remove(page))
        return false;
    m_pages.removeOne(page);
    return true;
}

void PageCollection::shiftFrom(int from, int delta) {
    PageCollection moved;
    for (int p : std::as_const(m_pages)) {
        // Two pages can land on one number. For example, with from 3 and delta -1, pages 2 and 3
        // both become 2. add then ignores the second, so whichever came first in added order keeps
        // its place.
        const int q = p >= from ? p + delta : p;
        if (q >= 1)
            moved.add(q);
    }
    *this = std::move(moved);
}

}  // namespace pagora
