// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmRotate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"
#include "viewer/frmRotateCore.h"

namespace pagora {

frmRotate::frmRotate(frmRotateCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmRotate"));
    setWindowTitle(frmRotateCore::title());
    auto* label = new QLabel(frmRotateCore::prompt(), this);
    label->setObjectName(QStringLiteral("lblAngle"));
    // The box starts with the core's text, which is "0" unless the caller changed it.
    m_text = new QLineEdit(m_core.text, this);
    m_text->setObjectName(QStringLiteral("txtAngle"));
    // Three characters are enough for "-5". The key filter still lets through entries such as
    // "--5" or "55", and ok() refuses those.
    m_text->setMaxLength(3);
    m_text->installEventFilter(this);
    label->setBuddy(m_text);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // The core's text follows every edit, so ok() checks exactly what the box shows.
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& t) { m_core.text = t; });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_core.ok())
            accept();
        else
            m_text->setFocus();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The text is selected so the first key typed replaces the starting "0".
    m_text->selectAll();
}

void frmRotate::registerWindow() {
    frmRotateCore::setRunner([](frmRotateCore& core, QWidget* parent) {
        frmRotate w(core, parent);
        return w.exec() == QDialog::Accepted ? 1 : 0;
    });
}

bool frmRotate::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_text && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Single printable characters the core refuses are dropped with a beep. Backspace, Tab and
        // other keys without printable text pass.
        if (t.size() == 1 && t[0].isPrint() && !frmRotateCore::acceptsKey(k->key(), t)) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmRotate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent fires on every show, so the stored placement is restored only once.
    if (!m_placed) {
        m_placed = true;
        restoreWindowPlacement(this, QStringLiteral("Rotate"));
    }
}

void frmRotate::done(int result) {
    // Every ending except OK resets the core's result to "0", so the caller sees no turn.
    if (result != QDialog::Accepted)
        m_core.cancel();
    saveWindowPlacement(this, QStringLiteral("Rotate"));
    QDialog::done(result);
}

}  // namespace pagora
