// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PriorityPool.h"

#include <algorithm>
#include <chrono>

namespace pagora {

PriorityPool::PriorityPool() : m_maxThreads(int(std::max(1u, std::thread::hardware_concurrency()))) {}

PriorityPool::~PriorityPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.clear();
        m_stopping = true;
    }
    m_wake.notify_all();
    // Jobs under way finish first.
    for (std::thread& t : m_threads)
        t.join();
}

void PriorityPool::setMaxThreadCount(int n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxThreads = std::max(1, n);
}

int PriorityPool::maxThreadCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxThreads;
}

void PriorityPool::setExpiryTimeout(int msecs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_expiryMsecs = std::max(0, msecs);
}

void PriorityPool::start(std::function<void()> job, int priority) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Among equal keys a new job goes last.
    m_jobs.emplace(priority, std::move(job));
    if (int(m_jobs.size()) > m_idle && m_live < m_maxThreads) {
        joinEnded();
        ++m_live;
        m_threads.emplace_back([this] { work(); });
    }
    m_wake.notify_one();
}

void PriorityPool::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (m_jobs.empty() && !m_stopping) {
            ++m_idle;
            const bool expired =
                m_wake.wait_for(lock, std::chrono::milliseconds(m_expiryMsecs)) == std::cv_status::timeout;
            --m_idle;
            if (expired && m_jobs.empty() && !m_stopping) {
                --m_live;
                m_ended.push_back(std::this_thread::get_id());
                return;
            }
        }
        if (m_stopping) {
            --m_live;
            return;
        }
        auto it = m_jobs.begin();
        std::function<void()> next = std::move(it->second);
        m_jobs.erase(it);
        ++m_running;
        lock.unlock();
        next();
        next = nullptr;  // what the job holds goes before it counts as done
        lock.lock();
        --m_running;
        if (m_running == 0 && m_jobs.empty())
            m_done.notify_all();
    }
}

// Called with the lock held: the expired threads have left work() and end without it.
void PriorityPool::joinEnded() {
    for (const std::thread::id id : m_ended) {
        auto it =
            std::find_if(m_threads.begin(), m_threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
        if (it != m_threads.end()) {
            it->join();
            m_threads.erase(it);
        }
    }
    m_ended.clear();
}

void PriorityPool::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
    if (m_running == 0)
        m_done.notify_all();
}

bool PriorityPool::waitForDone(int msecs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idle = [this] { return m_jobs.empty() && m_running == 0; };
    if (msecs < 0) {
        m_done.wait(lock, idle);
        return true;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(msecs), idle);
}

int PriorityPool::waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_jobs.size());
}

}  // namespace pagora
