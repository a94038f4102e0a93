// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageCollection.h"

namespace pagora {

PageCollection PageCollection::range(int first, int last) {
    PageCollection c;
    for (int p = first; p <= last; ++p)
        c.add(p);
    return c;
}

void PageCollection::add(int page) {
    if (!m_pages.contains(page))
        m_pages.append(page);
}

bool PageCollection::remove(int page) {
    return m_pages.removeOne(page);
}

void PageCollection::shiftFrom(int from, int delta) {
    QList<int> moved;
    for (int p : std::as_const(m_pages)) {
        const int q = p >= from ? p + delta : p;
        if (q >= 1 && !moved.contains(q))
            moved.append(q);
    }
    m_pages = moved;
}

}  // namespace pagora
