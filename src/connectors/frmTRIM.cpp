// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectors/frmTRIM.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "connectors/RecordsDialogWindows.h"
#include "connectors/TrimWindowCore.h"
#include "connectors/frmTRIMCore.h"
#include "settings/SettingsStore.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"

namespace pagora {

namespace {
// These buttons keep Qt's auto-default behaviour; only the object name, caption and tip are set.
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
}
// A core with a context stores its position under Trim50 and one without under Trim43, so the two
// kinds of window remember separate places.
QString placementName(const TrimWindowCore& core) {
    return core.context() ? QStringLiteral("Trim50") : QStringLiteral("Trim43");
}
}  // namespace

frmTRIM::frmTRIM(TrimWindowCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(core.windowName());
    setWindowTitle(core.caption());
    // No minimise, maximise or help buttons are shown, and the fixed-size hint matches the
    // setFixedSize call below.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMinimizeButtonHint &
                   ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);
    // Only a frmTRIMCore gets the record type and container rows. For any other core, m_type and
    // m_container are not created here, and showCore touches them only under the same cast.
    auto* trim43 = dynamic_cast<frmTRIMCore*>(&core);

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFilePath"));
    m_file->setReadOnly(true);
    m_file->setToolTip(QStringLiteral("This is the Pagora image filename"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Filename"), this));
    fileRow->addWidget(m_file, 1);

    auto* newRecord = new QGroupBox(QStringLiteral("Profile New Record"), this);
    newRecord->setObjectName(QStringLiteral("fraNewRecord"));
    auto* grid = new QGridLayout(newRecord);
    if (trim43) {
        m_type = new QLineEdit(newRecord);
        m_type->setObjectName(QStringLiteral("RecordTypeTB"));
        m_type->setReadOnly(true);
        m_container = new QLineEdit(newRecord);
        m_container->setObjectName(QStringLiteral("Container"));
        m_container->setReadOnly(true);
        auto* chooseType = button(newRecord, "btnSelectRecordType", QStringLiteral("..."),
                                  QStringLiteral("Browse to select your record type"));
        auto* chooseContainer = button(newRecord, "btnSelectContainer", QStringLiteral("..."),
                                       QStringLiteral("Browse to select your container"));
        chooseType->setFixedWidth(32);
        chooseContainer->setFixedWidth(32);
        grid->addWidget(new QLabel(QStringLiteral("Record Type"), newRecord), 0, 0);
        grid->addWidget(m_type, 0, 1);
        grid->addWidget(chooseType, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("Container"), newRecord), 1, 0);
        grid->addWidget(m_container, 1, 1);
        grid->addWidget(chooseContainer, 1, 2);
        // The choice itself is made by the core; showCore then copies the new record type or
        // container into the read-only boxes.
        connect(chooseType, &QPushButton::clicked, this, [this, trim43] {
            trim43->chooseRecordType();
            showCore();
        });
        connect(chooseContainer, &QPushButton::clicked, this, [this, trim43] {
            trim43->chooseContainer();
            showCore();
        });
        // Added to m_controls so they are enabled and disabled along with the other inputs.
        m_controls << chooseType << chooseContainer;
    }
    auto* profile =
        button(newRecord, "btnOK", QStringLiteral("&Profile"), QStringLiteral("Profile this image into TRIM"));
    auto* cancel = button(newRecord, "cmdCancel", QStringLiteral("&Cancel"),
                          QStringLiteral("Abort the profiling, return to Pagora"));
    auto* newButtons = new QHBoxLayout;
    newButtons->addStretch(1);
    newButtons->addWidget(profile);
    newButtons->addWidget(cancel);
    grid->addLayout(newButtons, 2, 0, 1, 3);

    auto* attachFrame = new QGroupBox(QStringLiteral("Attach to an existing paper record"), this);
    attachFrame->setObjectName(QStringLiteral("fraAttach"));
    m_results = new QListWidget(attachFrame);
    m_results->setObjectName(QStringLiteral("lstResults"));
    auto* search = button(attachFrame, "cmdSearch", QStringLiteral("&Search"), QStringLiteral("Search TRIM"));
    m_attach = button(attachFrame, "cmdAttach", QStringLiteral("&Attach"), QStringLiteral("Attach as a TIF Document"));
    auto* cancel1 = button(attachFrame, "cmdCancel1", QStringLiteral("&Cancel"), {});
    auto* attachButtons = new QHBoxLayout;
    attachButtons->addWidget(search);
    attachButtons->addStretch(1);
    attachButtons->addWidget(m_attach);
    attachButtons->addWidget(cancel1);
    auto* attachLayout = new QVBoxLayout(attachFrame);
    attachLayout->addWidget(m_results);
    attachLayout->addLayout(attachButtons);

    // Kept out of sight, as they always were: the check box's value comes from the setting.
    m_confirm = new QCheckBox(QStringLiteral("Confirm each document's profile information"), this);
    m_confirm->setObjectName(QStringLiteral("confirmCheck"));
    m_confirm->hide();
    m_log = new QTreeWidget(this);
    m_log->setObjectName(QStringLiteral("lstLog"));
    m_log->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Status")});
    m_log->hide();
    auto* close = button(this, "btnClose", QStringLiteral("Close"), {});
    close->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(newRecord);
    layout->addWidget(attachFrame, 1);
    // Every control listed here follows controlsEnabled in showCore, except Attach, which follows
    // attachEnabled instead.
    m_controls << m_file << profile << cancel << search << m_attach << cancel1 << m_results;

    // The hidden check box's state goes into the core before profiling; after() then refreshes the
    // widgets and closes the dialog once the core has unloaded.
    connect(profile, &QPushButton::clicked, this, [this] {
        m_core.confirmCheck = m_confirm->isChecked();
        m_core.profile();
        after();
    });
    connect(search, &QPushButton::clicked, this, [this] {
        m_core.search();
        showCore();
    });
    // Keeps selectedLine equal to the list's current row, which is -1 when no row is current.
    connect(m_results, &QListWidget::currentRowChanged, this, [this](int row) { m_core.selectedLine = row; });
    connect(m_attach, &QPushButton::clicked, this, [this] {
        // Read again just before attaching, so the core sees the row that is current at the moment
        // of the click.
        m_core.selectedLine = m_results->currentRow();
        m_core.attach();
        after();
    });
    for (QPushButton* c : {cancel, cancel1})
        connect(c, &QPushButton::clicked, this, [this] {
            m_core.confirmCheck = m_confirm->isChecked();
            m_core.cancel();
            after();
        });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The frmTRIMCore layout, with its two extra rows, gets 560 by 440, and any other core gets
    // 520 by 380; either size is then fixed.
    resize(trim43 ? 560 : 520, trim43 ? 440 : 380);
    setFixedSize(size());
    if (hasSettingsStore()) {
        QList<QRect> screens;
        for (QScreen* s : QGuiApplication::screens())
            screens << s->availableGeometry();
        // The stored position is looked up with the available area of every screen; when no screen
        // is reported, the window is not moved.
        if (!screens.isEmpty()) {
            const Placement p = loadPlacement(settingsStore(), placementName(core), size(), screens);
            move(p.topLeft);
        }
    }
    showCore();
}

frmTRIM::~frmTRIM() = default;

// Copies the core's state into the widgets; it runs at the end of construction and after each
// action that may change the core.
void frmTRIM::showCore() {
    m_file->setText(m_core.txtFilePath);
    if (auto* trim43 = dynamic_cast<frmTRIMCore*>(&m_core)) {
        m_type->setText(trim43->RecordTypeTB);
        m_container->setText(trim43->Container);
    }
    m_confirm->setChecked(m_core.confirmCheck);
    // The result list is rebuilt only when its length or first line differs from the core's, so a
    // repeated refresh keeps the current selection. Example: three unchanged lines are left alone,
    // while a search that returns four lines clears and refills the list.
    if (m_results->count() != m_core.lstResults.size() ||
        (m_results->count() > 0 && m_results->item(0)->text() != m_core.lstResults.front())) {
        m_results->clear();
        m_results->addItems(m_core.lstResults);
    }
    m_attach->setEnabled(m_core.attachEnabled);
    // The log is rebuilt in full every time, one File and Status row per core entry, even though
    // the tree stays hidden.
    m_log->clear();
    for (const TrimWindowCore::LogRow& row : m_core.lstLog)
        new QTreeWidgetItem(m_log, {row.file, row.status});
    // Attach is skipped here because attachEnabled, applied just above, controls it.
    for (QWidget* w : m_controls)
        if (w != m_attach)
            w->setEnabled(m_core.controlsEnabled);
}

// accept() runs only when the core reports it has unloaded; otherwise the window stays open
// showing the refreshed state.
void frmTRIM::after() {
    showCore();
    if (m_core.unloaded())
        accept();
}

void frmTRIM::done(int r) {
    // Saved under the same name used for loading, unless the window is minimised.
    if (hasSettingsStore() && !isMinimized())
        savePlacement(settingsStore(), placementName(m_core), pos(), StoredWindowState::Normal);
    QDialog::done(r);
}

void frmTRIM::registerWindows() {
    // The runner loads the core first and, when that fails, returns gnTRIMResult without ever
    // showing the window.
    TrimWindowCore::setRunner([](TrimWindowCore& core, QWidget* parent) {
        if (!core.load())
            return core.gnTRIMResult;
        frmTRIM w(core, parent);
        w.exec();
        // The dialog's own exit code is ignored; the result is whatever the core left in
        // gnTRIMResult.
        return core.gnTRIMResult;
    });
    // One call sets up both this window's runner and the records dialog windows.
    registerRecordsDialogWindows();
}

}  // namespace pagora
