// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "common/UserInterface.h"

namespace pagora {

// The user interface of a run without a window (pagora-batch): every message is kept
// (the last one is the reason a stopped run gives), questions are answered No or Cancel
// (a document is never replaced, nothing is deleted), file dialogs choose nothing, and an
// input box is a question nobody can answer.
class HeadlessRunUserInterface final : public UserInterface {
  public:
    // What an unanswered input box leaves: its title and prompt kept apart from the
    // messages (the last message is cleared), or its prompt as the last message.
    enum class InputBoxes { KeptApart, AsLastMessage };
    explicit HeadlessRunUserInterface(InputBoxes inputBoxes) : m_inputBoxes(inputBoxes) {}

    void setBusy(bool) override {}
    QString lastMessage;
    QString unansweredInput;  // KeptApart: the title and prompt of an input box

  protected:
    MsgAnswer doMessage(const QString& text, MsgIcon, MsgButtons buttons, const QString&) override;
    bool doTwoButton(const QString& text, const QString&, const QString&, MsgIcon) override;
    std::optional<QString> doInputText(const QString& prompt, const QString& title, const QString&) override;
    QString doOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList doOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString doSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString doExistingFolder(const QString&, const QString&) override { return {}; }
    int doShowModal(ModalWindow&, QWidget*) override { return 0; }
    bool doOpenWithDesktop(const QString&) override { return false; }

  private:
    InputBoxes m_inputBoxes;
};

}  // namespace pagora
