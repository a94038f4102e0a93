// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/TaskProgress.h"

class QEventLoop;
class QWidget;

namespace pagora {

// Icons of the message windows, by the numbers the program has always used.
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

MsgIcon msgIconFromCode(int code);
QString msgAnswerName(MsgAnswer answer);

// A window shown modally. The window's rules live in a core object that
// implements this; the real user interface builds the widget and runs it,
// a test answers it by name without a screen.
class ModalWindow {
  public:
    virtual ~ModalWindow();
    // The window's name as the program knows it ("frmRotate", "frmMove", ...).
    virtual QString windowName() const = 0;
    // Builds the widget over the core and runs it modally; returns its result.
    virtual int execWidget(QWidget* parent) = 0;
};

// Every message box, question, input box, file dialog and modal window goes
// through here, so that tests can answer them and read what was said.
// Every message is also written to the log with its icon kind.
class UserInterface {
  public:
    virtual ~UserInterface();

    MsgAnswer message(const QString& text,
                      MsgIcon icon = MsgIcon::Information,
                      MsgButtons buttons = MsgButtons::Ok,
                      const QString& title = QStringLiteral("Pagora"));
    // Shorthands.
    void inform(const QString& text) { message(text, MsgIcon::Information); }
    void warn(const QString& text) { message(text, MsgIcon::Exclamation); }
    void critical(const QString& text) { message(text, MsgIcon::Critical); }
    bool askYesNo(const QString& text, MsgIcon icon = MsgIcon::Question) {
        return message(text, icon, MsgButtons::YesNo) == MsgAnswer::Yes;
    }

    // The two-button message window: returns true when the left button closed it.
    bool twoButton(const QString& text, const QString& leftCaption, const QString& rightCaption, int iconCode);

    // An input box; nullopt when cancelled.
    std::optional<QString> inputText(const QString& prompt, const QString& title, const QString& initial = {});

    // File dialogs: an empty result means the user cancelled.
    QString openFileName(const QString& caption, const QString& folder, const QString& filter);
    QStringList openFileNames(const QString& caption, const QString& folder, const QString& filter);
    QString saveFileName(const QString& caption,
                         const QString& folder,
                         const QString& filter,
                         const QString& suggestedName = {});
    QString existingFolder(const QString& caption, const QString& folder);

    // Shows a window modally and returns its result.
    int showModal(ModalWindow& window, QWidget* parent = nullptr);

    // The desktop's "open" verb (PDF guides, text files, mailto links).
    bool openWithDesktop(const QString& pathOrUrl);

    // Runs work on a worker thread while the window stays alive and shows a
    // progress window with the caption; returns the work's result. The work
    // reads progress.isCancelled() between pages.
    bool runLongTask(const QString& caption,
                     int maximum,
                     const std::function<bool(TaskProgress&)>& work,
                     bool cancellable = true);

    // The hourglass.
    virtual void setBusy(bool busy) = 0;
    virtual void beep() {}

    // The window over which dialogs are centred.
    virtual void setParentWindow(QWidget*) {}

  protected:
    virtual MsgAnswer doMessage(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) = 0;
    virtual bool doTwoButton(const QString& text, const QString& left, const QString& right, MsgIcon icon) = 0;
    virtual std::optional<QString> doInputText(const QString& prompt, const QString& title, const QString& initial) = 0;
    virtual QString doOpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QStringList doOpenFileNames(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString doSaveFileName(const QString& caption,
                                   const QString& folder,
                                   const QString& filter,
                                   const QString& suggestedName) = 0;
    virtual QString doExistingFolder(const QString& caption, const QString& folder) = 0;
    virtual int doShowModal(ModalWindow& window, QWidget* parent) = 0;
    virtual bool doOpenWithDesktop(const QString& pathOrUrl) = 0;
    // Default: runs the work on a worker thread and waits in a local event loop.
    virtual bool doRunLongTask(const QString& caption,
                               TaskProgress& progress,
                               const std::function<bool(TaskProgress&)>& work,
                               bool cancellable);
    // Runs the work on a thread of its own while `loop` turns, ends the loop when the work
    // ends and returns its result. A thread of its own rather than one of Qt's pool: its start
    // and join order what the caller did before and reads after, and ThreadSanitizer sees that
    // order (Qt's pool hands work over inside Qt, where it cannot look).
    static bool runWhileLoopTurns(const std::function<bool(TaskProgress&)>& work,
                                  TaskProgress& progress,
                                  QEventLoop& loop,
                                  int loopFlags);
};

// The program-wide instance. Start-up installs the widget implementation;
// tests install their own. Never null: a logging-only stand-in answers
// "Cancel"/"No" until one is installed.
UserInterface& ui();
void setUserInterface(UserInterface* instance);

}  // namespace pagora
