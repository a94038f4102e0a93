// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QRect>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/PageImage.h"
#include "ocr/OcrEngine.h"

namespace pagora {

class TaskProgress;

// One page to recognise: a page of a TIFF file (read by the worker) or an image in hand,
// with its zones (empty: the whole page).
struct OcrPage {
    int page = 0;  // the page number, which orders the results
    QString file;  // read from here unless image is set
    PageImage image;
    std::vector<QRect> zones;
};

struct OcrPageResult {
    int page = 0;
    OcrResult result;
    int width = 0, height = 0;  // the page image's size, for the word boxes
};

// The result of a whole run: the pages in page order.
struct OcrRunResult {
    bool ok = false;
    bool cancelled = false;
    QString error;  // the first failure, with the page it happened on
    std::vector<OcrPageResult> pages;

    // Every page's text one after the other ("\n" line ends).
    QString text() const;
};

// OCR of many pages on every core: one worker thread per core, each with its own engine,
// one page at a time per worker. Pages may be fed while the run goes (the zone window asks
// for the next page's zones while the workers read the pages already known); finish()
// says no more will come. Cancel stops every worker within the page it is reading.
//
//   OcrRun run(settings);
//   run.feed({1, file, {}, {}});  ...  run.finish();
//   ui().runLongTask("OCR", pages, [&](TaskProgress& p) { return run.wait(p); });
//   const OcrRunResult& r = run.result();
class OcrRun {
  public:
    // workers 0: one per core (at most as many as pages fed, the engines start lazily).
    explicit OcrRun(OcrSettings settings, int workers = 0);
    ~OcrRun();  // cancels and joins a run still going
    OcrRun(const OcrRun&) = delete;
    OcrRun& operator=(const OcrRun&) = delete;

    // Any thread, until finish().
    void feed(OcrPage page);
    void finish();
    void cancel();
    bool isCancelled() const;

    // Pages done so far (any thread).
    int pagesDone() const;

    // Waits for every page fed (finish() must come, from this or another thread), showing
    // progress (value: pages done) and passing the progress window's Cancel on. Returns true
    // when every page was read; false when cancelled or a page failed.
    bool wait(TaskProgress& progress);
    // The same without progress.
    bool wait();

    // After wait(): the pages in page order.
    const OcrRunResult& result() const { return m_result; }

    // A page range of one file in one call: pages first..last (1-based), every page with the
    // same zones.
    static OcrRunResult recognisePages(const QString& file,
                                       int first,
                                       int last,
                                       const OcrSettings& settings,
                                       TaskProgress* progress = nullptr,
                                       const std::vector<QRect>& zones = {});

  private:
    void worker();
    void startWorkerLocked();

    OcrSettings m_settings;
    int m_maxWorkers = 1;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // workers: a page or the end
    std::condition_variable m_done;  // waiters: a page finished
    std::deque<OcrPage> m_queue;
    std::vector<std::thread> m_threads;
    std::map<int, OcrPageResult> m_finished;
    int m_fed = 0;
    int m_busy = 0;
    bool m_finishing = false;
    bool m_cancelled = false;
    QString m_firstError;
    int m_firstErrorPage = 0;
    OcrRunResult m_result;
};

}  // namespace pagora
