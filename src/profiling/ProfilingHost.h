// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "profiling/PageMarks.h"

namespace pagora {

// What a profiling run needs of the viewer that holds the batch: the working
// file and its page marks, reloading, closing, and the command states. The
// viewer window implements it over its page store; pagora-batch and the tests
// use HeadlessProfilingHost.
class ProfilingHost {
  public:
    virtual ~ProfilingHost();

    virtual QString workingFile() const = 0;          // mcFileName
    virtual QString batchName() const { return {}; }  // mcBatchName
    virtual PageMarks marks() const = 0;
    virtual void setMarks(const PageMarks& marks) = 0;

    // mbChanged and lxSaveChanges: the shown page was edited and is written back.
    virtual bool pageChanged() const { return false; }
    virtual void saveChanges() {}

    // gxLoadImageFile(working file, no batch name, page 1): the reload that searches
    // the separators and selects the next document (stand-alone mode).
    virtual void reloadWorkingFile() = 0;
    // gxLoadImage(working file, page 1) of a batch being profiled (DMS modes).
    virtual void reloadBatch() { reloadWorkingFile(); }
    // mbBatchEmptied, set by a search that found nothing but separators.
    virtual bool batchEmptied() const { return false; }
    virtual void setBatchEmptied(bool) {}
    // The separator search alone (lxFindSeparators, mbSkipSeparatorSearch cleared first).
    virtual void findSeparators() = 0;

    // The Close command on the working file: the whole batch has been profiled.
    virtual void closeWorkingFile() = 0;
    // No page is left: the viewer unloads.
    virtual void unloadViewer() = 0;
    // mbProfiledAway: closing neither releases nor updates the batch.
    virtual void setProfiledAway() {}

    // Command states.
    virtual void setProfileEnabled(bool) {}
    virtual void setUndoEnabled(bool) {}
    virtual void setUndoAllEnabled(bool) {}

    // The annotation layer in use is handed back before the document leaves.
    virtual void dropCurrentLayer() {}

    // Lets the window repaint and stay alive between documents.
    virtual void yieldToEvents() {}
};

}  // namespace pagora
