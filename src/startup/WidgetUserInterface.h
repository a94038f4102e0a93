// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <QWidget>

#include "common/UserInterface.h"

namespace pagora {

// The user interface on Qt Widgets: message boxes, file dialogs, modal windows
// and the progress window.
class WidgetUserInterface final : public UserInterface {
  public:
    // The clean-up commands call this in true/false pairs through their scoped Busy holder, so a
    // busy state opened in a scope is closed when that scope ends.
    void setBusy(bool busy) override;
    void beep() override;
    // Stored in a QPointer, so if that window is destroyed later m_parent reads as null instead of
    // pointing at a dead widget.
    void setParentWindow(QWidget* parent) override { m_parent = parent; }

  protected:
    MsgAnswer doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    bool doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) override;
    // An empty optional is the cancelled case; askBorder in CleanupCommands reads a missing
    // answer, like a blank one, as cancel.
    std::optional<QString> doInputText(const QString& prompt, const QString& title, const QString& initial) override;
    QString doOpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QStringList doOpenFileNames(const QString& caption, const QString& folder, const QString& filter) override;
    QString doSaveFileName(const QString& caption,
                           const QString& folder,
                           const QString& filter,
                           const QString& suggestedName) override;
    QString doExistingFolder(const QString& caption, const QString& folder) override;
    int doShowModal(ModalWindow& window, QWidget* parent) override;
    bool doOpenWithDesktop(const QString& pathOrUrl) override;
    // work gets the TaskProgress to report on and returns whether it succeeded; cancellable says
    // whether a cancel may be offered while it runs.
    bool doRunLongTask(const QString& caption,
                       TaskProgress& progress,
                       const std::function<bool(TaskProgress&)>& work,
                       bool cancellable) override;

  private:
    QWidget* parent() const;
    QPointer<QWidget> m_parent;
    int m_busyDepth = 0;
};

}  // namespace pagora
