// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "viewer/PriorityPool.h"
#include "viewer/TiffPageReader.h"
#include "viewer/ZoomModel.h"

namespace pagora {

// Decodes and scales pages on worker threads, ahead of the moment they are
// shown: the page in view first, then the five thumbnails, then the pages
// around the viewed one. The window asks for what it needs and paints what is
// ready; a signal tells it when something it asked for has arrived.
class PageImageCache : public QObject {
    Q_OBJECT
  public:
    enum Priority { PrefetchFar = 10, Prefetch = 20, Thumbnail = 50, Viewed = 100 };

    // How the page view shows a page: a fixed factor, or fitted to the viewport.
    struct ViewParams {
        bool fit = true;
        FitMode mode = FitMode::Window;
        double factor = 1.0;
        QSize viewport;
        bool grey = true;
    };
    // The factor a page is shown at, and the size of the whole page at it.
    static double factorFor(const PageFacts& facts, const ViewParams& params);
    static QSize renderSize(const PageFacts& facts, double factor);
    // Whole pages are scaled in advance below this factor; above it the view cuts out the visible part.
    static constexpr double kWholePageBelow = 1.0;
    // The thumbnail of a page inside its slot's box, keeping the page's proportions.
    static QSize thumbnailSize(const PageFacts& facts, QSize box);

    explicit PageImageCache(QObject* parent = nullptr);
    ~PageImageCache() override;

    // A new file, or the file changed: forget everything of the old one.
    void setIndex(std::shared_ptr<const TiffPageIndex> index);
    std::shared_ptr<const TiffPageIndex> index() const;
    void clear();
    // The same pages in another file (a file and its copy): what was decoded stays.
    void rebind(std::shared_ptr<const TiffPageIndex> index);
    // The file changed in place: only the changed pages are forgotten.
    void updateIndex(std::shared_ptr<const TiffPageIndex> index, const QSet<int>& changedPages);
    // The page as edited in memory, shown instead of the file's until the page is written back.
    void pin(int page, std::shared_ptr<const DecodedPage> decoded);
    // A page decoded elsewhere (the page store's page on view), kept like one decoded here.
    void insertDecoded(int page, std::shared_ptr<const DecodedPage> decoded);

    std::shared_ptr<const DecodedPage> decoded(int page) const;
    QImage rendered(int page, QSize size, bool grey) const;
    // A worker is making this image right now (the window waits for it rather than make it too).
    bool isRendering(int page, QSize size, bool grey) const;
    // An image the window made itself, kept like one made here.
    void insertRendered(int page, const QImage& image, bool grey);
    QImage thumbnail(int page, QSize box) const;
    // The error of a page that could not be decoded (empty when none is known).
    QString errorOf(int page) const;

    // The view's latest parameters are the ones that count: a render queued for an
    // earlier viewport (the window was still settling) is dropped before it starts.
    // A request at a higher priority than the queued job's moves the work ahead.
    void requestRender(int page, const ViewParams& params, int priority);
    void requestThumbnail(int page, QSize box, int priority);
    // Follows the file's chain of pages to its end in the background (pages far away are then found at once).
    void walkIndexAhead();
    // Jobs for pages outside this set are dropped before they start (the user moved on).
    void setWanted(const QSet<int>& pages);

    // Something drawn over a page's scaled image ahead of need, on the worker that scaled it
    // (the annotation tools draw the page's stored marks), so that turning to the page only
    // shows the image. `drawn` tells the window what was drawn (the window shows the image only
    // while that is still what the page shows).
    struct Decoration {
        QImage image;
        std::shared_ptr<const void> drawn;
    };
    // Called on worker threads with the file's index, the page, its facts and its scaled image;
    // a null image: nothing to draw. Set before pages are requested; none by default.
    using Decorator =
        std::function<Decoration(const TiffPageIndex& index, int page, const PageFacts& facts, const QImage& scaled)>;
    void setDecorator(Decorator decorator);
    // The decorated image of a page at this size; a null image when there is none (yet).
    Decoration decorated(int page, QSize size, bool grey) const;

    // Benchmarks and tests: blocks until the queued work is done; delivers the signals.
    bool waitForIdle(int msecs = 60000);
    int threadCount() const { return m_pool.maxThreadCount(); }

  Q_SIGNALS:
    void renderReady(int page);
    void thumbnailReady(int page);

  private:
    struct RenderKey {
        int page;
        int width;
        int height;
        bool grey;
        bool operator==(const RenderKey& o) const {
            return page == o.page && width == o.width && height == o.height && grey == o.grey;
        }
    };
    friend size_t qHash(const RenderKey& k, size_t seed) { return qHashMulti(seed, k.page, k.width, k.height, k.grey); }
    struct DecodeSlot {
        std::mutex mutex;
        std::shared_ptr<const DecodedPage> page;
    };

    std::shared_ptr<const DecodedPage> decodeShared(int page,
                                                    quint64 generation,
                                                    const std::shared_ptr<const TiffPageIndex>& index);
    bool stillWanted(int page, quint64 generation, int priority) const;
    void forgetPageLocked(int page);
    void decorate(const RenderKey& key,
                  const std::shared_ptr<const TiffPageIndex>& index,
                  const PageFacts& facts,
                  quint64 generation);
    static QString renderMarker(int page, const ViewParams& params, int priority);
    static bool sameView(const ViewParams& a, const ViewParams& b);
    // Starts a job, or keeps it back: thumbnails while the page on view is being made, work
    // ahead of need while the window's own work is queued.
    void launch(int priority, std::function<void()> job);
    void startDeferredIfIdle();
    bool visibleWorkPendingLocked() const;
    bool viewedWorkPendingLocked() const;
    struct DeferredJob {
        int priority;
        std::function<void()> job;
    };

    mutable QMutex m_mutex;
    std::shared_ptr<const TiffPageIndex> m_index;
    quint64 m_generation = 0;
    QCache<int, std::shared_ptr<const DecodedPage>> m_decoded;
    QCache<RenderKey, QImage> m_rendered;
    QCache<RenderKey, QImage> m_thumbs;
    QCache<RenderKey, Decoration> m_decorated;
    Decorator m_decorator;
    QHash<int, QString> m_errors;
    QHash<int, std::shared_ptr<const DecodedPage>> m_pinned;
    std::map<int, std::shared_ptr<DecodeSlot>> m_decoding;
    QHash<RenderKey, int> m_queued;  // thumbnails queued, with the highest priority asked for
    ViewParams m_currentView;
    // Images being made right now, so that two jobs never make the same one.
    QSet<RenderKey> m_rendering;
    QSet<RenderKey> m_thumbsRendering;
    std::vector<DeferredJob> m_deferred;            // work ahead of need, until the window's work is done
    std::vector<DeferredJob> m_deferredThumbnails;  // thumbnails, until the page on view is made
    QHash<QString, int> m_queuedRenders;            // renders queued, with their priority
    QSet<int> m_wanted;
    // Work for what is on screen has its own threads; work ahead of need runs on one
    // more thread of its own, so it never holds up a page or thumbnail being asked for.
    PriorityPool m_pool;
    PriorityPool m_aheadPool;
    PriorityPool& poolFor(int priority) { return priority >= Thumbnail ? m_pool : m_aheadPool; }
};

}  // namespace pagora
