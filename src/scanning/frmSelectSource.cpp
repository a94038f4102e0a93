// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanning/frmSelectSource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/UserInterface.h"

namespace pagora {

frmSelectSource::frmSelectSource(frmSelectSourceCore& chooser, QWidget* parent) : QDialog(parent), m_chooser(chooser) {
    setObjectName(QStringLiteral("frmSelectSource"));
    setWindowTitle(QStringLiteral("Select Source"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Sources:")));
    m_list = new QListWidget;
    m_list->setMinimumSize(420, 160);
    root->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"));
    refresh->setToolTip(QStringLiteral("Look for scanners again"));
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    m_select = new QPushButton(QStringLiteral("&Select"));
    m_select->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(m_select);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_chooser.select(row);
        m_select->setEnabled(m_chooser.canChoose());
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_chooser.canChoose())
            done(frmSelectSourceCore::Chosen);
    });
    connect(m_select, &QPushButton::clicked, this, [this] { done(frmSelectSourceCore::Chosen); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(frmSelectSourceCore::Cancelled); });
    connect(refresh, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QString error;
        const bool ok = m_chooser.rescan(&error);
        QApplication::restoreOverrideCursor();
        if (!ok)
            ui().critical(QStringLiteral("Unable to aquire source.  Error is:  \n\n") + error);
        fill();
    });
    fill();
}

void frmSelectSource::fill() {
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const ScannerSourceInfo& s : m_chooser.sources())
        m_list->addItem(frmSelectSourceCore::rowText(s));
    if (m_chooser.sources().isEmpty())
        m_list->addItem(QStringLiteral("(no scanner found)"));
    m_list->setCurrentRow(m_chooser.selectedIndex());
    m_select->setEnabled(m_chooser.canChoose());
}

}  // namespace pagora
