// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/frmStatusDisplay.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/TaskProgress.h"
#include "settings/WindowPlacement.h"
#include "startup/Globals.h"
#include "startup/ShellWindows.h"

namespace pagora {

frmStatusDisplay::frmStatusDisplay(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmStatusDisplay"));
    // While work runs the rest of the program takes no input: no command can start twice.
    setWindowModality(Qt::ApplicationModal);
    m_label = new QLabel(this);
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(360);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setVisible(false);
    // Once finished the button does nothing; otherwise it disables itself on the first click, so a
    // second click cannot emit cancelRequested again.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_finished)
            return;
        m_cancel->setEnabled(false);
        m_cancel->setText(QStringLiteral("Cancelling..."));
        Q_EMIT cancelRequested();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
}

frmStatusDisplay::~frmStatusDisplay() = default;

void frmStatusDisplay::setCancellable(bool on) {
    m_cancel->setVisible(on);
}

// From here on reject() closes the window instead of asking for a cancel.
void frmStatusDisplay::finish() {
    m_finished = true;
    m_cancel->setEnabled(false);
}

void frmStatusDisplay::showEvent(QShowEvent* e) {
    setWindowTitle(mcCaption);
    // mcCaption and mnMax are read on each show, so callers set them before showing; a negative
    // maximum becomes 0.
    m_bar->setRange(0, std::max(0, mnMax));
    adjustSize();
    gxCentreOverViewer(this);
    QDialog::showEvent(e);
}

void frmStatusDisplay::showProgress(const TaskProgress& progress) {
    // The range is reset only when the maximum changes, and the value is capped at it: maximum 10
    // with value 12 shows a full bar.
    if (progress.maximum() != m_bar->maximum())
        m_bar->setRange(0, std::max(0, progress.maximum()));
    m_bar->setValue(std::min(progress.value(), m_bar->maximum()));
    const QString label = progress.label();
    if (label != m_label->text())
        m_label->setText(label);
}

void frmStatusDisplay::setValue(int value) {
    m_bar->setValue(std::min(value, m_bar->maximum()));
}

void frmStatusDisplay::reject() {
    // Escape asks to cancel; the window closes when the work has stopped.
    if (m_finished) {
        QDialog::reject();
        return;
    }
    // Before finish, Escape only clicks a visible, enabled Cancel; when the work is not
    // cancellable, or a cancel is already under way, it does nothing.
    if (m_cancel->isVisible() && m_cancel->isEnabled())
        m_cancel->click();
}

void frmStatusDisplay::closeEvent(QCloseEvent* e) {
    // The position is saved at most once per window, and not while minimized or without a settings
    // store.
    if (!m_saved && !isMinimized() && hasSettingsStore()) {
        savePlacement(settingsStore(), QStringLiteral("StatusDisplay"), pos(), StoredWindowState::Normal,
                      QStringLiteral("_left"));
        m_saved = true;
    }
    // Cleared rather than reset to the starting caption, so a reused window shows an empty title
    // unless the caller sets mcCaption again.
    mcCaption.clear();
    mnMax = 0;
    QDialog::closeEvent(e);
}

}  // namespace pagora
