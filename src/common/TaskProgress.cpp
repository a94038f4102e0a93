// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TaskProgress.h"

namespace pagora {

void TaskProgress::setCaption(const QString& caption) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_caption = caption;
}

QString TaskProgress::caption() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_caption;
}

void TaskProgress::setLabel(const QString& label) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_label = label;
}

QString TaskProgress::label() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_label;
}

}  // namespace pagora
