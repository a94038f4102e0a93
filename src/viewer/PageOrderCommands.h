// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace pagora {

class ViewerHost;

// The viewer's commands that bring pages in and change their order: File
// "&Import Image", the thumbnail pop-up's "Move", "Select All", and "Append",
// "Insert", "Replace" and "Delete", which hand over to the scan actions window.
class PageOrderCommands {
  public:
    explicit PageOrderCommands(ViewerHost& host);

    // frmImport, with the viewed page proposed for insertion.
    void importImage(int viewedPage);
    // The import itself (the window's "&Import"): before 0 appends. True when pages came in.
    bool importFile(const QString& file, int before);

    // frmMove for the viewed page.
    void movePages(int viewedPage);
    // The move itself (the window's "&Move"). True when the file changed.
    bool moveRun(int start, int count, int target);

    void selectAll();

    // The thumbnail pop-up's scan hand-overs, from the page of the thumbnail clicked.
    void appendPages(int page);
    void insertPages(int page);
    void replacePages(int page);
    // "Delete": the undo-all snapshot, then the actions window deletes from the page.
    void deletePages(int page);

  private:
    void reloadAfterChange();
    void enableSaveByMode();
    bool handOver(const QString& action, int page);

    ViewerHost& m_host;
};

}  // namespace pagora
