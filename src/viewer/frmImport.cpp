// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmImport.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"
#include "viewer/frmImportCore.h"

namespace pagora {

frmImport::frmImport(frmImportCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(frmImportCore::title());
    auto* frame = new QGroupBox(QStringLiteral("Import Method"), this);
    frame->setObjectName(QStringLiteral("fraImportMethod"));
    m_append = new QRadioButton(QStringLiteral("Append Pages"), frame);
    m_append->setObjectName(QStringLiteral("optImport_0"));
    m_insert = new QRadioButton(QStringLiteral("Insert Pages"), frame);
    m_insert->setObjectName(QStringLiteral("optImport_1"));
    m_insert->setEnabled(m_core.insertEnabled());
    auto* pageLabel = new QLabel(QStringLiteral("Insert Before Page"), frame);
    m_page = new QLineEdit(m_core.pageBox, frame);
    m_page->setObjectName(QStringLiteral("txtStartingPage"));
    m_page->setMaxLength(frmImportCore::kPageBoxLength);
    m_page->setFixedWidth(m_page->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    m_page->installEventFilter(this);
    pageLabel->setBuddy(m_page);
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(m_append, 0, 0, 1, 2);
    frameLayout->addWidget(m_insert, 1, 0, 1, 2);
    frameLayout->addWidget(pageLabel, 2, 0);
    frameLayout->addWidget(m_page, 2, 1, Qt::AlignLeft);

    auto* import = new QPushButton(QStringLiteral("&Import"), this);
    import->setObjectName(QStringLiteral("cmdImport"));
    import->setDefault(true);
    auto* exit = new QPushButton(QStringLiteral("E&xit"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(m_append, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_core.chooseAppend();
        showOption();
    });
    connect(m_insert, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_core.chooseInsert();
        showOption();
    });
    connect(m_page, &QLineEdit::textChanged, this, [this](const QString& t) { m_core.pageBox = t; });
    connect(import, &QPushButton::clicked, this, [this] {
        if (m_core.importClicked()) {
            accept();
        } else if (m_core.insertChosen()) {
            if (m_page->text() != m_core.pageBox)
                m_page->setText(m_core.pageBox);
            if (m_core.pageBox.trimmed().isEmpty())
                m_page->setFocus();
        }
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    (m_core.insertChosen() ? m_insert : m_append)->setChecked(true);
    showOption();
}

void frmImport::showOption() {
    m_page->setEnabled(m_core.pageBoxEnabled());
}

void frmImport::registerWindow() {
    frmImportCore::setRunner([](frmImportCore& core, QWidget* parent) {
        frmImport w(core, parent);
        return w.exec() == QDialog::Accepted ? 1 : 0;
    });
}

bool frmImport::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_page && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (t.size() == 1 && t[0].isPrint() && !frmImportCore::acceptsKey(k->key(), t)) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmImport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_placed) {
        m_placed = true;
        restoreWindowPlacement(this, QStringLiteral("Import"));
    }
}

void frmImport::done(int result) {
    saveWindowPlacement(this, QStringLiteral("Import"));
    QDialog::done(result);
}

}  // namespace pagora
