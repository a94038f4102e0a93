// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

class PageStore;
class ViewerCore;

// How a thumbnail was clicked.
struct SlotClick {
    bool ctrl = false;
    bool shift = false;
    bool doubleClick = false;
};

// The viewer's navigation: thumbnail clicks (with the page selection they make), paging,
// the strip's scroll bar and the page-number box, whose text it keeps. Owned by ViewerCore,
// which passes the user's actions on; the pages and slots are the core's.
class ViewerNavigation {
  public:
    explicit ViewerNavigation(ViewerCore& core) : m_core(core) {}

    void selectSlot(int slot, SlotClick click = {});
    void lxGotoPage(int page, bool useOffset);
    void nextPage();
    void previousPage();
    void firstPage();
    void lastPage();
    void stripScrolled(int value);  // the user moved the scroll bar

    // The page-number box.
    QString pageBoxText() const { return m_pageBox; }
    void pageBoxEntered(const QString& text);
    // A change typed into the box: returns the text the box keeps.
    QString pageBoxEdited(const QString& text);
    // The box shows a page number, or nothing (0).
    void showPageNumber(int page) { m_pageBox = page > 0 ? QString::number(page) : QString(); }

  private:
    PageStore& store();
    ViewerCore& m_core;
    QString m_pageBox;
};

}  // namespace pagora
