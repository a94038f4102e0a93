// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagora {

class PageStore;
class ViewerCore;

// The viewer's QA rules: the pages a QA user selects are marked as looked at (green),
// ForceQA in stand-alone mode enables profiling once a document or the batch was looked
// at, and Mark as QA'd hands the batch back. The marks themselves live in the page store
// (moPageQAd); this part decides what they enable.
class ViewerQA {
  public:
    explicit ViewerQA(ViewerCore& core) : m_core(core) {}

    // A page was selected; pageChanged: it was not the page already on view.
    void afterSelection(int page, bool pageChanged);
    // "&Mark as QA'd".
    void markAsQAd();
    // An operation on all pages (despeckle, border removal) makes every page to be looked at again.
    void dropForAllPagesCommand();

  private:
    PageStore& store();
    void forceQAAfterSelection(bool pageChanged);

    ViewerCore& m_core;
};

}  // namespace pagora
