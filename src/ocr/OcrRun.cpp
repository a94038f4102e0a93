// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/OcrRun.h"

#include <QDir>
#include <algorithm>
#include <chrono>

#include "common/TaskProgress.h"
#include "imaging/ImagingControl.h"

namespace pagora {

QString OcrRunResult::text() const {
    QString all;
    for (const OcrPageResult& p : pages) {
        all += p.result.text;
        if (!all.isEmpty() && !all.endsWith(QLatin1Char('\n')))
            all += QLatin1Char('\n');
    }
    return all;
}

OcrRun::OcrRun(OcrSettings settings, int workers) : m_settings(std::move(settings)) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    m_maxWorkers = workers > 0 ? workers : cores;
    limitOcrThreads();
}

OcrRun::~OcrRun() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_finishing || !m_queue.empty() || m_busy > 0)
            m_cancelled = true;
        m_finishing = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void OcrRun::feed(OcrPage page) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finishing || m_cancelled)
            return;
        m_queue.push_back(std::move(page));
        ++m_fed;
        // A worker (and its engine) only for pages that wait.
        if (int(m_threads.size()) < m_maxWorkers && int(m_queue.size()) > 0 &&
            int(m_threads.size()) - m_busy < int(m_queue.size()))
            startWorkerLocked();
    }
    m_wake.notify_one();
}

void OcrRun::startWorkerLocked() {
    m_threads.emplace_back([this] { worker(); });
}

void OcrRun::finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
}

void OcrRun::cancel() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_done.notify_all();
}

bool OcrRun::isCancelled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

int OcrRun::pagesDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_finished.size());
}

void OcrRun::worker() {
    std::unique_ptr<OcrEngine> engine;
    QString startError;
    bool started = false;
    for (;;) {
        OcrPage page;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_cancelled || !m_queue.empty() || m_finishing; });
            if (m_cancelled || m_queue.empty())
                return;
            page = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_busy;
        }
        OcrPageResult done;
        done.page = page.page;
        if (!started) {
            engine = createTesseractEngine();
            started = engine->start(m_settings, &startError);
        }
        if (!started) {
            done.result = OcrResult::failed(startError);
        } else {
            QString error;
            if (page.image.isNull() && !ImagingControl::loadPage(page.file, page.page, &page.image, &error)) {
                done.result = OcrResult::failed(error.isEmpty() ? QStringLiteral("Could not read page %1 of %2")
                                                                      .arg(page.page)
                                                                      .arg(QDir::toNativeSeparators(page.file))
                                                                : error);
            } else {
                done.width = page.image.width();
                done.height = page.image.height();
                done.result = engine->recognise(page.image, page.zones, [this] {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    return m_cancelled;
                });
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_busy;
            if (!done.result.ok && !done.result.cancelled && m_firstError.isEmpty()) {
                m_firstError = done.result.error;
                m_firstErrorPage = done.page;
            }
            m_finished[done.page] = std::move(done);
        }
        m_done.notify_all();
    }
}

bool OcrRun::wait(TaskProgress& progress) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (progress.isCancelled() && !m_cancelled) {
            m_cancelled = true;
            m_queue.clear();
            m_wake.notify_all();
        }
        progress.raiseValue(int(m_finished.size()));
        const bool allIn = m_finishing && m_queue.empty() && m_busy == 0;
        if (allIn || (m_cancelled && m_busy == 0))
            break;
        // Wake for a finished page, or now and then to see the progress window's Cancel.
        m_done.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_result = OcrRunResult{};
    m_result.cancelled = m_cancelled;
    for (auto& [number, page] : m_finished)
        m_result.pages.push_back(page);
    if (!m_firstError.isEmpty())
        m_result.error =
            m_fed > 1 ? QStringLiteral("Page %1: %2").arg(m_firstErrorPage).arg(m_firstError) : m_firstError;
    m_result.ok = !m_cancelled && m_firstError.isEmpty();
    return m_result.ok;
}

bool OcrRun::wait() {
    TaskProgress progress;
    return wait(progress);
}

OcrRunResult OcrRun::recognisePages(const QString& file,
                                    int first,
                                    int last,
                                    const OcrSettings& settings,
                                    TaskProgress* progress,
                                    const std::vector<QRect>& zones) {
    OcrRun run(settings);
    for (int p = first; p <= last; ++p)
        run.feed(OcrPage{p, file, PageImage(), zones});
    run.finish();
    TaskProgress own;
    run.wait(progress ? *progress : own);
    return run.result();
}

}  // namespace pagora
