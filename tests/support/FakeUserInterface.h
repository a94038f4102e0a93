// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QQueue>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"

namespace pagora::test {

// A user interface that tests script: queued answers for questions, handlers
// for modal windows by name, and a record of every message shown.
class FakeUserInterface final : public UserInterface {
  public:
    struct Shown {
        QString text;
        MsgIcon icon;
        MsgButtons buttons;
    };

    FakeUserInterface();
    ~FakeUserInterface() override;

    // Answers, taken in order; when none is queued: Yes/OK (or the left button).
    void queueAnswer(MsgAnswer a) { m_answers.enqueue(a); }
    void queueTwoButton(bool left) { m_twoButton.enqueue(left); }
    void queueInput(std::optional<QString> text) { m_inputs.enqueue(std::move(text)); }
    void queueFileName(const QString& path) { m_files.enqueue(path); }
    void onModal(const QString& windowName, std::function<int(ModalWindow&)> handler) {
        m_modal.insert(windowName, std::move(handler));
    }

    QVector<Shown> messages;
    // Long tasks run, with the progress they ended with.
    struct Task {
        QString caption;
        int maximum = 0;
        QString label;
    };
    QVector<Task> tasks;
    bool cancelTasks = false;  // the user cancels each long task that can be cancelled as it starts
    QStringList modalShown;
    QStringList opened;  // openWithDesktop
    int busyDepth = 0;

    QStringList texts() const;
    bool saw(const QString& fragment) const;
    QString last() const { return messages.isEmpty() ? QString() : messages.back().text; }
    void clear() {
        messages.clear();
        modalShown.clear();
        opened.clear();
        tasks.clear();
    }

    void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

  protected:
    MsgAnswer doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    bool doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) override;
    std::optional<QString> doInputText(const QString& prompt, const QString& title, const QString& initial) override;
    QString doOpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QStringList doOpenFileNames(const QString& caption, const QString& folder, const QString& filter) override;
    QString doSaveFileName(const QString& caption,
                           const QString& folder,
                           const QString& filter,
                           const QString& suggestedName) override;
    QString doExistingFolder(const QString& caption, const QString& folder) override;
    int doShowModal(ModalWindow& window, QWidget* parent) override;
    bool doRunLongTask(const QString& caption,
                       TaskProgress& progress,
                       const std::function<bool(TaskProgress&)>& work,
                       bool cancellable) override;
    bool doOpenWithDesktop(const QString& pathOrUrl) override;

  private:
    QQueue<MsgAnswer> m_answers;
    QQueue<bool> m_twoButton;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<QString> m_files;
    QHash<QString, std::function<int(ModalWindow&)>> m_modal;
};

// Installs a FakeUserInterface for the life of a test.
class ScopedFakeUi {
  public:
    ScopedFakeUi() { setUserInterface(&fake); }
    ~ScopedFakeUi() { setUserInterface(nullptr); }
    FakeUserInterface fake;
    FakeUserInterface* operator->() { return &fake; }
};

}  // namespace pagora::test
