// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/frmMsgBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "settings/WindowPlacement.h"

namespace pagora {

frmMsgBox::frmMsgBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMsgBox"));
    setWindowTitle(QStringLiteral("Pagora"));
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    // Without word wrap the text breaks only at line breaks in the message, and the window widens
    // to fit the longest line.
    m_text->setWordWrap(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_left = new QPushButton(this);
    m_right = new QPushButton(this);
    m_left->setObjectName(QStringLiteral("cmdLeft"));
    m_right->setObjectName(QStringLiteral("cmdRight"));
    // Left accepts and right rejects; m_leftClicked, not the dialog result, carries which one was
    // used.
    connect(m_left, &QPushButton::clicked, this, [this] {
        m_leftClicked = true;
        accept();
    });
    connect(m_right, &QPushButton::clicked, this, [this] {
        m_leftClicked = false;
        reject();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_left);
    buttons->addWidget(m_right);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

bool frmMsgBox::gxMsgBox(const QString& message,
                         const QString& leftCaption,
                         const QString& rightCaption,
                         int icon,
                         bool* leftClicked,
                         bool* rightClicked) {
    // The wait cursor covers only the text, icon and width set-up; it is restored before exec, so
    // the user never waits under it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_text->setText(message);
    m_left->setText(leftCaption);
    m_right->setText(rightCaption);
    QStyle::StandardPixmap sp = QStyle::SP_CustomBase;
    // Any code other than 16, 48 or 64 leaves SP_CustomBase, which hides the icon label below.
    switch (icon) {
        case 16:
            sp = QStyle::SP_MessageBoxCritical;
            break;
        case 48:
            sp = QStyle::SP_MessageBoxWarning;
            break;
        case 64:
            sp = QStyle::SP_MessageBoxInformation;
            break;
        default:
            break;
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    if (sp != QStyle::SP_CustomBase)
        m_icon->setPixmap(style()->standardIcon(sp).pixmap(iconSize));
    m_icon->setVisible(sp != QStyle::SP_CustomBase);

    // Both buttons as wide as the wider caption plus a third of the icon, at least 1215 twips.
    const QFontMetrics fm(m_left->font());
    // Example: captions 70 and 50 px wide with a 32 px icon give wide = 70 + 10 = 80, so each
    // button gets the larger of the 1215-twip floor and 96 px.
    const int wide = std::max(fm.horizontalAdvance(leftCaption), fm.horizontalAdvance(rightCaption)) + iconSize / 3;
    const int width = std::max(twipsToPixels(1215), wide + 16);
    m_left->setFixedWidth(width);
    m_right->setFixedWidth(width);
    adjustSize();
    QApplication::restoreOverrideCursor();

    // Reset before exec: a close by Escape or the title bar rejects without the right button's
    // lambda, so it reports the right side.
    m_leftClicked = false;
    exec();
    // Both out-parameters are optional; rightClicked is always the negation of the left result, so
    // a closed window counts as right.
    if (leftClicked)
        *leftClicked = m_leftClicked;
    if (rightClicked)
        *rightClicked = !m_leftClicked;
    return m_leftClicked;
}

}  // namespace pagora
