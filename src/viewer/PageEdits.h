// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "imaging/PagePlan.h"
#include "imaging/PageResult.h"
#include "viewer/PageCleanup.h"

namespace pagora {

class PageSource;
class TaskProgress;

struct BlankPageScan {
    PageResult result;
    int pageCount = 0;
    QList<int> blankPages;  // ascending
};

// Changes of the page order of the working file: blank pages out and moves as one
// plan that the page store writes in one pass, imports as pages linked into the
// file in place. Pages are copied as stored, nothing is decoded and encoded
// again, and a failure or a cancel leaves the file as it was.
class PageEdits {
  public:
    // Reads every page on several threads and lists the blank ones. A page that
    // cannot be read is not blank. A file whose page chain is damaged is refused:
    // rewriting it would drop the pages behind the damage without a word.
    static BlankPageScan findBlankPages(const PageSource& source,
                                        const WhiteThreshold& threshold,
                                        TaskProgress* progress = nullptr,
                                        int threads = 0);

    // The working file without some of its pages (given in any order).
    static PagePlan withoutPages(int count, const QList<int>& pages);

    // Why a move of count pages from start to target is refused on a file of total
    // pages; empty when it may go ahead. A backward move puts the run before the page
    // that had number target, a forward move after it; target total + 1 moves the
    // run to the end.
    static QString moveRefusal(int start, int count, int target, int total);
    static std::optional<PagePlan> movePlan(int total, int start, int count, int target, QString* error);

    // The pages of a file to be imported: the file itself, or, when grey and colour pages
    // are to be written uncompressed and it has compressed ones, a scratch copy made page
    // by page with those pages uncompressed (every other page copied as stored).
    struct ImportSource {
        PageResult result;
        QString file;
        int pageCount = 0;
        bool scratch = false;
    };
    static ImportSource importSource(const QString& source,
                                     bool uncompressedColour,
                                     const QString& scratchFile,
                                     TaskProgress* progress = nullptr);
};

}  // namespace pagora
