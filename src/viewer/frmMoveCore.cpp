// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer/frmMoveCore.h"

#include <Qt>

#include "viewer/PageEdits.h"

namespace pagora {

namespace {
// A function-local static holds the one runner that all frmMoveCore objects share. It stays empty
// until setRunner is called.
frmMoveCore::Runner& runner() {
    static frmMoveCore::Runner r;
    return r;
}
}  // namespace

void frmMoveCore::setRunner(Runner r) {
    runner() = std::move(r);
}

int frmMoveCore::execWidget(QWidget* parent) {
    // With no runner installed, no window is shown and 0 is returned, as if the window closed
    // without a move.
    return runner() ? runner()(*this, parent) : 0;
}

frmMoveCore::frmMoveCore(int total, int viewedPage, Mover mover)
    : m_total(total), m_viewed(viewedPage), m_mover(std::move(mover)) {
    // Example: viewedPage 0 gives starting page "1", and a total of 12 gives a target of "13",
    // after the last page.
    startingPage = defaultOf(Box::StartingPage);
    numPages = defaultOf(Box::NumPages);
    moveToPage = defaultOf(Box::MoveToPage);
}

QString& frmMoveCore::box(Box which) {
    switch (which) {
        case Box::StartingPage:
            return startingPage;
        case Box::NumPages:
            return numPages;
        case Box::MoveToPage:
            break;
    }
    // MoveToPage breaks out of the switch to this return, so every path returns a reference.
    return moveToPage;
}

QString frmMoveCore::defaultOf(Box which) const {
    switch (which) {
        case Box::StartingPage:
            return QString::number(std::max(m_viewed, 1));
        case Box::NumPages:
            return QStringLiteral("1");
        case Box::MoveToPage:
            break;
    }
    return QString::number(m_total + 1);
}

bool frmMoveCore::acceptsKey(int key, const QString& text) {
    if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return true;
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

bool frmMoveCore::boxDone(Box which) {
    QString& text = box(which);
    bool number = false;
    // " 12 " reads as 12. Empty text, "1a", or a value beyond int range leaves number false.
    const int value = text.trimmed().toInt(&number);
    if (!number) {
        ui().warn(QStringLiteral("Invalid number, please re-enter.  Value must be greater than 0."));
        text = defaultOf(which);
        return false;
    }
    if (value <= 0) {
        ui().warn(QStringLiteral("Value must be greater than 0"));
        text = defaultOf(which);
        return false;
    }
    return true;
}

bool frmMoveCore::moveClicked() {
    // The boxes are checked in order and the first refusal stops the check, so later boxes keep
    // their text.
    for (Box b : {Box::StartingPage, Box::NumPages, Box::MoveToPage})
        if (!boxDone(b))
            return false;
    const int s = startingPage.trimmed().toInt();
    const int n = numPages.trimmed().toInt();
    const int m = moveToPage.trimmed().toInt();
    // Checks against the page count belong to PageEdits::moveRefusal. An empty string means the
    // move is allowed.
    const QString refusal = PageEdits::moveRefusal(s, n, m, m_total);
    if (!refusal.isEmpty()) {
        ui().warn(refusal);
        return false;
    }
    // m_moved stays false when there is no mover or the mover reports no change. The window still
    // closes because true is returned.
    m_moved = m_mover && m_mover(s, n, m);
    return true;
}

}  // namespace pagora
