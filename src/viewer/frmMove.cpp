// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmMove.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "startup/ShellWindows.h"
#include "viewer/frmMoveCore.h"

namespace pagora {

namespace {
// Each entry is the core Box behind the line edit at the same index in m_boxes. The constructor,
// showBoxes and the textChanged links all index both arrays with one i, so m_boxes[0] is the
// starting page and m_boxes[2] the target page.
const frmMoveCore::Box kBoxes[3] = {frmMoveCore::Box::StartingPage, frmMoveCore::Box::NumPages,
                                    frmMoveCore::Box::MoveToPage};
}

frmMove::frmMove(frmMoveCore& core, QWidget* parent) : QDialog(parent), m_core(core) {
    setObjectName(QStringLiteral("frmMove"));
    setWindowTitle(frmMoveCore::title());
    const char* names[3] = {"txtStartingPage", "txtNumPages", "txtMoveToPage"};
    const char* captions[3] = {"Starting Page Number", "Number of Pages", "Move to Page Number"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(captions[i]), this);
        m_boxes[i] = new QLineEdit(this);
        m_boxes[i]->setObjectName(QString::fromLatin1(names[i]));
        m_boxes[i]->setMaxLength(6);
        // The width fits seven zeros plus 12 pixels, so a full six-digit entry shows without
        // scrolling.
        m_boxes[i]->setFixedWidth(m_boxes[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
        // Key presses reach eventFilter before the box, so a character the core refuses never gets
        // into the text.
        m_boxes[i]->installEventFilter(this);
        label->setBuddy(m_boxes[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(m_boxes[i], i, 1, Qt::AlignLeft);
        const frmMoveCore::Box box = kBoxes[i];
        // Each edit is copied into the core's string at once, so the core always holds what the
        // box shows. Values are checked only when Move is pressed.
        connect(m_boxes[i], &QLineEdit::textChanged, this, [this, box](const QString& t) { m_core.box(box) = t; });
    }
    m_boxes[2]->setToolTip(QStringLiteral("Move the pages to start at this page number"));
    // The total is read once here and the label is not updated later.
    auto* total = new QLabel(m_core.totalLabel(), this);
    total->setObjectName(QStringLiteral("lblTotalPages"));
    grid->addWidget(total, 3, 0, 1, 2);

    auto* move = new QPushButton(QStringLiteral("&Move"), this);
    move->setObjectName(QStringLiteral("cmdMove"));
    move->setDefault(true);
    auto* exit = new QPushButton(QStringLiteral("E&xit"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(move);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(move, &QPushButton::clicked, this, [this] {
        // The boxes are checked when the button is pressed: a refused box gets its first value back.
        const bool closes = m_core.moveClicked();
        // This runs whether or not the window closes, because a refused box was reset inside the
        // core and the edit must show that value.
        showBoxes();
        if (closes)
            accept();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // The first values come from the core: the viewed page (at least 1), a count of 1, and the
    // page after the last (total 12 gives 13).
    showBoxes();
}

void frmMove::showBoxes() {
    for (int i = 0; i < 3; ++i) {
        const QString& t = m_core.box(kBoxes[i]);
        if (m_boxes[i]->text() != t) {
            // The blocker stops setText from firing textChanged, which would write the same text
            // back into the core. Only boxes that differ are rewritten, so the others keep their
            // cursor.
            const QSignalBlocker block(m_boxes[i]);
            m_boxes[i]->setText(t);
        }
    }
}

void frmMove::registerWindow() {
    // The core's execWidget calls this runner. It builds the dialog on the stack and returns 1
    // when it was accepted and 0 otherwise.
    frmMoveCore::setRunner([](frmMoveCore& core, QWidget* parent) {
        frmMove w(core, parent);
        return w.exec() == QDialog::Accepted ? 1 : 0;
    });
}

bool frmMove::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        for (QLineEdit* b : m_boxes) {
            if (watched != b)
                continue;
            auto* k = static_cast<QKeyEvent*>(e);
            const QString t = k->text();
            // Only single printable characters are checked, so editing and navigation keys pass.
            // Returning true drops the key.
            if (t.size() == 1 && t[0].isPrint() && !frmMoveCore::acceptsKey(k->key(), t)) {
                QApplication::beep();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmMove::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent fires each time the dialog is shown, so the flag restores the stored placement
    // only the first time.
    if (!m_placed) {
        m_placed = true;
        restoreWindowPlacement(this, QStringLiteral("Move"));
    }
}

void frmMove::done(int result) {
    // Move (accept) and Exit or Escape (reject) all end here, so the placement is saved in every
    // case.
    saveWindowPlacement(this, QStringLiteral("Move"));
    QDialog::done(result);
}

}  // namespace pagora
