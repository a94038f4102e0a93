// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

class QWidget;

namespace pagora {

class BatchViewerCommands;

// Watches the viewer window: when it is minimised or restored, the batch windows
// that belong to it follow (BatchViewerCommands::viewerMinimised).
class BatchWindowsFollower final : public QObject {
    Q_OBJECT
  public:
    BatchWindowsFollower(QWidget* viewer, BatchViewerCommands& commands);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_viewer;
    BatchViewerCommands& m_commands;
    bool m_minimised = false;
};

}  // namespace pagora
