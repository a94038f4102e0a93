// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QSet>
#include <QString>

namespace pagora {

// A page-mark collection (selected pages, separator pages, pages looked at in QA):
// page numbers in the order they were added, each at most once. The program has
// always keyed them by the decimal text of the number; key() gives that text.
class PageCollection {
  public:
    PageCollection() = default;
    // Pages first..last.
    static PageCollection range(int first, int last);

    // Adding a page that is present is ignored.
    void add(int page);
    bool remove(int page);
    bool contains(int page) const { return m_members.contains(page); }
    int count() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.isEmpty(); }
    // The first page added; 0 when empty.
    int first() const { return m_pages.isEmpty() ? 0 : m_pages.first(); }
    const QList<int>& items() const { return m_pages; }
    void clear() {
        m_pages.clear();
        m_members.clear();
    }
    // Pages at or after `from` move by delta, keeping their order; a page moved
    // below 1 leaves the collection.
    void shiftFrom(int from, int delta);

    static QString key(int page) { return QString::number(page); }
    bool operator==(const PageCollection& other) const { return m_pages == other.m_pages; }

  private:
    QList<int> m_pages;
    QSet<int> m_members;  // the same pages, to look up: a batch can select thousands
};

}  // namespace pagora
