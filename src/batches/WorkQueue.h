// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

namespace pagora {

// The viewer as the work queue sees it.
class WorkQueueViewer {
  public:
    virtual ~WorkQueueViewer();
    // The viewer shows a page (its first thumbnail is visible).
    virtual bool showsPage() const = 0;
    // Opens a queue item from the work folder (Process_Work steps 2 to 4); false when it did not open.
    virtual bool loadItem(const QString& path) = 0;
};

// How taking one file out of the input folder went.
enum class TakeOutcome {
    Moved,         // renamed into the work folder (one file system)
    Copied,        // copied into the work folder, made durable, and the original deleted
    StillWriting,  // its size or time changed while we watched: left for the next poll
    Failed         // nothing taken (the reason says why); the input file is where it was
};

// The work queue of stand-alone mode: TIFF files other programs drop into the input
// folder are taken, one at a time, into the WorkFlow folder and loaded into the viewer.
// A file left in the WorkFlow folder (an item not finished) is always taken first.
// The state lives in the globals (gbQueueOpen, gbQueueItemActive, gcQueueItem).
//
// A file is never lost on its way: within one file system it is renamed (without
// replacing a file of that name); across file systems it is copied to a temporary
// name in the WorkFlow folder, flushed, renamed, and only then deleted from the input
// folder. A file whose size or modification time changes during a short wait is
// still being written and stays for the next poll.
class WorkQueue {
  public:
    explicit WorkQueue(WorkQueueViewer* viewer = nullptr);

    // The folders: the program folder's "WorkFlow" and gcInputFolder.
    static QString workFolder();
    static QString inputFolder();

    // "Open Queue": opens the queue and polls it.
    void openQueue();
    // DoPolling: loads the next item into the viewer, or ends the queue when there is none.
    void doPolling();
    // Get_Work: the name of the next item, already in the work folder; "" when there is none.
    QString getWork();
    // Process_Work: loads the item from the work folder; false when it is not there or did not open.
    bool processWork(const QString& name);
    // The current item is finished (every page deleted): its file goes, then the next one is polled.
    void finishItem();

    // The queue items of a folder ("*.TIF", letter case ignored), in the order the folder lists them.
    static QStringList itemsIn(const QString& folder);
    // Takes one file of the input folder into the work folder under the same name.
    // settleMs: how long to watch it for a writer still at work.
    static TakeOutcome takeFile(const QString& inputPath, const QString& workFolder, int settleMs, QString* error);

    // How long a file is watched before it is taken (milliseconds).
    void setSettleTime(int ms) { m_settleMs = ms; }
    int settleTime() const { return m_settleMs; }

    static QString noMoreWorkText() { return QStringLiteral("There is no more work queued for processing!"); }

  private:
    WorkQueueViewer* m_viewer;
    int m_settleMs = 500;
};

}  // namespace pagora
