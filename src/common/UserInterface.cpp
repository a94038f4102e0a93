// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/UserInterface.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "common/Log.h"

namespace pagora {

ModalWindow::~ModalWindow() = default;
UserInterface::~UserInterface() = default;

MsgIcon msgIconFromCode(int code) {
    switch (code) {
        case 16:
            return MsgIcon::Critical;
        case 32:
            return MsgIcon::Question;
        case 48:
            return MsgIcon::Exclamation;
        case 64:
            return MsgIcon::Information;
        default:
            return MsgIcon::None;
    }
}

QString msgAnswerName(MsgAnswer answer) {
    switch (answer) {
        case MsgAnswer::Ok:
            return QStringLiteral("OK");
        case MsgAnswer::Cancel:
            return QStringLiteral("Cancel");
        case MsgAnswer::Yes:
            return QStringLiteral("Yes");
        case MsgAnswer::No:
            return QStringLiteral("No");
        case MsgAnswer::Retry:
            return QStringLiteral("Retry");
        case MsgAnswer::Abort:
            return QStringLiteral("Abort");
        case MsgAnswer::Ignore:
            return QStringLiteral("Ignore");
    }
    return {};
}

static LogKind kindOf(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Critical:
            return LogKind::Critical;
        case MsgIcon::Exclamation:
            return LogKind::Warning;
        case MsgIcon::Question:
            return LogKind::Question;
        default:
            return LogKind::Info;
    }
}

MsgAnswer UserInterface::message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) {
    logLine(kindOf(icon), QStringLiteral("message: ") + text);
    const MsgAnswer answer = doMessage(text, icon, buttons, title);
    if (buttons != MsgButtons::Ok)
        logLine(LogKind::Info, QStringLiteral("answer: ") + msgAnswerName(answer));
    return answer;
}

bool UserInterface::twoButton(const QString& text,
                              const QString& leftCaption,
                              const QString& rightCaption,
                              int iconCode) {
    const MsgIcon icon = msgIconFromCode(iconCode);
    logLine(kindOf(icon), QStringLiteral("message: %1 [%2|%3]").arg(text, leftCaption, rightCaption));
    const bool left = doTwoButton(text, leftCaption, rightCaption, icon);
    logLine(LogKind::Info, QStringLiteral("answer: ") + (left ? leftCaption : rightCaption));
    return left;
}

std::optional<QString> UserInterface::inputText(const QString& prompt, const QString& title, const QString& initial) {
    logLine(LogKind::Question, QStringLiteral("input: ") + prompt);
    return doInputText(prompt, title, initial);
}

QString UserInterface::openFileName(const QString& caption, const QString& folder, const QString& filter) {
    logLine(LogKind::Question, QStringLiteral("open dialog: ") + caption);
    return doOpenFileName(caption, folder, filter);
}

QStringList UserInterface::openFileNames(const QString& caption, const QString& folder, const QString& filter) {
    logLine(LogKind::Question, QStringLiteral("open dialog: ") + caption);
    return doOpenFileNames(caption, folder, filter);
}

QString UserInterface::saveFileName(const QString& caption,
                                    const QString& folder,
                                    const QString& filter,
                                    const QString& suggestedName) {
    logLine(LogKind::Question, QStringLiteral("save dialog: ") + caption);
    return doSaveFileName(caption, folder, filter, suggestedName);
}

QString UserInterface::existingFolder(const QString& caption, const QString& folder) {
    logLine(LogKind::Question, QStringLiteral("folder dialog: ") + caption);
    return doExistingFolder(caption, folder);
}

int UserInterface::showModal(ModalWindow& window, QWidget* parent) {
    logLine(LogKind::Info, QStringLiteral("window: ") + window.windowName());
    return doShowModal(window, parent);
}

bool UserInterface::openWithDesktop(const QString& pathOrUrl) {
    logLine(LogKind::Info, QStringLiteral("open with desktop: ") + pathOrUrl);
    return doOpenWithDesktop(pathOrUrl);
}

bool UserInterface::runLongTask(const QString& caption,
                                int maximum,
                                const std::function<bool(TaskProgress&)>& work,
                                bool cancellable) {
    TaskProgress progress(caption, maximum);
    const bool ok = doRunLongTask(caption, progress, work, cancellable);
    // Only the user's Cancel while the work ran sets this (the window closing afterwards does not).
    if (progress.isCancelled())
        logLine(LogKind::Info, caption + QStringLiteral(": cancelled"));
    return ok;
}

bool UserInterface::doRunLongTask(const QString&,
                                  TaskProgress& progress,
                                  const std::function<bool(TaskProgress&)>& work,
                                  bool) {
    // Without a progress window: still off the calling thread, so an event
    // loop (sockets, timers) keeps running while the work goes on.
    if (!QCoreApplication::instance())
        return work(progress);
    QEventLoop loop;
    return runWhileLoopTurns(work, progress, loop, QEventLoop::ExcludeUserInputEvents);
}

bool UserInterface::runWhileLoopTurns(const std::function<bool(TaskProgress&)>& work,
                                      TaskProgress& progress,
                                      QEventLoop& loop,
                                      int loopFlags) {
    bool ok = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        ok = work(progress);
        finished.store(true);
        // Queued: delivered once the loop turns, also when the work ended before it started.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!finished.load())
        loop.exec(QEventLoop::ProcessEventsFlags(loopFlags));
    worker.join();
    return ok;
}

namespace {
// Answers nothing and logs everything; stands in until start-up installs a real one.
class NullUserInterface final : public UserInterface {
  public:
    void setBusy(bool) override {}

  protected:
    MsgAnswer doMessage(const QString&, MsgIcon, MsgButtons buttons, const QString&) override {
        switch (buttons) {
            case MsgButtons::Ok:
                return MsgAnswer::Ok;
            case MsgButtons::YesNo:
                return MsgAnswer::No;
            default:
                return MsgAnswer::Cancel;
        }
    }
    bool doTwoButton(const QString&, const QString&, const QString&, MsgIcon) override { return false; }
    std::optional<QString> doInputText(const QString&, const QString&, const QString&) override { return {}; }
    QString doOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList doOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString doSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString doExistingFolder(const QString&, const QString&) override { return {}; }
    int doShowModal(ModalWindow&, QWidget*) override { return 0; }
    bool doOpenWithDesktop(const QString&) override { return false; }
};

NullUserInterface g_nullUi;
UserInterface* g_ui = &g_nullUi;
}  // namespace

UserInterface& ui() {
    return *g_ui;
}

void setUserInterface(UserInterface* instance) {
    g_ui = instance ? instance : &g_nullUi;
}

}  // namespace pagora
