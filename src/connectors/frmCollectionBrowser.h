// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace pagora {

class frmCollectionBrowserCore;

// The collection browser over frmCollectionBrowserCore: a tree of the repository's
// collections, each listed when it is first opened.
class frmCollectionBrowser : public QDialog {
  public:
    frmCollectionBrowser(frmCollectionBrowserCore& core, QWidget* parent = nullptr);
    static void registerWindow();
    // Lists the children of an item now (the screenshot opens a few ahead).
    void expandItem(QTreeWidgetItem* item);
    QTreeWidget* tree() const { return m_tree; }

  private:
    void fill(QTreeWidgetItem* item);

    frmCollectionBrowserCore& m_core;
    QTreeWidget* m_tree;
    QLabel* m_status;
};

}  // namespace pagora
