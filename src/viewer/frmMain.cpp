// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cmath>

#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "startup/ShellHelpers.h"
#include "startup/ShellWindows.h"
#include "startup/frmAbout.h"
#include "startup/frmShortcutKeys.h"
#include "viewer/PageStore.h"
#include "viewer/PageView.h"
#include "viewer/ThumbnailStrip.h"
#include "viewer/ToolbarIcons.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerKeys.h"
#include "viewer/frmInputZoom.h"

namespace pagora {

namespace {

// Height in pixels of the bottom row, where the annotation bar and the status bar sit side by
// side.
constexpr int kStatusBarHeight = 22;
// The page-view frame's height at the window's minimum size (8425 − 1375 twips).
constexpr double kMinFrameHeight = 7050.0 / kTwipsPerPixel;

// Object names and icon keys of the annotation buttons, in the order they appear on the bar.
const char* const kAnnotationTools[] = {"Select", "Highlight", "Freehand",    "Line",  "Rectangle",
                                        "Text",   "Sticky",    "RubberStamp", "Brand", "Layers"};

struct PanelWidth {
    const char* key;
    double widthTwips;
};
// Status bar panels: key and width at the minimum window size.
const PanelWidth kPanels[] = {{"Name", 1701.92},
                              {"Count", 939.4},
                              {"Zoom", 1840.25},
                              {"Source", 2800},
                              {"Annotate", 529.51}};

// The one local file a drag carries; empty for anything else.
QString draggedFile(const QMimeData* data) {
    // A drag of several files, or of a URL that is not a local file, gives an empty result and is
    // refused.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().front().isLocalFile())
        return {};
    return data->urls().front().toLocalFile();
}

bool isMainMenuEntry(const ControlInfo& info) {
    Ctl p = info.parent;
    // Walks up the parent chain until Ctl::Count, which ends it. The nearest menu or pop-up
    // ancestor decides, and an entry with neither counts as a pop-up entry.
    while (p != Ctl::Count) {
        const ControlInfo& parent = infoOf(p);
        if (parent.kind == CtlKind::Menu)
            return true;
        if (parent.kind == CtlKind::PopupMenu)
            return false;
        p = parent.parent;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- layout

QSize ViewerLayout::minimumWindowSize(bool windowsXp) {
    // Width 11415 twips. The height is 8575 twips on Windows XP and 8425 twips elsewhere.
    return QSize(twipsToPixels(11415), twipsToPixels(windowsXp ? 8575 : 8425));
}

ViewerLayout ViewerLayout::compute(QSize body, int barHeight) {
    ViewerLayout l;
    const int w = body.width(), h = body.height();
    const int top = 2;
    // The frames start 2 pixels from the top and stop 2 pixels above the bottom bar, and never get
    // shorter than 100 pixels. For example, a 600-pixel-high body with a 22-pixel bar gives 600 −
    // 22 − 2 − 2 = 574.
    const int frameHeight = std::max(100, h - barHeight - top - 2);
    // Both factors are clamped to at least 1. At the minimum window size the design geometry is
    // used as is, and it only ever scales up.
    l.heightFactor = std::max(1.0, frameHeight / kMinFrameHeight);
    l.widthFactor = std::max(1.0, w / double(twipsToPixels(11415)));
    const double wf = l.widthFactor;
    const int thumbWidth = int(std::lround(twipsToPixels(2175) * wf));
    const int viewLeft = int(std::lround(twipsToPixels(2280) * wf));
    l.thumbFrame = QRect(0, top, thumbWidth, frameHeight);
    // The view frame runs from viewLeft to 120 twips short of the right edge, and is at least 100
    // pixels wide.
    l.viewFrame = QRect(viewLeft, top, std::max(100, w - viewLeft - twipsToPixels(120)), frameHeight);
    const int barTop = h - barHeight;
    const int annotationWidth = int(std::lround(twipsToPixels(3480) * wf));
    l.annotationBar = QRect(0, barTop, annotationWidth, barHeight);
    const int statusLeft = int(std::lround(twipsToPixels(3500) * wf));
    // The status bar starts just past the annotation bar (3500 against 3480 twips, both scaled)
    // and runs to the right edge, at least 50 pixels wide.
    l.statusBar = QRect(statusLeft, barTop, std::max(50, w - statusLeft), barHeight);
    return l;
}

// Each panel starts at its needed width, after the gaps between panels are taken off. design and
// shrinkable need at least as many entries as needed. Example: available 300, spacing 2, needed
// {50,60,70} and design {80,80,100} give left = 300 − 4 − 180 = 116. Growing gives {80,80,100},
// and the 36 pixels left over stay unused.
std::vector<int> ViewerLayout::panelWidths(int available,
                                           int spacing,
                                           const std::vector<int>& design,
                                           const std::vector<int>& needed,
                                           const std::vector<bool>& shrinkable) {
    const size_t n = needed.size();
    std::vector<int> widths = needed;
    int left = available - spacing * std::max(0, int(n) - 1);
    for (int w : widths)
        left -= w;
    // Room to spare: up to the design widths, in order.
    for (size_t i = 0; i < n && left > 0; ++i) {
        // A panel grows no further than its design width, even when room remains.
        const int grow = std::min(left, std::max(0, design[i] - widths[i]));
        widths[i] += grow;
        left -= grow;
    }
    // Too little: the shrinkable panels give way, the last first, down to a few characters each.
    constexpr int kFloor = 40;
    // Shrink example: available 150, needed {50,60,70} and shrinkable {true,false,true} give left
    // = −34. The last panel gives 30 (70 down to 40), the middle one is skipped, and the first
    // gives 4, so the result is {46,60,40}. If the shrinkable panels cannot give enough, the
    // widths can still add up to more than available.
    for (size_t i = n; i-- > 0 && left < 0;) {
        if (!shrinkable[i])
            continue;
        // A panel already at or below kFloor gives nothing.
        const int give = std::min(-left, std::max(0, widths[i] - kFloor));
        widths[i] -= give;
        left += give;
    }
    return widths;
}

// ---------------------------------------------------------------- construction

frmMain::frmMain(QWidget* parent, PageStore* store, ViewerCommands* commands) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Pagora - Viewer"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    // When no store or commands are passed in, the window makes its own, and the m_own pointers
    // keep them alive as long as the window.
    if (!store) {
        m_ownStore = std::make_unique<PageStore>();
        store = m_ownStore.get();
    }
    if (!commands) {
        m_ownCommands = std::make_unique<ViewerCommands>();
        commands = m_ownCommands.get();
    }
    m_core = new ViewerCore(*store, *commands, this);
    // Registered here, so the Other Zoom dialog has a window before any command can open it.
    frmInputZoom::registerWindow();
    QVector<ShortcutKeyRow> rows;
    for (const auto& r : viewerShortcutRows())
        rows.push_back({r.first, r.second});
    setShortcutKeyRows(rows);

    buildControls();
    wireCore();
    // The Windows name decides whether the taller XP minimum height is used.
    const bool xp = WindowsName().toUpper().contains(QLatin1String("WINDOWS XP"));
    setMinimumSize(ViewerLayout::minimumWindowSize(xp));
    // m_loadingSize is raised around resize calls made by the window itself.
    m_loadingSize = true;
    resize(twipsToPixels(11430), twipsToPixels(xp ? 8575 : 8425));
    m_loadingSize = false;
    setViewerWindow(this);
    // An application-wide filter sees the keys of every widget; eventFilter narrows them to this
    // window's focus widget.
    qApp->installEventFilter(this);
    // Controls and panels are brought in line with the core once, before any core signal has
    // arrived.
    applyControlStates();
    applyPanels();
    // The keys go to the page from the start, not into the page-number box.
    m_view->setFocus();
}

frmMain::~frmMain() {
    // Removed first, so no event reaches the filter while members are being destroyed.
    qApp->removeEventFilter(this);
    // The core leaves the store (which may be ours) before either goes.
    delete m_core;
    m_core = nullptr;
}

void frmMain::buildControls() {
    buildMenus();
    buildRecentFiles();
    buildToolbars();
    buildBody();
}

void frmMain::buildRecentFiles() {
    // "Recent Files" closes the file commands, before the separator above "E&xit".
    QMenu* file = menu(Ctl::FileMenu);
    QAction* exit = action(Ctl::Exit);
    const QList<QAction*> entries = file->actions();
    const qsizetype at = entries.indexOf(exit);
    // Recent Files goes before the separator above Exit if one is there, else straight before
    // Exit. The at > 0 test keeps a missing or first Exit from reading before the list.
    QAction* before = at > 0 && entries[at - 1]->isSeparator() ? entries[at - 1] : exit;
    m_recentMenu = new QMenu(QStringLiteral("Recent &Files"), file);
    m_recentMenu->setObjectName(QStringLiteral("mnuRecentFiles"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("mnuRecentFiles"));
    file->insertMenu(before, m_recentMenu);
    // The menu is rebuilt from scratch whenever the core reports a change to the list.
    connect(m_core, &ViewerCore::recentFilesChanged, this, &frmMain::fillRecentFiles);
    fillRecentFiles();
}

void frmMain::fillRecentFiles() {
    m_recentMenu->clear();
    // Without a settings store the menu stays empty.
    const QStringList files = hasSettingsStore() ? m_core->recentFiles() : QStringList();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // Entries are numbered for mnemonics, and any & in a file name is doubled so it is shown
        // rather than taken as a mnemonic. For example, a first file "a&b.tif" becomes "&1
        // a&&b.tif".
        QAction* a = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(file).fileName().replace(QLatin1Char('&'), "&&")));
        a->setToolTip(QDir::toNativeSeparators(file));
        a->setStatusTip(QDir::toNativeSeparators(file));
        // The path is captured per entry. canOpenFile is checked again at click time, since the
        // state may have changed since the menu was filled.
        connect(a, &QAction::triggered, this, [this, file] {
            if (m_core->canOpenFile())
                m_core->openFile(file);
        });
    }
    // The submenu is disabled when it is empty or when no file can be opened now.
    m_recentMenu->menuAction()->setEnabled(!files.isEmpty() && m_core->canOpenFile());
}

void frmMain::buildMenus() {
    // Works in a single pass over controlInfo. A submenu or item looks up its parent in m_menus,
    // so the parent must come earlier in the table; otherwise the entry is dropped.
    for (const ControlInfo& info : controlInfo()) {
        const QString caption = QString::fromUtf8(info.caption);
        const QString name = QString::fromLatin1(info.objectName);
        switch (info.kind) {
            case CtlKind::Menu: {
                QMenu* m = menuBar()->addMenu(caption);
                m->setObjectName(name);
                m->menuAction()->setObjectName(name);
                m_menus.insert(int(info.id), m);
                m_actions.insert(int(info.id), m->menuAction());
                break;
            }
            // Pop-ups are not put on the menu bar; showPagePopup and showThumbnailPopup open them.
            case CtlKind::PopupMenu: {
                auto* m = new QMenu(caption, this);
                m->setObjectName(name);
                m->menuAction()->setObjectName(name);
                m_menus.insert(int(info.id), m);
                m_actions.insert(int(info.id), m->menuAction());
                break;
            }
            case CtlKind::SubMenu:
            case CtlKind::Item: {
                QMenu* parentMenu = m_menus.value(int(info.parent));
                if (!parentMenu)
                    break;
                if (info.separatorBefore)
                    parentMenu->addSeparator();
                QAction* a = nullptr;
                if (info.kind == CtlKind::SubMenu) {
                    QMenu* m = parentMenu->addMenu(caption);
                    m->setObjectName(name);
                    m_menus.insert(int(info.id), m);
                    a = m->menuAction();
                } else {
                    a = parentMenu->addAction(caption);
                    a->setCheckable(info.checkable);
                    const Ctl id = info.id;
                    // Menu items go through runOwnCommand, which handles About, Shortcut Keys and
                    // the User Guide here and passes every other command to the core.
                    connect(a, &QAction::triggered, this, [this, id] { runOwnCommand(id); });
                }
                a->setObjectName(name);
                // An empty shortcut string means the entry has no key.
                if (*info.shortcut) {
                    a->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
                    // Only the main menu binds its keys; the pop-ups show theirs, which the key table handles.
                    a->setShortcutContext(isMainMenuEntry(info) ? Qt::WindowShortcut : Qt::WidgetShortcut);
                }
                m_actions.insert(int(info.id), a);
                break;
            }
            default:
                break;
        }
    }
}

void frmMain::buildToolbars() {
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("tbrToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    // Every button fits on the bar at the window's minimum width.
    m_toolbar->setStyleSheet(QStringLiteral("QToolButton { padding: 1px; }"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Buttons and the page box come from the same table, in table order; the one Box kind becomes
    // the page-number field.
    for (const ControlInfo& info : controlInfo()) {
        if (info.kind != CtlKind::Button && info.kind != CtlKind::Box)
            continue;
        if (info.separatorBefore)
            m_toolbar->addSeparator();
        if (info.kind == CtlKind::Box) {
            m_pageBox = new QLineEdit(m_toolbar);
            m_pageBox->setObjectName(QStringLiteral("txtPageNum"));
            m_pageBox->setFixedWidth(52);
            m_pageBox->setAlignment(Qt::AlignCenter);
            m_pageBox->installEventFilter(this);
            // The widget's action is kept in m_actions, so applyControlStates enables and shows
            // the box like any button.
            m_pageBoxAction = m_toolbar->addWidget(m_pageBox);
            m_pageBoxAction->setObjectName(QStringLiteral("PageNumSep"));
            m_actions.insert(int(info.id), m_pageBoxAction);
            connect(m_pageBox, &QLineEdit::returnPressed, this, [this] {
                // After the page is entered, the number is selected again, so the next digits
                // replace it.
                m_core->pageBoxEntered(m_pageBox->text());
                m_pageBox->selectAll();
            });
            connect(m_pageBox, &QLineEdit::textEdited, this, [this](const QString& t) {
                // The core may refuse characters, and the box is rewritten only when the kept text
                // differs.
                const QString kept = m_core->pageBoxEdited(t);
                if (kept != t)
                    m_pageBox->setText(kept);
            });
            continue;
        }
        const QString key = QString::fromLatin1(info.objectName);
        QAction* a = m_toolbar->addAction(toolbarIcon(key), QString::fromUtf8(info.caption));
        a->setObjectName(key);
        a->setCheckable(info.checkable);
        if (*info.toolTip)
            a->setToolTip(QString::fromUtf8(info.toolTip));
        const Ctl id = info.id;
        // Toolbar buttons go straight to the core, not through runOwnCommand.
        connect(a, &QAction::triggered, this, [this, id] { m_core->trigger(id); });
        m_actions.insert(int(info.id), a);
    }
}

void frmMain::buildBody() {
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    setCentralWidget(m_body);

    m_thumbFrame = new QGroupBox(QStringLiteral("Thumbnail Views"), m_body);
    m_thumbFrame->setObjectName(QStringLiteral("fraThumb"));
    // The strip has no layout; layoutBody sets its geometry by hand.
    m_strip = new ThumbnailStrip(*m_core, m_thumbFrame);

    m_viewFrame = new QGroupBox(QStringLiteral("Page View of Selected Thumbnail"), m_body);
    m_viewFrame->setObjectName(QStringLiteral("fraView"));
    m_view = new PageView(*m_core, m_viewFrame);
    auto* viewLayout = new QVBoxLayout(m_viewFrame);
    viewLayout->setContentsMargins(6, 4, 6, 6);
    viewLayout->addWidget(m_view);

    // Starts hidden; layoutBody keeps its geometry up to date.
    m_kfiFrame = new QFrame(m_body);
    m_kfiFrame->setObjectName(QStringLiteral("fraKFI"));
    m_kfiFrame->setToolTip(QStringLiteral("Enter your KFI Indexes"));
    m_kfiFrame->hide();

    m_annotationBar = new QToolBar(m_body);
    m_annotationBar->setObjectName(QStringLiteral("tbrToolbar1"));
    m_annotationBar->setIconSize(QSize(14, 14));
    m_annotationBar->setStyleSheet(QStringLiteral("QToolButton { padding: 1px; margin: 0px; }"));
    for (const char* key : kAnnotationTools) {
        QAction* a = m_annotationBar->addAction(toolbarIcon(QString::fromLatin1(key)), QString::fromLatin1(key));
        a->setObjectName(QString::fromLatin1(key));
        a->setCheckable(true);
        a->setEnabled(false);  // the annotation tools come on with annotation mode
    }

    m_statusBar = new QFrame(m_body);
    m_statusBar->setObjectName(QStringLiteral("staStatus"));
    auto* statusLayout = new QHBoxLayout(m_statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(2);
    // One sunken label per kPanels entry, looked up later by its key. The widths come from
    // sizePanels, and the stretch after the labels takes the rest.
    for (const PanelWidth& column : kPanels) {
        auto* l = new QLabel(m_statusBar);
        l->setObjectName(QString::fromLatin1(column.key));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(3, 0, 3, 0);
        statusLayout->addWidget(l);
        m_panels.insert(QString::fromLatin1(column.key), l);
    }
    statusLayout->addStretch();

    // A hidden Exit button that closes through close(), so closeEvent and the core's checks still
    // run.
    m_exit = new QPushButton(QStringLiteral("E&xit"), m_body);
    m_exit->setObjectName(QStringLiteral("cmdExit"));
    m_exit->hide();
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);

    connect(m_view, &PageView::popupRequested, this, &frmMain::showPagePopup);
    connect(m_strip, &ThumbnailStrip::popupRequested, this, &frmMain::showThumbnailPopup);
    connect(m_strip, &ThumbnailStrip::pageDragged, this, [this](int from, int to) { m_core->dragPage(from, to); });
    // A resize of the body reaches eventFilter, which lays the body out again.
    m_body->installEventFilter(this);
}

void frmMain::wireCore() {
    connect(m_core, &ViewerCore::controlsChanged, this, &frmMain::applyControlStates);
    connect(m_core, &ViewerCore::panelsChanged, this, &frmMain::applyPanels);
    connect(m_core, &ViewerCore::stripChanged, m_strip, &ThumbnailStrip::refresh);
    connect(m_core, &ViewerCore::viewChanged, m_view, &PageView::refresh);
    connect(m_core, &ViewerCore::viewChanged, this, &frmMain::applyPanels);
    // Queued, so the window closes after the core's current call has returned rather than inside
    // it.
    connect(m_core, &ViewerCore::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(m_core, &ViewerCore::hideRequested, this, &QWidget::hide);
    connect(m_core, &ViewerCore::raiseRequested, this, [this] {
        raise();
        activateWindow();
    });
    connect(m_core, &ViewerCore::pageViewFocusRequested, m_view, [this] { m_view->setFocus(); });
    // The page is painted at once, and only when the view is on screen.
    connect(m_core, &ViewerCore::paintRequested, m_view, [this] {
        if (m_view->isVisible()) {
            m_view->refresh();
            m_view->paintNow();
        }
    });
}

QLabel* frmMain::panel(const QString& key) const {
    return m_panels.value(key);
}

// ---------------------------------------------------------------- state to controls

void frmMain::applyControlStates() {
    const ControlStates& s = m_core->controls();
    // Each registered action takes its enabled, visible and checked state from the core. This
    // includes menu titles, pop-up entries and the page box.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const Ctl id = Ctl(it.key());
        QAction* a = it.value();
        a->setEnabled(s.enabled(id));
        a->setVisible(s.visible(id));
        if (a->isCheckable())
            a->setChecked(m_core->isChecked(id));
    }
    // Zoom entries carry check marks without being buttons of a group.
    for (Ctl z : {Ctl::Zoom25, Ctl::Zoom50, Ctl::Zoom66, Ctl::Zoom100, Ctl::Zoom200, Ctl::ZoomOther, Ctl::ZoomFitWidth,
                  Ctl::ZoomFitWindow, Ctl::PopNegative, Ctl::PopScaleToGrey})
        if (QAction* a = action(z))
            a->setChecked(m_core->isChecked(z));
    // Same rule as in fillRecentFiles: disabled when empty or when no file can be opened.
    if (m_recentMenu)
        m_recentMenu->menuAction()->setEnabled(!m_recentMenu->isEmpty() && m_core->canOpenFile());
    if (m_pageBox) {
        m_pageBox->setEnabled(s.enabled(Ctl::PageNumBox));
        // The box's text is replaced only when it differs from the core's.
        if (!m_pageBox->hasFocus() || m_pageBox->text() != m_core->pageBoxText())
            if (m_pageBox->text() != m_core->pageBoxText())
                m_pageBox->setText(m_core->pageBoxText());
    }
}

void frmMain::applyPanels() {
    // The texts are stored rather than set on the labels, because sizePanels decides whether each
    // one must be cut. Annotate has no entry, so its text stays empty.
    const QString texts[][2] = {{QStringLiteral("Name"), m_core->panelName()},
                                {QStringLiteral("Count"), m_core->panelCount()},
                                {QStringLiteral("Zoom"), m_core->panelZoom()},
                                {QStringLiteral("Source"), m_core->panelSource()}};
    for (const auto& [key, text] : texts)
        m_panelTexts.insert(key, text);
    // Set before sizing, since sizePanels leaves hidden panels out.
    panel(QStringLiteral("Source"))->setVisible(m_core->sourcePanelVisible());
    sizePanels();
    // Unlike applyControlStates, the text is not replaced here while the box has the focus.
    if (m_pageBox && m_pageBox->text() != m_core->pageBoxText() && !m_pageBox->hasFocus())
        m_pageBox->setText(m_core->pageBoxText());
}

void frmMain::layoutBody() {
    if (!m_body)
        return;
    const ViewerLayout l = ViewerLayout::compute(m_body->size(), kStatusBarHeight);
    m_thumbFrame->setGeometry(l.thumbFrame);
    m_strip->setGeometry(QRect(QPoint(0, 0), l.thumbFrame.size()));
    // The strip gets both scale factors, so it can size its thumbnails to the frame.
    m_strip->setScale(l.heightFactor, l.widthFactor);
    m_viewFrame->setGeometry(l.viewFrame);
    m_annotationBar->setGeometry(l.annotationBar);
    m_statusBar->setGeometry(l.statusBar);
    sizePanels();
    // The KFI panel sits on the status bar's top edge.
    m_kfiFrame->setGeometry(
        QRect(l.viewFrame.left(), l.statusBar.top() - twipsToPixels(2655), l.viewFrame.width(), twipsToPixels(2655)));
}

void frmMain::sizePanels() {
    if (!m_body)
        return;
    // The layout is worked out again here only to get the status bar's width.
    const ViewerLayout l = ViewerLayout::compute(m_body->size(), kStatusBarHeight);
    std::vector<QLabel*> labels;
    std::vector<QString> texts;
    std::vector<int> design, needed;
    std::vector<bool> shrinkable;
    for (const PanelWidth& column : kPanels) {
        const QString key = QString::fromLatin1(column.key);
        QLabel* label = panel(key);
        // A hidden panel takes no room and gets no width.
        if (!label->isVisibleTo(m_statusBar))
            continue;
        double width = column.widthTwips;
        // With Annotate hidden, Source widens to 3700 twips and takes its room.
        if (key == QLatin1String("Source") && !panel(QStringLiteral("Annotate"))->isVisibleTo(m_statusBar))
            width = 3700;
        const QString text = m_panelTexts.value(key);
        const QMargins m = label->contentsMargins();
        const int designWidth = int(std::lround(width / kTwipsPerPixel * l.widthFactor));
        labels.push_back(label);
        texts.push_back(text);
        design.push_back(designWidth);
        const int frame = 2 * label->frameWidth() + m.left() + m.right();
        // The needed width is the text's advance plus frame and margins on both sides plus 2
        // pixels. Empty text needs 0, so such a panel only gets its design width when there is
        // room to spare.
        needed.push_back(text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + frame + 2);
        // The page count and the zoom are always shown whole; a long name or scanner gives way.
        shrinkable.push_back(key == QLatin1String("Source") || key == QLatin1String("Name"));
    }
    const int spacing = m_statusBar->layout()->spacing();
    const std::vector<int> widths = ViewerLayout::panelWidths(l.statusBar.width(), spacing, design, needed, shrinkable);
    for (size_t i = 0; i < labels.size(); ++i) {
        QLabel* label = labels[i];
        label->setFixedWidth(widths[i]);
        if (texts[i].isEmpty() && label->objectName() == QLatin1String("Annotate"))
            continue;  // an icon, not a text
        const QMargins m = label->contentsMargins();
        // room uses the same allowance as the needed width, so text given its full needed width is
        // never cut.
        const int room = widths[i] - 2 * label->frameWidth() - m.left() - m.right() - 2;
        // A panel given less than it needs shows its text cut with an ellipsis, and the full text
        // as a tooltip.
        const bool cut = widths[i] < needed[i];
        label->setText(cut ? label->fontMetrics().elidedText(texts[i], Qt::ElideRight, room) : texts[i]);
        label->setToolTip(cut ? texts[i] : QString());
    }
}

// ---------------------------------------------------------------- pop-ups and commands

void frmMain::showPagePopup(QPoint globalPos) {
    // The page pop-up opens only when the core allows pop-ups and a page is shown (viewPage 1 or
    // more).
    if (!m_core->controls().popupsAllowed || m_core->viewPage() < 1)
        return;
    // States are refreshed right before exec, so the entries match the current page.
    applyControlStates();
    menu(Ctl::PagePopup)->exec(globalPos);
}

void frmMain::showThumbnailPopup(int slot, QPoint globalPos) {
    // The core checks and prepares the pop-up for the clicked slot; false means no pop-up.
    if (!m_core->prepareThumbnailPopup(slot))
        return;
    applyControlStates();
    menu(Ctl::ThumbPopup)->exec(globalPos);
}

void frmMain::runOwnCommand(Ctl control) {
    switch (control) {
        case Ctl::About: {
            frmAbout w(this);
            w.exec();
            return;
        }
        case Ctl::ShortcutKeys: {
            frmShortcutKeys w(this);
            w.exec();
            return;
        }
        case Ctl::UserGuide:
            gxOpenUserGuide();
            return;
        default:
            m_core->trigger(control);
    }
}

// ---------------------------------------------------------------- events

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    // Returns false, so the resize still reaches the body.
    if (watched == m_body && e->type() == QEvent::Resize) {
        layoutBody();
        return false;
    }
    if (watched == m_pageBox && e->type() == QEvent::FocusIn) {
        // Getting the focus selects the page number, ready to be typed over.
        QTimer::singleShot(0, m_pageBox, [this] { m_pageBox->selectAll(); });
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys for widgets in this window are handled, and none while a pop-up or modal window is
    // open.
    if (!w || w->window() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // The event passes each widget up to the window: look at it once, at the focus widget.
    if (QApplication::focusWidget() && w != QApplication::focusWidget())
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (w == m_pageBox) {
        // Editing keys stay with the page-number box; Enter goes to the page.
        switch (k->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return false;
            default:
                break;
        }
        const QString t = k->text();
        // Digits, keypad ones included, always go into the box.
        if (t.size() == 1 && t[0].isDigit() && !(k->modifiers() & Qt::KeypadModifier))
            return false;
        if (t.size() == 1 && t[0].isDigit())
            return false;
        // Other keys are tried as viewer keys. A printable key the core does not take beeps and is
        // swallowed; any other key passes on to the box.
        if (!m_core->handleKey(k->key(), k->modifiers(), k->isAutoRepeat())) {
            if (t.size() == 1 && t[0].isPrint()) {
                QApplication::beep();  // only digits go into the page number
                return true;
            }
            return false;
        }
        return true;
    }
    // Elsewhere, a key is consumed exactly when the core handles it.
    return m_core->handleKey(k->key(), k->modifiers(), k->isAutoRepeat());
}

void frmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // The core is told each time the window becomes active.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        m_core->firstActivation();
}

void frmMain::dragEnterEvent(QDragEnterEvent* e) {
    // Only a single local file is accepted, and only while the core can open one.
    if (!draggedFile(e->mimeData()).isEmpty() && m_core->canOpenFile())
        e->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* e) {
    const QString file = draggedFile(e->mimeData());
    if (file.isEmpty() || !m_core->canOpenFile())
        return;
    e->acceptProposedAction();
    // Opened once the drop is over: the file manager is not kept waiting by questions or the load.
    QTimer::singleShot(0, m_core, [this, file] {
        // Checked again, since the state can change before the timer fires.
        if (m_core->canOpenFile())
            m_core->openFile(file);
    });
}

void frmMain::showPlaced() {
    // The core loads before the window is sized, placed and shown.
    m_core->load();
    // The size the window had when it was last closed; the design size the first time.
    if (hasSettingsStore()) {
        const int w = settingsStore().getInt(QStringLiteral("Settings"), QStringLiteral("Main_Width"), 0);
        const int h = settingsStore().getInt(QStringLiteral("Settings"), QStringLiteral("Main_Height"), 0);
        if (w > 0 && h > 0) {
            m_loadingSize = true;
            // Sizes are saved in twips. A stored size is turned back into pixels and never goes
            // below the minimum size; a stored 0 keeps the design size.
            resize(QSize(twipsToPixels(w), twipsToPixels(h)).expandedTo(minimumSize()));
            m_loadingSize = false;
        }
    }
    // Placement is restored after the size, just before the window is shown.
    restoreWindowPlacement(this, QStringLiteral("Main"));
    show();
    // Deferred until after show has been processed.
    QTimer::singleShot(0, m_core, [this] { m_core->firstActivation(); });
}

void frmMain::closeEvent(QCloseEvent* e) {
    // The core may refuse to close; ignoring the event keeps the window open.
    if (!m_core->closeViewer()) {
        e->ignore();
        return;
    }
    saveWindowPlacement(this, QStringLiteral("Main"));
    // A minimised window leaves the saved size unchanged.
    if (hasSettingsStore() && !isMinimized()) {
        // A maximised window keeps the size it comes back to.
        const QSize size = isMaximized() ? normalGeometry().size() : this->size();
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Main_Width"),
                             QString::number(pixelsToTwips(size.width())));
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Main_Height"),
                             QString::number(pixelsToTwips(size.height())));
    }
    e->accept();
}

}  // namespace pagora
