// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <functional>

#include "batches/WorkQueue.h"
#include "profiling/ProfilingServices.h"
#include "viewer/PageCommands.h"

namespace pagora {

class ProfilingCommands;
class ViewerCore;

// The viewer's commands of batch management: the work queue of stand-alone mode
// ("Open Queue", the next item after one is finished) and the batch-mode paths of
// a batch opened from the batch list (Mark as QA'd, a batch found emptied on
// loading, the batch windows minimised and restored with the viewer). The batch
// record is reached through viewerLinks().batchRecord, the batch list through
// viewerLinks().batchList.
class BatchViewerCommands : public PageCommands, private WorkQueueViewer {
  public:
    BatchViewerCommands();
    ~BatchViewerCommands() override;

    // Attaches the page commands and the queue to the viewer once it is built.
    void attach(ViewerCore& core);
    // After the profiling commands are attached: profiling polls the queue when it finished
    // an item, and the emptied batch of batch mode takes its record away here.
    void attachProfiling(ProfilingCommands& profiling);

    // File "Open Queue".
    void openQueue() override;
    // "&Mark as QA'd": the batch file replaced by the working file (a new file renamed over
    // it), then the record (pages, QA complete) written, the lock released and the audit
    // record written; the batch list's row follows. False, said to the user, when a step
    // failed: the batch then stays open in the viewer and nothing is lost.
    bool markBatchQAd(const QString& batchName, int pageCount) override;

    // The settings were saved: "Open Queue" follows EnableInputQueuePolling at once.
    void settingsSaved();
    // The viewer window was minimised (true) or restored: the batch windows that belong to it follow.
    void viewerMinimised(bool minimised);

    WorkQueue& workQueue() { return m_queue; }

  private:
    class QueueHooks final : public WorkQueueHooks {
      public:
        explicit QueueHooks(WorkQueue& queue) : m_queue(queue) {}
        void fetchNext() override { m_queue.doPolling(); }

      private:
        WorkQueue& m_queue;
    };

    // WorkQueueViewer
    bool showsPage() const override;
    bool loadItem(const QString& path) override;

    // The scan run's delete left no page of the queue item.
    void queueItemEmptied();
    // The load found nothing left of a batch profiled in batch mode.
    void emptiedBatch();
    void disableUndo();

    QPointer<ViewerCore> m_core;
    WorkQueue m_queue{this};
    QueueHooks m_queueHooks{m_queue};
};

}  // namespace pagora
