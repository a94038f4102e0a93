// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scanning/ScanHost.h"

namespace pagora {

class PageStore;

// The scan run's view of the viewer's page store: what the viewer shows, its
// page marks, and the reload after a scan. The viewer window derives from it
// for what only the window does (minimising, menus, showing pages as they land).
class PageStoreScanHost : public ScanHost {
  public:
    explicit PageStoreScanHost(PageStore& store) : m_store(store) {}

    bool showsImage() const override;
    QString batchName() const override;
    int viewedPage() const override;
    bool qaMode() const override;
    bool profileMode() const override;
    QList<int> separatorPages() const override;
    void saveViewerChanges() override;
    void setAction(const QString& action) override;
    void noteScanStart(int oldPageCount, int insertStart) override;
    void pageRemoved(int page) override;
    // Reloads the working file at the outcome's page (page marks renumbered as
    // after a scan), or empties the view when no page is left.
    void scanFinished(const ScanOutcome& outcome) override;

    PageStore& store() { return m_store; }

  private:
    // After a delete in profile mode: the batch file and the batch record follow the pages left.
    void updateProfiledBatch(int pageCount);

    PageStore& m_store;
};

}  // namespace pagora
