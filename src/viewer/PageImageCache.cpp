// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PageImageCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "viewer/PageRaster.h"

namespace pagora {

namespace {
// Costs in KiB.
constexpr int kDecodedBudget = 320 * 1024;
// All budgets are in KiB, matching costOf. When a cache's total cost passes its budget, QCache
// drops its least recently used entries.
constexpr int kRenderedBudget = 160 * 1024;
constexpr int kThumbBudget = 48 * 1024;
constexpr int kDecoratedBudget = 64 * 1024;

// Work for what is on screen (the page on view, the thumbnails) runs at the window's priority;
// work ahead of need yields to the window's thread, so that it never makes a key press wait.
void setWorkerPriority(int jobPriority) {
    // Pool threads are reused, so the nice value last set on this thread is remembered and
    // setpriority runs only on a change. Priority Thumbnail and above gets nice 0, and anything
    // lower gets 5. With a thread id, Linux applies the value to that thread alone.
    thread_local int current = 0;
    const int nice = jobPriority >= PageImageCache::Thumbnail ? 0 : 5;
    if (nice != current) {
        current = nice;
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
    }
}

// Truncated to KiB with a floor of 1, so even a tiny image counts toward the budget: 1500 bytes
// costs 1.
int costOf(const QImage& img) {
    return std::max(1, int(img.sizeInBytes() / 1024));
}
}  // namespace

double PageImageCache::factorFor(const PageFacts& facts, const ViewParams& params) {
    if (!params.fit)
        return ZoomModel::readBack(params.factor);
    return ZoomModel::fitFactor(facts.displaySize(), QSizeF(params.viewport), params.mode);
}

QSize PageImageCache::renderSize(const PageFacts& facts, double factor) {
    const QSizeF d = facts.displaySize() * factor;
    // Rounded, and at least one pixel each way. For example, a display size of 2480 x 3508 at
    // factor 0.25 gives 620 x 877.
    return QSize(std::max(1, int(std::lround(d.width()))), std::max(1, int(std::lround(d.height()))));
}

QSize PageImageCache::thumbnailSize(const PageFacts& facts, QSize box) {
    const QSizeF d = facts.displaySize();
    if (d.isEmpty() || box.isEmpty())
        return box;
    // Takes the smaller of the two ratios so the page fits inside the box with its shape kept. For
    // example, 2480 x 3508 in a 200 x 200 box gives f ≈ 0.0570 and a size of 141 x 200.
    const double f = std::min(box.width() / d.width(), box.height() / d.height());
    return QSize(std::max(1, int(std::lround(d.width() * f))), std::max(1, int(std::lround(d.height() * f))));
}

PageImageCache::PageImageCache(QObject* parent) : QObject(parent) {
    m_decoded.setMaxCost(kDecodedBudget);
    m_rendered.setMaxCost(kRenderedBudget);
    m_thumbs.setMaxCost(kThumbBudget);
    m_decorated.setMaxCost(kDecoratedBudget);
    // The window's pool has at least two threads, while work ahead gets a single thread. Idle
    // threads end after 30 s.
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    m_pool.setExpiryTimeout(30000);
    m_aheadPool.setMaxThreadCount(1);
    m_aheadPool.setExpiryTimeout(30000);
}

// Jobs capture this. Queued jobs are therefore dropped and running ones awaited before the members
// they use are destroyed.
PageImageCache::~PageImageCache() {
    {
        // Jobs finishing now find nothing held back to start.
        QMutexLocker lock(&m_mutex);
        m_deferred.clear();
        m_deferredThumbnails.clear();
    }
    m_pool.clear();
    m_aheadPool.clear();
    m_pool.waitForDone();
    m_aheadPool.waitForDone();
}

// Pools are cleared before taking the lock. The generation bump makes every running job drop its
// result. m_rendering and m_thumbsRendering are left alone, because each running job removes its
// own key when it ends.
void PageImageCache::setIndex(std::shared_ptr<const TiffPageIndex> index) {
    m_pool.clear();  // queued jobs of the old file are of no use
    m_aheadPool.clear();
    QMutexLocker lock(&m_mutex);
    m_deferred.clear();
    m_deferredThumbnails.clear();
    m_index = std::move(index);
    ++m_generation;
    m_decoded.clear();
    m_rendered.clear();
    m_thumbs.clear();
    m_decorated.clear();
    m_errors.clear();
    m_pinned.clear();
    m_decoding.clear();
    m_queued.clear();
    m_queuedRenders.clear();
    m_wanted.clear();
}

std::shared_ptr<const TiffPageIndex> PageImageCache::index() const {
    QMutexLocker lock(&m_mutex);
    return m_index;
}

void PageImageCache::clear() {
    setIndex(nullptr);
}

// Caller holds m_mutex. Key lists are copied before removal. A job already waiting on the erased
// decode slot keeps the slot through its shared_ptr.
void PageImageCache::forgetPageLocked(int page) {
    m_decoded.remove(page);
    m_errors.remove(page);
    m_pinned.remove(page);
    m_decoding.erase(page);
    for (const RenderKey& k : m_rendered.keys())
        if (k.page == page)
            m_rendered.remove(k);
    for (const RenderKey& k : m_thumbs.keys())
        if (k.page == page)
            m_thumbs.remove(k);
    for (const RenderKey& k : m_decorated.keys())
        if (k.page == page)
            m_decorated.remove(k);
}

void PageImageCache::setDecorator(Decorator decorator) {
    QMutexLocker lock(&m_mutex);
    m_decorator = std::move(decorator);
    m_decorated.clear();
}

// QCache::object updates recency, hence the const_cast. A miss gives an empty Decoration.
PageImageCache::Decoration PageImageCache::decorated(int page, QSize size, bool grey) const {
    QMutexLocker lock(&m_mutex);
    const Decoration* d = const_cast<QCache<RenderKey, Decoration>&>(m_decorated)
                              .object(RenderKey{page, size.width(), size.height(), grey});
    return d ? *d : Decoration{};
}

// The decorator and the rendered image are copied under the lock and run without it. The
// generation and the rendered image are checked again before storing.
void PageImageCache::decorate(const RenderKey& key,
                              const std::shared_ptr<const TiffPageIndex>& index,
                              const PageFacts& facts,
                              quint64 generation) {
    Decorator decorator;
    QImage scaled;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_decorator || !index || generation != m_generation || m_decorated.contains(key))
            return;
        if (const QImage* img = m_rendered.object(key))
            scaled = *img;
        decorator = m_decorator;
    }
    if (scaled.isNull())
        return;
    Decoration d = decorator(*index, key.page, facts, scaled);
    if (d.image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    // The page may have changed meanwhile (its images were forgotten): then this is of no use.
    if (generation == m_generation && m_rendered.contains(key)) {
        const int cost = costOf(d.image);
        m_decorated.insert(key, new Decoration(std::move(d)), cost);
    }
}

// Only swaps the index. The generation is not bumped and no image is dropped, so running jobs and
// cached images stay valid.
void PageImageCache::rebind(std::shared_ptr<const TiffPageIndex> index) {
    QMutexLocker lock(&m_mutex);
    m_index = std::move(index);
}

// The bump discards every job under way, not only those for changed pages. The queued maps are
// cleared so the same requests can be queued again, but only the changed pages lose their images.
void PageImageCache::updateIndex(std::shared_ptr<const TiffPageIndex> index, const QSet<int>& changedPages) {
    QMutexLocker lock(&m_mutex);
    m_index = std::move(index);
    // Jobs under way read the old index: their results are dropped.
    ++m_generation;
    m_queued.clear();
    m_queuedRenders.clear();
    for (int page : changedPages)
        forgetPageLocked(page);
}

// Failed decodes are ignored, and an existing or pinned entry is never replaced.
void PageImageCache::insertDecoded(int page, std::shared_ptr<const DecodedPage> decoded) {
    if (!decoded || !decoded->ok())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_decoded.contains(page) || m_pinned.contains(page))
        return;
    const int cost = costOf(decoded->image);
    m_decoded.insert(page, new std::shared_ptr<const DecodedPage>(std::move(decoded)), cost);
}

// m_pinned holds the page outside the cache, so eviction from m_decoded cannot lose it. It enters
// m_decoded at cost 1. Like updateIndex, this drops every job under way.
void PageImageCache::pin(int page, std::shared_ptr<const DecodedPage> decoded) {
    QMutexLocker lock(&m_mutex);
    ++m_generation;
    m_queued.clear();
    m_queuedRenders.clear();
    forgetPageLocked(page);
    m_pinned.insert(page, decoded);
    m_decoded.insert(page, new std::shared_ptr<const DecodedPage>(std::move(decoded)), 1);
}

std::shared_ptr<const DecodedPage> PageImageCache::decoded(int page) const {
    QMutexLocker lock(&m_mutex);
    if (auto it = m_pinned.constFind(page); it != m_pinned.constEnd())
        return *it;
    auto* p = const_cast<QCache<int, std::shared_ptr<const DecodedPage>>&>(m_decoded).object(page);
    return p ? *p : nullptr;
}

QImage PageImageCache::rendered(int page, QSize size, bool grey) const {
    QMutexLocker lock(&m_mutex);
    const QImage* img =
        const_cast<QCache<RenderKey, QImage>&>(m_rendered).object(RenderKey{page, size.width(), size.height(), grey});
    return img ? *img : QImage();
}

bool PageImageCache::isRendering(int page, QSize size, bool grey) const {
    QMutexLocker lock(&m_mutex);
    return m_rendering.contains(RenderKey{page, size.width(), size.height(), grey});
}

void PageImageCache::insertRendered(int page, const QImage& image, bool grey) {
    if (image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    const RenderKey key{page, image.width(), image.height(), grey};
    if (!m_rendered.contains(key))
        m_rendered.insert(key, new QImage(image), costOf(image));
}

QImage PageImageCache::thumbnail(int page, QSize box) const {
    QMutexLocker lock(&m_mutex);
    const QImage* img =
        const_cast<QCache<RenderKey, QImage>&>(m_thumbs).object(RenderKey{page, box.width(), box.height(), true});
    return img ? *img : QImage();
}

QString PageImageCache::errorOf(int page) const {
    QMutexLocker lock(&m_mutex);
    return m_errors.value(page);
}

void PageImageCache::setWanted(const QSet<int>& pages) {
    QMutexLocker lock(&m_mutex);
    m_wanted = pages;
}

// Work at Viewed priority or above is always wanted. An empty wanted set means every page is
// wanted.
bool PageImageCache::stillWanted(int page, quint64 generation, int priority) const {
    QMutexLocker lock(&m_mutex);
    if (generation != m_generation)
        return false;
    return priority >= Viewed || m_wanted.isEmpty() || m_wanted.contains(page);
}

// Returns nullptr only when the generation has moved on. A failed decode returns a page whose ok()
// is false and records its error. The slot leaves m_decoding only if the generation is unchanged.
std::shared_ptr<const DecodedPage> PageImageCache::decodeShared(int page,
                                                                quint64 generation,
                                                                const std::shared_ptr<const TiffPageIndex>& index) {
    std::shared_ptr<DecodeSlot> slot;
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return nullptr;
        if (auto it = m_pinned.constFind(page); it != m_pinned.constEnd())
            return *it;
        if (auto* p = m_decoded.object(page))
            return *p;
        auto& s = m_decoding[page];
        if (!s)
            s = std::make_shared<DecodeSlot>();
        slot = s;
    }
    // One thread decodes a page; another that needs it at the same moment waits for that result.
    std::lock_guard<std::mutex> decodeLock(slot->mutex);
    if (!slot->page) {
        auto page_ = std::make_shared<DecodedPage>(TiffPageReader::decode(*index, page));
        slot->page = std::move(page_);
        QMutexLocker lock(&m_mutex);
        if (generation == m_generation) {
            if (slot->page->ok())
                m_decoded.insert(page, new std::shared_ptr<const DecodedPage>(slot->page), costOf(slot->page->image));
            else
                m_errors.insert(page, slot->page->error);
            m_decoding.erase(page);
        }
    }
    return slot->page;
}

// The factor keeps 10 significant digits. The priority is part of the marker, so the same view
// asked at two priorities is queued twice.
QString PageImageCache::renderMarker(int page, const ViewParams& params, int priority) {
    return QStringLiteral("%1/%2/%3/%4/%5x%6/%7/%8")
        .arg(page)
        .arg(int(params.fit))
        .arg(int(params.mode))
        .arg(params.factor, 0, 'g', 10)
        .arg(params.viewport.width())
        .arg(params.viewport.height())
        .arg(int(params.grey))
        .arg(priority);
}

bool PageImageCache::sameView(const ViewParams& a, const ViewParams& b) {
    return a.fit == b.fit && a.mode == b.mode && a.factor == b.factor && a.viewport == b.viewport && a.grey == b.grey;
}

// Visible work means any queued thumbnail or render at Thumbnail priority or above.
bool PageImageCache::visibleWorkPendingLocked() const {
    for (int priority : m_queued)
        if (priority >= Thumbnail)
            return true;
    for (int priority : m_queuedRenders)
        if (priority >= Thumbnail)
            return true;
    return false;
}

bool PageImageCache::viewedWorkPendingLocked() const {
    for (int priority : m_queuedRenders)
        if (priority >= Viewed)
            return true;
    return false;
}

// Requests at Viewed priority or above are never held back.
void PageImageCache::launch(int priority, std::function<void()> job) {
    {
        QMutexLocker lock(&m_mutex);
        // Work ahead of need waits until what the window asked for is made: on a small machine
        // it would otherwise take the processor from the page and the thumbnails being opened.
        if (priority < Thumbnail && visibleWorkPendingLocked()) {
            m_deferred.push_back({priority, std::move(job)});
            return;
        }
        // Thumbnails wait for the page on view in the same way: it is the first thing looked at.
        if (priority < Viewed && priority >= Thumbnail && viewedWorkPendingLocked()) {
            m_deferredThumbnails.push_back({priority, std::move(job)});
            return;
        }
    }
    poolFor(priority).start(std::move(job), priority);
}

// Each job's done calls this. The lists are taken under the lock and started without it. Held
// thumbnails go to the window's pool, and work ahead goes to the ahead pool.
void PageImageCache::startDeferredIfIdle() {
    std::vector<DeferredJob> thumbnails, ahead;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_deferredThumbnails.empty() && !viewedWorkPendingLocked())
            thumbnails.swap(m_deferredThumbnails);
        if (!m_deferred.empty() && !visibleWorkPendingLocked())
            ahead.swap(m_deferred);
    }
    for (DeferredJob& j : thumbnails)
        m_pool.start(std::move(j.job), j.priority);
    for (DeferredJob& j : ahead)
        m_aheadPool.start(std::move(j.job), j.priority);
}

// m_currentView takes the latest request. A job queued for an earlier view then finds itself stale
// and ends without decoding.
void PageImageCache::requestRender(int page, const ViewParams& params, int priority) {
    std::shared_ptr<const TiffPageIndex> index;
    quint64 generation;
    const QString marker = renderMarker(page, params, priority);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_index || page < 1 || m_errors.contains(page))
            return;
        // The size of the whole page is known only once the page is decoded: the job is known by its request.
        if (m_queuedRenders.contains(marker))
            return;
        m_queuedRenders.insert(marker, priority);
        m_currentView = params;
        index = m_index;
        generation = m_generation;
    }
    launch(priority, [this, page, params, priority, marker, index, generation] {
        setWorkerPriority(priority);
        auto done = [&] {
            {
                QMutexLocker lock(&m_mutex);
                m_queuedRenders.remove(marker);
            }
            startDeferredIfIdle();
        };
        bool current;
        {
            QMutexLocker lock(&m_mutex);
            current = sameView(params, m_currentView);
        }
        if (!current || !stillWanted(page, generation, priority)) {
            done();
            return;
        }
        const auto decodedPage = decodeShared(page, generation, index);
        std::optional<RenderKey> toDecorate;
        if (decodedPage && decodedPage->ok()) {
            const double f = factorFor(decodedPage->facts, params);
            // A scaled image and its decoration are made only below kWholePageBelow. Above it
            // nothing is rendered, but renderReady is still sent.
            if (f < kWholePageBelow) {
                const QSize size = renderSize(decodedPage->facts, f);
                const RenderKey key{page, size.width(), size.height(), params.grey};
                bool have;
                {
                    // Another job may be making the same image (viewports that come to the same
                    // page size): one makes it, the other only reports.
                    QMutexLocker lock(&m_mutex);
                    have = m_rendered.contains(key) || m_rendering.contains(key);
                    if (!have)
                        m_rendering.insert(key);
                }
                if (!have) {
                    QImage img = raster::renderPage(decodedPage->image, size, params.grey);
                    {
                        QMutexLocker lock(&m_mutex);
                        m_rendering.remove(key);
                        if (generation == m_generation && !img.isNull())
                            m_rendered.insert(key, new QImage(std::move(img)), costOf(img));
                    }
                }
                toDecorate = key;
            }
        }
        // done runs first, which removes the marker and may start held-back jobs, before the
        // window is told.
        done();
        // Queued to the object's thread. It is sent for a failed decode too, and the error is then
        // available through errorOf.
        if (decodedPage)
            QMetaObject::invokeMethod(
                this, [this, page] { Q_EMIT renderReady(page); }, Qt::QueuedConnection);
        // The page can be shown now; what is drawn over it is made after.
        if (toDecorate)
            decorate(*toDecorate, index, decodedPage->facts, generation);
    });
}

void PageImageCache::requestThumbnail(int page, QSize box, int priority) {
    std::shared_ptr<const TiffPageIndex> index;
    quint64 generation;
    // Thumbnails are always keyed and rendered grey.
    const RenderKey key{page, box.width(), box.height(), true};
    {
        QMutexLocker lock(&m_mutex);
        if (!m_index || page < 1 || box.isEmpty() || m_errors.contains(page))
            return;
        if (m_thumbs.contains(key))
            return;
        // Already queued: only a more urgent request queues it again (the later job finds it made).
        if (auto it = m_queued.constFind(key); it != m_queued.constEnd() && *it >= priority)
            return;
        m_queued.insert(key, priority);
        index = m_index;
        generation = m_generation;
    }
    launch(priority, [this, page, box, key, priority, index, generation] {
        setWorkerPriority(priority);
        auto done = [&] {
            {
                QMutexLocker lock(&m_mutex);
                // The entry is removed only if it still carries this job's priority. An entry left
                // by a later, more urgent request therefore stays.
                if (m_queued.value(key, -1) == priority)
                    m_queued.remove(key);
            }
            startDeferredIfIdle();
        };
        if (!stillWanted(page, generation, priority)) {
            done();
            return;
        }
        bool make;
        {
            QMutexLocker lock(&m_mutex);
            make = !m_thumbs.contains(key) && !m_thumbsRendering.contains(key);
        }
        // No decode is started when the thumbnail is made or being made already.
        const auto decodedPage = make ? decodeShared(page, generation, index) : nullptr;
        if (decodedPage && decodedPage->ok()) {
            {
                // Made meanwhile by the same request at another priority: nothing more to do.
                QMutexLocker lock(&m_mutex);
                make = !m_thumbs.contains(key) && !m_thumbsRendering.contains(key);
                if (make)
                    m_thumbsRendering.insert(key);
            }
            if (make) {
                QImage img = raster::renderPage(decodedPage->image, thumbnailSize(decodedPage->facts, box), true);
                QMutexLocker lock(&m_mutex);
                m_thumbsRendering.remove(key);
                if (generation == m_generation && !img.isNull())
                    m_thumbs.insert(key, new QImage(std::move(img)), costOf(img));
            }
        }
        done();
        if (decodedPage)
            QMetaObject::invokeMethod(
                this, [this, page] { Q_EMIT thumbnailReady(page); }, Qt::QueuedConnection);
    });
}

// Calls count() on the current index on the ahead pool, at priority 0, off the window's thread.
void PageImageCache::walkIndexAhead() {
    std::shared_ptr<const TiffPageIndex> index = this->index();
    if (index)
        m_aheadPool.start(
            [index] {
                setWorkerPriority(0);
                index->count();
            },
            0);
}

// A negative msecs waits without limit. The second wait on the window's pool covers thumbnails
// that finishing work ahead may have started there. Posted signals are then delivered before
// returning.
bool PageImageCache::waitForIdle(int msecs) {
    QElapsedTimer timer;
    timer.start();
    bool done = m_pool.waitForDone(msecs);
    done = m_aheadPool.waitForDone(msecs < 0 ? -1 : int(std::max<qint64>(0, msecs - timer.elapsed()))) && done;
    // Work ahead may have found nothing further for the window's threads; they are idle now or soon.
    done = m_pool.waitForDone(msecs < 0 ? -1 : int(std::max<qint64>(0, msecs - timer.elapsed()))) && done;
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::processEvents();
    return done;
}

}  // namespace pagora
