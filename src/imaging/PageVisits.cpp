// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PageVisits.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/TaskProgress.h"
#include "imaging/PageCodec.h"
#include "imaging/PageImage.h"

namespace pagora {

std::unique_ptr<PageSource> PageSource::open(const QString& path, QString* error) {
    auto reader = TiffReader::open(path, error);
    if (!reader)
        return nullptr;
    std::unique_ptr<PageSource> source(new PageSource);
    source->m_path = path;
    // pageCount() and damaged() answer from these cached fields; only rawPage() goes back to the
    // reader.
    source->m_count = reader->pageCount();  // the one walk of the chain: read-only from here on
    source->m_damaged = reader->damaged();
    source->m_damage = reader->damage();
    source->m_reader = std::move(reader);
    return source;
}

QString PageSource::damageText() const {
    return QStringLiteral("%1 is damaged after page %2 (%3)").arg(m_path).arg(m_count).arg(m_damage);
}

bool PageSource::rawPage(int page, RawPage* out, QString* error) const {
    // The page is checked against the cached count before the reader gets its 0-based index, so
    // pages behind a damaged spot are refused here.
    if (page < 1 || page > m_count) {
        if (error)
            *error = QStringLiteral("%1 has no page %2").arg(m_path).arg(page);
        return false;
    }
    return m_reader->rawPage(page - 1, out, error);
}

bool VisitedPage::decode(PageImage* out, QString* why) const {
    if (!readable) {
        if (why)
            *why = error;
        return false;
    }
    return PageCodec::decode(raw, out, why);
}

namespace {

VisitedPage readVisited(const PageSource& source, int page) {
    VisitedPage v;
    v.page = page;
    v.readable = source.rawPage(page, &v.raw, &v.error);
    // A failed read always carries a reason, so a visitor can show error for any unreadable page.
    if (!v.readable && v.error.isEmpty())
        v.error = QStringLiteral("page %1 could not be read").arg(page);
    return v;
}

int threadsFor(int threads, int pages) {
    // Example: threads 0 on an 8-core machine gives 4 from defaultThreads(), and 3 pages then
    // clamp that to 3. No pages still give one thread.
    if (threads <= 0)
        threads = PageVisits::defaultThreads();
    return std::clamp(threads, 1, std::max(pages, 1));
}

bool cancelled(const TaskProgress* progress) {
    return progress && progress->isCancelled();
}

}  // namespace

int PageVisits::defaultThreads() {
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

PageResult PageVisits::visit(const PageSource& source,
                             const StoredPageVisitor& visitor,
                             TaskProgress* progress,
                             int threads,
                             const QList<int>& pages) {
    std::vector<int> order;
    if (pages.isEmpty()) {
        order.resize(size_t(source.pageCount()));
        for (int i = 0; i < source.pageCount(); ++i)
            order[size_t(i)] = i + 1;
    } else {
        // Given pages are not range-checked here: a page outside the source reaches the visitor as
        // unreadable, through rawPage().
        order.assign(pages.begin(), pages.end());
    }
    const int n = int(order.size());
    threads = threadsFor(threads, n);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> stopped{false};
    // Threads claim indices of order through next, so each page is taken once. Once stopped is
    // set, other threads finish their current page and take no more.
    auto work = [&] {
        for (;;) {
            if (stopped.load() || cancelled(progress))
                return;
            const int i = next.fetch_add(1);
            if (i >= n)
                return;
            if (!visitor(readVisited(source, order[size_t(i)])))
                stopped.store(true);
            const int finished = done.fetch_add(1) + 1;
            // Several threads raise done, so the finished values can reach progress out of order.
            if (progress)
                progress->raiseValue(finished);
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is one of the workers, so only threads-1 extra threads start.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // A visitor that returns false gives Cancelled even when its page was the last one.
    if (done.load() < n || stopped.load())
        return PageResult::wasCancelled();
    return PageResult::done();
}

PageResult PageVisits::transform(const PageSource& source,
                                 const StoredPageOperation& operation,
                                 const TransformedPageSink& sink,
                                 TaskProgress* progress,
                                 int threads) {
    const int n = source.pageCount();
    threads = threadsFor(threads, n);

    // A slot holds a finished page until the calling thread takes it in page order, so workers may
    // finish out of order.
    std::vector<std::optional<TransformedPage>> results{size_t(n)};
    std::mutex mutex;
    std::condition_variable changed;
    int nextPage = 0;
    int written = 0;
    bool stop = false;
    const int window = threads * 2;  // pages in memory at once

    auto work = [&] {
        for (;;) {
            int i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // A worker waits while it is a full window ahead of the sink. With 3 threads the
                // window is 6, so indices 0..5 (pages 1..6) may be claimed before page 1 is
                // written.
                changed.wait(lock, [&] { return stop || nextPage >= n || nextPage < written + window; });
                if (stop || nextPage >= n)
                    return;
                i = nextPage++;
            }
            // The operation runs outside the lock, so several pages are transformed at once.
            TransformedPage result = operation(readVisited(source, i + 1));
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(i)] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    // Every thread started here is a worker. The calling thread only collects results and hands
    // them to the sink in order.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);

    PageResult result = PageResult::done();
    for (int i = 0; i < n; ++i) {
        TransformedPage page;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!results[size_t(i)].has_value() && !cancelled(progress))
                changed.wait_for(lock, std::chrono::milliseconds(50));
            if (!results[size_t(i)].has_value()) {
                result = PageResult::wasCancelled();
                break;
            }
            page = std::move(*results[size_t(i)]);
            results[size_t(i)].reset();
            written = i + 1;
        }
        // Advancing written and then notifying wakes the workers that the window held back.
        changed.notify_all();
        QString error;
        if (!page.ok) {
            result = PageResult::failed(QStringLiteral("Page %1: %2").arg(i + 1).arg(page.error));
            break;
        }
        if (!sink(i + 1, page.page, &error)) {
            result = PageResult::failed(error);
            break;
        }
        if (page.unreadable)
            result.unreadablePages.push_back(i + 1);
        if (page.reduced)
            result.reducedPages.push_back(i + 1);
        if (progress)
            progress->setValue(i + 1);
        // Cancellation is checked only while pages remain, so cancelling during the last page
        // still gives Done.
        if (cancelled(progress) && i + 1 < n) {
            result = PageResult::wasCancelled();
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Setting stop and notifying wakes every waiting worker. A worker inside an operation
        // finishes that page before the join returns, and its result is dropped.
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : pool)
        t.join();
    return result;
}

}  // namespace pagora
