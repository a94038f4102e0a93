// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/PriorityPool.h"

namespace pagora {

PriorityPool::PriorityPool() = default;

PriorityPool::~PriorityPool() {
    clear();
    m_threads.waitForDone();
}

void PriorityPool::start(std::function<void()> job, int priority) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Among equal keys a new job goes last.
        m_jobs.emplace(priority, std::move(job));
    }
    m_threads.start([this] {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty())
                return;  // cleared meanwhile
            auto it = m_jobs.begin();
            next = std::move(it->second);
            m_jobs.erase(it);
        }
        next();
    });
}

void PriorityPool::clear() {
    m_threads.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
}

int PriorityPool::waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_jobs.size());
}

}  // namespace pagora
