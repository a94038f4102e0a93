// SPDX-License-Identifier: GPL-3.0-or-later
#include "batches/frmProcessing.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "startup/ShellWindows.h"
#include "startup/frmAbout.h"

namespace pagora {

// The rows of the core as a table model: the grid asks for the cells it paints only.
class BatchGridModel final : public QAbstractTableModel {
  public:
    explicit BatchGridModel(frmProcessingCore& core, QObject* parent) : QAbstractTableModel(parent), m_core(core) {}
    // The grid is a flat table, so any valid parent index has no children and gets zero rows; only
    // the invisible root reports the core's row count.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_core.rowCount(); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : frmProcessingCore::ColumnCount;
    }
    // Display text comes straight from the core on each paint, so nothing is cached here. The
    // pages column is right-aligned like a number and every other column is left-aligned, all
    // vertically centred.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole)
            return m_core.cell(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return index.column() == frmProcessingCore::ColPages ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    // Only horizontal headers get text, and only for sections inside the column range, because the
    // vertical header is hidden.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < frmProcessingCore::ColumnCount)
            return QString::fromLatin1(frmProcessingCore::column(section).header);
        return {};
    }
    // An empty reset pair makes every attached view drop its rows and ask the core again. It is
    // used when the core's rows changed as a whole, for example after a query or a sort.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // Repaints one row across all its columns, from column 0 to ColumnCount - 1, without
    // disturbing the rest of the grid or its selection.
    void rowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, frmProcessingCore::ColumnCount - 1)); }

  private:
    frmProcessingCore& m_core;
};

namespace {

// The object name is what button() later looks up with findChild, so each button's name must be
// unique within the window.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

frmProcessing::frmProcessing(frmProcessingCore& core, QWidget* parent) : QMainWindow(parent), m_core(core) {
    setObjectName(frmProcessingCore::windowName());
    setWindowTitle(frmProcessingCore::title());
    // Sizes are kept in twips and converted to pixels here, so the stored settings and the column
    // widths share one unit.
    setMinimumSize(twipsToPixels(9495), twipsToPixels(4500));
    resize(twipsToPixels(15000), twipsToPixels(7000));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* searchRow = new QHBoxLayout;
    m_type = new QComboBox(central);
    m_type->setObjectName(QStringLiteral("cboType"));
    m_type->setMinimumContentsLength(36);
    m_name = new QLineEdit(central);
    m_name->setObjectName(QStringLiteral("txtQryName"));
    // Twelve characters matches the longest batch name the batch window accepts.
    m_name->setMaxLength(12);
    m_user = new QComboBox(central);
    m_user->setObjectName(QStringLiteral("cboAdvQryUser"));
    m_user->setMinimumContentsLength(20);
    auto* query = makeButton(central, "cmdQuery", QStringLiteral("&Query"));
    searchRow->addWidget(m_type);
    searchRow->addWidget(m_name);
    searchRow->addWidget(m_user);
    searchRow->addWidget(query);
    searchRow->addStretch(1);
    layout->addLayout(searchRow);

    m_available = new QLabel(central);
    m_available->setObjectName(QStringLiteral("lblAvailable"));
    layout->addWidget(m_available);

    m_model = new BatchGridModel(m_core, this);
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("grdBatch"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Widths are indexed by column, so columnWidthsTwips() must supply at least ColumnCount
    // entries.
    const QVector<int> widths = frmProcessingCore::columnWidthsTwips();
    for (int c = 0; c < frmProcessingCore::ColumnCount; ++c)
        m_grid->setColumnWidth(c, twipsToPixels(widths[c]));
    layout->addWidget(m_grid, 1);

    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    // Each row pairs a button's object name and caption with the core command it runs, so the same
    // loop creates every command button.
    const struct {
        const char* name;
        const char* caption;
        void (frmProcessingCore::*run)();
    } rows[] = {
        {"cmdEmail", "&Email", &frmProcessingCore::cmdEmail},
        {"cmdCreate", "&Create", &frmProcessingCore::cmdCreate},
        {"cmdOpen", "&Open", &frmProcessingCore::cmdOpen},
        {"cmdView", "&View/QA", &frmProcessingCore::cmdView},
        {"cmdProfile", "&Profile", &frmProcessingCore::cmdProfile},
        {"cmdDelete", "&Delete", &frmProcessingCore::cmdDelete},
        {"cmdUnlock", "&Unlock", &frmProcessingCore::cmdUnlock},
    };
    buttons->addStretch(1);
    for (const auto& r : rows) {
        QPushButton* b = makeButton(central, r.name, QString::fromLatin1(r.caption));
        // The member pointer is copied out of the loop variable so each lambda keeps its own
        // command after the loop ends.
        auto run = r.run;
        connect(b, &QPushButton::clicked, this, [this, run] { (m_core.*run)(); });
        buttons->addWidget(b);
    }
    QPushButton* exit = makeButton(central, "cmdExit", QStringLiteral("E&xit"));
    // Exit goes through close(), and so through closeEvent, which can still refuse.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    setCentralWidget(central);

    // Adds a menu entry whose trigger runs the given function; the function is moved into the
    // connection, which then owns it.
    auto item = [this](QMenu* menu, const QString& caption, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    };
    QMenu* admin = menuBar()->addMenu(QStringLiteral("&Admin"));
    item(admin, QStringLiteral("Grid Refresh Rate"), [this] { refreshRateWindow(); });
    item(admin, QStringLiteral("Settings"), [this] { m_core.settingsCommand(); });
    m_reports = menuBar()->addMenu(QStringLiteral("&Reports"));
    item(m_reports, QStringLiteral("Audit"), [this] { m_core.auditCommand(); });
    item(m_reports, QStringLiteral("Statistics"), [this] { m_core.statisticsCommand(); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    item(help, QStringLiteral("About"), [this] {
        frmAbout about(this);
        about.exec();
    });
    item(help, QStringLiteral("&User Guide PDF"), [this] { m_core.userGuideCommand(); });

    // activated fires only on a user's choice, so setting the type in code does not re-run
    // chooseType. The user list uses currentIndexChanged, which showSearchControls silences with
    // signal blockers while it refills the list.
    connect(m_type, qOverload<int>(&QComboBox::activated), this, &frmProcessing::typeChosen);
    connect(m_user, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { m_core.chooseUser(i); });
    // textEdited does not fire for setText, so rewriting the box in upper case does not call this
    // handler again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Letters typed into the name box become capitals.
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText puts the cursor at the end, so the typing position is saved first and
            // restored afterwards.
            const int pos = m_name->cursorPosition();
            m_name->setText(upper);
            m_name->setCursorPosition(pos);
        }
        m_core.setQueryName(upper);
    });
    connect(query, &QPushButton::clicked, this, [this] { m_core.query(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { m_core.sortByColumn(section); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // While selectionChanged moves the grid's current row to match the core, the flag
                // stops that move from being reported back to the core as a user selection.
                if (!m_updatingSelection)
                    m_core.selectRow(current.isValid() ? current.row() : -1);
            });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { m_core.activateRow(i.row()); });

    m_timer = new QTimer(this);
    // The timer ticks every minute (60000 ms); the core receives each tick through timerTick.
    m_timer->setInterval(60000);
    connect(m_timer, &QTimer::timeout, this, [this] { m_core.timerTick(); });

    // From here the core can call back into the window; the destructor detaches it so the core
    // never calls a destroyed window.
    m_core.setView(this);
}

frmProcessing::~frmProcessing() {
    m_core.setView(nullptr);
}

QPushButton* frmProcessing::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

// The stored size is in twips and is applied only when both dimensions are positive, so a missing
// setting (0) keeps the default size. The type list is filled before the core loads. If the core's
// load fails, the window is not shown and the timer never starts.
bool frmProcessing::loadAndShow() {
    if (hasSettingsStore()) {
        const int w = settingsStore().getInt(QStringLiteral("Settings"), QStringLiteral("Processing_Width"), 0);
        const int h = settingsStore().getInt(QStringLiteral("Settings"), QStringLiteral("Processing_Height"), 0);
        if (w > 0 && h > 0)
            resize(QSize(twipsToPixels(w), twipsToPixels(h)).expandedTo(minimumSize()));
    }
    restoreWindowPlacement(this, QStringLiteral("Processing"));
    m_type->clear();
    m_type->addItems(m_core.searchTypeTexts());
    if (!m_core.load())
        return false;
    m_reports->menuAction()->setVisible(m_core.reportsMenuShown());
    m_type->setCurrentIndex(0);
    showSearchControls();
    statusChanged();
    m_timer->start();
    show();
    return true;
}

void frmProcessing::typeChosen(int index) {
    m_core.chooseType(index);
    showSearchControls();
}

// Both lists are silenced while their contents are rebuilt from the core's current search, so
// refilling does not feed chooseType or chooseUser back into the core.
void frmProcessing::showSearchControls() {
    const QSignalBlocker blockType(m_type);
    const QSignalBlocker blockUser(m_user);
    m_type->setCurrentIndex(m_core.currentSearch().type);
    m_name->setVisible(m_core.nameBoxShown());
    m_name->setText(m_core.currentSearch().name);
    m_user->setVisible(m_core.userListShown());
    m_user->clear();
    // The user list is filled and given its selected index only while the current search type
    // shows it; otherwise it stays empty.
    if (m_core.userListShown()) {
        for (const frmProcessingCore::UserChoice& u : m_core.userChoices())
            m_user->addItem(u.fullName);
        m_user->setCurrentIndex(m_core.currentSearch().userIndex);
    }
}

// A row of -1 or less means many rows may have changed, so the whole model is reset instead of
// repainting one row.
void frmProcessing::rowsChanged(int row) {
    if (row >= 0)
        m_model->rowChanged(row);
    else
        m_model->reset();
}

void frmProcessing::statusChanged() {
    m_status->setText(m_core.statusText());
    m_available->setText(m_core.availableText());
}

void frmProcessing::buttonsChanged() {
    const frmProcessingCore::Buttons& b = m_core.buttons();
    const std::pair<const char*, bool> states[] = {
        {"cmdCreate", b.create},   {"cmdOpen", b.open},     {"cmdDelete", b.del}, {"cmdView", b.view},
        {"cmdProfile", b.profile}, {"cmdUnlock", b.unlock}, {"cmdEmail", b.email}};
    // A name with no matching button is skipped rather than failing.
    for (const auto& [name, on] : states)
        if (QPushButton* button = this->button(QString::fromLatin1(name)))
            button->setEnabled(on);
}

void frmProcessing::selectionChanged() {
    m_updatingSelection = true;
    const int row = m_core.currentRow();
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, 0);
        // ClearAndSelect with Rows selects the whole row and drops any old selection; scrolling
        // puts that row at the top of the grid.
        m_grid->selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_grid->scrollTo(index, QAbstractItemView::PositionAtTop);
    } else {
        m_grid->selectionModel()->clearSelection();
        // NoUpdate clears the current index without touching the selection that was just cleared.
        m_grid->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    m_updatingSelection = false;
}

void frmProcessing::windowEnabledChanged() {
    // The whole window except its title bar follows the core's enabled state, menus included.
    centralWidget()->setEnabled(m_core.windowEnabled());
    menuBar()->setEnabled(m_core.windowEnabled());
}

void frmProcessing::searchControlsChanged() {
    showSearchControls();
}

void frmProcessing::showWindow() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void frmProcessing::yieldToEvents() {
    // Lets the window repaint during long work while clicks and key presses wait until the work is
    // done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmProcessing::refreshRateWindow() {
    // The dialog opens on the current rate, and the core is updated only when Save succeeds.
    frmRefreshRate window(m_core.mnRefreshRate, this);
    if (window.exec() == QDialog::Accepted)
        m_core.setRefreshRate(window.minutes());
}

void frmProcessing::saveState() {
    // The flag makes the state saving and the core's unload run at most once for this window.
    if (m_saved)
        return;
    m_saved = true;
    m_timer->stop();
    saveWindowPlacement(this, QStringLiteral("Processing"));
    // The size is stored only in the normal state, so a maximised or minimised size never becomes
    // the next default.
    if (hasSettingsStore() && !isMinimized() && !isMaximized()) {
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Processing_Width"),
                             QString::number(pixelsToTwips(width())));
        settingsStore().save(QStringLiteral("Settings"), QStringLiteral("Processing_Height"),
                             QString::number(pixelsToTwips(height())));
    }
    // Column widths go back to the core in twips, in column order, together with whether the
    // window was minimised.
    QVector<int> widths;
    for (int c = 0; c < frmProcessingCore::ColumnCount; ++c)
        widths << pixelsToTwips(m_grid->columnWidth(c));
    m_core.unload(isMinimized(), widths);
}

void frmProcessing::closeEvent(QCloseEvent* e) {
    if (!m_core.windowEnabled()) {
        // The viewer or the batch window has a batch: they close first.
        e->ignore();
        return;
    }
    saveState();
    e->accept();
    // Emitted only after the state is saved and the close accepted.
    Q_EMIT exitRequested();
}

// --- frmRefreshRate ---------------------------------------------------------------------------

frmRefreshRate::frmRefreshRate(int minutes, QWidget* parent) : QDialog(parent), m_minutes(minutes) {
    setObjectName(QStringLiteral("frmRefreshRate"));
    setWindowTitle(QStringLiteral("Pagora - Grid Refresh Rate"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Refresh the batch list every (minutes):"), this));
    m_box = new QSpinBox(this);
    m_box->setObjectName(QStringLiteral("txtRefreshRate"));
    // The box takes 0 to 999 minutes.
    m_box->setRange(0, 999);
    m_box->setValue(minutes);
    row->addWidget(m_box);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    m_save->setObjectName(QStringLiteral("cmdSave"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Save stays disabled while the box is empty or holds only spaces.
    connect(m_box, &QSpinBox::textChanged, this,
            [this](const QString& text) { m_save->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The text is checked by the core's rule rather than by the spin box's range. On a problem, the
// user is told, the box is cleared and the dialog stays open; m_minutes changes only when the
// check passes.
bool frmRefreshRate::save() {
    int value = 0;
    const QString problem = frmProcessingCore::refreshRateProblem(m_box->text(), &value);
    if (!problem.isEmpty()) {
        ui().message(problem, MsgIcon::Exclamation);
        m_box->clear();
        return false;
    }
    m_minutes = value;
    return true;
}

}  // namespace pagora
