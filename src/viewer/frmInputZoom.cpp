// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmInputZoom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"
#include "viewer/frmInputZoomCore.h"

namespace pagora {

// Builds the dialog around the core. The box starts with the core's text and length limit. Every
// edit then goes through the core, which may rewrite the text, change the allowed length and
// switch OK on or off.
frmInputZoom::frmInputZoom(frmInputZoomCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmInputZoom"));
    setWindowTitle(QStringLiteral("Pagora - Other Zoom"));
    auto* label = new QLabel(QStringLiteral("Zoom Factor:"), this);
    m_text = new QLineEdit(m_core.text(), this);
    m_text->setObjectName(QStringLiteral("txtZoom"));
    m_text->setMaxLength(m_core.maxLength());
    m_text->installEventFilter(this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& t) {
        // An edit that arrives while an earlier one is still being applied is skipped.
        if (m_changing)
            return;
        m_changing = true;
        const QString kept = m_core.setText(t);
        // The text is written back only when the core changed it, so an accepted edit leaves the
        // cursor where the user put it.
        if (kept != t)
            m_text->setText(kept);
        // The limit depends on the text now in the box, so it is worked out again after each edit.
        m_text->setMaxLength(m_core.maxLength());
        m_ok->setEnabled(m_core.okEnabled());
        m_changing = false;
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The dialog closes only when the core accepts the value. Otherwise the core has already
        // told the user why, and the window stays open.
        if (m_core.ok())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    // The shown percentage starts selected, so the first key typed replaces all of it.
    m_text->selectAll();
}

bool frmInputZoom::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_text && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Only a single printable character is checked. Arrows, Backspace and keys with no text
        // always reach the box. A refused character beeps and is swallowed by returning true.
        if (t.size() == 1 && t[0].isPrint() && !m_core.acceptsKey(t[0])) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmInputZoom::registerWindow() {
    // The runner builds a fresh dialog on the stack each time the core is run. It centres the
    // dialog over the viewer and maps Accepted to 1 and any other result to 0.
    frmInputZoomCore::setRunner([](frmInputZoomCore& core, QWidget* parent) {
        frmInputZoom w(core, parent);
        gxCentreOverViewer(&w);
        return w.exec() == QDialog::Accepted ? 1 : 0;
    });
}

}  // namespace pagora
