// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/frmBatch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "scanning/ScanningWindows.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "viewer/PageCommands.h"
#include "viewer/PageStore.h"
#include "viewer/ViewerCore.h"
#include "viewer/ViewerSaving.h"
#include "viewer/frmMain.h"

namespace pagora {

namespace {
// 4790 x 6335 twips.
const QSize kWindowSize(twipsToPixels(4790), twipsToPixels(6335));
}  // namespace

// The core's changed callback makes the widgets follow the core's control states; the first
// refresh fills them before the window is shown.
frmBatch::frmBatch(frmBatchCore& core, QWidget* parent) : QWidget(parent, Qt::Window), m_core(core) {
    setObjectName(frmBatchCore::windowName());
    setWindowTitle(frmBatchCore::caption());
    installScanningWindows();
    build();
    m_core.changed = [this] { refresh(); };
    m_core.showRequested = [this] {
        showNormal();
        raise();
        activateWindow();
    };
    refresh();
}

frmBatch::~frmBatch() {
    // Both callbacks capture this, so they are cleared before the window goes and the core cannot
    // call into a destroyed widget.
    m_core.changed = nullptr;
    m_core.showRequested = nullptr;
}

void frmBatch::build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 0, 6, 0);

    // The hidden menu: Admin > Configuration > "Separator Page".
    m_menuBar = new QMenuBar(this);
    QMenu* admin = m_menuBar->addMenu(QStringLiteral("Admin"));
    QMenu* config = admin->addMenu(QStringLiteral("Configuration"));
    // The menu bar is hidden, so this action is reached only through the action itself; triggering
    // it is passed to the core as a click.
    m_separatorPage = config->addAction(QStringLiteral("Separator Page"));
    m_separatorPage->setObjectName(QStringLiteral("mnuSeparatorPage"));
    connect(m_separatorPage, &QAction::triggered, this, [this] { m_core.click(BatchCtl::MnuSeparatorPage); });
    m_menuBar->setVisible(false);

    auto* grid = new QGridLayout;
    auto label = [](const QString& t) { return new QLabel(t); };
    // Each field's maximum length comes from the core, which keeps the same limit for that
    // control.
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("txtName"));
    m_name->setMaxLength(frmBatchCore::maxLength(BatchCtl::TxtName));
    m_count = new QLineEdit;
    m_count->setObjectName(QStringLiteral("txtCount"));
    m_count->setMaxLength(frmBatchCore::maxLength(BatchCtl::TxtCount));
    m_scanUser = new QComboBox;
    m_scanUser->setObjectName(QStringLiteral("cboUserFrom"));
    m_qaUser = new QComboBox;
    m_qaUser->setObjectName(QStringLiteral("cboQAUser"));
    m_profileUser = new QComboBox;
    m_profileUser->setObjectName(QStringLiteral("cboUser"));
    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("txtMessage"));
    m_message->setTabChangesFocus(true);
    grid->addWidget(label(QStringLiteral("Batch Name:")), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(label(QStringLiteral("Page Count:")), 1, 0);
    grid->addWidget(m_count, 1, 1);
    grid->addWidget(label(QStringLiteral("Scanned By:")), 2, 0);
    grid->addWidget(m_scanUser, 2, 1);
    grid->addWidget(label(QStringLiteral("QA User:")), 3, 0);
    grid->addWidget(m_qaUser, 3, 1);
    grid->addWidget(label(QStringLiteral("Profile User:")), 4, 0);
    grid->addWidget(m_profileUser, 4, 1);
    grid->addWidget(label(QStringLiteral("Message:")), 5, 0, Qt::AlignTop);
    grid->addWidget(m_message, 5, 1);
    root->addSpacing(8);
    root->addLayout(grid, 1);

    m_viewAfter = new QCheckBox(m_core.control(BatchCtl::ChkViewAfterScan).caption);
    m_viewAfter->setObjectName(QStringLiteral("chkViewAfterScan"));
    root->addWidget(m_viewAfter);

    // Each button is registered in m_controls under its id, so refresh and takeFocus can find it
    // by the core's id.
    auto button = [this](BatchCtl id, const char* objectName) {
        auto* b = new QPushButton(m_core.control(id).caption);
        b->setObjectName(QLatin1String(objectName));
        m_controls.insert(int(id), b);
        connect(b, &QPushButton::clicked, this, [this, id] {
            // The wait cursor covers the core's work; after it the window closes itself when the
            // core asked for it and no close is under way.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_core.click(id);
            QApplication::restoreOverrideCursor();
            if (m_core.closeRequested() && !m_closing)
                close();
        });
        return b;
    };
    auto* buttons = new QGridLayout;
    buttons->addWidget(button(BatchCtl::CmdQuickScan, "cmdQuickScan"), 0, 0);
    buttons->addWidget(button(BatchCtl::CmdSelect, "cmdSelect"), 0, 1);
    buttons->addWidget(button(BatchCtl::CmdScanDelete, "cmdScanDelete"), 1, 0);
    buttons->addWidget(button(BatchCtl::CmdImport, "cmdImport"), 1, 1);
    buttons->addWidget(button(BatchCtl::CmdView, "cmdView"), 2, 0);
    buttons->addWidget(button(BatchCtl::CmdSaveUpdate, "cmdSaveUpdate"), 2, 1);
    buttons->addWidget(button(BatchCtl::CmdExit, "cmdExit"), 3, 1);
    root->addLayout(buttons);

    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    const char* panelNames[3] = {"Count", "Page Count", "Source"};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QLatin1String(panelNames[i]));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The Source panel gets stretch 2 against 1 for each count panel, so it takes half of the
        // status row.
        status->addWidget(m_panels[i], i == 2 ? 2 : 1);
    }
    root->addLayout(status);

    m_controls.insert(int(BatchCtl::TxtName), m_name);
    m_controls.insert(int(BatchCtl::TxtCount), m_count);
    m_controls.insert(int(BatchCtl::CboUserFrom), m_scanUser);
    m_controls.insert(int(BatchCtl::CboQAUser), m_qaUser);
    m_controls.insert(int(BatchCtl::CboUser), m_profileUser);
    m_controls.insert(int(BatchCtl::TxtMessage), m_message);
    m_controls.insert(int(BatchCtl::ChkViewAfterScan), m_viewAfter);
    m_controls.insert(int(BatchCtl::StaCount), m_panels[0]);
    m_controls.insert(int(BatchCtl::StaPageCount), m_panels[1]);
    m_controls.insert(int(BatchCtl::StaSource), m_panels[2]);

    // Only these three fields are filtered, which is why eventFilter can take any watched object
    // that is not name or count for the message.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_count), static_cast<QWidget*>(m_message)})
        w->installEventFilter(this);
    // textEdited fires only on user edits, so refresh's setText does not echo back into the core.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_core.setText(BatchCtl::TxtName, t); });
    connect(m_count, &QLineEdit::textEdited, this, [this](const QString& t) { m_core.setText(BatchCtl::TxtCount, t); });
    // QPlainTextEdit has only textChanged, which refresh's setPlainText also fires; m_refreshing
    // keeps those changes from being sent back.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            m_core.setText(BatchCtl::TxtMessage, m_message->toPlainText());
    });
    const std::pair<QComboBox*, BatchCtl> lists[] = {
        {m_scanUser, BatchCtl::CboUserFrom}, {m_qaUser, BatchCtl::CboQAUser}, {m_profileUser, BatchCtl::CboUser}};
    for (const auto& [box, id] : lists) {
        const BatchCtl list = id;
        // Index changes made by refresh (clear, addItems, setCurrentIndex) are ignored through
        // m_refreshing; only the user's choice reaches the core.
        connect(box, &QComboBox::currentIndexChanged, this, [this, list](int index) {
            if (!m_refreshing)
                m_core.selectItem(list, index);
        });
    }
    connect(m_viewAfter, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_core.setChecked(BatchCtl::ChkViewAfterScan, on);
    });
    // The window is fixed at the stated twips size, grown where the layout needs more room.
    setFixedSize(kWindowSize.expandedTo(sizeHint()));
}

bool frmBatch::eventFilter(QObject* watched, QEvent* e) {
    // Anything not the name or count field is taken for the message field.
    const BatchCtl id = watched == m_name    ? BatchCtl::TxtName
                        : watched == m_count ? BatchCtl::TxtCount
                                             : BatchCtl::TxtMessage;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString text = k->text();
        // Only single printable characters are checked; control keys, shortcuts and empty texts
        // pass on untouched.
        if (text.size() == 1 && text[0].isPrint()) {
            // A refused character is swallowed with a beep and never reaches the field.
            if (frmBatchCore::filterKey(id, text[0]) == frmBatchCore::KeyVerdict::Beep) {
                QApplication::beep();
                return true;
            }
            const QChar mapped = frmBatchCore::mapKey(id, text[0]);
            // A mapped character goes to the field as a new key press, and the original is
            // swallowed; the new press comes through this filter again, so it reaches the field
            // only once mapKey leaves it as it is.
            if (mapped != text[0]) {
                QKeyEvent upper(QEvent::KeyPress, k->key(), k->modifiers(), QString(mapped));
                QApplication::sendEvent(watched, &upper);
                return true;
            }
        }
    } else if (e->type() == QEvent::FocusOut) {
        // Leaving the name field lets the core act on the name typed.
        if (id == BatchCtl::TxtName)
            m_core.nameFocusLost();
    }
    return QWidget::eventFilter(watched, e);
}

void frmBatch::refresh() {
    // The flag stays set until every widget is updated, so none of the signals fired by these
    // updates goes back to the core.
    m_refreshing = true;
    const auto& c = m_core.controls();
    // Text is set only when it differs, because setText moves the cursor to the end and would jump
    // while the user types.
    auto setText = [](QLineEdit* e, const QString& t) {
        if (e->text() != t)
            e->setText(t);
    };
    setText(m_name, c.at(BatchCtl::TxtName).text);
    setText(m_count, c.at(BatchCtl::TxtCount).text);
    if (m_message->toPlainText() != c.at(BatchCtl::TxtMessage).text)
        m_message->setPlainText(c.at(BatchCtl::TxtMessage).text);
    const std::pair<QComboBox*, BatchCtl> lists[] = {
        {m_scanUser, BatchCtl::CboUserFrom}, {m_qaUser, BatchCtl::CboQAUser}, {m_profileUser, BatchCtl::CboUser}};
    for (const auto& [box, id] : lists) {
        const FormControl& fc = c.at(id);
        QStringList now;
        for (int i = 0; i < box->count(); ++i)
            now << box->itemText(i);
        // Items are rebuilt only when the core's list differs, then the index is set every time;
        // an index of -1 leaves no item selected.
        if (now != fc.items) {
            box->clear();
            box->addItems(fc.items);
        }
        box->setCurrentIndex(fc.index);
    }
    m_viewAfter->setChecked(c.at(BatchCtl::ChkViewAfterScan).checked);
    m_viewAfter->setEnabled(c.at(BatchCtl::ChkViewAfterScan).enabled);
    for (BatchCtl id : {BatchCtl::CmdQuickScan, BatchCtl::CmdSelect, BatchCtl::CmdScanDelete, BatchCtl::CmdImport,
                        BatchCtl::CmdView, BatchCtl::CmdSaveUpdate, BatchCtl::CmdExit}) {
        // The seven button ids were inserted by build, so each lookup finds a push button.
        auto* b = static_cast<QPushButton*>(m_controls.value(int(id)));
        b->setText(c.at(id).caption);
        b->setEnabled(c.at(id).enabled);
    }
    m_panels[0]->setText(c.at(BatchCtl::StaCount).text);
    m_panels[1]->setText(c.at(BatchCtl::StaPageCount).text);
    m_panels[2]->setText(c.at(BatchCtl::StaSource).text);
    m_refreshing = false;
    // An Update started from the viewer's Save closes the window as the button does.
    if (m_core.closeRequested() && !m_closing && isVisible())
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                close();
        });
    // takeFocus yields an id only when the core wants a control focused; an id with no widget is
    // skipped.
    if (const auto f = m_core.takeFocus())
        if (QWidget* w = m_controls.value(int(*f)))
            w->setFocus();
}

void frmBatch::showPlaced() {
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens << s->availableGeometry();
    // The stored Batch placement is fitted to the screens' available areas and this window's size;
    // the name field gets focus for the first entry.
    const Placement p = loadPlacement(settingsStore(), QStringLiteral("Batch"), size(), screens);
    move(p.topLeft);
    show();
    raise();
    activateWindow();
    m_name->setFocus();
}

void frmBatch::savePlacement() {
    // A minimised window's position is not stored, so the last normal placement is kept.
    if (isMinimized())
        return;
    pagora::savePlacement(settingsStore(), QStringLiteral("Batch"), pos(),
                          isMaximized() ? StoredWindowState::Maximised : StoredWindowState::Normal);
}

void frmBatch::closeEvent(QCloseEvent* e) {
    // Once closing, any later close is accepted without asking again.
    if (m_closing) {
        e->accept();
        return;
    }
    // Exit asked its question already; the close box asks it here.
    if (!m_core.closeRequested() && !m_core.queryClose(false)) {
        e->ignore();
        return;
    }
    // The flag is set before unload, so a close reached again during the unload is accepted at
    // once.
    m_closing = true;
    savePlacement();
    m_core.unload();
    e->accept();
}

void frmBatch::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange)
        m_core.setMinimised(isMinimized());
    QWidget::changeEvent(e);
}

// ---- The viewer as the batch window sees it ----

bool ViewerForBatchWindow::isVisible() const {
    return m_viewer.isVisible();
}

bool ViewerForBatchWindow::saveForBatchWindow(QString* error) {
    // The viewer's saving, when there is one, saves first; a page still changed after it is
    // written back through the store.
    if (ViewerSaving* saving = m_commands.saving())
        saving->save(true);
    PageStore& store = m_viewer.core().store();
    if (store.mbChanged() && !store.lxSaveChanges()) {
        *error = QStringLiteral("page %1 could not be written back").arg(store.mnViewedPage());
        return false;
    }
    return true;
}

bool ViewerForBatchWindow::loadWorkFile(const QString& batchName, bool viewingOnly, bool markChanged) {
    ViewerCore& core = m_viewer.core();
    // Viewing-only is set before the load, so the load already opens in that mode.
    core.store().setViewingOnly(viewingOnly);
    const bool ok = core.gxLoadImageFile(g().gcWorkFile, batchName, 1);
    // The pages count as modified only after a successful load, so a failed load leaves nothing
    // marked.
    if (ok && markChanged)
        core.store().markModified();
    return ok;
}

void ViewerForBatchWindow::show(const QString& sourceText) {
    m_viewer.core().setScannerSource(sourceText);
    // showPlaced runs only for a hidden viewer, so a visible one keeps where the user put it.
    if (!m_viewer.isVisible())
        m_viewer.showPlaced();
    m_viewer.raise();
    m_viewer.activateWindow();
}

void ViewerForBatchWindow::hide() {
    m_viewer.hide();
}

void ViewerForBatchWindow::clear() {
    // The form is cleared before the viewer is hidden.
    m_viewer.core().gxClearForm(true);
    m_viewer.hide();
}

void ViewerForBatchWindow::importImage() {
    // The image is imported at the page now on view.
    m_commands.importImage(m_viewer.core().viewedPage());
}

void ViewerForBatchWindow::unload() {
    // The viewer is cleared and hidden when the batch window unloads.
    m_viewer.core().gxClearForm(true);
    m_viewer.hide();
}

}  // namespace pagora
