// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeUserInterface.h"

#include "common/TaskProgress.h"

namespace pagora::test {

FakeUserInterface::FakeUserInterface() = default;
FakeUserInterface::~FakeUserInterface() = default;

bool FakeUserInterface::doRunLongTask(const QString& caption,
                                      TaskProgress& progress,
                                      const std::function<bool(TaskProgress&)>& work,
                                      bool cancellable) {
    if (cancelTasks && cancellable)
        progress.cancel();
    const bool ok = UserInterface::doRunLongTask(caption, progress, work, cancellable);
    tasks.push_back({caption, progress.maximum(), progress.label()});
    return ok;
}

QStringList FakeUserInterface::texts() const {
    QStringList out;
    for (const Shown& s : messages)
        out << s.text;
    return out;
}

bool FakeUserInterface::saw(const QString& fragment) const {
    for (const Shown& s : messages)
        if (s.text.contains(fragment))
            return true;
    return false;
}

MsgAnswer FakeUserInterface::doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString&) {
    messages.push_back({text, icon, buttons});
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgAnswer::Yes;
        case MsgButtons::RetryCancel:
        case MsgButtons::AbortRetryIgnore:
            return MsgAnswer::Retry;
    }
    return MsgAnswer::Ok;
}

bool FakeUserInterface::doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) {
    messages.push_back({text, icon, MsgButtons::YesNo});
    return m_twoButton.isEmpty() ? true : m_twoButton.dequeue();
}

std::optional<QString> FakeUserInterface::doInputText(const QString&, const QString&, const QString& initial) {
    return m_inputs.isEmpty() ? std::optional<QString>(initial) : m_inputs.dequeue();
}

QString FakeUserInterface::doOpenFileName(const QString&, const QString&, const QString&) {
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QStringList FakeUserInterface::doOpenFileNames(const QString&, const QString&, const QString&) {
    QStringList out;
    while (!m_files.isEmpty())
        out << m_files.dequeue();
    return out;
}

QString FakeUserInterface::doSaveFileName(const QString&, const QString&, const QString&, const QString&) {
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QString FakeUserInterface::doExistingFolder(const QString&, const QString&) {
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

int FakeUserInterface::doShowModal(ModalWindow& window, QWidget*) {
    modalShown << window.windowName();
    auto it = m_modal.find(window.windowName());
    return it == m_modal.end() ? 0 : (*it)(window);
}

bool FakeUserInterface::doOpenWithDesktop(const QString& pathOrUrl) {
    opened << pathOrUrl;
    return true;
}

}  // namespace pagora::test
