// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QThreadPool>
#include <functional>
#include <map>
#include <mutex>

namespace pagora {

// A thread pool that runs the most urgent waiting job first (first come, first served among
// jobs of equal priority). Each job handed to the threads takes whichever waiting job is most
// urgent at the moment a thread is free, so the order holds however the threads are woken: a
// job that wakes an idle thread is not put behind later, less urgent ones.
class PriorityPool {
  public:
    PriorityPool();
    ~PriorityPool();
    PriorityPool(const PriorityPool&) = delete;
    PriorityPool& operator=(const PriorityPool&) = delete;

    void setMaxThreadCount(int n) { m_threads.setMaxThreadCount(n); }
    int maxThreadCount() const { return m_threads.maxThreadCount(); }
    void setExpiryTimeout(int msecs) { m_threads.setExpiryTimeout(msecs); }
    void start(std::function<void()> job, int priority);
    // Drops the jobs not yet started; jobs under way finish.
    void clear();
    bool waitForDone(int msecs = -1) { return m_threads.waitForDone(msecs); }
    int waiting() const;

  private:
    QThreadPool m_threads;
    mutable std::mutex m_mutex;
    std::multimap<int, std::function<void()>, std::greater<int>> m_jobs;
};

}  // namespace pagora
