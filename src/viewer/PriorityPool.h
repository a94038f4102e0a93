// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pagora {

// A thread pool that runs the most urgent waiting job first (first come, first served among
// jobs of equal priority). A free thread always takes whichever waiting job is most urgent at
// that moment, so the order holds however the threads are woken. Threads are started as jobs
// wait for one, up to the maximum, and end after the expiry time without work. Its own threads
// and locks (not Qt's pool): every hand-over of a job is a lock ThreadSanitizer can follow.
class PriorityPool {
  public:
    PriorityPool();
    ~PriorityPool();
    PriorityPool(const PriorityPool&) = delete;
    PriorityPool& operator=(const PriorityPool&) = delete;

    void setMaxThreadCount(int n);
    int maxThreadCount() const;
    void setExpiryTimeout(int msecs);
    void start(std::function<void()> job, int priority);
    // Drops the jobs not yet started; jobs under way finish.
    void clear();
    // Waits until no job waits or runs (msecs < 0: as long as that takes); false on the timeout.
    bool waitForDone(int msecs = -1);
    int waiting() const;

  private:
    void work();
    void joinEnded();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a job waits, or the pool ends
    std::condition_variable m_done;  // a job ended or the waiting jobs were dropped
    std::multimap<int, std::function<void()>, std::greater<int>> m_jobs;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_ended;  // threads that expired, to be joined
    int m_maxThreads;
    int m_expiryMsecs = 30000;
    int m_live = 0;
    int m_idle = 0;
    int m_running = 0;
    bool m_stopping = false;
};

}  // namespace pagora
