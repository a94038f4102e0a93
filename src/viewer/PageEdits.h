// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

#include "viewer/PageCleanup.h"
#include "viewer/PageResult.h"

namespace pagora {

class TaskProgress;

struct BlankPageScan {
    PageResult result;
    int pageCount = 0;
    QList<int> blankPages;  // ascending
};

// Changes of the page order of a file, each carried out as one rewrite of the
// file (temporary file, then rename): pages are copied as stored, nothing is
// decoded and encoded again, and a failure or a cancel leaves the file as it was.
class PageEdits {
  public:
    // Reads every page on several threads and lists the blank ones. A page that
    // cannot be read is not blank. A file whose page chain is damaged is refused:
    // rewriting it would drop the pages behind the damage without a word.
    static BlankPageScan findBlankPages(const QString& file,
                                        const WhiteThreshold& threshold,
                                        TaskProgress* progress = nullptr,
                                        int threads = 0);

    // Deletes pages given in any order. Deleting every page is refused: the caller
    // removes the file instead.
    static PageResult deletePages(const QString& file, const QList<int>& pages, TaskProgress* progress = nullptr);

    // Puts every page of source before page `before` of the working file (0 or past the
    // end: after the last page). With uncompressedColour, grey and colour pages that are
    // stored compressed are written uncompressed; every other page is copied as stored.
    static PageResult importPages(const QString& workingFile,
                                  const QString& source,
                                  int before,
                                  bool uncompressedColour,
                                  const QString& scratchFile,
                                  TaskProgress* progress = nullptr);

    // Why a move of count pages from start to target is refused on a file of total
    // pages; empty when it may go ahead. A backward move puts the run before the page
    // that had number target, a forward move after it; target total + 1 moves the
    // run to the end.
    static QString moveRefusal(int start, int count, int target, int total);
    static PageResult movePages(const QString& file,
                                int start,
                                int count,
                                int target,
                                TaskProgress* progress = nullptr);
};

}  // namespace pagora
