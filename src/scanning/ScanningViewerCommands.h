// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QElapsedTimer>
#include <QPointer>

#include "scanning/PageStoreScanHost.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerLinks.h"

namespace pagora {

class frmMain;

// The scan run's view of the viewer window: its page store (what it shows,
// the page marks, the reload at the end, which the store passes on to the
// window), the pages shown as they land, and minimising.
class ViewerScanHost final : public PageStoreScanHost {
  public:
    explicit ViewerScanHost(frmMain& viewer);

    void setViewerMinimised(bool minimised) override;
    void setAction(const QString& action) override;
    void pagesLanded(int pageCount) override;
    void scanFinished(const ScanOutcome& outcome) override;

  private:
    frmMain& m_viewer;
    QElapsedTimer m_lastShown;
};

// The viewer's scanning commands: "S&elect Scanner", "S&can" and the
// thumbnail commands Append, Insert, Replace and Delete, which open the
// operator action window; and the scanner named in the "Source" panel.
// It is also the viewer's link to scanning, so that the page commands (which
// keep an undo snapshot before a delete) can hand over to the same window.
class ScanningViewerCommands : public ViewerCommands, public ScanLink {
  public:
    ScanningViewerCommands();
    ~ScanningViewerCommands() override;
    // The window the commands work on (set once it exists): registers "S&elect Scanner"
    // and "S&can" in its command table.
    void setViewer(frmMain* viewer);

    void selectScanner() override;
    void scan() override;
    void appendPages(int page) override;
    void insertPages(int page) override;
    void replacePages(int page) override;
    void deleteSelection(int page) override;
    void deletePages(int startPage) override;
    QString scannerSourceName() override;

    // ScanLink: gxShowActions with the viewer as host.
    void showActions(const QString& action, int startingPage, int pagesToScan) override;
    bool scanRunning() const override { return m_scanning; }
    bool jobTypeDeletesBlankPages() const override;
    void closeConnection() override;

  private:
    bool m_scanning = false;

    QPointer<frmMain> m_viewer;
    int m_listener = 0;
};

// The scanner current when the program starts: the one of the job type used last.
QString initialScannerName();

}  // namespace pagora
