// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "common/UserInterface.h"

namespace pagora::batch {

// The user interface of a run without a window: messages go to stderr; a
// question is asked on the terminal when there is one, and otherwise takes
// its first button (OK, Yes): a script has loaded the paper before it started.
class ConsoleUserInterface final : public UserInterface {
  public:
    void setBusy(bool) override {}

  protected:
    MsgAnswer doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    bool doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) override;
    std::optional<QString> doInputText(const QString& prompt, const QString& title, const QString& initial) override;
    QString doOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList doOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString doSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString doExistingFolder(const QString&, const QString&) override { return {}; }
    int doShowModal(ModalWindow&, QWidget*) override { return 0; }
    bool doOpenWithDesktop(const QString&) override { return false; }

  private:
    bool ask(const QString& text, const char* choices);
};

}  // namespace pagora::batch
