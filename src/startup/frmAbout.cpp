// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/frmAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "startup/ShellHelpers.h"
#include "startup/ShellWindows.h"

namespace pagora {

// Builds one column: the product name, the version label (lblDate), the system name from
// WindowsName() and a right-aligned OK button that accepts.
frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(aboutCaption());
    auto* name = new QLabel(QStringLiteral("<b>Pagora</b> document capture"), this);
    auto* date = new QLabel(aboutVersionLabel(), this);
    date->setObjectName(QStringLiteral("lblDate"));
    auto* system = new QLabel(WindowsName(), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addWidget(date);
    layout->addWidget(system);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// adjustSize runs before the saved placement is restored, so the restore starts from the laid-out
// size; m_placed limits this to the first show, so later shows keep the current position.
void frmAbout::showEvent(QShowEvent* e) {
    if (!m_placed) {
        adjustSize();
        restoreWindowPlacement(this, QStringLiteral("About"));
        m_placed = true;
    }
    QDialog::showEvent(e);
}

// Every close, by OK or Escape, saves the placement under the same About key the first show
// restores from.
void frmAbout::done(int r) {
    saveWindowPlacement(this, QStringLiteral("About"));
    QDialog::done(r);
}

}  // namespace pagora
