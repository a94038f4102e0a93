// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <atomic>
#include <mutex>

namespace pagora {

// Progress and cancellation shared between a worker and the window that shows it.
// The worker calls setValue()/isCancelled(); the UI thread polls value() and may cancel().
class TaskProgress {
  public:
    TaskProgress() = default;
    TaskProgress(const QString& caption, int maximum) : m_caption(caption), m_maximum(maximum) {}

    void setMaximum(int maximum) { m_maximum.store(maximum); }
    int maximum() const { return m_maximum.load(); }
    void setValue(int value) { m_value.store(value); }
    void advance(int by = 1) { m_value.fetch_add(by); }
    // Sets the value unless it is already higher: workers that finish out of order
    // never move the bar back.
    void raiseValue(int value) {
        int shown = m_value.load();
        while (shown < value && !m_value.compare_exchange_weak(shown, value)) {
        }
    }
    int value() const { return m_value.load(); }

    void setCaption(const QString& caption);
    QString caption() const;
    void setLabel(const QString& label);
    QString label() const;

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

  private:
    mutable std::mutex m_mutex;
    QString m_caption;
    QString m_label;
    std::atomic<int> m_maximum{0};
    std::atomic<int> m_value{0};
    std::atomic<bool> m_cancelled{false};
};

}  // namespace pagora
