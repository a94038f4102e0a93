// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/BatchWindowsFollower.h"

#include <QEvent>
#include <QWidget>

#include "batches/BatchViewerCommands.h"

namespace pagora {

// With the viewer as parent the follower is destroyed along with it; the starting state is read so
// the first change is compared with the real one.
BatchWindowsFollower::BatchWindowsFollower(QWidget* viewer, BatchViewerCommands& commands)
    : QObject(viewer), m_viewer(viewer), m_commands(commands) {
    viewer->installEventFilter(this);
    m_minimised = viewer->isMinimized();
}

bool BatchWindowsFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewer && event->type() == QEvent::WindowStateChange) {
        const bool minimised = m_viewer->isMinimized();
        // A state change that leaves minimised as it was, such as maximising, reaches no batch
        // window.
        if (minimised != m_minimised) {
            m_minimised = minimised;
            m_commands.viewerMinimised(minimised);
        }
    }
    // The event is never consumed: the viewer still handles it.
    return QObject::eventFilter(watched, event);
}

}  // namespace pagora
