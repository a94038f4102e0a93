// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QMainWindow>
#include <memory>
#include <vector>

#include "viewer/ViewerControls.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

namespace pagora {

class PageStore;
class PageView;
class ThumbnailStrip;
class ViewerCommands;
class ViewerCore;

// The window's layout: where the frames, the annotation toolbar and the status
// bar go for a client area, and the scale factors the thumbnails follow.
struct ViewerLayout {
    static QSize minimumWindowSize(bool windowsXp = false);  // 11415 x 8425 (8575) twips
    QRect thumbFrame;
    QRect viewFrame;
    QRect annotationBar;
    QRect statusBar;
    double heightFactor = 1.0;
    double widthFactor = 1.0;
    static ViewerLayout compute(QSize body, int barHeight);
    // Widths of the status bar's panels in `available` pixels (gaps of `spacing` between them):
    // each gets the width its text needs, then what is left brings it up to its design width.
    // When even the texts do not fit, the panels marked shrinkable give up width, the last
    // of them first; the others always get what their text needs.
    static std::vector<int> panelWidths(int available,
                                        int spacing,
                                        const std::vector<int>& design,
                                        const std::vector<int>& needed,
                                        const std::vector<bool>& shrinkable);
};

// frmMain ("Pagora - Viewer"): the window where every batch and document is
// looked at and worked on. Its rules live in ViewerCore; this class builds
// the controls and passes the user's actions to the core.
class frmMain : public QMainWindow {
    Q_OBJECT
  public:
    // Without a store the window makes its own; without commands the later
    // commands say they are not available yet.
    explicit frmMain(QWidget* parent = nullptr, PageStore* store = nullptr, ViewerCommands* commands = nullptr);
    ~frmMain() override;

    ViewerCore& core() { return *m_core; }
    PageView* pageView() const { return m_view; }
    ThumbnailStrip* thumbnailStrip() const { return m_strip; }
    QAction* action(Ctl control) const { return m_actions.value(int(control)); }
    QMenu* menu(Ctl control) const { return m_menus.value(int(control)); }
    QLineEdit* pageNumberBox() const { return m_pageBox; }
    QLabel* panel(const QString& key) const;

    // Loads the window (first menu state, a file named on the command line), places it from its
    // stored keys and shows it.
    void showPlaced();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    // A file dragged from the file manager opens as File > Open would open it.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    void buildControls();
    void buildMenus();
    void buildToolbars();
    void buildBody();
    void wireCore();
    void applyControlStates();
    void applyPanels();
    void layoutBody();
    void sizePanels();
    void showPagePopup(QPoint globalPos);
    void showThumbnailPopup(int slot, QPoint globalPos);
    void runOwnCommand(Ctl control);
    void buildRecentFiles();
    void fillRecentFiles();

    std::unique_ptr<PageStore> m_ownStore;
    std::unique_ptr<ViewerCommands> m_ownCommands;
    ViewerCore* m_core = nullptr;

    QHash<int, QAction*> m_actions;
    QHash<int, QMenu*> m_menus;
    QToolBar* m_toolbar = nullptr;
    QToolBar* m_annotationBar = nullptr;
    QLineEdit* m_pageBox = nullptr;
    QAction* m_pageBoxAction = nullptr;
    QWidget* m_body = nullptr;
    QGroupBox* m_thumbFrame = nullptr;
    QGroupBox* m_viewFrame = nullptr;
    QWidget* m_kfiFrame = nullptr;
    QWidget* m_statusBar = nullptr;
    QPushButton* m_exit = nullptr;
    QHash<QString, QLabel*> m_panels;
    QHash<QString, QString> m_panelTexts;  // the panels' texts in full (a narrow panel shows them cut short)
    PageView* m_view = nullptr;
    ThumbnailStrip* m_strip = nullptr;
    QMenu* m_recentMenu = nullptr;
    bool m_loadingSize = false;
};

}  // namespace pagora
