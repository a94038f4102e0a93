// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/frmShortcutKeys.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"

namespace pagora {

namespace {
// One table for the whole program, shared by every card; each card copies it at construction, so
// rows set later reach only cards built afterwards.
QVector<ShortcutKeyRow> g_rows;
}

// Replaces the whole table; nothing is merged with earlier rows.
void setShortcutKeyRows(QVector<ShortcutKeyRow> rows) {
    g_rows = std::move(rows);
}

QVector<ShortcutKeyRow> shortcutKeyRows() {
    return g_rows;
}

frmShortcutKeys::frmShortcutKeys(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmShortcutKeys"));
    setWindowTitle(QStringLiteral("Pagora - Shortcut Keys"));
    // Two columns, one row per registered key; an empty table gives a card with headers only.
    auto* table = new QTableWidget(int(g_rows.size()), 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Command")});
    table->verticalHeader()->hide();
    // Read-only: the card only shows the keys.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < g_rows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(g_rows[i].keys));
        table->setItem(i, 1, new QTableWidgetItem(g_rows[i].command));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto* exit = new QPushButton(QStringLiteral("E&xit"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(exit, 0, Qt::AlignRight);
    // A starting size; the saved placement applied on the first show can override it.
    resize(460, 520);
}

void frmShortcutKeys::showEvent(QShowEvent* e) {
    if (!m_placed) {
        restoreWindowPlacement(this, QStringLiteral("ShortcutKeys"));
        m_placed = true;
    }
    QDialog::showEvent(e);
}

// Saves the placement on every close under the key that showEvent restores from.
void frmShortcutKeys::done(int r) {
    saveWindowPlacement(this, QStringLiteral("ShortcutKeys"));
    QDialog::done(r);
}

}  // namespace pagora
