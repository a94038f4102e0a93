// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include "imaging/PageResult.h"

namespace pagora {

class TaskProgress;
class ViewerHost;

// What closing the viewer window comes to.
enum class CloseOutcome {
    KeepOpen,  // Cancel, or a save that did not complete
    Hide,      // batch mode with the batch window open: the viewer is only hidden
    Unload     // the window goes (outside batch mode the program ends)
};

// The viewer's File commands Save, Save As and Close, and the closing of the
// viewer window: the working file goes back to a TIFF file the user chooses
// (with its PDF copy), to the DMS document (edit mode) or to the batch file and
// record (QA). A save writes a temporary file and renames it into place only
// when every page went in; the working file is never touched by it.
class ViewerSaving {
  public:
    explicit ViewerSaving(ViewerHost& host);

    // File "&Save". calledByBatch: started by the batch window (mbCalledByBatch).
    PageResult::Code save(bool calledByBatch = false);
    // File "Save &As".
    PageResult::Code saveAs();
    // File "&Close" (and the profiling run after a whole file is done).
    void closeFile();
    // The window's close box, "E&xit" and Escape.
    CloseOutcome closeViewerWindow();

    // mbDontPrompt: the document has been saved; closing asks nothing.
    bool mbDontPrompt = false;
    // Set by the profiling run when it has profiled the whole batch away.
    bool batchProfiledAway = false;

    // The name the Save dialog proposes, and whether it came from auto naming.
    QString proposedName(bool saveAs, bool* autoNamed) const;
    // The folder the Save dialog opens in.
    QString firstFolder(bool saveAs) const;
    // The PDF beside a saved file: its name in capitals, ".TIF" made ".PDF".
    static QString pdfNameFor(const QString& tiff);
    // True when two paths name the same file (letter case ignored, links followed).
    static bool sameFile(const QString& a, const QString& b);
    // Copies the working file to a file: every page in, then renamed into place.
    static PageResult writeCopy(const QString& workingFile, const QString& target, TaskProgress* progress = nullptr);

  private:
    enum class SaveQuestion {
        NotAsked,  // nothing to save, or the document was saved already
        No,        // the changes are to be thrown away
        Saved,
        KeepOpen  // Cancel, or the save did not complete
    };
    // "Do you want to save the changes you made?" before the document goes (closing the window,
    // File "&Close"), and the save when the answer is Yes.
    SaveQuestion askToSaveChanges();
    PageResult::Code saveToFile(bool saveAs);
    PageResult::Code saveToDms(bool asNewVersion);
    PageResult::Code saveQA();
    void advanceImageBaseNumber();

    ViewerHost& m_host;
    bool m_batchSaving = false;  // the batch window's own save runs
    bool m_saveAsked = false;    // the close prompt asked for the save
    bool m_saveDone = false;     // an edit-mode save it asked for completed
};

}  // namespace pagora
