// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "annotation/AnnotationToolbarCore.h"
#include "annotation/StampText.h"
#include "annotation/ToolSettings.h"
#include "annotation/frmInputRubberStampTextCore.h"
#include "annotation/frmLayersCore.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "viewer/ToolbarIcons.h"
#include "viewer/ViewerCore.h"

namespace pagora {

namespace {
// All palette and layers window positions are stored in this section, in twips.
const QString kSection = QStringLiteral("Settings");

QString menuName(AnnotationTool tool) {
    // The menu's object name is "mnu" followed by the tool's key.
    return QStringLiteral("mnu") + annotationToolKey(tool);
}
}  // namespace

// ---------------------------------------------------------------- tool bars

AnnotationToolBarBinding::AnnotationToolBarBinding(QToolBar* bar, AnnotationToolbarCore& core)
    : QObject(bar), m_bar(bar), m_core(core) {
    // Only actions whose object name maps to a tool are bound; any other action on the bar is left
    // alone.
    for (QAction* a : bar->actions()) {
        const AnnotationTool tool = annotationToolFromKey(a->objectName());
        if (tool == AnnotationTool::None)
            continue;
        a->setCheckable(true);
        a->setToolTip(annotationToolCaption(tool));
        // A checkable QAction toggles itself on trigger. Its checked state is therefore set back
        // from the core, which may leave it released, for example for Brand or a disabled click.
        connect(a, &QAction::triggered, this, [this, tool, a] {
            m_core.buttonClicked(tool);
            a->setChecked(m_core.pressed(tool));
        });
        // The button widget is mapped to its tool so the event filter can recognise right clicks
        // on it.
        if (QWidget* w = bar->widgetForAction(a)) {
            m_buttons.insert(w, tool);
            w->installEventFilter(this);
        }
    }
    // Every change in the core redraws all bound actions.
    connect(&core, &AnnotationToolbarCore::changed, this, &AnnotationToolBarBinding::refresh);
    refresh();
}

void AnnotationToolBarBinding::refresh() {
    for (QAction* a : m_bar->actions()) {
        const AnnotationTool tool = annotationToolFromKey(a->objectName());
        if (tool == AnnotationTool::None)
            continue;
        a->setEnabled(m_core.enabled(tool));
        a->setChecked(m_core.pressed(tool));
    }
}

bool AnnotationToolBarBinding::eventFilter(QObject* watched, QEvent* e) {
    // The right-click press is consumed, so the button is not pressed and no tool is chosen.
    // Disabled tools and tools without a menu fall through to normal handling.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        const auto it = m_buttons.constFind(watched);
        // A right click opens the tool's settings menu; no tool is chosen.
        if (it != m_buttons.constEnd() && hasSettingsMenu(*it) && m_core.enabled(*it)) {
            // The menu is built afresh on each right click, so its check marks show the store at
            // that moment. WA_DeleteOnClose frees it once it closes.
            QMenu* menu = buildMenu(m_core, *it, m_bar);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

QMenu* AnnotationToolBarBinding::buildMenu(AnnotationToolbarCore& core, AnnotationTool tool, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(menuName(tool));
    // Group index g matches the core's own toolMenu order, which menuItemChosen and checkedItem
    // rely on.
    const QList<ToolMenuGroup> groups = toolMenu(tool);
    for (int g = 0; g < groups.size(); ++g) {
        const ToolMenuGroup& group = groups.at(g);
        switch (group.kind) {
            case MenuGroupKind::Choice: {
                QMenu* sub = menu->addMenu(group.caption);
                // A result of -1 leaves every item unchecked.
                const int checked = core.checkedItem(tool, g);
                for (int i = 0; i < group.items.size(); ++i) {
                    QAction* a = sub->addAction(group.items.at(i).caption);
                    a->setCheckable(true);
                    a->setChecked(i == checked);
                    // The core is the connection's context object, so the connection ends if the
                    // core is destroyed before the menu.
                    QObject::connect(a, &QAction::triggered, &core,
                                     [&core, tool, g, i] { core.menuItemChosen(tool, g, i); });
                }
                break;
            }
            case MenuGroupKind::Colour:
            case MenuGroupKind::Font: {
                QAction* a = menu->addAction(group.caption);
                // Colour and Font groups are a single entry opening a dialog, so the item index
                // keeps its default of 0.
                QObject::connect(a, &QAction::triggered, &core, [&core, tool, g] { core.menuItemChosen(tool, g); });
                break;
            }
            case MenuGroupKind::StampText: {
                // The core's captions and flags are refreshed from the store before they are read
                // below.
                core.refreshStampMenu();
                QMenu* sub = menu->addMenu(group.caption);
                QAction* fresh = sub->addAction(QStringLiteral("New"));
                fresh->setObjectName(QStringLiteral("mnuRubberStampTextNew"));
                QObject::connect(fresh, &QAction::triggered, &core, [&core] { core.stampTextNew(); });
                QAction* sep = sub->addSeparator();
                sep->setObjectName(QStringLiteral("mnuRubberStampTextSep"));
                sep->setVisible(core.recentSeparatorVisible());
                // All kRecentStampTexts entries are always created; empty ones are hidden. Entry
                // numbers are 1-based, matching stampTextRecent.
                for (int i = 1; i <= kRecentStampTexts; ++i) {
                    QAction* a = sub->addAction(core.recentCaption(i));
                    a->setObjectName(QStringLiteral("mnuRubberStampTextRecent%1").arg(i));
                    a->setVisible(core.recentVisible(i));
                    a->setCheckable(true);
                    a->setChecked(core.recentChecked(i));
                    QObject::connect(a, &QAction::triggered, &core, [&core, i] { core.stampTextRecent(i); });
                }
                break;
            }
        }
    }
    return menu;
}

// ---------------------------------------------------------------- the palette

frmPalette::frmPalette(AnnotationToolbarCore& core, ViewerCore& viewer, QWidget* viewerWindow)
    : QWidget(viewerWindow, Qt::Tool), m_core(core), m_viewer(viewer), m_viewerWindow(viewerWindow) {
    setObjectName(QStringLiteral("frmPalette"));
    setWindowTitle(QStringLiteral("Tools"));
    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("tbrToolbar"));
    m_bar->setIconSize(QSize(20, 20));
    // The tool key serves as icon name, text and object name. The object name is what
    // AnnotationToolBarBinding maps back to a tool.
    for (AnnotationTool t : toolBarButtons()) {
        if (t == AnnotationTool::Layers)
            continue;  // the layers window belongs to the viewer's tool bar
        QAction* a = m_bar->addAction(toolbarIcon(annotationToolKey(t)), annotationToolKey(t));
        a->setObjectName(annotationToolKey(t));
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_bar);
    // The binding is parented to the tool bar and is freed with it.
    new AnnotationToolBarBinding(m_bar, core);
    // Its width is its tool bar's and a tenth more.
    const QSize bar = m_bar->sizeHint();
    // The 4 pixels cover the 2-pixel margins on each side. A bar 200 pixels wide gives int(220.0)
    // + 4 = 224 pixels.
    setFixedSize(int(bar.width() * 1.1) + 4, bar.height() + 4);
}

frmPalette::~frmPalette() {
    // The position is saved only if the palette was placed at least once and a settings store
    // exists.
    if (m_placed && hasSettingsStore()) {
        settingsStore().save(kSection, QStringLiteral("Palette_Left"), QString::number(pixelsToTwips(x())));
        settingsStore().save(kSection, QStringLiteral("Palette_Top"), QString::number(pixelsToTwips(y())));
    }
}

void frmPalette::showPlaced() {
    // Only the first call places the window. Later calls keep wherever the user has moved it and
    // just show and raise it.
    if (!m_placed) {
        const SettingsStore& s = settingsStore();
        const int left = s.getInt(kSection, QStringLiteral("Palette_Left"), -1);
        const int top = s.getInt(kSection, QStringLiteral("Palette_Top"), -1);
        const QScreen* screen = m_viewerWindow ? m_viewerWindow->screen() : QGuiApplication::primaryScreen();
        // Without any screen, a 1024 by 768 area is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // A missing key (-1) puts the palette at the viewer window's left edge, or the area's
        // left, and halfway down the available area.
        QPoint at(left < 0 ? (m_viewerWindow ? m_viewerWindow->x() : area.left()) : twipsToPixels(left),
                  top < 0 ? area.top() + area.height() / 2 : twipsToPixels(top));
        // The position is kept from starting left of or above the available area.
        at.setX(std::max(area.left(), at.x()));
        at.setY(std::max(area.top(), at.y()));
        move(at);
        m_placed = true;
    }
    show();
    raise();
}

void frmPalette::closeEvent(QCloseEvent* e) {
    // The close box only hides the palette; annotation mode goes off through "Tools".
    e->ignore();
    hide();
    // The check keeps a hidden palette from switching annotation mode back on when it is already
    // off.
    if (m_viewer.isChecked(Ctl::BtnTools))
        m_viewer.trigger(Ctl::BtnTools);
}

// ---------------------------------------------------------------- the layers window

frmLayers::frmLayers(frmLayersCore& core, ViewerCore& viewer, bool standAlone, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_core(core), m_viewer(viewer) {
    setObjectName(QStringLiteral("frmLayers"));
    setWindowTitle(QStringLiteral("Annotation Layers"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstLayers"));
    m_list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("UserID"), QStringLiteral("LayerHandle")});
    m_list->setRootIsDecorated(false);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Rows only carry tick boxes; clicks are handled through the signals below.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_showAll = new QPushButton(QStringLiteral("&Show All"), this);
    m_showAll->setObjectName(QStringLiteral("cmdShowAll"));
    m_showAll->setToolTip(QStringLiteral("Show  all layers"));
    // Both buttons get their real state from the core in refresh().
    m_showAll->setEnabled(false);
    m_hideAll = new QPushButton(QStringLiteral("&Hide All"), this);
    m_hideAll->setObjectName(QStringLiteral("cmdHideAll"));
    m_hideAll->setToolTip(QStringLiteral("Hide all layers"));
    m_dummy = new QLineEdit(this);
    m_dummy->setObjectName(QStringLiteral("txtDummy"));
    m_dummy->setGeometry(-500, -500, 10, 10);  // outside the visible area: it only holds the focus
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_showAll);
    buttons->addWidget(m_hideAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // Stand-alone mode shows the narrow window (2450 twips).
    setFixedSize(standAlone ? twipsToPixels(2450) + 40 : 340, 220);

    connect(m_showAll, &QPushButton::clicked, &m_core, &frmLayersCore::showAll);
    connect(m_hideAll, &QPushButton::clicked, &m_core, &frmLayersCore::hideAll);
    // setCheckState inside refresh() also emits itemChanged; m_filling keeps those from reaching
    // the core. Only column 0 carries the tick.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0)
            return;
        m_core.setTicked(m_list->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    // A click on the date, user or handle column goes to rowClicked. Every click then moves the
    // focus to the hidden field.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column != 0)
            m_core.rowClicked(m_list->indexOfTopLevelItem(item));
        m_dummy->setFocus();
    });
    connect(&m_core, &frmLayersCore::changed, this, &frmLayers::refresh);
    connect(&m_core, &frmLayersCore::focusToDummy, this, [this] { m_dummy->setFocus(); });
    refresh();
}

frmLayers::~frmLayers() {
    // A minimized window's coordinates are not stored.
    if (hasSettingsStore() && !isMinimized())
        storePosition();
}

void frmLayers::storePosition() {
    if (!hasSettingsStore())
        return;
    settingsStore().save(kSection, QStringLiteral("Layers_Left"), QString::number(pixelsToTwips(x())));
    settingsStore().save(kSection, QStringLiteral("Layers_Top"), QString::number(pixelsToTwips(y())));
}

void frmLayers::showPlaced() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Unlike the palette, the window is placed from stored settings each time it is shown. The
    // layers are refreshed only after it is visible.
    const Placement p = loadPlacement(settingsStore(), QStringLiteral("Layers"), size(), area);
    move(p.topLeft);
    show();
    m_core.lxRefreshLayers();
}

void frmLayers::refresh() {
    // The list is rebuilt from the core's rows on each change; item index equals row index for
    // setTicked and rowClicked.
    m_filling = true;
    m_list->clear();
    for (const frmLayersCore::Row& r : m_core.rows()) {
        auto* item = new QTreeWidgetItem(m_list, {r.date, r.userId, QString::number(r.handle)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, r.ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_showAll->setEnabled(m_core.showAllEnabled());
    m_hideAll->setEnabled(m_core.hideAllEnabled());
    m_filling = false;
}

void frmLayers::closeEvent(QCloseEvent* e) {
    if (!isMinimized())
        storePosition();
    // Closing only hides the dialog, after its position is stored; the closed callback, if set, is
    // then told.
    e->ignore();
    hide();
    if (closed)
        closed();
}

void frmLayers::keyPressEvent(QKeyEvent* e) {
    // Keys pressed here move through the pages as they do in the viewer.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Keys the viewer does not handle fall back to QDialog's default handling.
    if (!m_viewer.handleKey(e->key(), e->modifiers(), e->isAutoRepeat()))
        QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- the stamp text window

frmInputRubberStampText::frmInputRubberStampText(frmInputRubberStampTextCore& core, QWidget* parent)
    : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmInputRubberStampText"));
    setWindowTitle(QStringLiteral("New Rubber Stamp"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtValue"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setPlainText(core.text());
    auto* date = new QPushButton(QStringLiteral("Date"), this);
    date->setObjectName(QStringLiteral("cmdDate"));
    auto* dateTime = new QPushButton(QStringLiteral("Time && Date"), this);
    dateTime->setObjectName(QStringLiteral("cmdDateTime"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // No button is the dialog's default, so Return stays a line break in the text.
    for (QPushButton* b : {date, dateTime, ok, cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(date);
    buttons->addWidget(dateTime);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(420, 200);

    // "&&" shows a literal ampersand rather than marking a shortcut key.
    connect(date, &QPushButton::clicked, this, [this] { insert(true); });
    connect(dateTime, &QPushButton::clicked, this, [this] { insert(false); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // The core receives line breaks as CR LF only on OK. Cancel rejects without passing any
        // text to the core.
        m_core.setText(m_text->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        m_core.ok();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmInputRubberStampText::insert(bool dateOnly) {
    QTextCursor c = m_text->textCursor();
    m_core.setText(m_text->toPlainText());
    // With no selection, the start is -1 and the length 0. Text and caret are taken from the edit
    // just before each insert, so the core works on the same positions.
    m_core.setCaret(c.position(), c.hasSelection() ? c.selectionStart() : -1,
                    c.hasSelection() ? c.selectionEnd() - c.selectionStart() : 0);
    if (dateOnly)
        m_core.insertDate();
    else
        m_core.insertDateTime();
    // The edit is reloaded from the core and the caret is moved to the core's new caret position.
    m_text->setPlainText(m_core.text());
    c = m_text->textCursor();
    c.setPosition(m_core.caret());
    m_text->setTextCursor(c);
    m_text->setFocus();
}

void frmInputRubberStampText::registerWindow() {
    // After registration, the core's gcGetNewText (used by stampTextNew) runs this dialog modally.
    // The dialog lives on the stack only for the length of exec(), and exec()'s result is returned
    // to the core.
    frmInputRubberStampTextCore::setRunner([](frmInputRubberStampTextCore& core, QWidget* parent) {
        frmInputRubberStampText window(core, parent);
        return window.exec();
    });
}

}  // namespace pagora
