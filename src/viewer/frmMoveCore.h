// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <functional>

#include "common/UserInterface.h"

namespace pagora {

// The rules of frmMove ("Pagora - Move Pages"): move N pages from page S to page M.
class frmMoveCore : public ModalWindow {
  public:
    // Does the move; true when the file changed.
    using Mover = std::function<bool(int start, int count, int target)>;
    enum class Box { StartingPage, NumPages, MoveToPage };

    static QString title() { return QStringLiteral("Pagora - Move Pages"); }

    // total: the page count when the window opens; viewedPage: the page shown.
    frmMoveCore(int total, int viewedPage, Mover mover);

    QString windowName() const override { return QStringLiteral("frmMove"); }
    int execWidget(QWidget* parent) override;

    int total() const { return m_total; }
    QString totalLabel() const { return QStringLiteral("Total Page Count = ") + QString::number(m_total); }

    QString startingPage;  // txtStartingPage
    QString numPages;      // txtNumPages
    QString moveToPage;    // txtMoveToPage
    QString& box(Box which);

    static bool acceptsKey(int key, const QString& text);
    // A box was left: 0 and text that is no number are refused with a message, and the
    // box gets its first value back. False when the box was refused.
    bool boxDone(Box which);

    // "&Move": true when the window closes.
    bool moveClicked();
    bool moved() const { return m_moved; }

    using Runner = std::function<int(frmMoveCore&, QWidget*)>;
    static void setRunner(Runner runner);

  private:
    QString defaultOf(Box which) const;

    int m_total;
    int m_viewed;
    Mover m_mover;
    bool m_moved = false;
};

}  // namespace pagora
