// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "imaging/PageResult.h"
#include "imaging/TiffReader.h"

namespace pagora {

class PageImage;
class TaskProgress;

// The pages of one file, open for a visit: the page chain is walked once when it
// opens, and from then on any thread may read any page (the reader reads with
// pread and changes nothing). Hand it to every step that looks at the file's pages
// instead of a path that each of them opens again.
class PageSource {
  public:
    // Fails (null, with the reason) when the file cannot be read as a TIFF at all.
    static std::unique_ptr<PageSource> open(const QString& path, QString* error);

    const QString& path() const { return m_path; }
    // The pages up to the end of the chain, or up to its damage.
    int pageCount() const { return m_count; }
    // The chain ended at an unreadable directory or looped: the pages behind it are
    // unreachable, so a rewrite of the whole file would lose them.
    bool damaged() const { return m_damaged; }
    // "FILE is damaged after page N (why)"
    QString damageText() const;
    // Page 1-based. Safe from several threads at once.
    bool rawPage(int page, RawPage* out, QString* error) const;
    TiffReader& reader() const { return *m_reader; }

  private:
    PageSource() = default;
    QString m_path;
    std::unique_ptr<TiffReader> m_reader;
    int m_count = 0;
    bool m_damaged = false;
    QString m_damage;
};

// One page as a visit hands it over: as stored, or why it could not be read.
struct VisitedPage {
    int page = 0;  // 1-based
    bool readable = false;
    RawPage raw;    // readable pages only
    QString error;  // unreadable pages: why
    // The page's pixels; false (with the reason) when it cannot be decoded.
    bool decode(PageImage* out, QString* error) const;
};

// Looks at one page; returns false to end the visit. Called from several threads at
// once, each with its own page.
using StoredPageVisitor = std::function<bool(const VisitedPage& page)>;

// What a page operation made of one page: the page to write in its place.
struct TransformedPage {
    bool ok = false;
    RawPage page;
    QString error;
    bool unreadable = false;  // not decodable: kept as stored (named in the result)
    bool reduced = false;     // changed, and stored with fewer bits per sample than it had
};
// Makes the new form of one page; called from several threads at once.
using StoredPageOperation = std::function<TransformedPage(const VisitedPage& page)>;
// Takes the new pages in page order, on the calling thread; false (with the reason)
// ends the run as failed.
using TransformedPageSink = std::function<bool(int page, const RawPage& stored, QString* error)>;

// The one way to visit or change every page of a file, on several threads. The same
// rules hold for every caller:
//  - threads: 0 is what the machine has (defaultThreads()); never more than pages;
//    all threads share the source's one reader.
//  - pages are taken in ascending order; a page that cannot be read is handed over
//    all the same (readable false, with the reason): the caller decides what it means.
//  - progress counts the pages finished and never goes back.
//  - cancelling (progress) or a visitor that returns false ends the run before the
//    next page; the result is then Cancelled unless every page was already done.
class PageVisits {
  public:
    static int defaultThreads();

    // Visits the given pages (1-based, ascending; empty: every page of the source).
    static PageResult visit(const PageSource& source,
                            const StoredPageVisitor& visitor,
                            TaskProgress* progress = nullptr,
                            int threads = 0,
                            const QList<int>& pages = {});

    // Runs an operation over every page and hands the new pages to the sink in page
    // order; at most twice as many pages as threads are held in memory. A page the
    // operation fails on ends the run as failed ("Page N: why").
    static PageResult transform(const PageSource& source,
                                const StoredPageOperation& operation,
                                const TransformedPageSink& sink,
                                TaskProgress* progress = nullptr,
                                int threads = 0);
};

}  // namespace pagora
