// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace pagora {

// The owner mark beside a working file (its name + ".lock"): the process that works
// on the file writes its id there and removes it when it ends, so a later start can
// tell a file in use from one left by a process that was killed.
QString workFileLockName(const QString& workFile);

class WorkFileOwner {
  public:
    enum class State {
        None,   // no mark: the last owner ended normally
        Alive,  // its owner is running
        Gone,   // its owner ended without removing it (killed, crashed, power cut)
    };
    static State stateOf(const QString& workFile);

    explicit WorkFileOwner(QString workFile);
    ~WorkFileOwner();  // removes the mark when it is still this process's
    // Writes this process's mark; false with the reason when it cannot be written.
    bool claim(QString* error = nullptr);
    void release();

  private:
    QString m_workFile;
    bool m_claimed = false;
};

// pagora-batch keeps its private working files in cache sub-folders named so.
QString batchWorkFolderPrefix();

// The sub-folder of the home folder where recovered batches are put.
QString recoveredFolderName();

// A file with pages that a killed workstation or pagora-batch left in the cache.
struct LeftoverBatch {
    QString path;
    QString what;        // what it was, for the question ("the batch that was open")
    QString nameSuffix;  // added to the recovered file's dated name ("", "_undo", ...)
    int pages = 0;
    QString folder;  // a pagora-batch working folder that goes once the file is safe
};

// What a process killed in the middle of its work leaves in the cache folder:
// - the working file and its Undo All copy, when `previousRunCrashed` (the lock of
//   the working file was left by a process that is gone);
// - the working file of every pagora-batch run whose folder lock is stale;
// - the side files of a scan ("~PagoraScan*-PID.tif") whose process is gone.
// Files without a readable page are not listed (start-up removes them as before);
// pagora-batch folders without one are removed here.
std::vector<LeftoverBatch> findLeftoverBatches(const QString& cacheFolder,
                                               const QString& workFile,
                                               bool previousRunCrashed);

struct RecoveryOutcome {
    QStringList recovered;  // the new full paths
    QStringList failed;     // "file: reason" of files that stay where they were
    QStringList keep;       // those files: start-up must not delete them
};

// Moves the files into `recoveredFolder` (made when missing) under dated names
// ("Batch_yyyyMMdd_HHmmss" + suffix + ".tif"), never over a file that is there. A
// file that cannot be moved stays where it is and is reported.
RecoveryOutcome recoverLeftoverBatches(const std::vector<LeftoverBatch>& files,
                                       const QString& recoveredFolder,
                                       const QDateTime& now = QDateTime::currentDateTime());

// Deletes them (the user declined to recover them).
void discardLeftoverBatches(const std::vector<LeftoverBatch>& files);

// The start-up question and the report of the recovery.
QString recoveryQuestion(const std::vector<LeftoverBatch>& files, const QString& recoveredFolder);
QString recoveryReport(const RecoveryOutcome& outcome);

}  // namespace pagora
